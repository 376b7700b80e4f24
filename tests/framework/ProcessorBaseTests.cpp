// The processor base's block loop, driven through a small test-only processor.

#include "framework/AudioProcessorTavrel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{

/** A processor derived from the base that records what the block loop does. */
class ProbeProcessor final : public juce::AudioProcessorTavrel
{
public:
    // Each constructor argument is a channel count, and zero leaves that bus out; the defaults
    // give one stereo input bus and one stereo output bus.
    explicit ProbeProcessor (int numIns = 2, int numOuts = 2)
        : AudioProcessorTavrel (makeBuses (numIns, numOuts))
    {
    }

    // A count of 0 adds no bus at all. Any other count asks JUCE for its canonical set, so 1 gives
    // mono and 2 gives stereo, and each added bus starts enabled.
    static BusesProperties makeBuses (int numIns, int numOuts)
    {
        BusesProperties buses;

        if (numIns > 0)
            buses = buses.withInput ("Input", juce::AudioChannelSet::canonicalChannelSet (numIns), true);

        if (numOuts > 0)
            buses = buses.withOutput ("Output", juce::AudioChannelSet::canonicalChannelSet (numOuts), true);

        return buses;
    }

    const juce::String getName() const override { return "Probe"; }
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }

    // Runs each time the base asks for a control update. It stores the frame count at that moment,
    // so updateFrames[k] is the index of the frame the k-th update ran before, and it copies
    // requestedFactor into the factor the base reads.
    void updateControls() override
    {
        updateFrames.push_back (framesSeen);
        oversamplingFactor = requestedFactor;

        // A one-shot request made inside the update itself.
        // RequestMadeDuringUpdateSurvivesToTheNextFrame relies on it to see that the request is
        // not lost when the update finishes.
        if (requestDuringUpdate)
        {
            requestDuringUpdate = false;
            controlsDirty = true;
        }
    }

    // The count goes up before anything else, so it also counts frames that are not recorded. For
    // example, with gain 2 and rightOffset 100, an input of {0.1, 0.1} gives {0.2, 100.2}; the
    // offset lets a test tell which half of the frame reached a channel.
    juce::StereoFrame processFrame (juce::StereoFrame in) override
    {
        ++framesSeen;

        if (recordInputs)
            inputs.push_back (in);

        return { in.left * gain, in.right * gain + rightOffset };
    }

    // numFrames is the count at the processing rate, so a 256-sample host block at factor 2
    // records 512. The read of channel 1 shows whether that channel was cleared before this hook
    // runs.
    void beginBlock (juce::AudioBuffer<float>& buffer, int numFrames) override
    {
        beginBlockFrames.push_back (numFrames);

        if (buffer.getNumChannels() > 1 && buffer.getNumSamples() > 0)
            secondChannelAtBeginBlock = buffer.getSample (1, 0);
    }

    // Only sets the flag; the update itself runs later, inside the block loop, before the next
    // frame.
    void requestUpdate() { controlsDirty = true; }
    int getBuiltLatency() const { return getLatencySamples(); }

    /** The host block the half-band oversampler in use can take, or 0 when none is in use. */
    int getHalfBandCapacity() const { return halfBand != nullptr ? (int) halfBand->getMaxBlockSize() : 0; }

    int requestedFactor = 1;
    bool requestDuringUpdate = false;
    bool recordInputs = false;
    float gain = 1.0f;
    float rightOffset = 0.0f;

    long long framesSeen = 0;
    std::vector<long long> updateFrames;
    std::vector<int> beginBlockFrames;
    std::vector<juce::StereoFrame> inputs;
    // Starts as NaN so a test can tell that beginBlock never read channel 1, because NaN compares
    // unequal to every value, 0 included.
    float secondChannelAtBeginBlock = std::numeric_limits<float>::quiet_NaN();
};

// The probe neither accepts nor makes MIDI, so an empty MidiBuffer is enough. The buffer is
// processed in place.
void process (juce::AudioProcessor& processor, juce::AudioBuffer<float>& buffer)
{
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
}

// Despite the name it fills a sine of amplitude 0.5 whose rate grows with the channel number, so
// the channels differ. At scale 0.001 the first sample of channel 0 is sin(0.001) × 0.5 ≈ 0.0005.
juce::AudioBuffer<float> makeRamp (int numChannels, int numSamples, float scale = 0.001f)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);

    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (c, i, std::sin ((float) (i + 1) * scale * (float) (c + 1)) * 0.5f);

    return buffer;
}

/** The latency a freshly built max-quality half-band oversampler reports. */
int expectedOversamplerLatency (size_t numStages)
{
    // Two channels, numStages halvings (1 gives factor 2 and 2 gives factor 4), max quality on and
    // integer latency off; the test compares the processor's reported latency with this value.
    juce::dsp::Oversampling<float> reference (2, numStages, juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, true, false);
    reference.initProcessing (32768);
    return (int) reference.getLatencyInSamples();
}

//==============================================================================
struct LimitCase
{
    float left, right;
    float expectedLeft, expectedRight;
};

TEST (ProcessorBaseTest, LimitsInputSamplesBeforeProcessFrame)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();

    // Each case is one input frame and the frame processFrame must receive. The left half is kept
    // within -30..20 and the right half within -20..20: -31 becomes -30 on the left, and -25
    // becomes -20 on the right only.
    const std::vector<LimitCase> cases {
        { 0.5f, -0.5f, 0.5f, -0.5f },
        { 25.0f, 25.0f, 20.0f, 20.0f },
        { -25.0f, -25.0f, -25.0f, -20.0f },
        { -30.0f, -20.0f, -30.0f, -20.0f },
        { -31.0f, -21.0f, -30.0f, -20.0f },
        // Samples that are not finite come only from a broken source: they become silence.
        { nan, nan, 0.0f, 0.0f },
        { inf, inf, 0.0f, 0.0f },
        { -inf, -inf, 0.0f, 0.0f },
        { nan, 0.25f, 0.0f, 0.25f },
        { -0.25f, -inf, -0.25f, 0.0f },
        { 20.0f, 19.5f, 20.0f, 19.5f },
    };

    ProbeProcessor processor;
    processor.requestedFactor = 1;
    processor.recordInputs = true;

    // One frame per case, so inputs[i] lines up with cases[i].
    juce::AudioBuffer<float> buffer (2, (int) cases.size());

    for (size_t i = 0; i < cases.size(); ++i)
    {
        buffer.setSample (0, (int) i, cases[i].left);
        buffer.setSample (1, (int) i, cases[i].right);
    }

    process (processor, buffer);

    ASSERT_EQ (processor.inputs.size(), cases.size());

    for (size_t i = 0; i < cases.size(); ++i)
    {
        SCOPED_TRACE ("case " + std::to_string (i));
        EXPECT_EQ (processor.inputs[i].left, cases[i].expectedLeft);
        EXPECT_EQ (processor.inputs[i].right, cases[i].expectedRight);
        // With gain 1 and offset 0 the probe passes frames through unchanged, so the host buffer
        // must hold the limited values as well.
        EXPECT_EQ (buffer.getSample (0, (int) i), cases[i].expectedLeft);
        EXPECT_EQ (buffer.getSample (1, (int) i), cases[i].expectedRight);
    }
}

TEST (ProcessorBaseTest, MonoInputFeedsBothHalvesAndWritesOnlyChannelZero)
{
    ProbeProcessor processor (1, 1);
    processor.recordInputs = true;
    processor.gain = 2.0f;
    processor.rightOffset = 100.0f;

    auto buffer = makeRamp (1, 64);
    // Copied before processing, because processBlock overwrites the buffer in place.
    const auto original = buffer;
    process (processor, buffer);

    ASSERT_EQ (processor.inputs.size(), 64u);

    for (int i = 0; i < 64; ++i)
    {
        EXPECT_EQ (processor.inputs[(size_t) i].left, original.getSample (0, i));
        EXPECT_EQ (processor.inputs[(size_t) i].right, original.getSample (0, i));
        // Only the left result, twice the input, reaches the single output channel. The right
        // result carries +100 and must be dropped.
        EXPECT_EQ (buffer.getSample (0, i), 2.0f * original.getSample (0, i));
    }
}

TEST (ProcessorBaseTest, MonoInWithStereoOutClearsTheExtraChannelBeforeBeginBlock)
{
    ProbeProcessor processor (1, 2);
    processor.rightOffset = 0.25f;

    juce::AudioBuffer<float> buffer (2, 32);
    buffer.clear();
    buffer.applyGain (0.0f);

    for (int i = 0; i < 32; ++i)
    {
        buffer.setSample (0, i, 0.1f);
        // The stale 7.0 on the second channel must already read 0 when beginBlock runs. The right
        // output must then be the mono input 0.1 plus the 0.25 offset, which shows that the mono
        // input fed the right half too.
        buffer.setSample (1, i, 7.0f);
    }

    process (processor, buffer);

    EXPECT_EQ (processor.secondChannelAtBeginBlock, 0.0f);

    for (int i = 0; i < 32; ++i)
    {
        EXPECT_FLOAT_EQ (buffer.getSample (0, i), 0.1f);
        EXPECT_FLOAT_EQ (buffer.getSample (1, i), 0.1f + 0.25f);
    }
}

TEST (ProcessorBaseTest, ControlUpdatesRunOnFirstFrameEvery65536FramesAndAfterRequests)
{
    ProbeProcessor processor;
    juce::AudioBuffer<float> buffer (2, 4096);

    // 40 blocks of 4096 cover 163840 frames, enough for updates at 65535 and 131071. The next one,
    // at 196607, lies beyond the last block.
    for (int block = 0; block < 40; ++block)
    {
        // Processing is in place, so each block starts from silence again.
        buffer.clear();

        if (block == 3)
            processor.requestUpdate();

        process (processor, buffer);
    }

    // Frames are counted from 0 before processFrame runs: the first update precedes frame 0,
    // the request before block 3 precedes frame 3 * 4096, and the tick wraps at 65536 frames.
    const std::vector<long long> expected { 0, 3 * 4096, 65535, 131071 };
    EXPECT_EQ (processor.updateFrames, expected);
}

TEST (ProcessorBaseTest, RequestMadeDuringUpdateSurvivesToTheNextFrame)
{
    ProbeProcessor processor;
    processor.requestDuringUpdate = true;

    juce::AudioBuffer<float> buffer (2, 16);
    buffer.clear();
    process (processor, buffer);

    // The update before frame 0 dirties the controls again, so a second update runs before frame 1
    // and no more follow in the 16 frames.
    const std::vector<long long> expected { 0, 1 };
    EXPECT_EQ (processor.updateFrames, expected);
}

TEST (ProcessorBaseTest, FactorTwoProcessesTwiceTheFramesAndReportsTheOversamplerLatency)
{
    ProbeProcessor processor;
    processor.requestedFactor = 2;

    juce::AudioBuffer<float> buffer (2, 256);
    buffer.clear();

    // The first block runs at factor 1 and chooses factor 2 for the next one.
    process (processor, buffer);
    EXPECT_EQ (processor.framesSeen, 256);
    // The first block ran at factor 1, so no oversampler latency is reported yet.
    EXPECT_EQ (processor.getBuiltLatency(), 0);

    process (processor, buffer);
    // 256 host samples at factor 2 give 512 frames, for 768 in all.
    EXPECT_EQ (processor.framesSeen, 256 + 512);
    EXPECT_EQ (processor.beginBlockFrames.back(), 512);

    const auto expectedLatency = expectedOversamplerLatency (1);
    EXPECT_GT (expectedLatency, 0);
    EXPECT_EQ (processor.getBuiltLatency(), expectedLatency);

    processor.requestedFactor = 1;
    processor.requestUpdate();
    process (processor, buffer);
    // The update inside this block picks factor 1, but the block itself still runs at factor 2, so
    // the latency is unchanged until the next block.
    EXPECT_EQ (processor.getBuiltLatency(), expectedLatency) << "the new factor applies from the next block";

    const auto before = processor.framesSeen;
    auto ramp = makeRamp (2, 256);
    const auto original = ramp;
    process (processor, ramp);
    EXPECT_EQ (processor.getBuiltLatency(), 0);
    EXPECT_EQ (processor.framesSeen - before, 256);

    // Only channel 1 is compared, sample for sample. With gain 1 and offset 0, running at factor 1
    // must leave the input bit-identical.
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ (ramp.getSample (1, i), original.getSample (1, i)) << "factor 1 processes the host buffer in place";
}

// The base prepares factors 1 and 2, which the product uses; a derived class may ask for any
// power of two, and then gets the framework's oversampler, built when the factor is first
// asked for. It runs a quiet sine through at the new rate and back.
TEST (ProcessorBaseTest, FactorFourBuildsTheFrameworkOversamplerAndReportsItsLatency)
{
    ProbeProcessor processor;
    // Prepared first, so the factor-4 oversampler is built for 256-sample blocks.
    processor.prepareToPlay (48000.0, 256);
    processor.requestedFactor = 4;
    processor.requestUpdate();

    juce::AudioBuffer<float> buffer (2, 256);
    buffer.clear();
    process (processor, buffer); // chooses factor 4 for the next block

    const auto before = processor.framesSeen;
    auto sine = makeRamp (2, 256, 0.05f);
    process (processor, sine);

    EXPECT_EQ (processor.framesSeen - before, 4 * 256);
    EXPECT_EQ (processor.beginBlockFrames.back(), 4 * 256);

    const auto expectedLatency = expectedOversamplerLatency (2);
    // Two halving stages delay more than one.
    EXPECT_GT (expectedLatency, expectedOversamplerLatency (1));
    EXPECT_EQ (processor.getBuiltLatency(), expectedLatency);
    // The sine has amplitude 0.5. Measured only after the latency, a magnitude above 0.1 shows the
    // signal came through the up- and down-sampling.
    EXPECT_GT (sine.getMagnitude (0, expectedLatency, 256 - expectedLatency), 0.1f) << "the signal comes back down to the host rate";
}

TEST (ProcessorBaseTest, PrepareToPlaySizesTheOversamplerForTheAnnouncedBlocks)
{
    for (const auto announced : { 1, 64, 512, 4096 })
    {
        SCOPED_TRACE ("announced " + std::to_string (announced));
        ProbeProcessor processor;
        processor.requestedFactor = 2;
        // The block size is set before prepareToPlay, so the oversampler capacity checked below
        // can follow the announced size.
        processor.setRateAndBufferSizeDetails (48000.0, announced);
        processor.prepareToPlay (48000.0, announced);

        EXPECT_EQ (processor.getHalfBandCapacity(), announced);
        EXPECT_EQ (processor.getBuiltLatency(), expectedOversamplerLatency (1)) << "known before the first block";

        // A block five times the announced size is processed whole, in chunks.
        juce::AudioBuffer<float> buffer (2, 5 * announced);
        buffer.clear();
        const auto before = processor.framesSeen;
        process (processor, buffer);
        // Five times the announced size at factor 2: for 64 announced, that is 320 host samples
        // and 640 processed frames.
        EXPECT_EQ (processor.framesSeen - before, 2 * 5 * announced);
        EXPECT_EQ (processor.getHalfBandCapacity(), announced) << "never resized on the audio thread";
    }
}

TEST (ProcessorBaseTest, EmptyBlockProcessesNothingAndLeavesTheOversamplerAlone)
{
    // The same blocks are run twice, once with an empty block in between. Identical results show
    // that the empty block changed neither the frame count nor any filter state.
    auto runSequence = [] (bool withEmptyBlock)
    {
        ProbeProcessor processor;
        processor.requestedFactor = 2;

        juce::AudioBuffer<float> warmUp (2, 64);
        warmUp.clear();
        // The first block runs at factor 1 and chooses factor 2, so the blocks that follow are
        // oversampled.
        process (processor, warmUp);

        auto first = makeRamp (2, 128);
        process (processor, first);

        const auto framesBefore = processor.framesSeen;

        if (withEmptyBlock)
        {
            juce::AudioBuffer<float> empty (2, 0);
            process (processor, empty);
            EXPECT_EQ (processor.framesSeen, framesBefore);
        }

        auto second = makeRamp (2, 128, 0.01f);
        process (processor, second);
        return second;
    };

    const auto without = runSequence (false);
    const auto with = runSequence (true);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 128; ++i)
            EXPECT_EQ (with.getSample (c, i), without.getSample (c, i));
}

/** A block longer than the oversampler was prepared for is processed in pieces, with the same
    result as the same audio in ordinary blocks.
*/
TEST (ProcessorBaseTest, OversizedBlocksGiveTheSameResultAsOrdinaryBlocks)
{
    struct Case
    {
        int factor;
        int numSamples;
    };

    for (const auto& c : { Case { 2, 100000 }, Case { 1, 600000 } })
    {
        SCOPED_TRACE ("factor " + std::to_string (c.factor) + ", " + std::to_string (c.numSamples) + " samples");

        auto makeProcessor = [&]
        {
            auto p = std::make_unique<ProbeProcessor>();
            p->requestedFactor = c.factor;
            juce::AudioBuffer<float> warmUp (2, 16);
            warmUp.clear();
            // The 16-frame warm-up runs at factor 1 and chooses c.factor; those 16 frames are
            // subtracted below.
            process (*p, warmUp);
            return p;
        };

        auto whole = makeProcessor();
        auto pieces = makeProcessor();

        auto big = makeRamp (2, c.numSamples);
        auto reference = big;

        process (*whole, big);
        EXPECT_EQ (whole->framesSeen - 16, (long long) c.factor * c.numSamples);

        for (int start = 0; start < c.numSamples; start += 1000)
        {
            const auto length = std::min (1000, c.numSamples - start);
            // A view into reference's own channels, so each 1000-sample piece is processed in
            // place. Both counts divide by 1000, so the min only guards the last piece.
            juce::AudioBuffer<float> view (reference.getArrayOfWritePointers(), 2, start, length);
            process (*pieces, view);
        }

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < c.numSamples; i += 97)
                ASSERT_EQ (big.getSample (ch, i), reference.getSample (ch, i)) << "sample " << i;
    }
}

TEST (ProcessorBaseTest, SwitchingFromMonoToStereoAtTheSameFactorProcessesBothChannels)
{
    ProbeProcessor processor (1, 1);
    processor.requestedFactor = 2;

    juce::AudioBuffer<float> mono (1, 512);
    mono.clear();
    // The first mono block chooses factor 2 and the second runs with it, so the latency read next
    // comes from the oversampler.
    process (processor, mono);
    process (processor, mono);
    const auto latency = processor.getBuiltLatency();
    ASSERT_GT (latency, 0);

    ASSERT_TRUE (processor.setBusesLayout ({ { juce::AudioChannelSet::stereo() }, { juce::AudioChannelSet::stereo() } }));

    // A steady DC level on each channel must come out on its own channel once the
    // oversampler's latency has passed.
    juce::AudioBuffer<float> stereo (2, 2048);

    for (int i = 0; i < 2048; ++i)
    {
        stereo.setSample (0, i, 0.25f);
        stereo.setSample (1, i, -0.5f);
    }

    process (processor, stereo);

    EXPECT_EQ (processor.getBuiltLatency(), latency);
    // 2048 samples lie well past the latency, so each channel should settle on its own DC level
    // within 1e-3.
    EXPECT_NEAR (stereo.getSample (0, 2047), 0.25f, 1.0e-3f);
    EXPECT_NEAR (stereo.getSample (1, 2047), -0.5f, 1.0e-3f);
}

} // namespace
