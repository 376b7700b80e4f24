# Header-only libraries taken from Debian's -dev packages: {fmt} (libfmt-dev) and JSON for
# Modern C++ (nlohmann-json3-dev).
#
# Each is reached through a folder in the build tree that holds a link to its own header
# folder only, so that a MinGW cross build sees these headers and none of the other Linux
# headers beside them in /usr/include. {fmt} is used in its header-only mode everywhere: the
# plug-in modules then need no libfmt at run time.

set(VELTRANE_DEBIAN_HEADERS_DIR "${CMAKE_BINARY_DIR}/debian-headers")

function(veltrane_add_debian_headers target folder probe package)
    set(_source "/usr/include/${folder}")

    if(NOT EXISTS "${_source}/${probe}")
        message(FATAL_ERROR "${_source}/${probe} not found: install Debian's ${package} (scripts/setup-debian.sh)")
    endif()

    file(MAKE_DIRECTORY "${VELTRANE_DEBIAN_HEADERS_DIR}")
    file(CREATE_LINK "${_source}" "${VELTRANE_DEBIAN_HEADERS_DIR}/${folder}" SYMBOLIC)

    add_library(${target} INTERFACE)
    target_include_directories(${target} SYSTEM INTERFACE "${VELTRANE_DEBIAN_HEADERS_DIR}")
endfunction()

veltrane_add_debian_headers(veltrane_fmt fmt format.h libfmt-dev)
target_compile_definitions(veltrane_fmt INTERFACE FMT_HEADER_ONLY=1)

veltrane_add_debian_headers(veltrane_nlohmann_json nlohmann json.hpp nlohmann-json3-dev)
