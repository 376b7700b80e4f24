# Cross build for 32-bit Windows (i386) with Debian's MinGW-w64 compilers (the POSIX thread
# model). Everything is linked statically, so the modules and programs built with this file
# import nothing but Windows system DLLs.
set(VELTRANE_MINGW_TRIPLET i686-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR x86)
include("${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake")

# SSE2 arithmetic instead of the x87 unit: the same single-precision results as the 64-bit
# module, and flush-to-zero works (the x87 unit has none, so denormal tails after loud passages
# would cost many times a normal frame). Every processor a current 32-bit Windows host runs on
# has SSE2. Windows only keeps the 32-bit stack 4-byte aligned, so functions realign it for the
# 16-byte SSE values they keep there.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse -mstackrealign")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse -mstackrealign")
