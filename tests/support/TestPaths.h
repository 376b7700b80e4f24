#pragma once

#include <juce_core/juce_core.h>

namespace veltrane::test
{

/** The first plug-in's VST3 bundle that this build produced. */
juce::File getBuiltVst3Bundle();

/** The second plug-in's (per-band channels) VST3 bundle that this build produced. */
juce::File getBuiltChannelsVst3Bundle();

/** The source tree's root folder. */
juce::File getSourceRoot();

/** The build folder. */
juce::File getBuildRoot();

} // namespace veltrane::test
