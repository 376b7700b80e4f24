# JUCE for the Windows cross build, taken from the installed JUCE package.
#
# find_package cannot be used here: the cross toolchain's root path hides the package, and
# the package's version file turns down a 32-bit target. So the package's CMake modules are
# included directly, its native juceaide is imported (it runs on the build machine), and the
# modules are added from the package's module folder.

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

# The package's own answers for where juceaide and the modules are.
string(REGEX MATCH "IMPORTED_LOCATION \"([^\"]*juceaide)\"" _match "${_juce_config_text}")
set(_juceaide "${CMAKE_MATCH_1}")
string(REGEX MATCH "set\\(JUCE_MODULES_DIR \"([^\"]*)\"" _match "${_juce_config_text}")
set(_juce_package_modules "${CMAKE_MATCH_1}")

if(NOT EXISTS "${_juceaide}" OR NOT IS_DIRECTORY "${_juce_package_modules}")
    message(FATAL_ERROR "The JUCE package at ${VELTRANE_JUCE_CMAKE_DIR} names no usable juceaide or module folder")
endif()

set(_juce_modules_root "${_juce_package_modules}")

# JUCE 7.0.5 replaces MinGW's own __uuidof on 32-bit MinGW with a lookup that only knows
# JUCE's interfaces, which breaks the i686 build wherever the Windows SDK headers use
# __uuidof. The 32-bit build therefore compiles a copy of the modules, made here inside the
# build folder, in which that one condition in juce_win32_ComSmartPtr.h is corrected so that
# MinGW's definition stays. The installed modules are never changed.
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(_juce_modules_root "${CMAKE_BINARY_DIR}/juce-modules")
    set(_comptr_relative "juce_core/native/juce_win32_ComSmartPtr.h")
    set(_uuid_line_wrong "#if (JUCE_MINGW && JUCE_32BIT) || (! defined (_MSC_VER) && ! defined (__uuidof))")
    set(_uuid_line_right "#if ! defined (_MSC_VER) && ! defined (__uuidof)")

    file(READ "${_juce_package_modules}/${_comptr_relative}" _comptr_text)
    string(FIND "${_comptr_text}" "${_uuid_line_wrong}" _uuid_line_at)
    string(MD5 _package_hash "${_comptr_text}")
    set(_copy_stamp "${_juce_modules_root}/.veltrane-copy-of-${_package_hash}")

    if(NOT EXISTS "${_copy_stamp}")
        file(REMOVE_RECURSE "${_juce_modules_root}")
        file(COPY "${_juce_package_modules}/" DESTINATION "${_juce_modules_root}")

        if(_uuid_line_at GREATER_EQUAL 0)
            string(REPLACE "${_uuid_line_wrong}" "${_uuid_line_right}" _comptr_text "${_comptr_text}")
            file(WRITE "${_juce_modules_root}/${_comptr_relative}" "${_comptr_text}")
            message(STATUS "JUCE modules copied for i686 with the __uuidof condition corrected")
        else()
            message(STATUS "JUCE modules copied for i686; their __uuidof condition needs no correction")
        endif()

        file(WRITE "${_copy_stamp}" "")
    endif()
endif()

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

message(STATUS "JUCE for Windows: ${VELTRANE_JUCE_CMAKE_DIR}, modules in ${_juce_modules_root}")
