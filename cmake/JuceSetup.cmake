# JUCE comes either from the installed package (Debian's juce-modules-source), compiled from a
# corrected copy of its modules (cmake/JucePackageModules.cmake), or from a source tree given
# with -DVELTRANE_JUCE_DIR=..., so the same sources build against JUCE 8. A source tree is used as
# it is: `make test-juce8` applies JUCE 8.0.3's corrections (cmake/patches/juce-8.0.3-*.patch) to
# the tree it unpacks, with scripts/patch-juce-tree.sh.
if(VELTRANE_JUCE_DIR)
    add_subdirectory("${VELTRANE_JUCE_DIR}" "${CMAKE_BINARY_DIR}/juce" EXCLUDE_FROM_ALL)
else()
    include("${CMAKE_SOURCE_DIR}/cmake/JucePackageModules.cmake")
endif()
