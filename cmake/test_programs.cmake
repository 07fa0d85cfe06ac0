# What the test programs cost to compile. Included by tests/ once every test folder
# has been read; test_programs(DIR) walks DIR and its subfolders.
#
# - Every test program includes GoogleTest, whose header takes longer to compile
#   than most test files: it is precompiled once per tree (gtest_pch) and every
#   target linking gtest or gtest_main reuses it.
# - Each test target is a unity build: its files are compiled together, a few at
#   a time, so the headers they share are read once. A file whose helpers are
#   named as another file's of the same target, or that would warn of shadowing
#   beside them, is left out
#   (SKIP_UNITY_BUILD_INCLUSION, set beside the target).
# - In the Windows trees (Release, -O3) everything defined under tests/, GoogleTest
#   included, is compiled at -O1: optimising test bodies full of assertion macros
#   took a third of those trees' compile time, and the code under test (the
#   engine, the platform, the program) stays fully optimised in its own libraries.

set(TEST_PROGRAM_OPTIONS "")
if(CMAKE_CROSSCOMPILING)
  set(TEST_PROGRAM_OPTIONS -O1)
  foreach(lib IN ITEMS gtest gtest_main)
    target_compile_options(${lib} PRIVATE ${TEST_PROGRAM_OPTIONS})
  endforeach()
endif()

# Holds the precompiled header. It is compiled with the test programs' options,
# or GCC would refuse the header and quietly read gtest.h again in every file.
add_library(gtest_pch OBJECT ${PROJECT_SOURCE_DIR}/tests/support/gtest_pch.cpp)
target_link_libraries(gtest_pch PRIVATE gtest project_options)
target_compile_options(gtest_pch PRIVATE ${TEST_PROGRAM_OPTIONS})
target_precompile_headers(gtest_pch PRIVATE <gtest/gtest.h>)

function(test_programs dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY" OR type STREQUAL "UTILITY")
      continue()
    endif()
    target_compile_options(${target} PRIVATE ${TEST_PROGRAM_OPTIONS})
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON)
    get_target_property(libs ${target} LINK_LIBRARIES)
    if(("gtest_main" IN_LIST libs OR "gtest" IN_LIST libs) AND NOT target STREQUAL "gtest_pch")
      target_precompile_headers(${target} REUSE_FROM gtest_pch)
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    test_programs(${subdir})
  endforeach()
endfunction()
