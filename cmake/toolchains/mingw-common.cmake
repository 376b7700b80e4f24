# The part both MinGW-w64 toolchain files share; VELTRANE_MINGW_TRIPLET names the target.
#
# VELTRANE_WINDOWS_DEPS_PREFIX (cache or environment) is a prefix with the static libraries
# Debian does not package for MinGW (libpng, libjpeg-turbo); windows/build-deps.sh makes it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_VERSION 10)

set(CMAKE_C_COMPILER ${VELTRANE_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VELTRANE_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${VELTRANE_MINGW_TRIPLET}-windres)
set(CMAKE_AR ${VELTRANE_MINGW_TRIPLET}-gcc-ar-posix CACHE FILEPATH "Archiver")
set(CMAKE_RANLIB ${VELTRANE_MINGW_TRIPLET}-gcc-ranlib-posix CACHE FILEPATH "Archive indexer")

if(NOT VELTRANE_WINDOWS_DEPS_PREFIX AND DEFINED ENV{VELTRANE_WINDOWS_DEPS_PREFIX})
    set(VELTRANE_WINDOWS_DEPS_PREFIX "$ENV{VELTRANE_WINDOWS_DEPS_PREFIX}")
endif()

# Try-compiles run in their own project and only see the variables named here.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VELTRANE_MINGW_TRIPLET VELTRANE_WINDOWS_DEPS_PREFIX)

set(CMAKE_FIND_ROOT_PATH /usr/${VELTRANE_MINGW_TRIPLET})

if(VELTRANE_WINDOWS_DEPS_PREFIX)
    list(PREPEND CMAKE_FIND_ROOT_PATH "${VELTRANE_WINDOWS_DEPS_PREFIX}")
endif()

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# No MinGW runtime DLLs next to the module: libgcc, libstdc++ and winpthread go in statically.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")
