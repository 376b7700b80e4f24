# Compiler caching. JUCE stamps __DATE__/__TIME__ into a few translation units, so the
# cache has to ignore those macros, and the base directory makes the cache shareable
# between build folders and fresh clones.
find_program(VELTRANE_CCACHE ccache)

if(VELTRANE_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
    set(_veltrane_ccache_launcher
        ${CMAKE_COMMAND} -E env
        CCACHE_SLOPPINESS=time_macros,include_file_mtime,include_file_ctime
        CCACHE_BASEDIR=${CMAKE_SOURCE_DIR}
        CCACHE_NOHASHDIR=1
        ${VELTRANE_CCACHE})
    set(CMAKE_C_COMPILER_LAUNCHER ${_veltrane_ccache_launcher})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${_veltrane_ccache_launcher})
    message(STATUS "Using ccache: ${VELTRANE_CCACHE}")
endif()
