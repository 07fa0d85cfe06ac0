# File I/O and locking, table files, memo files, the Table object and the C
# interface entries over tables.
list(APPEND ACE_ENGINE_SOURCES
  io/file_wrapper.cpp
  io/crc32.cpp
  io/memory_file.cpp
  io/volume_path.cpp
  dbf/header.cpp
  dbf/julian.cpp
  dbf/record.cpp
  memo/memo_format.cpp
  memo/memo_file.cpp
  table/autoincrement.cpp
  table/record_view.cpp
  table/lock_wait.cpp
  table/table.cpp
  table/table_locks.cpp
  table/table_open.cpp
  table/journal.cpp
  table/session.cpp
  table/recovery.cpp
  table/table_swap.cpp
  table/database_container.cpp
  api/cursor.cpp
  api/cursor_registry.cpp
  api/field_list.cpp
)
if(WIN32)
  list(APPEND ACE_ENGINE_SOURCES io/file_win32.cpp io/remote_files_win32.cpp io/large_block_win32.cpp)
else()
  list(APPEND ACE_ENGINE_SOURCES io/file_posix.cpp io/large_block_posix.cpp io/remote_files_posix.cpp)
endif()
list(APPEND ACE_API_SOURCES
  api/table_entries.cpp
)
