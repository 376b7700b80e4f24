#pragma once

#include "shell/ClapTestHost.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace veltrane::test
{

/** The plug-in's id in the built .clap file. */
constexpr const char* clapPluginId = "com.tavrel.veltrane-eq";

/** The product's parameters; the CLAP plug-in lists them in the VST3 module's order, then the
    bypass switch its wrapper adds (at this index).
*/
constexpr int numProductParameters = 24;
constexpr int clapBypassIndex = numProductParameters;
constexpr int numClapParameters = numProductParameters + 1;

/** Normalised settings by host index: every band at work, in different modes, one dark. */
const std::map<int, float>& bandsAtWork();

/** Stereo noise and a tone, the same for every call. */
juce::AudioBuffer<float> makeInput (int numFrames);

/** The largest difference between two buffers of the same shape; infinity when their shapes differ. */
float maxDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b);

/** The module's own state chunk (IComponent::getState) inside the state JUCE's hosting keeps
    of a VST3 instance.
*/
std::string vst3ComponentState (juce::AudioPluginInstance& plugin);

/** A saved state without the time of the save, which every save writes anew. */
std::optional<std::string> withoutSaveTime (std::optional<std::string> state);

//==============================================================================
/** The built .clap file opened by our host, with instances of its plug-in and the CLAP values
    of the product's normalised settings.
*/
class ClapHostFixture : public ::testing::Test
{
protected:
    void SetUp() override;

    /** A new instance, checked. */
    std::unique_ptr<ClapTestHost::Instance> makeInstance() const;

    /** A new instance, activated at the rate for blocks of up to maxFrames; null (with the
        test failed) when it is not made or not activated.
    */
    std::unique_ptr<ClapTestHost::Instance> makeActiveInstance (double sampleRate, int maxFrames) const;

    /** The CLAP value of a normalised value of the parameter at a host index: the same number
        for a parameter from 0 to 1, the step for a list of steps (0 to 4 for a mode).
    */
    static double clapValueOf (const ClapTestHost::Instance& instance, int index, double normalised);

    /** The normalised value of the parameter at a host index, from its CLAP value; -1 when the
        plug-in gives none.
    */
    static double normalisedValueOf (const ClapTestHost::Instance& instance, int index);

    /** Normalised settings by host index as events at the given frame, in host index order. */
    static std::vector<ClapTestHost::ParamEvent> eventsFor (const ClapTestHost::Instance& instance,
                                                            const std::map<int, float>& settings, int frame = 0);

    /** Every parameter's CLAP value, by host index. */
    static std::vector<double> valuesOf (const ClapTestHost::Instance& instance);

    /** The id of the bypass switch. */
    static clap_id bypassIdOf (const ClapTestHost::Instance& instance);

    ClapTestHost host { getBuiltClapFile() };
};

} // namespace veltrane::test
