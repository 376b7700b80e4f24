# JUCE from the installed package (Debian's juce-modules-source), compiled from a copy of its
# modules that is made inside the build folder with the product's corrections applied. The
# installed modules are never changed.
#
# The corrections:
#   - the patches in cmake/patches whose names start with the package's version, in every
#     build (Linux and both MinGW builds): JUCE 7.0.5's VST3 wrapper allocates in every block;
#   - on 32-bit MinGW, JUCE 7.0.5 replaces MinGW's own __uuidof with a lookup that only knows
#     JUCE's interfaces, which breaks the build wherever the Windows SDK headers use __uuidof;
#     the one condition in juce_win32_ComSmartPtr.h is corrected so that MinGW's definition
#     stays.
#
# find_package is not used: it would add the modules from the package's folder, and in the
# cross builds the toolchain's root path hides the package and its version file turns down a
# 32-bit target. So the package's CMake modules are included directly, its native juceaide is
# imported (it runs on the build machine), and the modules are added from the copy.

set(_juce_cmake_candidates)
file(GLOB _juce_cmake_candidates
    /usr/lib/*/cmake/JUCE-*/JUCEConfig.cmake
    /usr/lib/cmake/JUCE-*/JUCEConfig.cmake
    /usr/local/lib/cmake/JUCE-*/JUCEConfig.cmake)

if(NOT _juce_cmake_candidates)
    message(FATAL_ERROR "No installed JUCE package found (JUCEConfig.cmake); install juce-modules-source")
endif()

list(GET _juce_cmake_candidates 0 _juce_config)
get_filename_component(VELTRANE_JUCE_CMAKE_DIR "${_juce_config}" DIRECTORY)
file(READ "${_juce_config}" _juce_config_text)

if(NOT VELTRANE_JUCE_CMAKE_DIR MATCHES "JUCE-([0-9.]+)$")
    message(FATAL_ERROR "Cannot tell the JUCE package's version from ${VELTRANE_JUCE_CMAKE_DIR}")
endif()

set(VELTRANE_JUCE_PACKAGE_VERSION "${CMAKE_MATCH_1}")

# The package's own answers for where juceaide and the modules are.
string(REGEX MATCH "IMPORTED_LOCATION \"([^\"]*juceaide)\"" _match "${_juce_config_text}")
set(_juceaide "${CMAKE_MATCH_1}")
string(REGEX MATCH "set\\(JUCE_MODULES_DIR \"([^\"]*)\"" _match "${_juce_config_text}")
set(_juce_package_modules "${CMAKE_MATCH_1}")

if(NOT EXISTS "${_juceaide}" OR NOT IS_DIRECTORY "${_juce_package_modules}")
    message(FATAL_ERROR "The JUCE package at ${VELTRANE_JUCE_CMAKE_DIR} names no usable juceaide or module folder")
endif()

#-------------------------------------------------------------------------------------------
# The copy. It is made again whenever the package, a patch or the kind of build changes.
file(GLOB _juce_patches "${CMAKE_SOURCE_DIR}/cmake/patches/juce-${VELTRANE_JUCE_PACKAGE_VERSION}-*.patch")
list(SORT _juce_patches)
set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_juce_patches})

set(_fix_mingw32_uuidof OFF)
if(CMAKE_SYSTEM_NAME STREQUAL "Windows" AND CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(_fix_mingw32_uuidof ON)
endif()

set(_juce_modules_root "${CMAKE_BINARY_DIR}/juce-modules")
set(_comptr_relative "juce_core/native/juce_win32_ComSmartPtr.h")

set(_copy_identity "${_juce_config_text}|${_fix_mingw32_uuidof}")
file(READ "${_juce_package_modules}/${_comptr_relative}" _comptr_text)
string(APPEND _copy_identity "|${_comptr_text}")

foreach(_patch IN LISTS _juce_patches)
    file(READ "${_patch}" _patch_text)
    string(APPEND _copy_identity "|${_patch_text}")
endforeach()

string(MD5 _copy_hash "${_copy_identity}")
set(_copy_stamp "${_juce_modules_root}/.veltrane-copy-${_copy_hash}")

if(NOT EXISTS "${_copy_stamp}")
    file(REMOVE_RECURSE "${_juce_modules_root}")
    file(COPY "${_juce_package_modules}/" DESTINATION "${_juce_modules_root}")

    include("${CMAKE_SOURCE_DIR}/cmake/ApplyPatches.cmake")
    veltrane_apply_patches("${_juce_modules_root}"
        "the JUCE ${VELTRANE_JUCE_PACKAGE_VERSION} modules in ${_juce_package_modules}"
        "JUCE modules" ${_juce_patches})

    if(_fix_mingw32_uuidof)
        set(_uuid_line_wrong "#if (JUCE_MINGW && JUCE_32BIT) || (! defined (_MSC_VER) && ! defined (__uuidof))")
        set(_uuid_line_right "#if ! defined (_MSC_VER) && ! defined (__uuidof)")
        string(FIND "${_comptr_text}" "${_uuid_line_wrong}" _uuid_line_at)

        if(_uuid_line_at GREATER_EQUAL 0)
            string(REPLACE "${_uuid_line_wrong}" "${_uuid_line_right}" _comptr_text "${_comptr_text}")
            file(WRITE "${_juce_modules_root}/${_comptr_relative}" "${_comptr_text}")
            message(STATUS "JUCE modules: __uuidof condition corrected for 32-bit MinGW")
        else()
            message(STATUS "JUCE modules: the __uuidof condition needs no correction")
        endif()
    endif()

    file(WRITE "${_copy_stamp}" "")
endif()

#-------------------------------------------------------------------------------------------
if(NOT TARGET juce::juceaide)
    add_executable(juce::juceaide IMPORTED)
    set_target_properties(juce::juceaide PROPERTIES IMPORTED_LOCATION "${_juceaide}")
endif()

set(JUCE_MODULES_DIR "${_juce_modules_root}" CACHE INTERNAL "The path to JUCE modules")

include("${VELTRANE_JUCE_CMAKE_DIR}/JUCEModuleSupport.cmake")
include("${VELTRANE_JUCE_CMAKE_DIR}/JUCEUtils.cmake")

# The modules the package declares, in its order.
string(REGEX MATCH "set\\(_juce_modules([^)]*)\\)" _match "${_juce_config_text}")
string(REGEX MATCHALL "juce_[a-z0-9_]+" _juce_module_names "${CMAKE_MATCH_1}")

if(NOT _juce_module_names)
    message(FATAL_ERROR "The JUCE package at ${VELTRANE_JUCE_CMAKE_DIR} lists no modules")
endif()

foreach(_juce_module IN LISTS _juce_module_names)
    juce_add_module("${_juce_modules_root}/${_juce_module}" ALIAS_NAMESPACE juce)
endforeach()

message(STATUS "JUCE ${VELTRANE_JUCE_PACKAGE_VERSION}: ${VELTRANE_JUCE_CMAKE_DIR}, modules compiled from ${_juce_modules_root}")
