/*
 * Returns the paths that the build passes in as the VELTRANE_TEST_* macros, each wrapped in a
 * juce::File with no check that it exists.
 */
#include "support/TestPaths.h"

namespace veltrane::test
{

juce::File getBuiltVst3Bundle()
{
    return juce::File (VELTRANE_TEST_VST3_PATH);
}
juce::File getBuiltChannelsVst3Bundle()
{
    return juce::File (VELTRANE_TEST_CHANNELS_VST3_PATH);
}
juce::File getSourceRoot()
{
    return juce::File (VELTRANE_TEST_SOURCE_DIR);
}
juce::File getBuildRoot()
{
    return juce::File (VELTRANE_TEST_BINARY_DIR);
}

} // namespace veltrane::test
