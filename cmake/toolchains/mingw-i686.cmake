# Cross build for 32-bit Windows (i386) with Debian's MinGW-w64 compilers (the POSIX thread
# model). Everything is linked statically, so the modules and programs built with this file
# import nothing but Windows system DLLs.
set(VELTRANE_MINGW_TRIPLET i686-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR x86)
include("${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake")
