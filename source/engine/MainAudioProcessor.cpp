// The equaliser's processor: its parameters, buses and programs, the control update that
// designs the bands, and the band state shared by its two engines.

#include "engine/MainAudioProcessor.h"
#include "editor/MainAudioProcessorEditor.h"
#include "engine/BandShaper.h"
#include "framework/SettingsDocumentReaderTavrel.h"

#include <algorithm>
#include <cmath>
#include <memory>

// Builds the equaliser's parameters from the band table, keeps typed pointers to them in per-band
// arrays and registers each band with runWatch. updateControls() turns those values and the host
// rate into the band records and their normalised filters, then marks the chain settings stale.
// The band state lives either in the records (frame-by-frame engine) or on the band chain's lanes,
// and setFrameByFrame(), resetProcessingState() and copyChainStateToRecords() move it between them
// with storeState() and loadState(). makeDarkSwitch() gives each dark switch a text parser that
// can read back the switch it belongs to.
juce::AudioParameterBool* MainAudioProcessor::makeDarkSwitch (const juce::String& identifier, const juce::String& parameterName, bool defaultValue)
{
    // Typed text: "On" or "Off" (also 1 and 0), case and blanks ignored. Text that names
    // neither leaves the switch as it is, as the float parameters do.
    auto self = std::make_shared<juce::AudioParameterBool*> (nullptr);

    auto fromText = [self] (const juce::String& text)
    {
        // Trimming and lowering first lets " ON " and "Off" match the same words as "on" and
        // "off".
        const auto word = text.trim().toLowerCase();

        if (word == "on" || word == "1")
            return true;

        if (word == "off" || word == "0")
            return false;

        // Until the slot is filled, unrecognised text reads as false; after that it reads as the
        // switch's current state.
        return *self != nullptr && (*self)->get();
    };

    auto* parameter = new juce::AudioParameterBool (juce::ParameterID { identifier, 0 }, parameterName, defaultValue,
                                                    juce::AudioParameterBoolAttributes().withValueFromStringFunction (fromText));
    *self = parameter;
    return parameter;
}

juce::AudioProcessorParameter* MainAudioProcessor::makeBandParameter (BandTable::Control control, int band)
{
    const auto& description = BandTable::describe (control);
    const juce::String identifier (BandTable::identifierOf (control, band));
    const juce::String parameterName (BandTable::nameOf (control, band));
    const auto defaultValue = BandTable::defaultValue (control, band);

    // Hosts see each scale on its display range in its format's own unit (the boost as its
    // plain value, the frequency as the Hz it stands for), and each list by its names.
    switch (description.shape)
    {
        case BandTable::Shape::scale:
            return new juce::AudioParameterFloatTavrel (identifier, parameterName, description.hostMin, description.hostMax, defaultValue, description.format, {});

        case BandTable::Shape::list:
        {
            // A list's default is kept as a normalised value and converted to a choice index: with
            // 5 choices, 0.5 gives lround (0.5 * 4) = 2, the third choice.
            const auto defaultChoice = (int) std::lround (defaultValue * (float) (description.numChoices - 1));
            return new juce::AudioParameterFloatTavrel (identifier, parameterName, description.hostMin, description.hostMax, defaultChoice,
                                                        BandTable::choiceNameList (control), description.numChoices);
        }

        case BandTable::Shape::toggle:
            break;
    }

    // Toggles leave the switch to reach here; a normalised default of 0.5 or more starts the
    // switch on.
    return makeDarkSwitch (identifier, parameterName, defaultValue >= 0.5f);
}

void MainAudioProcessor::addBandParameter (BandTable::Control control, int band)
{
    auto* parameter = makeBandParameter (control, band);
    addParameter (parameter);

    const auto b = (size_t) band;
    // For the dark switch this cast gives null, which is why that case casts again to
    // AudioParameterBool.
    auto* floatParameter = dynamic_cast<juce::AudioParameterFloatTavrel*> (parameter);

    switch (control)
    {
        case BandTable::boost:
            boostParameters[b] = floatParameter;
            break;
        case BandTable::drive:
            driveParameters[b] = floatParameter;
            break;
        case BandTable::frequency:
            frequencyParameters[b] = floatParameter;
            break;
        case BandTable::bandwidth:
            bandwidthParameters[b] = floatParameter;
            break;
        case BandTable::mode:
            modeParameters[b] = floatParameter;
            break;
        case BandTable::dark:
            darkParameters[b] = dynamic_cast<juce::AudioParameterBool*> (parameter);
            break;
        case BandTable::channels:
            channelsParameters[b] = floatParameter;
            break;
        // numKinds is not a parameter kind, so nothing is stored.
        case BandTable::numKinds:
            break;
    }
}

MainAudioProcessor::MainAudioProcessor (Edition editionToBuild)
    : AudioProcessorTavrel (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    , edition (editionToBuild)
{
    boostParameters.fill (nullptr);
    driveParameters.fill (nullptr);
    frequencyParameters.fill (nullptr);
    bandwidthParameters.fill (nullptr);
    modeParameters.fill (nullptr);
    darkParameters.fill (nullptr);

    for (int band = 0; band < numBands; ++band)
    {
        const auto b = (size_t) band;
        bandFilters[b] = BandFilter();
        darkFilters[b] = DarkFilter();
        fastCompressors[b] = BandCompressor();
        slowCompressors[b] = BandCompressor();
        // Writing the freshly built records onto the chain's lanes lets both engines start from
        // the same state.
        bandChain.loadState (band, bandFilters[b], darkFilters[b], fastCompressors[b], slowCompressors[b]);

        // Each parameter is handed to the processor as soon as it exists: the order of
        // creation is the order in which hosts list and address them.
        for (int control = 0; control < BandTable::numControls; ++control)
            addBandParameter ((BandTable::Control) control, band);

        // Dereferences the entries the loop above has just stored for this band.
        runWatch.watchBand (band, *boostParameters[b], *driveParameters[b], *frequencyParameters[b], *bandwidthParameters[b],
                            *modeParameters[b], *darkParameters[b]);
    }

    // The second edition's channels parameters follow the 24 band controls, so that those keep
    // the host indices and document places they have in the first.
    if (edition == Edition::channels)
    {
        for (int band = 0; band < numBands; ++band)
        {
            addBandParameter (BandTable::channels, band);
            runWatch.watchChannels (band, *channelsParameters[(size_t) band]);
        }
    }

    // Hosts may read the latency before they prepare the processor. Until prepareToPlay()
    // gives the host's rate, report the latency of the default rate, 44.1 kHz, which runs at
    // twice the rate, as every rate up to 70 kHz does.
    reportLatencyForFactor (2);
}

MainAudioProcessor::~MainAudioProcessor() = default;

//==============================================================================
const juce::String MainAudioProcessor::getName() const
{
    return edition == Edition::channels ? channelsEditionName : JucePlugin_Name;
}

float MainAudioProcessor::loadedValue (const juce::AudioProcessorParameterWithID& parameter, const juce::String* text) const
{
    // Channels parameters are found by pointer identity; in the first edition the array holds only
    // nulls, so nothing matches and every parameter goes to the base.
    const auto isChannels = std::find (channelsParameters.begin(), channelsParameters.end(), &parameter) != channelsParameters.end();

    if (! isChannels)
        return AudioProcessorTavrel::loadedValue (parameter, text);

    const auto* channels = static_cast<const juce::AudioParameterFloatTavrel*> (&parameter);

    // No text gives the parameter's default value.
    if (text == nullptr)
        return channels->defaultValue;

    const auto trimmed = text->trim();
    const auto value = juce::SettingsDocumentReaderTavrel::readNumber (trimmed);
    // The text counts only if it is non-empty, uses only digits, point, exponent and sign
    // characters, and reads as a value from 0 to 1: "0.25" loads 0.25, while "2" or "left" keep
    // the current value.
    const auto isNumberInRange = trimmed.isNotEmpty() && trimmed.containsOnly ("0123456789.eE+-") && value >= 0.0 && value <= 1.0;

    return isNumberInRange ? (float) value : channels->get();
}

BandTable::Channels MainAudioProcessor::channelsOf (size_t band) const noexcept
{
    const auto* parameter = channelsParameters[band];
    // Without a channels parameter every band works on the stereo signal.
    return parameter != nullptr ? BandTable::channelsIndex (parameter->get()) : BandTable::stereo;
}
void MainAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    AudioProcessorTavrel::prepareToPlay (sampleRate, maximumExpectedSamplesPerBlock);
}

void MainAudioProcessor::releaseResources() {}
double MainAudioProcessor::getTailLengthSeconds() const
{
    return 0.0;
}
bool MainAudioProcessor::acceptsMidi() const
{
    return false;
}
bool MainAudioProcessor::producesMidi() const
{
    return false;
}
bool MainAudioProcessor::isMidiEffect() const
{
    return false;
}

juce::AudioProcessorEditor* MainAudioProcessor::createEditor()
{
    return new MainAudioProcessorEditor (*this);
}

bool MainAudioProcessor::hasEditor() const
{
    return true;
}

// One program with an empty name; selecting programs changes nothing.
int MainAudioProcessor::getNumPrograms()
{
    return 1;
}
int MainAudioProcessor::getCurrentProgram()
{
    return 0;
}
void MainAudioProcessor::setCurrentProgram (int) {}
const juce::String MainAudioProcessor::getProgramName (int)
{
    return {};
}
void MainAudioProcessor::changeProgramName (int, const juce::String&) {}

bool MainAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto& output = layouts.getMainOutputChannelSet();

    // Only mono or stereo output is accepted, and the input must match it, so mono in with stereo
    // out is rejected.
    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;

    return layouts.getMainInputChannelSet() == output;
}

//==============================================================================
void MainAudioProcessor::updateControls()
{
    const auto rate = getSampleRate();

    // A rate outside this range, such as 0 before the host has prepared the processor, keeps the
    // previous working rate.
    if (rate > 999.0 && rate < 10000000001.0)
        lastSampleRate = rate;

    // 48 kHz runs at twice the rate (96 kHz); 96 kHz runs unchanged.
    oversamplingFactor = lastSampleRate <= 70000.0 ? 2 : 1;

    const auto invRate = BandDesign::inverseRate (lastSampleRate, oversamplingFactor);

    for (size_t band = 0; band < (size_t) numBands; ++band)
    {
        // valueOf() turns a NaN into 0 before the values reach the design.
        const BandDesign::Controls controls { valueOf (*boostParameters[band]), valueOf (*driveParameters[band]),
                                              valueOf (*frequencyParameters[band]), valueOf (*bandwidthParameters[band]) };

        BandDesign::design (controls, invRate, { bandFilters[band], darkFilters[band], fastCompressors[band], slowCompressors[band] });
        // Normalised after design() so that the recursion matches the coefficients just written.
        normalisedFilters[band] = BandDesign::normalise (bandFilters[band]);
    }

    // Makes the next chain run rebuild its settings from the new records.
    chainSettingsCurrent = false;
}

void MainAudioProcessor::setFrameByFrame (bool shouldRunFrameByFrame) noexcept
{
    // Returning on no change keeps a second call from copying state in the wrong direction.
    if (shouldRunFrameByFrame == frameByFrame)
        return;

    // The state goes with the engine that runs next.
    for (size_t band = 0; band < (size_t) numBands; ++band)
    {
        // Entering frame-by-frame copies the live lane state into the records; leaving it copies
        // the records back onto the lanes. The flag changes only after the copy.
        if (shouldRunFrameByFrame)
            bandChain.storeState ((int) band, bandFilters[band], darkFilters[band], fastCompressors[band], slowCompressors[band]);
        else
            bandChain.loadState ((int) band, bandFilters[band], darkFilters[band], fastCompressors[band], slowCompressors[band]);
    }

    frameByFrame = shouldRunFrameByFrame;
}

void MainAudioProcessor::resetProcessingState() noexcept
{
    for (size_t band = 0; band < (size_t) numBands; ++band)
    {
        // Histories, dark state and compressor gains go back to their starting values; the
        // coefficients in the same records are left as they are.
        bandFilters[band].left = BandFilter::History();
        bandFilters[band].right = BandFilter::History();
        std::fill (std::begin (darkFilters[band].state), std::end (darkFilters[band].state), 0.0);

        for (auto* compressor : { &fastCompressors[band], &slowCompressors[band] })
            std::fill (std::begin (compressor->gain), std::end (compressor->gain), BandCompressor::initialGain);

        // Pushing the cleared records onto the lanes makes the chain start from the same reset
        // state.
        bandChain.loadState ((int) band, bandFilters[band], darkFilters[band], fastCompressors[band], slowCompressors[band]);
    }
}

void MainAudioProcessor::copyChainStateToRecords() noexcept
{
    // In frame-by-frame mode the records already hold the live state, and the lanes would
    // overwrite it with older values.
    if (frameByFrame)
        return;

    for (size_t band = 0; band < (size_t) numBands; ++band)
        bandChain.storeState ((int) band, bandFilters[band], darkFilters[band], fastCompressors[band], slowCompressors[band]);
}
