// The first edition as it was before the second edition joined it: its parameters as hosts see
// them, its settings document and its sound, held bit for bit by fingerprints taken from the
// build of commit 1e6cb05, the last one before the second edition.

#include "engine/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace veltrane::test
{
namespace
{
    /** 64-bit FNV-1a over bytes. */
    class Fingerprint
    {
    public:
        // FNV-1a: each byte is XORed into the hash and the hash is multiplied by the prime, so the
        // result depends on byte order.
        void add (const void* data, size_t size)
        {
            const auto* bytes = static_cast<const unsigned char*> (data);

            for (size_t i = 0; i < size; ++i)
            {
                hash ^= bytes[i];
                // Unsigned multiplication wraps modulo 2^64, as the hash requires.
                hash *= 0x100000001b3ull;
            }
        }

        // The terminating null is hashed too, so "ab" then "c" prints differently from "a" then
        // "bc".
        void add (const juce::String& text) { add (text.toRawUTF8(), text.getNumBytesAsUTF8() + 1); }

        std::uint64_t value() const { return hash; }

    private:
        std::uint64_t hash = 0xcbf29ce484222325ull;
    };

    std::string hex (std::uint64_t value)
    {
        // Padded to 16 digits so short values still match the 16-character literals.
        return juce::String::toHexString ((juce::int64) value).paddedLeft ('0', 16).toStdString();
    }

    //==============================================================================
    TEST (FirstEditionFingerprint, ItsParametersAreThoseHostsKnew)
    {
        MainAudioProcessor processor;
        Fingerprint print;

        for (auto* parameter : processor.getParameters())
        {
            auto* withID = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter);
            ASSERT_NE (withID, nullptr);
            print.add (withID->paramID);
            print.add (withID->getName (128));
            print.add (withID->getLabel());
            // Nine decimals, so even a tiny change in a default alters the print.
            print.add (juce::String (withID->getDefaultValue(), 9));
            print.add (juce::String (withID->getNumSteps()));
            // Both flags as two digits, such as "10" for discrete but not boolean.
            print.add (juce::String ((int) withID->isDiscrete()) + juce::String ((int) withID->isBoolean()));

            // Texts at six points capture how each parameter formats its values.
            for (const auto value : { 0.0f, 0.1f, 0.3f, 0.5f, 0.77f, 1.0f })
                print.add (withID->getText (value, 128));
        }

        // The count is checked on its own, so a change in it is reported plainly rather than only
        // as a different print.
        EXPECT_EQ (processor.getParameters().size(), 24);
        EXPECT_EQ (hex (print.value()), "eda73b7bf5bf3f02");
    }

    TEST (FirstEditionFingerprint, ItsSettingsDocumentIsWrittenAsBefore)
    {
        MainAudioProcessor processor;
        const auto& parameters = processor.getParameters();

        // Value i is ((i * 37) % 101) / 100: 0 for i = 0, 0.37 for i = 1, 0.10 for i = 3.
        for (int i = 0; i < parameters.size(); ++i)
            parameters[i]->setValueNotifyingHost ((float) ((i * 37) % 101) / 100.0f);

        juce::MemoryBlock chunk;
        processor.getStateInformation (chunk);

        // The moment, the host program and the account change from save to save.
        auto xml = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize());
        ASSERT_NE (xml, nullptr);

        // Each is replaced by a fixed "-" before hashing; the assertion fails if the document
        // stops writing one.
        for (auto* name : { "date_modified", "daw", "username" })
        {
            ASSERT_TRUE (xml->hasAttribute (name));
            xml->setAttribute (name, "-");
        }

        juce::MemoryBlock fixed;
        // The edited document is encoded again, so the print covers the same binary form
        // getStateInformation writes.
        juce::AudioProcessor::copyXmlToBinary (*xml, fixed);

        Fingerprint print;
        print.add (fixed.getData(), fixed.getSize());
        EXPECT_EQ (hex (print.value()), "710ddf085772575e");
    }

    //==============================================================================
    /** One render of the sound table: the rate and what every band runs. */
    struct SoundCase
    {
        double rate;
        int mode;
        bool dark;
        // The expected print of both output channels, as 16 hex digits.
        const char* fingerprint;
    };

    /** Stereo noise from -40 to +6 dBFS and a loud burst, in blocks of changing size, with a
        control move a third of the way through.
    */
    juce::AudioBuffer<float> renderFirstEdition (const SoundCase& c, bool frameByFrame)
    {
        MainAudioProcessor processor;
        processor.setPlayConfigDetails (2, 2, c.rate, 512);
        // Each case is rendered in both processing paths, and both must give the same print.
        processor.setFrameByFrame (frameByFrame);

        // Band b gets boost 0.6 + 0.1b, drive and bandwidth 0.2 + 0.25b, frequency 0.85 - 0.2b and
        // mode ((mode + b) % 5) * 0.25; for b = 3 that is boost 0.9, drive 0.95, frequency 0.25.
        // Dark is on only for even bands in dark cases.
        for (int b = 0; b < 4; ++b)
            setBand (processor, b, { 0.6f + 0.1f * (float) b, 0.2f + 0.25f * (float) b, 0.85f - 0.2f * (float) b, 0.2f + 0.25f * (float) b, (float) ((c.mode + b) % 5) * 0.25f, c.dark && b % 2 == 0 });

        processor.prepareToPlay (c.rate, 512);

        // Each part lasts rate / 50 samples, 20 ms: 882 at 44.1 kHz, so 4410 samples in all.
        const auto part = (int) (c.rate / 50.0);
        juce::AudioBuffer<float> buffer (2, 5 * part);
        const float levels[] { 0.01f, 0.3f, 1.0f, 2.0f, 4.0f };

        for (int p = 0; p < 5; ++p)
        {
            // Each part gets its own seed, 7 + p, so no two parts repeat the same noise.
            const auto noise = makeNoise (part, levels[p], 7 + p);

            for (int ch = 0; ch < 2; ++ch)
                buffer.copyFrom (ch, p * part, noise, ch, 0, part);
        }

        // The sizes cycle, single samples and odd lengths included; one cycle covers 1017 samples.
        static const int blockSizes[] { 512, 1, 7, 64, 333, 100 };

        for (int start = 0, k = 0; start < buffer.getNumSamples(); ++k)
        {
            // The moves land before the thirteenth block, after two cycles, at sample 2034 at
            // every rate.
            if (k == 12)
            {
                setValue (processor.frequencyParameters[1], 0.45f);
                setValue (processor.modeParameters[2], 1.0f);
                setValue (processor.boostParameters[3], 0.0f);
            }

            // The last block is cut to what is left of the buffer.
            const auto length = std::min (blockSizes[k % 6], buffer.getNumSamples() - start);
            juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, start, length);
            process (processor, block);
            start += length;
        }

        return buffer;
    }

    class FirstEditionSound : public testing::TestWithParam<SoundCase>
    {
    };

    TEST_P (FirstEditionSound, IsTheSameBitForBit)
    {
        const auto& c = GetParam();

        for (const auto frameByFrame : { true, false })
        {
            SCOPED_TRACE (frameByFrame ? "frame by frame" : "band chain");
            const auto output = renderFirstEdition (c, frameByFrame);
            Fingerprint print;

            for (int ch = 0; ch < 2; ++ch)
                print.add (output.getReadPointer (ch), sizeof (float) * (size_t) output.getNumSamples());

            EXPECT_EQ (hex (print.value()), c.fingerprint) << (int) c.rate << " Hz, band 1 in mode " << c.mode << (c.dark ? ", dark" : "");
        }
    }

    // Band b runs mode (mode + b) % 5, so that every band meets every mode across the table.
    INSTANTIATE_TEST_SUITE_P (SoundTable, FirstEditionSound,
                              testing::Values (SoundCase { 44100.0, 0, false, "ca3ae49033183aa8" },
                                               SoundCase { 44100.0, 1, true, "b6bf11ddf70674cb" },
                                               SoundCase { 44100.0, 2, false, "e8549b39f8eb1be8" },
                                               SoundCase { 48000.0, 3, true, "0fc93377528b73a0" },
                                               SoundCase { 48000.0, 4, false, "0691ecfdc0830a59" },
                                               SoundCase { 48000.0, 0, true, "bc3137bd8f2b2fc5" },
                                               SoundCase { 96000.0, 1, false, "04c20c7ace3b1a73" },
                                               SoundCase { 96000.0, 2, true, "3588493b3920971f" },
                                               SoundCase { 96000.0, 3, false, "ff5afaef27b7d5a5" },
                                               SoundCase { 96000.0, 4, true, "947b31d302f35956" }));
} // namespace
} // namespace veltrane::test
