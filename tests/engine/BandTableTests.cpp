/*
 * Tests the band table, which describes every band control, and the parameters and display
 * quantities made from it. One set of tests checks the identifiers, names, defaults, frequency
 * mapping, active threshold and mode values against worked numbers. Another set builds a processor
 * of each edition and checks each parameter's identifier, name, default, steps and display range
 * against its kind's description and its ParameterQuantities entry. Lookup by identifier is tested
 * in both directions, including names that match no kind.
 */
#include "engine/BandTable.h"
#include "engine/MainAudioProcessor.h"
#include "engine/ParameterQuantities.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{

TEST (BandTable, NamesEveryControlOfEveryBandInHostOrder)
{
    // Rows run band by band, and within each band in control order, which is the order used for
    // the host's parameters.
    const char* const expected[][2] {
        { "boost1", "Boost 1" },
        { "drive1", "Drive 1" },
        { "freq1", "Frequency 1" },
        { "width1", "Bandwidth 1" },
        { "mode1", "Mode 1" },
        { "dark1", "Dark 1" },
        { "boost2", "Boost 2" },
        { "drive2", "Drive 2" },
        { "freq2", "Frequency 2" },
        { "width2", "Bandwidth 2" },
        { "mode2", "Mode 2" },
        { "dark2", "Dark 2" },
        { "boost3", "Boost 3" },
        { "drive3", "Drive 3" },
        { "freq3", "Frequency 3" },
        { "width3", "Bandwidth 3" },
        { "mode3", "Mode 3" },
        { "dark3", "Dark 3" },
        { "boost4", "Boost 4" },
        { "drive4", "Drive 4" },
        { "freq4", "Frequency 4" },
        { "width4", "Bandwidth 4" },
        { "mode4", "Mode 4" },
        { "dark4", "Dark 4" },
    };

    // The table must cover numBands times numControls entries, or the indexing below would read
    // past its end.
    ASSERT_EQ (std::size (expected), (size_t) (BandTable::numBands * BandTable::numControls));

    for (int band = 0; band < BandTable::numBands; ++band)
    {
        for (int control = 0; control < BandTable::numControls; ++control)
        {
            // Row band * numControls + control: for example band 2, control 3 is row 2 · 6 + 3 =
            // 15, which is width3.
            const auto& names = expected[band * BandTable::numControls + control];
            EXPECT_EQ (BandTable::identifierOf ((BandTable::Control) control, band), names[0]);
            EXPECT_EQ (BandTable::nameOf ((BandTable::Control) control, band), names[1]);
        }
    }
}

TEST (BandTable, DefaultsPerBand)
{
    struct Case
    {
        int band;
        float boost, drive, frequency, bandwidth, mode, dark;
        BandTable::Mode defaultMode;
    };

    for (const auto& c : { Case { 0, 0.0f, 0.25f, 0.8f, 0.63f, 0.0f, 0.0f, BandTable::transistor },
                           Case { 1, 0.0f, 0.25f, 0.6f, 0.63f, 0.25f, 0.0f, BandTable::tubesOne },
                           Case { 2, 0.0f, 0.25f, 0.4f, 0.63f, 0.25f, 0.0f, BandTable::tubesOne },
                           Case { 3, 0.0f, 0.25f, 0.2f, 0.63f, 0.5f, 0.0f, BandTable::tubesTwo } })
    {
        SCOPED_TRACE ("band " + std::to_string (c.band + 1));
        EXPECT_FLOAT_EQ (BandTable::defaultValue (BandTable::boost, c.band), c.boost);
        EXPECT_FLOAT_EQ (BandTable::defaultValue (BandTable::drive, c.band), c.drive);
        EXPECT_FLOAT_EQ (BandTable::defaultValue (BandTable::frequency, c.band), c.frequency);
        EXPECT_FLOAT_EQ (BandTable::defaultValue (BandTable::bandwidth, c.band), c.bandwidth);
        EXPECT_FLOAT_EQ (BandTable::defaultValue (BandTable::mode, c.band), c.mode);
        EXPECT_FLOAT_EQ (BandTable::defaultValue (BandTable::dark, c.band), c.dark);
        EXPECT_EQ (BandTable::defaultMode (c.band), c.defaultMode);
    }
}

TEST (BandTable, CentreFrequencyInBothPrecisionsIs20Times1000ToTheValue)
{
    for (int i = 0; i <= 100; ++i)
    {
        const auto v = (float) i / 100.0f;
        // 20 · 1000^v maps 0 to 20 Hz and 1 to 20 kHz, and 0.5 to 20 · sqrt(1000), about 632.455
        // Hz.
        const auto exact = 20.0 * std::pow (1000.0, (double) v);
        EXPECT_NEAR (BandTable::centreFrequency (v), exact, exact * 1.0e-6) << v;
        // The double-precision version is held to a million times tighter tolerance than the float
        // one.
        EXPECT_NEAR (BandTable::centreFrequencyHz (v), exact, exact * 1.0e-12) << v;
    }

    EXPECT_NEAR (BandTable::centreFrequency (0.5f), 632.455, 1.0e-3);
    EXPECT_EQ (BandTable::highestFrequency, 20000.0f);
}

TEST (BandTable, ABandIsActiveFromTheBypassBoostOn)
{
    struct Case
    {
        float boost;
        bool active;
    };

    // A band becomes active at a boost of exactly 0.002, and the float just below that is
    // inactive. NaN and negative boosts are inactive.
    for (const auto& c : { Case { 0.002f, true }, Case { std::nextafter (0.002f, 0.0f), false }, Case { 0.0f, false }, Case { 1.0f, true },
                           Case { std::numeric_limits<float>::quiet_NaN(), false }, Case { -1.0f, false } })
        EXPECT_EQ (BandTable::isActive (c.boost), c.active) << c.boost;

    // Taken together, these two checks make bypassBoost the smallest float that is not below 0.002
    // as a double.
    EXPECT_GE ((double) BandTable::bypassBoost, 0.002) << "the float test reads as the double one";
    EXPECT_LT ((double) std::nextafter (BandTable::bypassBoost, 0.0f), 0.002);
}

TEST (BandTable, EveryStoredModeValueSelectsItsMode)
{
    // There are five modes, in the order their values select them.
    ASSERT_EQ (BandTable::modeNameList(), (std::vector<std::string> { "Transistor", "Tubes I", "Tubes II", "Comp.fast", "Comp.slow" }));

    // Turning a mode into its stored value and back must give the same mode for every mode.
    for (int mode = 0; mode < BandTable::numModes; ++mode)
        EXPECT_EQ (BandTable::modeIndex (BandTable::valueOfMode (mode)), mode) << BandTable::modeNames[(size_t) mode];
}

TEST (BandTable, TheQuantitiesShowTheTablesRanges)
{
    struct Case
    {
        const char* identifier;
        double atZero, atOne;
    };

    // Each case gives the displayed quantity at the two ends of the normalised range, for example
    // Hz for freq and 0 to 4 for mode.
    for (const auto& c : { Case { "boost2", 0.0, 15.0 }, Case { "drive1", 0.0, 100.0 }, Case { "freq4", 20.0, 20000.0 },
                           Case { "width3", 0.1, 5.0 }, Case { "mode1", 0.0, 4.0 } })
    {
        const auto* quantity = ParameterQuantities::forParameter (c.identifier);
        ASSERT_NE (quantity, nullptr) << c.identifier;
        // At a zero end the tolerance becomes an absolute 1e-4, because std::max keeps it from
        // shrinking to nothing.
        EXPECT_NEAR (quantity->toQuantity (0.0), c.atZero, 1.0e-4 * std::max (1.0, c.atZero)) << c.identifier;
        EXPECT_NEAR (quantity->toQuantity (1.0), c.atOne, 1.0e-4 * c.atOne) << c.identifier;
    }

    // Dark has no displayed quantity, and an identifier of no kind has none either.
    EXPECT_EQ (ParameterQuantities::forParameter ("dark1"), nullptr);
    EXPECT_EQ (ParameterQuantities::forParameter ("gain1"), nullptr);
}

} // namespace

//==============================================================================
// Each kind of parameter is described once; the processor's parameters of both editions, their
// quantities and their lookup by identifier all come from the description.
namespace
{
TEST (BandTableDescriptions, EveryParameterOfEitherEditionIsMadeFromItsKindsDescription)
{
    for (const auto edition : { MainAudioProcessor::Edition::stereo, MainAudioProcessor::Edition::channels })
    {
        MainAudioProcessor processor (edition);
        const auto& parameters = processor.getParameters();
        // The channels edition has 28 parameters, the 24 band controls plus one channels parameter
        // per band. The stereo edition has only the 24.
        const auto expectedCount = edition == MainAudioProcessor::Edition::channels ? 28 : 24;
        ASSERT_EQ (parameters.size(), expectedCount);

        for (int index = 0; index < parameters.size(); ++index)
        {
            // Six band controls per band, then the channels of each band.
            const auto control = (BandTable::Control) (index < 24 ? index % BandTable::numControls : BandTable::channels);
            // After the first 24, each parameter belongs to the band given by its index less 24.
            const auto band = index < 24 ? index / BandTable::numControls : index - 24;
            const auto& description = BandTable::describe (control);
            // Every parameter is expected to carry an identifier, so this reference cast would
            // throw if one did not.
            auto& parameter = *dynamic_cast<juce::AudioProcessorParameterWithID*> (parameters[index]);
            SCOPED_TRACE (parameter.paramID.toStdString());

            EXPECT_EQ (parameter.paramID.toStdString(), BandTable::identifierOf (control, band));
            EXPECT_EQ (parameter.getName (64).toStdString(), BandTable::nameOf (control, band));
            EXPECT_EQ (parameter.getDefaultValue(), BandTable::defaultValue (control, band));
            EXPECT_EQ (BandTable::controlOf (parameter.paramID.toStdString()), control);
            EXPECT_EQ (ParameterQuantities::forParameter (parameter.paramID), ParameterQuantities::forControl (control));

            // Each shape of description is checked against its own kind of parameter and quantity.
            switch (description.shape)
            {
                case BandTable::Shape::list:
                {
                    EXPECT_EQ (parameter.getNumSteps(), description.numChoices);
                    const auto* quantity = ParameterQuantities::forControl (control);
                    ASSERT_NE (quantity, nullptr);
                    ASSERT_EQ (quantity->modeNames.size(), (size_t) description.numChoices);

                    for (int i = 0; i < description.numChoices; ++i)
                    {
                        EXPECT_EQ (quantity->modeNames[(size_t) i], description.choices[i]);
                        // The host's text for choice i is read at the normalised value i /
                        // (numChoices - 1).
                        EXPECT_EQ (parameter.getText ((float) i / (float) (description.numChoices - 1), 64), description.choices[i]);
                    }

                    break;
                }

                case BandTable::Shape::scale:
                {
                    // The range shown to the host and the range of the quantity are separate
                    // fields in the description, so both are compared.
                    auto& scale = dynamic_cast<juce::AudioParameterFloatTavrel&> (parameter);
                    EXPECT_EQ (scale.format, description.format);
                    EXPECT_EQ (scale.displayMin, description.hostMin);
                    EXPECT_EQ (scale.displayMax, description.hostMax);
                    const auto* quantity = ParameterQuantities::forControl (control);
                    ASSERT_NE (quantity, nullptr);
                    EXPECT_EQ (quantity->format, description.format);
                    EXPECT_EQ (quantity->displayMin, description.quantityMin);
                    EXPECT_EQ (quantity->displayMax, description.quantityMax);
                    break;
                }

                // Toggles are boolean parameters with no quantity.
                case BandTable::Shape::toggle:
                    EXPECT_TRUE (parameter.isBoolean());
                    EXPECT_EQ (ParameterQuantities::forControl (control), nullptr);
                    break;
            }
        }
    }
}

TEST (BandTableDescriptions, AnIdentifierOfNoKindIsNone)
{
    for (const auto* identifier : { "", "7", "boost", "outgain1", "Boost1", "channels" })
    {
        SCOPED_TRACE (identifier);
        // controlOf returns numKinds for none. A bare kind name such as boost or channels is
        // known, matching is case-sensitive (Boost1 is not known), and digits alone or an unknown
        // prefix give none.
        const auto control = BandTable::controlOf (identifier);
        const auto known = std::string (identifier) == "boost" || std::string (identifier) == "channels";
        EXPECT_EQ (control != BandTable::numKinds, known);
    }

    EXPECT_EQ (ParameterQuantities::forParameter ("outgain1"), nullptr);
    EXPECT_EQ (ParameterQuantities::forParameter ("dark2"), nullptr);
}
} // namespace
