# 32-bit Windows (x86) with MinGW-w64.
set(CMAKE_SYSTEM_PROCESSOR x86)
set(TOOLCHAIN_PREFIX i686-w64-mingw32)
# Doubles computed in SSE2 registers, as on x64 and as Microsoft's compiler does by default: the
# x87 unit keeps extra precision between steps, so a sum that rounds up to 1.0 in a double stays
# below it there, and an index key made from a number would differ from the library's.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
