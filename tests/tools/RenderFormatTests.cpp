// `veltrane render` on every kind of audio file it reads: each comes back in its own container and
// sample format at its own length, lossless ones bit for bit what a WAV render of the same samples
// gives, lossy ones within their codec's loss of it; the Broadcast WAV chunk and the text tags
// survive; files it cannot render are refused with a reason and leave nothing behind.

#include "SoundFiles.h"
#include "ToolRunner.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{

using veltrane::test::readSoundFile;
using veltrane::test::runTool;
using veltrane::test::SoundFileContents;

juce::String pluginArgument()
{
    // Every render in this file loads the built bundle explicitly.
    return "--plugin=" + veltrane::test::getBuiltVst3Bundle().getFullPathName();
}

/** Band 2 boosting and saturating, so that the output is not the input. */
veltrane::test::ToolResult render (const juce::File& in, const juce::File& out)
{
    // Changes only band 2. Every render in this file uses these settings, so each output can be
    // compared with a reference render of the same samples.
    return runTool ({ "render", in.getFullPathName(), out.getFullPathName(), pluginArgument(), "--set", "boost2=0.6", "--set", "freq2=1.2kHz",
                      "--set", "drive2=40%", "--set", "mode2=Tubes II" });
}

// The largest absolute sample difference over the shorter of the two files; samples beyond it are
// ignored.
double largestDifference (const SoundFileContents& a, const SoundFileContents& b)
{
    auto largest = 0.0;

    // Samples are interleaved across channels, so comparing two files with different channel
    // counts mixes their channels.
    for (size_t i = 0; i < std::min (a.samples.size(), b.samples.size()); ++i)
        largest = std::max (largest, std::abs (a.samples[i] - b.samples[i]));

    return largest;
}

//==============================================================================
struct LosslessCase
{
    // The test and reported name.
    const char* name;
    int format;          // the input's
    const char* file;    // the input's name, and so the output's extension
    int outputFormat;    // what the render writes
    // May differ from the input's sample type. WAV holds 8-bit samples unsigned, so the signed
    // 8-bit AIFF and FLAC cases use PCM_U8 here.
    int referenceFormat; // the WAV format that holds the same samples
    int sampleRate;
    int numChannels;
};

std::ostream& operator<< (std::ostream& stream, const LosslessCase& losslessCase)
{
    return stream << losslessCase.name;
}

class LosslessFormatTest : public ::testing::TestWithParam<LosslessCase>
{
};

TEST_P (LosslessFormatTest, ComesBackInItsFormatAsAWavRenderOfTheSameSamples)
{
    const auto& param = GetParam();
    veltrane::test::ScratchFolder scratch;
    const auto in = scratch[param.file];
    // The output keeps the input's extension, such as .aifc or .rf64, because the tool chooses the
    // output format by that name.
    const auto out = scratch["out." + in.getFileExtension().substring (1)];

    veltrane::test::writeSoundFile (in, param.format, veltrane::test::makeMusicLikeSignal (param.numChannels, param.sampleRate, 0.4), param.sampleRate);
    // The input's samples are copied into a WAV file of referenceFormat, which gives an input the
    // reference render can read with the same values.
    veltrane::test::copySamples (in, scratch["reference-in.wav"], param.referenceFormat);

    const auto result = render (in, out);
    ASSERT_EQ (result.exitStatus, 0) << result.standardError;
    EXPECT_TRUE (result.standardError.isEmpty()) << result.standardError;

    const auto referenceResult = render (scratch["reference-in.wav"], scratch["reference-out.wav"]);
    ASSERT_EQ (referenceResult.exitStatus, 0) << referenceResult.standardError;

    const auto input = readSoundFile (in);
    const auto output = readSoundFile (out);
    const auto reference = readSoundFile (scratch["reference-out.wav"]);

    // The endianness bits are masked off. The Wav32IntegerBecomesFloat case expects 32-bit float
    // even though its input is 32-bit integer.
    EXPECT_EQ (output.format & ~SF_FORMAT_ENDMASK, param.outputFormat) << std::hex << output.format;
    EXPECT_EQ (output.sampleRate, param.sampleRate);
    EXPECT_EQ (output.numChannels, param.numChannels);
    // ASSERT, because the comparison loop below indexes the reference by the output's length.
    ASSERT_EQ (output.numFrames, input.numFrames);
    ASSERT_EQ (reference.numFrames, input.numFrames);

    // The same samples as the WAV render, to the bit, and not the input's.
    auto firstDifference = -1;

    // The loop stops at the first mismatch, so only one sample is reported however many differ.
    for (size_t i = 0; i < output.samples.size() && firstDifference < 0; ++i)
        if (output.samples[i] != reference.samples[i])
            firstDifference = (int) i;

    // gtest evaluates the streamed message only when the expectation fails. The index −1 is
    // therefore never used to read a sample.
    EXPECT_EQ (firstDifference, -1) << "sample " << firstDifference << ": " << output.samples[(size_t) firstDifference] << " against "
                                    << reference.samples[(size_t) firstDifference];
    // A render that left the audio unchanged would also match the reference. This check rules that
    // case out.
    EXPECT_GT (largestDifference (output, input), 0.01);
}

INSTANTIATE_TEST_SUITE_P (
    Containers, LosslessFormatTest,
    ::testing::Values (
        LosslessCase { "Wav8", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, "in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 22050, 1 },
        LosslessCase { "Wav16", SF_FORMAT_WAV | SF_FORMAT_PCM_16, "in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2 },
        LosslessCase { "Wav24", SF_FORMAT_WAV | SF_FORMAT_PCM_24, "in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, SF_FORMAT_WAV | SF_FORMAT_PCM_24, 48000, 2 },
        LosslessCase { "Wav32IntegerBecomesFloat", SF_FORMAT_WAV | SF_FORMAT_PCM_32, "in.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, SF_FORMAT_WAV | SF_FORMAT_PCM_32, 48000, 2 },
        LosslessCase { "Wav32Float", SF_FORMAT_WAV | SF_FORMAT_FLOAT, "in.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 96000, 1 },
        LosslessCase { "Wav64Float", SF_FORMAT_WAV | SF_FORMAT_DOUBLE, "in.wav", SF_FORMAT_WAV | SF_FORMAT_DOUBLE, SF_FORMAT_WAV | SF_FORMAT_DOUBLE, 48000, 2 },
        LosslessCase { "WavExtensible24", SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, "in.wav", SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, SF_FORMAT_WAV | SF_FORMAT_PCM_24, 48000, 2 },
        LosslessCase { "Rf64Float", SF_FORMAT_RF64 | SF_FORMAT_FLOAT, "in.wav", SF_FORMAT_RF64 | SF_FORMAT_FLOAT, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 48000, 2 },
        LosslessCase { "Rf64With24Bits", SF_FORMAT_RF64 | SF_FORMAT_PCM_24, "in.rf64", SF_FORMAT_RF64 | SF_FORMAT_PCM_24, SF_FORMAT_WAV | SF_FORMAT_PCM_24, 44100, 1 },
        LosslessCase { "Wave64With24Bits", SF_FORMAT_W64 | SF_FORMAT_PCM_24, "in.w64", SF_FORMAT_W64 | SF_FORMAT_PCM_24, SF_FORMAT_WAV | SF_FORMAT_PCM_24, 48000, 2 },
        LosslessCase { "Aiff8", SF_FORMAT_AIFF | SF_FORMAT_PCM_S8, "in.aif", SF_FORMAT_AIFF | SF_FORMAT_PCM_S8, SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 32000, 1 },
        LosslessCase { "Aiff16", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, "in.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2 },
        LosslessCase { "Aiff24", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, "in.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, SF_FORMAT_WAV | SF_FORMAT_PCM_24, 192000, 1 },
        LosslessCase { "AiffCFloat", SF_FORMAT_AIFF | SF_FORMAT_FLOAT, "in.aifc", SF_FORMAT_AIFF | SF_FORMAT_FLOAT, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 48000, 2 },
        LosslessCase { "Flac8", SF_FORMAT_FLAC | SF_FORMAT_PCM_S8, "in.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_S8, SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 16000, 1 },
        LosslessCase { "Flac16", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, "in.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2 },
        LosslessCase { "Flac24", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, "in.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, SF_FORMAT_WAV | SF_FORMAT_PCM_24, 96000, 2 }),
    [] (const ::testing::TestParamInfo<LosslessCase>& caseInfo)
    { return std::string (caseInfo.param.name); });

//==============================================================================
struct LossyCase
{
    const char* name;
    int format;
    const char* file;
    int sampleRate;
    int numChannels;
    // The minimum ratio in dB that the output must reach. It is also the maximum the unprocessed
    // input may reach, which shows the render did something.
    double minimumSnrDb; // of the output against the WAV render of the decoded input
};

std::ostream& operator<< (std::ostream& stream, const LossyCase& lossyCase)
{
    return stream << lossyCase.name;
}

class LossyFormatTest : public ::testing::TestWithParam<LossyCase>
{
};

TEST_P (LossyFormatTest, ComesBackInItsCodecCloseToAWavRenderOfTheDecodedInput)
{
    const auto& param = GetParam();
    veltrane::test::ScratchFolder scratch;
    const auto in = scratch[param.file];
    const auto out = scratch["out." + in.getFileExtension().substring (1)];

    // One second of signal, longer than the lossless tests use, to give the codecs a steadier
    // measurement.
    veltrane::test::writeSoundFile (in, param.format, veltrane::test::makeMusicLikeSignal (param.numChannels, param.sampleRate, 1.0), param.sampleRate);
    // The decoded input becomes a float WAV, so the reference render works on exactly the samples
    // the lossy render decodes.
    veltrane::test::copySamples (in, scratch["decoded-in.wav"], SF_FORMAT_WAV | SF_FORMAT_FLOAT);

    const auto result = render (in, out);
    ASSERT_EQ (result.exitStatus, 0) << result.standardError;
    EXPECT_TRUE (result.standardError.isEmpty()) << result.standardError;

    const auto referenceResult = render (scratch["decoded-in.wav"], scratch["reference-out.wav"]);
    ASSERT_EQ (referenceResult.exitStatus, 0) << referenceResult.standardError;

    const auto input = readSoundFile (in);
    const auto output = readSoundFile (out);
    const auto reference = readSoundFile (scratch["reference-out.wav"]);

    EXPECT_EQ (output.format & ~SF_FORMAT_ENDMASK, param.format) << std::hex << output.format;
    EXPECT_EQ (output.sampleRate, param.sampleRate);
    EXPECT_EQ (output.numChannels, param.numChannels);
    ASSERT_EQ (output.numFrames, input.numFrames);
    ASSERT_EQ (reference.numFrames, input.numFrames);

    // The waveform's signal-to-error ratio against the WAV render, and for scale the input's
    // (unprocessed) against it: a render that left out the module, or a frame of offset, stays
    // below 10 dB here.
    const auto snrDb = [&reference] (const SoundFileContents& contents)
    {
        // Energy of the reference, and energy of the difference from it, summed over all
        // interleaved samples.
        auto signal = 0.0, error = 0.0;

        // Indexes contents by the reference's length; the frame-count ASSERTs above and the equal
        // channel counts keep those indices within range.
        for (size_t i = 0; i < reference.samples.size(); ++i)
        {
            signal += reference.samples[i] * reference.samples[i];
            error += (contents.samples[i] - reference.samples[i]) * (contents.samples[i] - reference.samples[i]);
        }

        // If the error energy is a thousandth of the signal energy, this gives 30 dB. An output
        // identical to the reference gives infinity, which still passes the minimum.
        return 10.0 * std::log10 (signal / error);
    };

    // Shows the largest single difference as well, to help tell a general loss of accuracy from a
    // single bad stretch.
    EXPECT_GE (snrDb (output), param.minimumSnrDb) << "largest difference " << largestDifference (output, reference);
    // If the input also cleared the minimum, the test could not tell a real render from a copy of
    // the input.
    EXPECT_LT (snrDb (input), param.minimumSnrDb);
}

// The thresholds are the ratios measured here (libsndfile 1.2.0 with libvorbis 1.3.7, libopus
// 1.3.1 and LAME 3.100) less 3 to 4 dB. The codecs keep the test signal's white noise (-14 dB
// under its tones) in level, not in waveform, which bounds the ratio: encoding the same kind of
// signal once at the highest quality and decoding it gives 32 dB for Vorbis and 22 dB for Opus
// and MP3, against 37 to 45 dB for the tones alone. Measured through the render: Vorbis 39.2 dB
// (stereo, 44.1 kHz) and 32.8 dB (mono, 22.05 kHz), Opus 19.9 and 19.3 dB, MP3 30.5 and 29.1 dB;
// the unprocessed input reaches 4.5 dB, the output one frame late at most 9 dB.
INSTANTIATE_TEST_SUITE_P (
    Codecs, LossyFormatTest,
    ::testing::Values (LossyCase { "OggVorbis", SF_FORMAT_OGG | SF_FORMAT_VORBIS, "in.ogg", 44100, 2, 35.0 },
                       LossyCase { "OggVorbisMono", SF_FORMAT_OGG | SF_FORMAT_VORBIS, "in.oga", 22050, 1, 29.0 },
                       LossyCase { "Opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, "in.opus", 48000, 2, 16.0 },
                       LossyCase { "OpusMono", SF_FORMAT_OGG | SF_FORMAT_OPUS, "in.opus", 16000, 1, 16.0 },
                       LossyCase { "Mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, "in.mp3", 44100, 2, 27.0 },
                       LossyCase { "Mp3Mono", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, "in.mp3", 24000, 1, 26.0 }),
    [] (const ::testing::TestParamInfo<LossyCase>& caseInfo)
    { return std::string (caseInfo.param.name); });

//==============================================================================
/** A file with text tags and, where the container has one, a Broadcast WAV chunk. */
struct MetadataCase
{
    // The test and reported name.
    const char* name;
    int format;
    const char* file;
    bool broadcast; // whether the container has a bext chunk
};

std::ostream& operator<< (std::ostream& stream, const MetadataCase& metadataCase)
{
    return stream << metadataCase.name;
}

class MetadataTest : public ::testing::TestWithParam<MetadataCase>
{
};

TEST_P (MetadataTest, SurvivesTheRender)
{
    const auto& param = GetParam();
    veltrane::test::ScratchFolder scratch;
    const auto in = scratch[param.file];
    const auto out = scratch["out." + in.getFileExtension().substring (1)];

    // Zero-initialised, so every text field stays null-terminated after the shorter copies below.
    SF_BROADCAST_INFO broadcastInfo {};
    std::strcpy (broadcastInfo.description, "Scene 12, take 3: dialogue with the window open");
    std::strcpy (broadcastInfo.originator, "Veltrane tests");
    std::strcpy (broadcastInfo.originator_reference, "VT-0001-A");
    // Fixed-width fields without a terminator, filled with memcpy to their exact length.
    std::memcpy (broadcastInfo.origination_date, "2024-06-11", 10);
    std::memcpy (broadcastInfo.origination_time, "12:34:56", 8);
    broadcastInfo.time_reference_low = 0x89abcdefu; // 2^32 + 0x89abcdef samples after midnight
    broadcastInfo.time_reference_high = 1;
    broadcastInfo.version = 2;
    std::memcpy (broadcastInfo.umid, "0123456789abcdef0123456789abcdef", 32);
    broadcastInfo.loudness_value = -2300; // -23.00 LUFS
    broadcastInfo.max_true_peak_level = -100;
    std::strcpy (broadcastInfo.coding_history, "A=PCM,F=48000,W=24,M=stereo,T=original\r\n");
    // The size is set explicitly, because only this many bytes of coding_history count as the
    // history.
    broadcastInfo.coding_history_size = (uint32_t) std::strlen (broadcastInfo.coding_history);

    veltrane::test::writeSoundFile (in, param.format, veltrane::test::makeMusicLikeSignal (2, 48000, 0.3), 48000,
                                    [&] (SNDFILE* file)
                                    {
                                        // A failed ASSERT inside this callback returns from the
                                        // lambda only, not from the test.
                                        if (param.broadcast)
                                            ASSERT_EQ (sf_command (file, SFC_SET_BROADCAST_INFO, &broadcastInfo, sizeof (broadcastInfo)), SF_TRUE);

                                        ASSERT_EQ (sf_set_string (file, SF_STR_TITLE, "Night Drive"), 0);
                                        ASSERT_EQ (sf_set_string (file, SF_STR_ARTIST, "The Test Signals"), 0);
                                    });

    const auto input = readSoundFile (in);
    // Confirms the tags were written to the input, so a missing tag on the output can be blamed on
    // the render.
    ASSERT_EQ (input.strings.count (SF_STR_TITLE), 1u) << "the input lacks its tags";

    const auto result = render (in, out);
    ASSERT_EQ (result.exitStatus, 0) << result.standardError;

    const auto output = readSoundFile (out);
    // count comes before at, so a missing tag fails the comparison instead of throwing.
    EXPECT_EQ (output.strings.count (SF_STR_TITLE) > 0 ? output.strings.at (SF_STR_TITLE) : juce::String(), "Night Drive");
    EXPECT_EQ (output.strings.count (SF_STR_ARTIST) > 0 ? output.strings.at (SF_STR_ARTIST) : juce::String(), "The Test Signals");

    if (! param.broadcast)
    {
        // Containers without the chunk must not gain one from the render.
        EXPECT_FALSE (output.broadcastInfo.has_value());
        return;
    }

    // The chunk as the input holds it (libsndfile, which wrote it, adds its own line to the
    // coding history and writes version 2), with one more coding history line for the output.
    ASSERT_TRUE (input.broadcastInfo.has_value());
    ASSERT_TRUE (output.broadcastInfo.has_value());
    const auto& given = *input.broadcastInfo;
    const auto& kept = *output.broadcastInfo;
    EXPECT_STREQ (kept.description, broadcastInfo.description);
    EXPECT_STREQ (kept.originator, broadcastInfo.originator);
    EXPECT_STREQ (kept.originator_reference, broadcastInfo.originator_reference);
    EXPECT_EQ (std::string (kept.origination_date, 10), "2024-06-11");
    EXPECT_EQ (std::string (kept.origination_time, 8), "12:34:56");
    EXPECT_EQ (kept.time_reference_low, broadcastInfo.time_reference_low);
    EXPECT_EQ (kept.time_reference_high, broadcastInfo.time_reference_high);
    EXPECT_EQ (std::string (kept.umid, 32), std::string (broadcastInfo.umid, 32));
    // Compared with the version read back from the input, not with the 2 set above.
    EXPECT_EQ (kept.version, given.version);

    const auto givenHistory = juce::String (given.coding_history, given.coding_history_size).trimEnd();
    const auto keptHistory = juce::String (kept.coding_history, kept.coding_history_size).trimEnd();
    EXPECT_TRUE (givenHistory.startsWith ("A=PCM,F=48000,W=24,M=stereo,T=original\r\n")) << givenHistory;
    // The output's history is the input's history followed by a new line, so nothing in the
    // earlier history may be lost or changed.
    EXPECT_TRUE (keptHistory.startsWith (givenHistory + "\r\n")) << keptHistory;
    // Exactly one line is added: the render does not repeat or drop lines.
    EXPECT_EQ (juce::StringArray::fromLines (keptHistory).size(), juce::StringArray::fromLines (givenHistory).size() + 1) << keptHistory;

    // The input's loudness does not describe the rendered audio: "not measured".
    EXPECT_EQ (given.loudness_value, -2300);
    // The input carried -2300; the output must carry 0x7fff in both loudness fields instead of the
    // input's figures.
    EXPECT_EQ (kept.loudness_value, 0x7fff);
    EXPECT_EQ (kept.max_true_peak_level, 0x7fff);
}

INSTANTIATE_TEST_SUITE_P (
    Containers, MetadataTest,
    ::testing::Values (MetadataCase { "BroadcastWav24", SF_FORMAT_WAV | SF_FORMAT_PCM_24, "in.wav", true },
                       MetadataCase { "BroadcastWav16", SF_FORMAT_WAV | SF_FORMAT_PCM_16, "in.wav", true },
                       MetadataCase { "BroadcastWavExtensible", SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, "in.wav", true },
                       MetadataCase { "BroadcastRf64", SF_FORMAT_RF64 | SF_FORMAT_FLOAT, "in.wav", true },
                       MetadataCase { "Aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, "in.aiff", false },
                       MetadataCase { "Flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, "in.flac", false },
                       MetadataCase { "OggVorbis", SF_FORMAT_OGG | SF_FORMAT_VORBIS, "in.ogg", false },
                       MetadataCase { "Opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, "in.opus", false },
                       MetadataCase { "Mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, "in.mp3", false }),
    [] (const ::testing::TestParamInfo<MetadataCase>& caseInfo)
    { return std::string (caseInfo.param.name); });

//==============================================================================
/** Files the render must refuse, each with its reason, writing nothing. */
struct BadFileCase
{
    const char* name;
    std::vector<juce::String> arguments; // "{dir}" stands for the scratch folder
    const char* message;                 // part of the error line
    // When set, standard error lines starting with "Warning: " are dropped before the single error
    // line is counted.
    bool decoderWarns = false;           // libmpg123 prints its own warnings on standard error
};

std::ostream& operator<< (std::ostream& stream, const BadFileCase& badCase)
{
    return stream << badCase.name;
}

class BadSoundFileTest : public ::testing::TestWithParam<BadFileCase>
{
protected:
    // Keeps the leading fraction of the file's bytes; 0.4 of 1000 bytes, for example, keeps 400. A
    // failed ASSERT here returns only from this helper.
    static void cutShort (const juce::File& file, double fraction)
    {
        juce::MemoryBlock data;
        ASSERT_TRUE (file.loadFileAsData (data));
        ASSERT_TRUE (file.replaceWithData (data.getData(), (size_t) ((double) data.getSize() * fraction)));
    }

    // Builds a fresh set of good and damaged files for each case, because the scratch folder is a
    // member of the fixture.
    void SetUp() override
    {
        using veltrane::test::writeSoundFile;
        // Two seconds of signal, enough that the cut files still have a valid start before they
        // break off.
        const auto stereo = veltrane::test::makeMusicLikeSignal (2, 48000, 2.0);

        writeSoundFile (scratch["good.flac"], SF_FORMAT_FLAC | SF_FORMAT_PCM_16, stereo, 48000);
        writeSoundFile (scratch["truncated.flac"], SF_FORMAT_FLAC | SF_FORMAT_PCM_24, stereo, 48000);
        // The FLAC file keeps its first 40 percent, so its header opens and the read fails part
        // way through.
        cutShort (scratch["truncated.flac"], 0.4);
        writeSoundFile (scratch["truncated.mp3"], SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, stereo, 48000);
        cutShort (scratch["truncated.mp3"], 0.3);
        writeSoundFile (scratch["truncated.ogg"], SF_FORMAT_OGG | SF_FORMAT_VORBIS, stereo, 48000);
        cutShort (scratch["truncated.ogg"], 0.3);
        writeSoundFile (scratch["in.au"], SF_FORMAT_AU | SF_FORMAT_PCM_16, stereo, 48000);
        writeSoundFile (scratch["adpcm.wav"], SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, stereo, 48000);
        // Eight channels, more than the mono or stereo the tool renders.
        writeSoundFile (scratch["eight.wav"], SF_FORMAT_WAV | SF_FORMAT_PCM_16, veltrane::test::makeMusicLikeSignal (8, 48000, 0.1), 48000);

        juce::MemoryBlock garbage;
        juce::Random random (7);

        // 20000 bytes from a fixed seed, saved under a FLAC name, so the extension gives the tool
        // no usable format.
        for (int i = 0; i < 20000; ++i)
        {
            const auto byte = (char) random.nextInt (256);
            garbage.append (&byte, 1);
        }

        scratch["garbage.flac"].replaceWithData (garbage.getData(), garbage.getSize());
    }

    veltrane::test::ScratchFolder scratch;
};

TEST_P (BadSoundFileTest, IsRefusedWithItsReasonAndLeavesNothing)
{
    const auto& badCase = GetParam();
    juce::StringArray arguments;

    // Only "{dir}" is expanded; no other placeholder is recognised here.
    for (const auto& argument : badCase.arguments)
        arguments.add (argument.replace ("{dir}", scratch.get().getFullPathName()));

    arguments.add (pluginArgument());

    // A snapshot of the scratch folder. A refused render must leave no output or temporary file in
    // it.
    const auto filesBefore = scratch.listFiles();
    const auto result = runTool (arguments);

    // Every refusal in this suite exits with status 1.
    EXPECT_EQ (result.exitStatus, 1) << result.standardError;
    EXPECT_TRUE (result.standardOutput.isEmpty()) << result.standardOutput;

    auto lines = juce::StringArray::fromLines (result.standardError.trimEnd());

    if (badCase.decoderWarns)
        for (int i = lines.size(); --i >= 0;)
            if (lines[i].startsWith ("Warning: "))
                lines.remove (i);

    EXPECT_EQ (lines.size(), 1) << result.standardError;
    EXPECT_TRUE (lines[0].startsWith ("veltrane: ")) << lines[0];
    // The message has its placeholder expanded the same way as the arguments, so the expected text
    // names the real paths.
    EXPECT_TRUE (lines[0].contains (juce::String (badCase.message).replace ("{dir}", scratch.get().getFullPathName()))) << lines[0];

    // The listing must be unchanged, so even a partly written output that was cleaned up too late
    // shows as a failure.
    EXPECT_EQ (scratch.listFiles(), filesBefore) << "files left behind";
}

INSTANTIATE_TEST_SUITE_P (
    Render, BadSoundFileTest,
    ::testing::Values (
        BadFileCase { "TruncatedFlac", { "render", "{dir}/truncated.flac", "{dir}/out.flac" }, "cannot read {dir}/truncated.flac at frame" },
        BadFileCase { "TruncatedMp3", { "render", "{dir}/truncated.mp3", "{dir}/out.mp3" }, "{dir}/truncated.mp3 ends after", true },
        BadFileCase { "TruncatedOgg", { "render", "{dir}/truncated.ogg", "{dir}/out.ogg" }, "{dir}/truncated.ogg has no readable length" },
        BadFileCase { "GarbageBytes", { "render", "{dir}/garbage.flac", "{dir}/out.flac" }, "{dir}/garbage.flac is not an audio file veltrane can read" },
        BadFileCase { "UnknownContainer", { "render", "{dir}/in.au", "{dir}/out.au" }, "{dir}/in.au is in AU (Sun/NeXT) format, which veltrane does not render" },
        BadFileCase { "SampleFormatNotRendered", { "render", "{dir}/adpcm.wav", "{dir}/out.wav" }, "{dir}/adpcm.wav holds IMA ADPCM samples, which veltrane does not render" },
        BadFileCase { "EightChannels", { "render", "{dir}/eight.wav", "{dir}/out.wav" }, "{dir}/eight.wav has 8 channels; only mono and stereo files can be rendered" },
        BadFileCase { "OutputNameOfAnotherFormat", { "render", "{dir}/good.flac", "{dir}/out.wav" }, "the output is FLAC 16-bit, which a .wav name does not suit; name it .flac" },
        BadFileCase { "OutputFolderIsAFile", { "render", "{dir}/good.flac", "--out-dir", "{dir}/truncated.ogg" }, "cannot write into {dir}/truncated.ogg: it is a file" },
        BadFileCase { "OutputFolderInsideAFile", { "render", "{dir}/good.flac", "--out-dir", "{dir}/good.flac/out" }, "cannot create the folder {dir}/good.flac/out" }),
    [] (const ::testing::TestParamInfo<BadFileCase>& caseInfo)
    { return std::string (caseInfo.param.name); });

} // namespace
