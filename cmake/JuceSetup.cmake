# JUCE comes either from the installed package (Debian's juce-modules-source) or from a
# source tree given with -DVELTRANE_JUCE_DIR=..., so the same sources build against JUCE 8.
if(VELTRANE_JUCE_DIR)
    add_subdirectory("${VELTRANE_JUCE_DIR}" "${CMAKE_BINARY_DIR}/juce" EXCLUDE_FROM_ALL)
elseif(CMAKE_CROSSCOMPILING AND CMAKE_SYSTEM_NAME STREQUAL "Windows")
    # MinGW cross builds (cmake/toolchains) use the installed package's modules directly.
    include("${CMAKE_SOURCE_DIR}/windows/JuceWindowsSetup.cmake")
else()
    find_package(JUCE 7.0.5 CONFIG REQUIRED)
endif()
