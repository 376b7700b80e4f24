# What a Linux install holds, and the Debian package made of it.
#
# The install rules lay the product out under a prefix: both plug-ins' VST3 and LV2 bundles in
# lib/vst3 and lib/lv2 (and their CLAP files in lib/clap), the factory presets' .vstpreset files
# where VST3 hosts look for a vendor's presets (share/vst3/presets/Tavrel/<plug-in>), the veltrane
# program and the standalone app (as veltrane-eq) in bin, their manual pages in share/man/man1.
# `make install` and `make uninstall` (scripts/install.sh) place that layout in the user's or the
# system's folders; `make deb` packs it under /usr with CPack.

if(CMAKE_CROSSCOMPILING OR NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
    return()
endif()

foreach(_target VeltraneEQ_VST3 VeltraneEQ_LV2 VeltraneEQMS_VST3 VeltraneEQMS_LV2 VeltraneEQ_Standalone veltrane
                veltrane_vst3_presets veltrane_channels_vst3_presets)
    if(NOT TARGET ${_target})
        message(STATUS "No install rules: this build makes no ${_target}")
        return()
    endif()
endforeach()

# scripts/setup-debian.sh installs both.
find_program(VELTRANE_HELP2MAN help2man REQUIRED)
find_program(VELTRANE_GZIP gzip REQUIRED)

set(_man_dir "${CMAKE_BINARY_DIR}/man")

# The pages carry the date of the commit they were built from, so a rebuild gives the same files.
execute_process(COMMAND git log -1 --format=%ct WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}"
    OUTPUT_VARIABLE _source_date OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE _git_status)
if(NOT _git_status EQUAL 0 OR _source_date STREQUAL "")
    string(TIMESTAMP _source_date "%s" UTC)
endif()

# The manual page of veltrane is made from its own help, so the two never disagree.
add_custom_command(
    OUTPUT "${_man_dir}/veltrane.1.gz"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${_man_dir}"
    COMMAND "${CMAKE_COMMAND}" -E env SOURCE_DATE_EPOCH=${_source_date}
        "${VELTRANE_HELP2MAN}" --no-info --no-discard-stderr --version-string=${PROJECT_VERSION}
        --help-option=help
        "--name=hosts the Tavrel Veltrane EQ VST3 module to inspect it, render audio files and measure its response"
        --output=${_man_dir}/veltrane.1 "$<TARGET_FILE:veltrane>"
    COMMAND "${VELTRANE_GZIP}" -9nf "${_man_dir}/veltrane.1"
    DEPENDS veltrane
    VERBATIM)

# The standalone app has no help of its own; its page is written by hand, and the build fills
# in the version and the month of the commit (string(TIMESTAMP) reads SOURCE_DATE_EPOCH), so
# the page never names another version than the program's.
set(_saved_source_date_epoch "$ENV{SOURCE_DATE_EPOCH}")
set(ENV{SOURCE_DATE_EPOCH} "${_source_date}")
string(TIMESTAMP VELTRANE_MAN_DATE "%B %Y" UTC)
set(ENV{SOURCE_DATE_EPOCH} "${_saved_source_date_epoch}")
configure_file("${PROJECT_SOURCE_DIR}/docs/veltrane-eq.1.in" "${CMAKE_BINARY_DIR}/man-source/veltrane-eq.1" @ONLY)

add_custom_command(
    OUTPUT "${_man_dir}/veltrane-eq.1.gz"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${_man_dir}"
    COMMAND "${CMAKE_COMMAND}" -E copy "${CMAKE_BINARY_DIR}/man-source/veltrane-eq.1" "${_man_dir}/veltrane-eq.1"
    COMMAND "${VELTRANE_GZIP}" -9nf "${_man_dir}/veltrane-eq.1"
    DEPENDS "${CMAKE_BINARY_DIR}/man-source/veltrane-eq.1"
    VERBATIM)

# Everything an install or the package holds, built by one target.
add_custom_target(veltrane_install_contents ALL
    DEPENDS "${_man_dir}/veltrane.1.gz" "${_man_dir}/veltrane-eq.1.gz")
add_dependencies(veltrane_install_contents VeltraneEQ_VST3 VeltraneEQ_LV2 VeltraneEQMS_VST3 VeltraneEQMS_LV2 VeltraneEQ_Standalone
    veltrane veltrane_vst3_presets veltrane_channels_vst3_presets)

# The VST3 preset locations: share/vst3/presets/<vendor>/<plug-in> under /usr and /usr/local,
# ~/.vst3/presets/<vendor>/<plug-in> for one user (scripts/install.sh places it there).
get_target_property(_company VeltraneEQ JUCE_COMPANY_NAME)
get_target_property(_product VeltraneEQ JUCE_PRODUCT_NAME)
set(VELTRANE_VST3_PRESETS_INSTALL_DIR "share/vst3/presets/${_company}/${_product}")
set(VELTRANE_CHANNELS_VST3_PRESETS_INSTALL_DIR "share/vst3/presets/${_company}/${VELTRANE_MS_PRODUCT_NAME}")

get_target_property(_vst3_bundle VeltraneEQ_VST3 JUCE_PLUGIN_ARTEFACT_FILE)
get_target_property(_lv2_bundle VeltraneEQ_LV2 JUCE_PLUGIN_ARTEFACT_FILE)
get_target_property(_channels_vst3_bundle VeltraneEQMS_VST3 JUCE_PLUGIN_ARTEFACT_FILE)
get_target_property(_channels_lv2_bundle VeltraneEQMS_LV2 JUCE_PLUGIN_ARTEFACT_FILE)
get_filename_component(_vst3_name "${_vst3_bundle}" NAME)
get_filename_component(_lv2_name "${_lv2_bundle}" NAME)
get_filename_component(_channels_vst3_name "${_channels_vst3_bundle}" NAME)
get_filename_component(_channels_lv2_name "${_channels_lv2_bundle}" NAME)

# Plug-in bundles hold libraries and data, nothing a user runs: no execute bits on files.
set(_bundle_permissions
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
    DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

install(DIRECTORY "${_vst3_bundle}" "${_channels_vst3_bundle}" DESTINATION lib/vst3 COMPONENT product ${_bundle_permissions})
install(DIRECTORY "${_lv2_bundle}" "${_channels_lv2_bundle}" DESTINATION lib/lv2 COMPONENT product ${_bundle_permissions})
install(DIRECTORY "${VELTRANE_VST3_PRESETS_DIR}/" DESTINATION "${VELTRANE_VST3_PRESETS_INSTALL_DIR}" COMPONENT product
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
    FILES_MATCHING PATTERN "*.vstpreset")
install(DIRECTORY "${VELTRANE_CHANNELS_VST3_PRESETS_DIR}/" DESTINATION "${VELTRANE_CHANNELS_VST3_PRESETS_INSTALL_DIR}" COMPONENT product
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
    FILES_MATCHING PATTERN "*.vstpreset")
install(TARGETS veltrane RUNTIME DESTINATION bin COMPONENT product)
install(PROGRAMS "$<TARGET_FILE:VeltraneEQ_Standalone>" DESTINATION bin RENAME veltrane-eq COMPONENT product)
install(FILES "${_man_dir}/veltrane.1.gz" "${_man_dir}/veltrane-eq.1.gz" DESTINATION share/man/man1 COMPONENT product)

# The CLAP plug-in, a single library file in lib/clap, where the build makes one.
set(_package_formats "VST3 and LV2 plug-ins")
if(TARGET VeltraneEQ_CLAP)
    add_dependencies(veltrane_install_contents VeltraneEQ_CLAP VeltraneEQMS_CLAP)
    install(FILES "$<TARGET_FILE:VeltraneEQ_CLAP>" "$<TARGET_FILE:VeltraneEQMS_CLAP>" DESTINATION lib/clap COMPONENT product
        PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    set(_package_formats "VST3, LV2 and CLAP plug-ins")

    # CPack would run ldconfig for the plug-in file; see the script.
    set(CPACK_POST_BUILD_SCRIPTS "${PROJECT_SOURCE_DIR}/cmake/debian/drop-ldconfig-calls.cmake")
endif()

# Stripping: CMake strips what install(TARGETS) installs, but leaves the bundles' libraries and
# the app, and the compiler's notes in all of them; they are stripped here as Debian strips, when
# the install asks for it (cmake --install --strip, the package).
install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
        set(_root \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
        file(GLOB_RECURSE _libraries \"\${_root}/lib/vst3/${_vst3_name}/*.so\" \"\${_root}/lib/lv2/${_lv2_name}/*.so\"
            \"\${_root}/lib/vst3/${_channels_vst3_name}/*.so\" \"\${_root}/lib/lv2/${_channels_lv2_name}/*.so\" \"\${_root}/lib/clap/*.clap\")
        foreach(_file IN LISTS _libraries)
            execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded --remove-section=.comment --remove-section=.note \"\${_file}\" COMMAND_ERROR_IS_FATAL ANY)
        endforeach()
        foreach(_program veltrane veltrane-eq)
            execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note \"\${_root}/bin/\${_program}\" COMMAND_ERROR_IS_FATAL ANY)
        endforeach()
    endif()
    " COMPONENT product)

# What only the Debian package carries: its copyright and changelog files.
# The changelog's version is the project's.
set(_doc_dir "${CMAKE_BINARY_DIR}/debian-doc")
configure_file("${PROJECT_SOURCE_DIR}/cmake/debian/changelog.in" "${CMAKE_BINARY_DIR}/debian-changelog" @ONLY)
add_custom_command(
    OUTPUT "${_doc_dir}/changelog.gz"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${_doc_dir}"
    COMMAND "${CMAKE_COMMAND}" -E copy "${CMAKE_BINARY_DIR}/debian-changelog" "${_doc_dir}/changelog"
    COMMAND "${VELTRANE_GZIP}" -9nf "${_doc_dir}/changelog"
    DEPENDS "${CMAKE_BINARY_DIR}/debian-changelog"
    VERBATIM)
add_custom_target(veltrane_debian_docs ALL DEPENDS "${_doc_dir}/changelog.gz")

install(FILES "${PROJECT_SOURCE_DIR}/cmake/debian/copyright" "${_doc_dir}/changelog.gz"
    DESTINATION share/doc/veltrane-eq COMPONENT debian)

# Installing and packing use what the install targets built; they do not build everything first.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME veltrane-eq)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "Tavrel")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "four-band equaliser plug-in whose bands saturate or compress")
set(CPACK_PACKAGE_DIRECTORY "${CMAKE_BINARY_DIR}/package")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_COMPONENTS_ALL product debian)
set(CPACK_DEB_COMPONENT_INSTALL OFF)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Tavrel <packages@tavrel.com>")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.tavrel.com")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# JUCE opens the JACK library when the app starts; without it the app plays through ALSA.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libjack-jackd2-0 | libjack-0.125")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "jackd2")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Tavrel Veltrane EQ has four bands in series, each with a boost of up to 15 dB,
a drive, a centre frequency, a bandwidth, a mode that shapes what the band adds
(transistor, two tube characters, fast or slow compression) and a dark switch.
Tavrel Veltrane EQ MS is the same equaliser with each band on the whole stereo
signal, its mid, its side or one channel alone.
.
This package holds the ${_package_formats},
the standalone app veltrane-eq for live input through JACK or ALSA, and the
veltrane command line that inspects the VST3 plug-in, renders audio files
through it and measures its response.")

include(CPack)
