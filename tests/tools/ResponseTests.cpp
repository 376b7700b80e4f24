// `veltrane response`: the measured magnitude response of the built module, read back from the
// CSV it writes, and the plot it draws.

#include "ToolRunner.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{

using veltrane::test::runTool;

struct Response
{
    std::vector<double> frequencies;
    std::vector<double> gainsDb; // the first curve: the module as set
};

Response readCsv (const juce::File& file)
{
    // The two vectors are filled together, one entry per CSV row, so index i in each refers to the
    // same frequency.
    Response response;
    // Trimming drops a trailing newline, which would otherwise give a last empty row that parses
    // as 0 Hz, 0 dB.
    auto lines = juce::StringArray::fromLines (file.loadFileAsString().trim());

    // EXPECT rather than ASSERT, since gtest's ASSERT macros return void and cannot be used in a
    // function that returns a Response.
    EXPECT_TRUE (lines[0].startsWith ("frequency_hz,")) << lines[0];
    lines.remove (0);

    for (const auto& line : lines)
    {
        // Only columns 0 and 1 are read; any per-band columns after them are ignored here.
        const auto fields = juce::StringArray::fromTokens (line, ",", {});
        response.frequencies.push_back (fields[0].getDoubleValue());
        response.gainsDb.push_back (fields[1].getDoubleValue());
    }

    return response;
}

class ResponseTest : public ::testing::Test
{
protected:
    // Builds a `response` run that writes both a PNG and a CSV into this test's scratch folder,
    // then appends the caller's options. A non-zero exit is recorded with EXPECT rather than
    // ASSERT, so the CSV is still read and the test goes on to fail on its contents. Each call
    // overwrites the same two files.
    Response measure (const juce::StringArray& options)
    {
        juce::StringArray arguments { "response", "--plugin=" + veltrane::test::getBuiltVst3Bundle().getFullPathName(),
                                      "--png", scratch["response.png"].getFullPathName(), "--csv", scratch["response.csv"].getFullPathName() };
        arguments.addArray (options);
        const auto result = runTool (arguments);
        EXPECT_EQ (result.exitStatus, 0) << result.standardError;
        return readCsv (scratch["response.csv"]);
    }

    // Each test gets its own fixture instance and so its own folder; within one test, reused file
    // names are overwritten.
    veltrane::test::ScratchFolder scratch;
};

// Mixes the fixture with a parameter interface so measure() is available and GetParam() gives the
// sample rate.
class FlatResponseTest : public ResponseTest, public ::testing::WithParamInterface<double>
{
};

TEST_P (FlatResponseTest, DefaultSettingsAreFlatFrom20HzTo20kHz)
{
    const auto response = measure ({ "--rate", juce::String (GetParam()) });

    // With no --points option the tool is expected to give 121 points spanning 20 Hz to 20 kHz.
    ASSERT_EQ (response.frequencies.size(), 121u);
    EXPECT_NEAR (response.frequencies.front(), 20.0, 1.0e-3);
    EXPECT_NEAR (response.frequencies.back(), 20000.0, 1.0e-3);

    for (size_t i = 0; i < response.frequencies.size(); ++i)
        EXPECT_NEAR (response.gainsDb[i], 0.0, 0.1) << "at " << response.frequencies[i] << " Hz";
}

INSTANTIATE_TEST_SUITE_P (Rates, FlatResponseTest, ::testing::Values (44100.0, 48000.0, 96000.0));

TEST_F (ResponseTest, FullBoostOfBandOnePeaksAtItsCentre)
{
    // freq1=0.5 maps to 20 × 1000^0.5 ≈ 632.46 Hz, the same centre the render tests use; boost1=1
    // should give the full 15 dB.
    const auto response = measure ({ "--set", "boost1=1", "--set", "freq1=0.5" });
    ASSERT_FALSE (response.gainsDb.empty());

    // The ASSERT above guarantees max_element does not return end().
    const auto peak = std::max_element (response.gainsDb.begin(), response.gainsDb.end());
    const auto peakHz = response.frequencies[(size_t) (peak - response.gainsDb.begin())];
    const auto centreHz = 20.0 * std::sqrt (1000.0); // 20 x 1000^0.5

    // The peak may fall between measured points, so it is accepted within a twelfth of an octave
    // of the centre.
    EXPECT_LT (std::abs (std::log2 (peakHz / centreHz)), 1.0 / 12.0) << "peak at " << peakHz << " Hz";
    EXPECT_NEAR (*peak, 15.0, 0.5);

    // Far from the band the signal is left alone.
    EXPECT_NEAR (response.gainsDb.front(), 0.0, 0.5);
    EXPECT_NEAR (response.gainsDb.back(), 0.0, 0.5);
}

TEST_F (ResponseTest, DrawsAPictureWithACurvePerActiveBand)
{
    // Boost 0.6 × 15 dB gives the 9 dB each band is expected to reach; 25 points keeps the run
    // short.
    const auto result = runTool ({ "response", "--plugin=" + veltrane::test::getBuiltVst3Bundle().getFullPathName(), "--points", "25",
                                   "--set", "boost1=0.6", "--set", "boost3=0.6", "--png", scratch["two.png"].getFullPathName(),
                                   "--csv", scratch["two.csv"].getFullPathName() });
    ASSERT_EQ (result.exitStatus, 0) << result.standardError;

    const auto image = juce::ImageFileFormat::loadFrom (scratch["two.png"]);
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), 1000);
    EXPECT_EQ (image.getHeight(), 560);

    // The combined curve and one curve for each of the two bands in use.
    const auto header = juce::StringArray::fromLines (scratch["two.csv"].loadFileAsString())[0];
    // Only bands with a non-zero boost get a column, in band order, so bands 2 and 4 are absent.
    EXPECT_EQ (header, "frequency_hz,response_db,band1_db,band3_db");

    // Each band alone peaks near its own centre, at its own boost of 9 dB.
    const auto rows = juce::StringArray::fromLines (scratch["two.csv"].loadFileAsString().trim());
    // Starting at -100 dB means the first row always replaces these values.
    auto band1Peak = -100.0, band3Peak = -100.0;
    auto band1PeakHz = 0.0, band3PeakHz = 0.0;

    for (int i = 1; i < rows.size(); ++i)
    {
        const auto fields = juce::StringArray::fromTokens (rows[i], ",", {});

        if (fields[2].getDoubleValue() > band1Peak)
        {
            band1Peak = fields[2].getDoubleValue();
            band1PeakHz = fields[0].getDoubleValue();
        }

        if (fields[3].getDoubleValue() > band3Peak)
        {
            band3Peak = fields[3].getDoubleValue();
            band3PeakHz = fields[0].getDoubleValue();
        }
    }

    EXPECT_GT (band1PeakHz, 2000.0); // band 1 defaults to about 5 kHz
    EXPECT_LT (band3PeakHz, 1000.0); // band 3 to about 317 Hz
    EXPECT_NEAR (band1Peak, 9.0, 1.0);
    EXPECT_NEAR (band3Peak, 9.0, 1.0);
}

TEST_F (ResponseTest, AFactoryPresetGetsACurvePerBandItUses)
{
    // The bands in use are read from the hosted instance's parameters right after the preset
    // is loaded, so those must hold the preset's values by then.
    struct Case
    {
        const char* preset;
        const char* header;
    };

    // Each preset writes its own CSV, so one header check cannot see another preset's file; the
    // PNG is shared and overwritten.
    for (const auto& c : { Case { "Smile", "frequency_hz,response_db,band1_db,band4_db" },
                           Case { "Snare Crack", "frequency_hz,response_db,band1_db,band3_db" },
                           Case { "Bass Growl", "frequency_hz,response_db,band2_db,band4_db" } })
    {
        const auto csv = scratch[juce::String (c.preset) + ".csv"];
        const auto result = runTool ({ "response", "--plugin=" + veltrane::test::getBuiltVst3Bundle().getFullPathName(), "--points", "13",
                                       "--preset", c.preset, "--png", scratch["preset.png"].getFullPathName(), "--csv",
                                       csv.getFullPathName() });
        ASSERT_EQ (result.exitStatus, 0) << c.preset << ": " << result.standardError;
        EXPECT_EQ (juce::StringArray::fromLines (csv.loadFileAsString())[0].toStdString(), std::string (c.header)) << c.preset;
    }
}

} // namespace
