# JUCE comes either from the installed package (Debian's juce-modules-source), compiled from a
# corrected copy of its modules (cmake/JucePackageModules.cmake), or from a source tree given
# with -DVELTRANE_JUCE_DIR=..., so the same sources build against JUCE 8. JUCE 8.0.3 needs none
# of the corrections, so a source tree is used as it is.
if(VELTRANE_JUCE_DIR)
    add_subdirectory("${VELTRANE_JUCE_DIR}" "${CMAKE_BINARY_DIR}/juce" EXCLUDE_FROM_ALL)
else()
    include("${CMAKE_SOURCE_DIR}/cmake/JucePackageModules.cmake")
endif()
