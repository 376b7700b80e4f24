#pragma once

#include <juce_core/juce_core.h>

namespace veltrane::test
{

/** The VST3 bundle that this build produced. */
juce::File getBuiltVst3Bundle();

/** The source tree's root folder. */
juce::File getSourceRoot();

/** The build folder. */
juce::File getBuildRoot();

} // namespace veltrane::test
