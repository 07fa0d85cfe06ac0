# Writes the 32-bit copy of a .def file: each exported name gets the __stdcall
# decoration (name@N, N the bytes of its arguments) that the compiled entries carry,
# so the list of entries and numbers is written once, undecorated.
#   cmake -DNM=... -DDEF_IN=... -DDEF_OUT=... -DOBJECTS="a.obj|b.obj" -P stdcall_def.cmake
string(REPLACE "|" ";" objects "${OBJECTS}")
execute_process(COMMAND ${NM} --defined-only ${objects}
  OUTPUT_VARIABLE symbols RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "stdcall_def: ${NM} failed")
endif()

file(STRINGS ${DEF_IN} lines)
set(out "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([ \t]+)([A-Za-z_][A-Za-z0-9_]*)([ \t]+@.*)$")
    set(indent "${CMAKE_MATCH_1}")
    set(name ${CMAKE_MATCH_2})
    set(rest "${CMAKE_MATCH_3}")
    # An entry shows as "T _name@N" (i686 C names carry a leading underscore).
    if(NOT symbols MATCHES "[ \t]T _${name}@([0-9]+)\n")
      message(FATAL_ERROR "stdcall_def: no __stdcall entry ${name} among the compiled entries")
    endif()
    string(APPEND out "${indent}${name}@${CMAKE_MATCH_1}${rest}\n")
  else()
    string(APPEND out "${line}\n")
  endif()
endforeach()
file(WRITE ${DEF_OUT}.tmp "${out}")
file(COPY_FILE ${DEF_OUT}.tmp ${DEF_OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${DEF_OUT}.tmp)
