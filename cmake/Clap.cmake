# The CLAP plug-in, VeltraneEQ_CLAP: the product's JUCE target wrapped by clap-juce-extensions.
# Its sources come as an archive (clap-juce-extensions.tar.xz, with the CLAP headers and
# clap-helpers it pins) that is unpacked into the build folder and corrected there with
# cmake/patches/clap-juce-extensions-*.patch; the repository holds none of it. Where the archive
# is missing the build goes on without the CLAP plug-in and says so.
#
# The wrapper links the core library as the tests do, so that the core is compiled once for
# every format. The wrapper's own corrections are switched on by the definitions below (see the
# patches, applied in the order of their names). The product's part: in the core,
# source/shell/ClapStateLoad.cpp (state loading that reports a chunk the processor turns down
# and takes the VST3 module's state chunks); in the plug-in only, built with the CLAP headers,
# the remote controls and preset loading (ClapProductCapabilities), the preset-discovery
# factory (ClapPresetDiscovery) and the factory presets themselves (ClapFactoryPresets), whose
# files the build compiles in (cmake/EmbedPresets.cmake).

set(VELTRANE_CLAP_ARCHIVE_DIR "${PROJECT_SOURCE_DIR}/../shared/clap" CACHE PATH
    "The folder holding clap-juce-extensions.tar.xz (and clap-info.tar.xz for the tests)")

set(_clap_archive "${VELTRANE_CLAP_ARCHIVE_DIR}/clap-juce-extensions.tar.xz")

if(NOT EXISTS "${_clap_archive}")
    message(STATUS "CLAP: no ${_clap_archive}; the CLAP plug-in is not built "
                   "(set VELTRANE_CLAP_ARCHIVE_DIR to the folder that holds the archive)")
    return()
endif()

#-------------------------------------------------------------------------------------------
# The unpacked and corrected copy, made again when the archive or a patch changes.
file(GLOB _clap_patches "${PROJECT_SOURCE_DIR}/cmake/patches/clap-juce-extensions-*.patch")
list(SORT _clap_patches)
set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_clap_archive}" ${_clap_patches})

file(SHA1 "${_clap_archive}" _clap_identity)

foreach(_patch IN LISTS _clap_patches)
    file(SHA1 "${_patch}" _patch_hash)
    string(APPEND _clap_identity "|${_patch_hash}")
endforeach()

string(SHA1 _clap_hash "${_clap_identity}")
set(_clap_unpacked "${CMAKE_BINARY_DIR}/clap-sources")
set(_clap_root "${_clap_unpacked}/clap-juce-extensions")
set(_clap_stamp "${_clap_unpacked}/.veltrane-copy-${_clap_hash}")

if(NOT EXISTS "${_clap_stamp}")
    file(REMOVE_RECURSE "${_clap_unpacked}")
    file(ARCHIVE_EXTRACT INPUT "${_clap_archive}" DESTINATION "${_clap_unpacked}")

    if(NOT EXISTS "${_clap_root}/CMakeLists.txt")
        message(FATAL_ERROR "${_clap_archive} holds no clap-juce-extensions/CMakeLists.txt")
    endif()

    include("${PROJECT_SOURCE_DIR}/cmake/ApplyPatches.cmake")
    veltrane_apply_patches("${_clap_root}" "${_clap_archive}" "CLAP" ${_clap_patches})

    file(WRITE "${_clap_stamp}" "")
endif()

add_subdirectory("${_clap_root}" "${CMAKE_BINARY_DIR}/clap-juce-extensions" EXCLUDE_FROM_ALL)

#-------------------------------------------------------------------------------------------
# The plug-in. clap_juce_extensions_plugin() would link the extensions into the core library
# (and so compile the core again with the CLAP headers); its Projucer form links a finished
# library instead, which is what the core is here.
get_target_property(_clap_product_name VeltraneEQ JUCE_PRODUCT_NAME)

clap_juce_extensions_plugin_jucer(
    TARGET VeltraneEQ
    TARGET_PATH VeltraneCore
    PLUGIN_BINARY_NAME "${_clap_product_name}"
    PLUGIN_VERSION "${PROJECT_VERSION}"
    DO_COPY FALSE
    CLAP_ID "com.tavrel.veltrane-eq"
    CLAP_FEATURES audio-effect equalizer distortion stereo mono
    CLAP_PROCESS_EVENTS_RESOLUTION_SAMPLES 1
    CLAP_SUPPORTS_CUSTOM_FACTORY 1)

set(_clap_folder "${PROJECT_BINARY_DIR}/clap")

set_target_properties(VeltraneEQ_CLAP
    PROPERTIES
        LIBRARY_OUTPUT_DIRECTORY "${_clap_folder}"
        RUNTIME_OUTPUT_DIRECTORY "${_clap_folder}"
        ARCHIVE_OUTPUT_DIRECTORY "${_clap_folder}"
        JUCE_PLUGIN_ARTEFACT_FILE "${_clap_folder}/${_clap_product_name}.clap")

# Parameter events are applied at their frame: the wrapper splits the block at each one
# (CLAP_PROCESS_EVENTS_RESOLUTION_SAMPLES 1 above), and the processor starts a new run of frames
# with every block.
target_compile_definitions(VeltraneEQ_CLAP
    PRIVATE
        "CLAP_PLUGIN_VERSION_STRING=\"${PROJECT_VERSION}\""
        CLAP_PARAM_IDS_AS_VST3=1
        CLAP_PARAM_EVENTS_WITHOUT_LISTENERS=1
        CLAP_AUDIO_PORTS_CONFIGS=1
        CLAP_STATE_LOAD_REPORTS_FAILURE=1
        CLAP_PARAM_STEPPED_LISTS=1
        CLAP_BYPASS_PARAMETER=1
        CLAP_STATE_CONTEXT=1
        CLAP_PRODUCT_CAPABILITIES=1)

# The product's CLAP code, and the factory presets as a source written from presets/*.xml, so
# that the .clap file carries them wherever it is copied.
set(_clap_presets_source "${CMAKE_CURRENT_BINARY_DIR}/clap-presets/ClapFactoryPresetFiles.cpp")
add_custom_command(
    OUTPUT "${_clap_presets_source}"
    COMMAND "${CMAKE_COMMAND}" "-DPRESETS_DIR=${VELTRANE_PRESETS_DIR}" "-DOUTPUT=${_clap_presets_source}"
        -P "${PROJECT_SOURCE_DIR}/cmake/EmbedPresets.cmake"
    DEPENDS ${VELTRANE_PRESET_FILES} "${PROJECT_SOURCE_DIR}/cmake/EmbedPresets.cmake"
    COMMENT "Compiling the factory presets into the CLAP plug-in"
    VERBATIM)

target_sources(VeltraneEQ_CLAP
    PRIVATE
        "${PROJECT_SOURCE_DIR}/source/shell/PluginEntry.cpp"
        "${PROJECT_SOURCE_DIR}/source/shell/ClapModuleEntry.cpp"
        "${PROJECT_SOURCE_DIR}/source/shell/ClapFactoryPresets.cpp"
        "${PROJECT_SOURCE_DIR}/source/shell/ClapPresetDiscovery.cpp"
        "${PROJECT_SOURCE_DIR}/source/shell/ClapProductCapabilities.cpp"
        "${_clap_presets_source}")

if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    target_link_options(VeltraneEQ_CLAP PRIVATE "-Wl,--version-script=${CMAKE_CURRENT_SOURCE_DIR}/clap-exports.map" "-Wl,--no-undefined")
endif()

message(STATUS "CLAP: ${_clap_product_name}.clap from ${_clap_archive}")
