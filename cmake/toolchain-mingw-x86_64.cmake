# 64-bit Windows (MinGW-w64 x86_64): the same sources, for hosts that cannot run
# 32-bit code, where the Windows tests run under wine64.
set(MINGW_PROCESSOR x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw.cmake)
