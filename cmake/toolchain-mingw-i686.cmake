# 32-bit Windows (MinGW-w64 i686): the shipped program.
set(MINGW_PROCESSOR i686)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw.cmake)
