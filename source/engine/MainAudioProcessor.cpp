#include "engine/MainAudioProcessor.h"
#include "engine/BandShaper.h"
#include "editor/MainAudioProcessorEditor.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

namespace
{
    /** A parameter value as the engine uses it: a NaN, which only a misbehaving host can
        send, reads as 0 instead of poisoning the band's state for good.
    */
    inline float valueOf (const juce::AudioParameterFloatTavrel& parameter) noexcept
    {
        return std::max (0.0f, parameter.get());
    }

    /** Equal bit for bit: a value that stays NaN counts as unchanged. */
    inline bool sameBits (float a, float b) noexcept
    {
        std::uint32_t x, y;
        std::memcpy (&x, &a, sizeof (x));
        std::memcpy (&y, &b, sizeof (y));
        return x == y;
    }
} // namespace

juce::AudioParameterBool* MainAudioProcessor::makeDarkSwitch (const juce::String& identifier, const juce::String& parameterName, bool defaultValue)
{
    // Typed text: "On" or "Off" (also 1 and 0), case and blanks ignored. Text that names
    // neither leaves the switch as it is, as the float parameters do.
    auto self = std::make_shared<juce::AudioParameterBool*> (nullptr);

    auto fromText = [self] (const juce::String& text)
    {
        const auto word = text.trim().toLowerCase();

        if (word == "on" || word == "1")
            return true;

        if (word == "off" || word == "0")
            return false;

        return *self != nullptr && (*self)->get();
    };

    auto* parameter = new juce::AudioParameterBool (juce::ParameterID { identifier, 0 }, parameterName, defaultValue,
                                                    juce::AudioParameterBoolAttributes().withValueFromStringFunction (fromText));
    *self = parameter;
    return parameter;
}

MainAudioProcessor::MainAudioProcessor()
    : AudioProcessorTavrel (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
    boostParameters.fill (nullptr);
    driveParameters.fill (nullptr);
    frequencyParameters.fill (nullptr);
    bandwidthParameters.fill (nullptr);
    modeParameters.fill (nullptr);
    darkParameters.fill (nullptr);

    const auto modeNames = BandTable::modeNameList();

    for (int band = 0; band < numBands; ++band)
    {
        const auto b = (size_t) band;
        bandFilters[b] = BandFilter();
        darkFilters[b] = DarkFilter();
        fastCompressors[b] = BandCompressor();
        slowCompressors[b] = BandCompressor();
        bandChain.loadState (band, bandFilters[b], darkFilters[b], fastCompressors[b], slowCompressors[b]);

        // Each parameter is handed to the processor as soon as it exists: the order of
        // creation is the order in which hosts list and address them.
        auto add = [this, b] (auto& parameters, auto* parameter)
        {
            addParameter (parameter);
            parameters[b] = parameter;
        };

        using Table = BandTable;
        const auto id = [band] (Table::Control control)
        { return juce::String (Table::identifierOf (control, band)); };
        const auto name = [band] (Table::Control control)
        { return juce::String (Table::nameOf (control, band)); };
        const auto defaultOf = [band] (Table::Control control)
        { return Table::defaultValue (control, band); };

        // Hosts see boost, drive and bandwidth on the display range 0..1 of their formats
        // (boost as its plain value), and the frequency as the Hz it stands for.
        add (boostParameters, new juce::AudioParameterFloatTavrel (id (Table::boost), name (Table::boost), 0.0f, 1.0f, defaultOf (Table::boost), juce::linear, {}));
        add (driveParameters, new juce::AudioParameterFloatTavrel (id (Table::drive), name (Table::drive), 0.0f, 1.0f, defaultOf (Table::drive), juce::percent, {}));
        add (frequencyParameters, new juce::AudioParameterFloatTavrel (id (Table::frequency), name (Table::frequency), Table::lowestFrequency, Table::highestFrequency,
                                                                       defaultOf (Table::frequency), juce::frequency, {}));
        add (bandwidthParameters, new juce::AudioParameterFloatTavrel (id (Table::bandwidth), name (Table::bandwidth), 0.0f, 1.0f, defaultOf (Table::bandwidth), juce::octaves, {}));
        add (modeParameters, new juce::AudioParameterFloatTavrel (id (Table::mode), name (Table::mode), 0.0f, 1.0f, (int) Table::defaultMode (band), modeNames, Table::numModes));
        add (darkParameters, makeDarkSwitch (id (Table::dark), name (Table::dark), defaultOf (Table::dark) >= 0.5f));
    }

    for (auto* parameter : getParameters())
        parameter->addListener (&parameterWrites);

    // Hosts may read the latency before they prepare the processor. Until prepareToPlay()
    // gives the host's rate, report the latency of the default rate, 44.1 kHz, which runs at
    // twice the rate, as every rate up to 70 kHz does.
    reportLatencyForFactor (2);
}

MainAudioProcessor::~MainAudioProcessor()
{
    for (auto* parameter : getParameters())
        parameter->removeListener (&parameterWrites);
}

//==============================================================================
const juce::String MainAudioProcessor::getName() const { return JucePlugin_Name; }
void MainAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    AudioProcessorTavrel::prepareToPlay (sampleRate, maximumExpectedSamplesPerBlock);
}

void MainAudioProcessor::releaseResources() {}
double MainAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool MainAudioProcessor::acceptsMidi() const { return false; }
bool MainAudioProcessor::producesMidi() const { return false; }
bool MainAudioProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorEditor* MainAudioProcessor::createEditor()
{
    return new MainAudioProcessorEditor (*this);
}

bool MainAudioProcessor::hasEditor() const { return true; }

// One program with an empty name; selecting programs changes nothing.
int MainAudioProcessor::getNumPrograms() { return 1; }
int MainAudioProcessor::getCurrentProgram() { return 0; }
void MainAudioProcessor::setCurrentProgram (int) {}
const juce::String MainAudioProcessor::getProgramName (int) { return {}; }
void MainAudioProcessor::changeProgramName (int, const juce::String&) {}

bool MainAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto& output = layouts.getMainOutputChannelSet();

    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;

    return layouts.getMainInputChannelSet() == output;
}

//==============================================================================
void MainAudioProcessor::updateControls()
{
    const auto rate = getSampleRate();

    if (rate > 999.0 && rate < 10000000001.0)
        lastSampleRate = rate;

    oversamplingFactor = lastSampleRate <= 70000.0 ? 2 : 1;

    const auto invRate = BandDesign::inverseRate (lastSampleRate, oversamplingFactor);

    for (size_t band = 0; band < (size_t) numBands; ++band)
    {
        const BandDesign::Controls controls { valueOf (*boostParameters[band]), valueOf (*driveParameters[band]),
                                              valueOf (*frequencyParameters[band]), valueOf (*bandwidthParameters[band]) };

        BandDesign::design (controls, invRate, { bandFilters[band], darkFilters[band], fastCompressors[band], slowCompressors[band] });
        normalisedFilters[band] = BandDesign::normalise (bandFilters[band]);
    }

    chainSettingsCurrent = false;
}

bool MainAudioProcessor::takeParameterChanges() noexcept
{
    auto changed = false;

    // At most one changed parameter of a band is taken per frame; another one that changed at
    // the same time is seen at the next frame.
    for (size_t band = 0; band < (size_t) numBands; ++band)
        if (boostParameters[band]->hasChanged() || frequencyParameters[band]->hasChanged()
            || bandwidthParameters[band]->hasChanged() || driveParameters[band]->hasChanged())
            changed = true;

    if (changed)
        controlsDirty.store (true, std::memory_order_relaxed);

    return changed;
}

juce::StereoFrame MainAudioProcessor::processFrame (juce::StereoFrame in)
{
    // The signal runs from band to band in double precision (see BandChain).
    auto left = (double) in.left * BandChain::internalLevel;
    auto right = (double) in.right * BandChain::internalLevel;

    takeParameterChanges();

    for (size_t band = 0; band < (size_t) numBands; ++band)
    {
        auto& boostParameter = *boostParameters[band];
        auto& driveParameter = *driveParameters[band];

        // A band below the bypass boost (or with a NaN boost) does nothing.
        if (! BandTable::isActive (boostParameter.get()))
        {
            meters.countBypassed (band, 2);
            continue;
        }

        const auto xLeft = left;
        const auto xRight = right;

        // The bell (what the filter adds to its input) from its own recursion, summed in double
        // precision and rounded to a float once for the shaping (see BandFilter).
        auto& filter = bandFilters[band];
        const auto& c = normalisedFilters[band];

        auto bellOf = [&c] (BandFilter::History& h, double x)
        {
            const auto feed = c.c0 * x + c.c2 * h.x2;
            const auto bell = feed - c.a1 * h.bell1 - c.a2 * h.bell2;
            h.x2 = h.x1;
            h.x1 = x;
            h.bell2 = h.bell1;
            h.bell1 = bell;
            return bell;
        };

        const auto bellLeft = bellOf (filter.left, xLeft);
        const auto bellRight = bellOf (filter.right, xRight);
        const auto sLeft = (float) bellLeft;
        const auto sRight = (float) bellRight;

        const auto d = valueOf (driveParameter);
        const auto d3 = d * d * d;
        const auto m = BandTable::modeIndex (modeParameters[band]->get());

        float shapedLeft, shapedRight;

        // What the band adds goes back in double precision; the meters take it as a float.
        double addedLeft, addedRight;

        switch (m)
        {
            case 0:
                shapedLeft = BandShaper::transistor (sLeft, d3);
                shapedRight = BandShaper::transistor (sRight, d3);
                break;

            case 1:
                shapedLeft = BandShaper::tubesOne (sLeft, d3);
                shapedRight = BandShaper::tubesOne (sRight, d3);
                break;

            case 2:
                // Without the arctangent (drive 0) the ratio is added in double precision.
                addedLeft = BandShaper::tubesTwo (bellLeft, d, d3);
                addedRight = BandShaper::tubesTwo (bellRight, d, d3);
                shapedLeft = (float) addedLeft;
                shapedRight = (float) addedRight;
                break;

            default:
            {
                auto& compressor = m == 3 ? fastCompressors[band] : slowCompressors[band];
                shapedLeft = BandShaper::compress (compressor, 0, sLeft);
                shapedRight = BandShaper::compress (compressor, 1, sRight);
                break;
            }
        }

        if (m != 2)
        {
            addedLeft = (double) shapedLeft;
            addedRight = (double) shapedRight;
        }

        if (darkParameters[band]->get())
        {
            addedLeft = BandShaper::darken (darkFilters[band], 0, addedLeft);
            addedRight = BandShaper::darken (darkFilters[band], 1, addedRight);
            shapedLeft = (float) addedLeft;
            shapedRight = (float) addedRight;
        }

        left = xLeft + addedLeft;
        right = xRight + addedRight;

        auto errorLeft = shapedLeft - sLeft;
        auto errorRight = shapedRight - sRight;

        if (m >= 3)
        {
            errorLeft *= d;
            errorRight *= d;
        }

        meters.add (band,
                    shapedLeft * shapedLeft + shapedRight * shapedRight,
                    errorLeft * errorLeft + errorRight * errorRight,
                    2);
    }

    return { (float) (left * BandChain::outputLevel), (float) (right * BandChain::outputLevel) };
}

//==============================================================================
bool MainAudioProcessor::BandValues::operator== (const BandValues& other) const noexcept
{
    return sameBits (boost, other.boost) && sameBits (drive, other.drive) && sameBits (freq, other.freq)
           && sameBits (width, other.width) && sameBits (mode, other.mode) && dark == other.dark;
}

MainAudioProcessor::BandValues MainAudioProcessor::readBandValues (size_t band) const noexcept
{
    return { boostParameters[band]->get(), driveParameters[band]->get(), frequencyParameters[band]->get(),
             bandwidthParameters[band]->get(), modeParameters[band]->get(), darkParameters[band]->get() };
}

bool MainAudioProcessor::runMustStop (void* processor) noexcept
{
    auto& self = *static_cast<MainAudioProcessor*> (processor);

    if (self.controlsDirty.load (std::memory_order_relaxed))
        return true;

    if (self.parameterWrites.writes.load (std::memory_order_acquire) != self.runWrites)
        return true;

    if (--self.framesUntilFullCheck > 0)
        return false;

    self.framesUntilFullCheck = fullCheckInterval;
    return runValuesChanged (processor);
}

bool MainAudioProcessor::runValuesChanged (void* processor) noexcept
{
    auto& self = *static_cast<MainAudioProcessor*> (processor);

    // An active band's every value shapes what the run computes. A bypassed band passes its
    // input whatever its other values are, so only its boost can change the run; the rest is
    // taken when the next run starts.
    for (size_t band = 0; band < (size_t) numBands; ++band)
    {
        const auto& values = self.runValues[band];

        if (! sameBits (self.boostParameters[band]->get(), values.boost))
            return true;

        if (BandTable::isActive (values.boost) && self.readBandValues (band) != values)
            return true;
    }

    return false;
}

int MainAudioProcessor::processBypassedRun (const FrameRun& run, int numFrames) noexcept
{
    // Every band passes its input: the chain would only scale in and out of its level.
    for (int i = 0; i < numFrames; ++i)
    {
        if (i > 0 && runMustStop (this))
            return i;

        run.outLeft[i] = (float) (((double) run.inLeft[i] * BandChain::internalLevel) * BandChain::outputLevel);

        if (run.outRight != nullptr)
            run.outRight[i] = (float) (((double) run.inRight[i] * BandChain::internalLevel) * BandChain::outputLevel);
    }

    return numFrames;
}

void MainAudioProcessor::configureChain() noexcept
{
    std::array<BandChain::BandSetup, numBands> setups;

    for (size_t band = 0; band < (size_t) numBands; ++band)
    {
        const auto& values = runValues[band];
        auto& setup = setups[band];

        // The same tests and values processFrame() takes at every frame.
        setup.filter = normalisedFilters[band];
        setup.darkFilter = &darkFilters[band];
        setup.fastCompressor = &fastCompressors[band];
        setup.slowCompressor = &slowCompressors[band];
        setup.active = BandTable::isActive (values.boost);
        setup.drive = std::max (0.0f, values.drive);
        setup.mode = BandTable::modeIndex (values.mode);
        setup.dark = values.dark;
    }

    bandChain.configure (setups);
}

void MainAudioProcessor::addChainMeters (int numFrames) noexcept
{
    const auto& chainMeters = bandChain.getMeters();

    for (size_t band = 0; band < (size_t) numBands; ++band)
    {
        const auto left = BandChain::laneOf ((int) band, 0);
        const auto right = BandChain::laneOf ((int) band, 1);

        if (BandTable::isActive (runValues[band].boost))
            meters.add (band,
                        chainMeters.energy[left] + chainMeters.energy[right],
                        chainMeters.distortion[left] + chainMeters.distortion[right],
                        2 * numFrames);
        else
            meters.countBypassed (band, 2 * numFrames);
    }
}

void MainAudioProcessor::setFrameByFrame (bool shouldRunFrameByFrame) noexcept
{
    if (shouldRunFrameByFrame == frameByFrame)
        return;

    // The state goes with the engine that runs next.
    for (size_t band = 0; band < (size_t) numBands; ++band)
    {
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
        bandFilters[band].left = BandFilter::History();
        bandFilters[band].right = BandFilter::History();
        std::fill (std::begin (darkFilters[band].state), std::end (darkFilters[band].state), 0.0);

        for (auto* compressor : { &fastCompressors[band], &slowCompressors[band] })
            std::fill (std::begin (compressor->gain), std::end (compressor->gain), BandCompressor::initialGain);

        bandChain.loadState ((int) band, bandFilters[band], darkFilters[band], fastCompressors[band], slowCompressors[band]);
    }
}

void MainAudioProcessor::copyChainStateToRecords() noexcept
{
    if (frameByFrame)
        return;

    for (size_t band = 0; band < (size_t) numBands; ++band)
        bandChain.storeState ((int) band, bandFilters[band], darkFilters[band], fastCompressors[band], slowCompressors[band]);
}

void MainAudioProcessor::processFrames (const FrameRun& run)
{
    if (frameByFrame)
    {
        AudioProcessorTavrel::processFrames (run);
        return;
    }

    for (int done = 0; done < run.numFrames;)
    {
        startFrame();

        // Counted before the values are read: a write after this point ends the run.
        runWrites = parameterWrites.writes.load (std::memory_order_acquire);
        framesUntilFullCheck = fullCheckInterval;

        // The first frame of a run takes every band's changes, as any frame does. A band
        // that took one asks for a control update before the next frame, so the run is then
        // that one frame.
        const auto changeTaken = takeParameterChanges();

        std::array<BandValues, numBands> values;

        for (size_t band = 0; band < (size_t) numBands; ++band)
            values[band] = readBandValues (band);

        if (! chainSettingsCurrent || values != runValues)
        {
            runValues = values;
            configureChain();
            chainSettingsCurrent = true;
        }

        // Until the next periodic control tick at most; the stop check ends the run earlier
        // when a parameter moves or another thread asks for a control update.
        const auto maxFrames = changeTaken ? 1 : juce::jmin (run.numFrames - done, framesBeforeControlTick() + 1);

        if (bandChain.getModesInUse() == 0)
        {
            const auto numFrames = processBypassedRun (run.part (done, maxFrames), maxFrames);

            for (size_t band = 0; band < (size_t) numBands; ++band)
                meters.countBypassed (band, 2 * numFrames);

            skipControlTicks (numFrames - 1);
            done += numFrames;
            continue;
        }

        BandChain::StopConditions stop;
        stop.stopFlag = &controlsDirty;
        stop.writeCount = &parameterWrites.writes;
        stop.writesAtStart = runWrites;
        stop.stopCheck = &MainAudioProcessor::runValuesChanged;
        stop.stopContext = this;
        stop.checkInterval = fullCheckInterval;

        const auto numFrames = bandChain.process (run.part (done, maxFrames), stop);

        addChainMeters (numFrames);
        skipControlTicks (numFrames - 1);
        done += numFrames;
    }
}
