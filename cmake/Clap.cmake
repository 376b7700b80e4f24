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
#[[ veltrane_add_clap_plugin(<name> CORE <core> BINARY_NAME <file name> CLAP_ID <id>
                             PRESETS_DIR <folder> PRESET_FILES <files...>)
    One plug-in's CLAP module, <name>_CLAP, in clap/ of the build: the wrapper around the core
    (VeltraneCore, or VeltraneCoreUnnamed for a module that names itself), the product's CLAP
    code and the factory presets of PRESETS_DIR compiled in.

    clap_juce_extensions_plugin() would link the extensions into the core library (and so
    compile the core again with the CLAP headers); its Projucer form links a finished library
    instead, which is what the core is here. ]]
function(veltrane_add_clap_plugin name)
    cmake_parse_arguments(ARG "" "CORE;BINARY_NAME;CLAP_ID;PRESETS_DIR" "PRESET_FILES" ${ARGN})
    set(_target ${name}_CLAP)

    clap_juce_extensions_plugin_jucer(
        TARGET ${name}
        TARGET_PATH ${ARG_CORE}
        PLUGIN_BINARY_NAME "${ARG_BINARY_NAME}"
        PLUGIN_VERSION "${PROJECT_VERSION}"
        DO_COPY FALSE
        CLAP_ID "${ARG_CLAP_ID}"
        CLAP_FEATURES audio-effect equalizer distortion stereo mono
        CLAP_PROCESS_EVENTS_RESOLUTION_SAMPLES 1
        CLAP_SUPPORTS_CUSTOM_FACTORY 1)

    set(_clap_folder "${PROJECT_BINARY_DIR}/clap")

    set_target_properties(${_target}
        PROPERTIES
            LIBRARY_OUTPUT_DIRECTORY "${_clap_folder}"
            RUNTIME_OUTPUT_DIRECTORY "${_clap_folder}"
            ARCHIVE_OUTPUT_DIRECTORY "${_clap_folder}"
            JUCE_PLUGIN_ARTEFACT_FILE "${_clap_folder}/${ARG_BINARY_NAME}.clap")

    # Parameter events are applied at their frame: the wrapper splits the block at each one
    # (CLAP_PROCESS_EVENTS_RESOLUTION_SAMPLES 1 above), and the processor starts a new run of
    # frames with every block.
    target_compile_definitions(${_target}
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

    # The product's CLAP code, and the factory presets as a source written from their files, so
    # that the .clap file carries them wherever it is copied.
    set(_presets_source "${CMAKE_CURRENT_BINARY_DIR}/clap-presets/${name}/ClapFactoryPresetFiles.cpp")
    add_custom_command(
        OUTPUT "${_presets_source}"
        COMMAND "${CMAKE_COMMAND}" "-DPRESETS_DIR=${ARG_PRESETS_DIR}" "-DOUTPUT=${_presets_source}"
            -P "${PROJECT_SOURCE_DIR}/cmake/EmbedPresets.cmake"
        DEPENDS ${ARG_PRESET_FILES} "${PROJECT_SOURCE_DIR}/cmake/EmbedPresets.cmake"
        COMMENT "Compiling the factory presets into ${ARG_BINARY_NAME}.clap"
        VERBATIM)

    target_sources(${_target}
        PRIVATE
            "${PROJECT_SOURCE_DIR}/source/shell/PluginEntry.cpp"
            "${PROJECT_SOURCE_DIR}/source/shell/ClapModuleEntry.cpp"
            "${PROJECT_SOURCE_DIR}/source/shell/ClapFactoryPresets.cpp"
            "${PROJECT_SOURCE_DIR}/source/shell/ClapPresetDiscovery.cpp"
            "${PROJECT_SOURCE_DIR}/source/shell/ClapProductCapabilities.cpp"
            "${_presets_source}")

    if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
        target_link_options(${_target} PRIVATE "-Wl,--version-script=${PROJECT_SOURCE_DIR}/source/shell/clap-exports.map" "-Wl,--no-undefined")
    endif()
endfunction()

# The first plug-in.
get_target_property(_clap_product_name VeltraneEQ JUCE_PRODUCT_NAME)
veltrane_add_clap_plugin(VeltraneEQ
    CORE VeltraneCore
    BINARY_NAME "${_clap_product_name}"
    CLAP_ID "com.tavrel.veltrane-eq"
    PRESETS_DIR "${VELTRANE_PRESETS_DIR}"
    PRESET_FILES ${VELTRANE_PRESET_FILES})

# The second plug-in (per-band channels), on Linux beside the first.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    veltrane_add_clap_plugin(VeltraneEQMS
        CORE VeltraneCoreUnnamed
        BINARY_NAME "${VELTRANE_MS_PRODUCT_NAME}"
        CLAP_ID "com.tavrel.veltrane-eq-ms"
        PRESETS_DIR "${VELTRANE_CHANNELS_PRESETS_DIR}"
        PRESET_FILES ${VELTRANE_CHANNELS_PRESET_FILES})
    veltrane_name_channels_edition(VeltraneEQMS_CLAP)
endif()

message(STATUS "CLAP: ${_clap_product_name}.clap from ${_clap_archive}")
