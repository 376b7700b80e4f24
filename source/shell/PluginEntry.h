// The processor class the plug-in formats make, and what is known of it from its type alone.

#pragma once

#include "engine/MainAudioProcessor.h"

#include <type_traits>

/** The processor class that createPluginFilter() makes for the plug-in formats. */
using PluginProcessor = MainAudioProcessor;

/** Whether the processor carries VST3 client extensions, which could name classes of earlier
    versions that this module replaces. Known from the type alone, without creating a processor.
*/
constexpr bool processorHasVst3ClientExtensions = std::is_base_of_v<juce::VST3ClientExtensions, PluginProcessor>;
