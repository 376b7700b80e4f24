# JUCE comes either from the installed package (Debian's juce-modules-source) or from a
# source tree given with -DVELTRANE_JUCE_DIR=..., so the same sources build against JUCE 8.
if(VELTRANE_JUCE_DIR)
    add_subdirectory("${VELTRANE_JUCE_DIR}" "${CMAKE_BINARY_DIR}/juce" EXCLUDE_FROM_ALL)
else()
    find_package(JUCE 7.0.5 CONFIG REQUIRED)
endif()
