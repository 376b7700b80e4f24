/*
 * Shared helpers for the CLAP host tests: a fixed set of band settings, a stereo input that is the
 * same on every call, a comparison of two buffers, the module's chunk taken from JUCE's VST3
 * state, and a CLAP state with its save time removed. ClapHostFixture owns one ClapTestHost on the
 * built .clap file, and SetUp fails the test when that file does not open. Its instance makers
 * check what they make and return null on failure. Its static helpers map between the product's
 * normalised values and each parameter's CLAP range through paramInfo, so one settings map keyed
 * by host index can drive both a VST3 and a CLAP instance.
 */
#include "shell/ClapHostFixture.h"

#include "support/HostedPlugin.h"

#include <cmath>
#include <limits>

namespace veltrane::test
{

const std::map<int, float>& bandsAtWork()
{
    // Built on the first call and returned by reference. Through clapValueOf, a mode of 0.25 or
    // 0.75 on a list from 0 to 4 becomes step 1 or step 3.
    static const std::map<int, float> settings {
        { hostIndex (1, boost), 0.8f },
        { hostIndex (1, drive), 0.6f },
        { hostIndex (1, mode), 0.25f },
        { hostIndex (2, boost), 0.5f },
        { hostIndex (2, freq), 0.45f },
        { hostIndex (2, mode), 0.75f },
        { hostIndex (3, boost), 0.9f },
        { hostIndex (3, dark), 1.0f },
        { hostIndex (4, boost), 0.7f },
        { hostIndex (4, drive), 0.1f },
    };

    return settings;
}

juce::AudioBuffer<float> makeInput (int numFrames)
{
    juce::AudioBuffer<float> input (2, numFrames);
    // The fixed seed makes every call return the same samples. Left is the tone plus noise within
    // ±0.15; right is half the tone plus noise within ±0.1.
    juce::Random random (21);

    for (int i = 0; i < numFrames; ++i)
    {
        // At 0.031 radians per sample the tone repeats about every 203 samples.
        const auto tone = 0.4f * std::sin ((float) i * 0.031f);
        input.setSample (0, i, tone + 0.3f * (random.nextFloat() - 0.5f));
        input.setSample (1, i, 0.5f * tone + 0.2f * (random.nextFloat() - 0.5f));
    }

    return input;
}

float maxDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    // When the shapes differ the result is infinity, so any finite bound in EXPECT_LE or EXPECT_EQ
    // fails instead of reading past a buffer.
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return std::numeric_limits<float>::infinity();

    auto largest = 0.0f;

    for (int channel = 0; channel < a.getNumChannels(); ++channel)
        for (int i = 0; i < a.getNumSamples(); ++i)
            largest = std::max (largest, std::abs (a.getSample (channel, i) - b.getSample (channel, i)));

    return largest;
}

std::string vst3ComponentState (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock hostState;
    // JUCE keeps a VST3 instance's state as XML in binary form, with the module's chunk in base64
    // as the text of an IComponent child.
    plugin.getStateInformation (hostState);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    juce::MemoryBlock component;

    // Any missing piece gives an empty string, which callers check for.
    if (xml == nullptr || xml->getChildByName ("IComponent") == nullptr || ! component.fromBase64Encoding (xml->getChildByName ("IComponent")->getAllSubText()))
        return {};

    // The decoded bytes go into a std::string, which can also hold NUL bytes.
    return std::string (static_cast<const char*> (component.getData()), component.getSize());
}

std::optional<std::string> withoutSaveTime (std::optional<std::string> state)
{
    if (state.has_value())
    {
        // The pattern is 16 characters long, so the search for the closing quote starts just past
        // the opening one. With ` a="1" date_modified="9"/>`, the text from the space through the
        // closing quote is erased, leaving ` a="1"/>`. Only the first occurrence is removed.
        const auto start = state->find (" date_modified=\"");
        const auto end = start == std::string::npos ? start : state->find ('"', start + 16);

        // When the attribute or its closing quote is missing, the state is returned unchanged.
        if (end != std::string::npos)
            state->erase (start, end + 1 - start);
    }

    return state;
}

//==============================================================================
void ClapHostFixture::SetUp()
{
    ASSERT_TRUE (host.isOpen()) << host.getError();
}

std::unique_ptr<ClapTestHost::Instance> ClapHostFixture::makeInstance() const
{
    auto instance = std::make_unique<ClapTestHost::Instance> (host, clapPluginId);
    EXPECT_NE (instance->get(), nullptr);
    // EXPECT_NE records the failure, and null is returned so that the caller's ASSERT_NE stops the
    // test.
    return instance->get() != nullptr ? std::move (instance) : nullptr;
}

std::unique_ptr<ClapTestHost::Instance> ClapHostFixture::makeActiveInstance (double sampleRate, int maxFrames) const
{
    auto instance = makeInstance();
    // Short-circuit evaluation: activate is only called on an instance that was made.
    const auto active = instance != nullptr && instance->activate (sampleRate, (uint32_t) maxFrames);
    EXPECT_TRUE (active) << "activating at " << sampleRate << " Hz";
    return active ? std::move (instance) : nullptr;
}

double ClapHostFixture::clapValueOf (const ClapTestHost::Instance& instance, int index, double normalised)
{
    const auto info = instance.paramInfo ((uint32_t) index);
    // A linear map with no rounding: 0.75 becomes 3 on a list from 0 to 4, and 0.3 becomes 1.2,
    // which is left for the plug-in to settle.
    return info.min_value + normalised * (info.max_value - info.min_value);
}

double ClapHostFixture::normalisedValueOf (const ClapTestHost::Instance& instance, int index)
{
    const auto info = instance.paramInfo ((uint32_t) index);
    const auto value = instance.paramValue (info.id);

    // Gives -1 when there is no value or the range is empty or inverted, which also avoids
    // dividing by zero; -1 lies outside 0 to 1, so it cannot pass for a real value.
    if (! value.has_value() || ! (info.max_value > info.min_value))
        return -1.0;

    // Step 3 on a list from 0 to 4 gives 0.75.
    return (*value - info.min_value) / (info.max_value - info.min_value);
}

std::vector<ClapTestHost::ParamEvent> ClapHostFixture::eventsFor (const ClapTestHost::Instance& instance,
                                                                  const std::map<int, float>& settings, int frame)
{
    std::vector<ClapTestHost::ParamEvent> events;

    for (const auto& [index, value] : settings)
        events.push_back ({ frame, instance.paramInfo ((uint32_t) index).id, clapValueOf (instance, index, (double) value) });

    return events;
}

std::vector<double> ClapHostFixture::valuesOf (const ClapTestHost::Instance& instance)
{
    std::vector<double> values;

    for (uint32_t index = 0; index < instance.paramCount(); ++index)
        values.push_back (instance.paramValue (instance.paramInfo (index).id).value_or (-1.0));

    return values;
}

clap_id ClapHostFixture::bypassIdOf (const ClapTestHost::Instance& instance)
{
    // Found by its fixed host index, 24, not by searching for a flag.
    return instance.paramInfo ((uint32_t) clapBypassIndex).id;
}

} // namespace veltrane::test
