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

const std::vector<std::string>& MainAudioProcessor::getModeNames()
{
    static const std::vector<std::string> names { "Transistor", "Tubes I", "Tubes II", "Comp.fast", "Comp.slow" };
    return names;
}

juce::AudioParameterBool* MainAudioProcessor::makeDarkSwitch (const juce::String& identifier, const juce::String& parameterName)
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

    auto* parameter = new juce::AudioParameterBool (juce::ParameterID { identifier, 0 }, parameterName, false,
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

    for (int band = 0; band < numBands; ++band)
    {
        const auto n = band + 1;

        bandFilters[(size_t) band] = BandFilter();
        darkFilters[(size_t) band] = DarkFilter();
        fastCompressors[(size_t) band] = BandCompressor();
        slowCompressors[(size_t) band] = BandCompressor();

        const auto names = getModeNames();

        // Each parameter is handed to the processor as soon as it exists: the order of
        // creation is the order in which hosts list and address them.
        auto add = [this, band] (auto& parameters, auto* parameter)
        {
            addParameter (parameter);
            parameters[(size_t) band] = parameter;
        };

        const auto id = [n] (const char* word) { return word + juce::String (n); };
        const auto name = [n] (const char* word) { return word + juce::String (" ") + juce::String (n); };

        add (boostParameters, new juce::AudioParameterFloatTavrel (id ("boost"), name ("Boost"), 0.0f, 1.0f, 0.0f, juce::linear, {}));
        add (driveParameters, new juce::AudioParameterFloatTavrel (id ("drive"), name ("Drive"), 0.0f, 1.0f, 0.25f, juce::percent, {}));

        // The engine and the editor read a frequency value v as 20 * 1000^v Hz; hosts are shown
        // the same frequency.
        const auto frequencyDefault = 0.2f * (float) (5 - n);
        add (frequencyParameters, new juce::AudioParameterFloatTavrel (id ("freq"), name ("Frequency"), 20.0f, 20000.0f, frequencyDefault, juce::frequency, {}));
        add (bandwidthParameters, new juce::AudioParameterFloatTavrel (id ("width"), name ("Bandwidth"), 0.0f, 1.0f, 0.63f, juce::octaves, {}));

        // High bands start on "Transistor", middle bands on "Tubes I", the low band on "Tubes II".
        const auto defaultMode = frequencyDefault > 0.75f ? 0 : (frequencyDefault > 0.25f ? 1 : 2);
        add (modeParameters, new juce::AudioParameterFloatTavrel (id ("mode"), name ("Mode"), 0.0f, 1.0f, defaultMode, names, (int) names.size()));
        add (darkParameters, makeDarkSwitch (id ("dark"), name ("Dark")));

        bandEnergySum[(size_t) band].store (0.0f, std::memory_order_relaxed);
        distortionEnergySum[(size_t) band].store (0.0f, std::memory_order_relaxed);
        meterSampleCount[(size_t) band].store (0, std::memory_order_relaxed);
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

    const auto invRate = 1.0f / (float) ((double) oversamplingFactor * lastSampleRate);

    for (size_t band = 0; band < (size_t) numBands; ++band)
    {
        const auto boost = valueOf (*boostParameters[band]);
        const auto drive = valueOf (*driveParameters[band]);
        const auto freq = valueOf (*frequencyParameters[band]);
        const auto width = valueOf (*bandwidthParameters[band]);

        // Peaking filter with an octave bandwidth of 0.1 + 4.9 * width^2 around 20 * 1000^freq Hz,
        // whose gain at the centre is A^2 (0 to 15 dB).
        const auto f0 = std::exp (freq * 6.907755f + 2.9957323f);
        const auto gainFactor = std::pow (10.0f, boost * 15.0f * 0.025f);
        const auto w0 = f0 * 6.283186f * invRate;
        const auto sn = std::sin (w0);
        const auto cs = std::cos (w0);
        const auto widthSquared = width * width;
        const auto alpha = std::min (sn * std::sinh ((widthSquared * 1.6982106f + 0.03465736f) * w0 / sn), 1.5f);

        auto& filter = bandFilters[band];
        filter.b0 = 1.0f + alpha * gainFactor;
        filter.b1 = -2.0f * cs;
        filter.b2 = 1.0f - alpha * gainFactor;
        filter.a0 = 1.0f + alpha / gainFactor;
        filter.a1 = -2.0f * cs;
        filter.a2 = 1.0f - alpha / gainFactor;

        const auto k = 1.0f / filter.a0;
        // b1 and a1 are the same number, so the bell needs no b1 (see BandFilter).
        const auto a2 = (double) (filter.a2 * k);
        normalisedFilters[band] = { (double) (filter.b0 * k) - 1.0, (double) (filter.b2 * k) - a2, (double) (filter.a1 * k), a2 };

        auto t = (widthSquared * 19.6f + 12.4f) * f0 * invRate;

        if (t > 1.0f)
            t = 1.0f;
        else if (! (t >= 0.0f))
            t = 0.0f;

        auto& dark = darkFilters[band];
        dark.coeff = t;
        dark.complement = 1.0f - t;

        const auto v = (1.0f - freq) * (1.0f - drive);
        const auto driveSquared = drive * drive;

        auto& fast = fastCompressors[band];
        fast.threshold = 0.2f;
        fast.attack = 0.003f / std::exp (v * 6.223f);
        fast.release = 0.002f / std::exp (v * 6.7652903f + 3.86588f);
        fast.wet = compressorWet;
        fast.dry = compressorDry;
        fast.makeup = 1.0f + 20.0f * driveSquared;

        auto& slow = slowCompressors[band];
        slow.threshold = 0.2f;
        slow.attack = 0.003f / std::exp (v * 6.223f + 1.778f);
        slow.release = 0.002f / std::exp (v * 6.7652903f + 6.7652903f);
        slow.wet = compressorWet;
        slow.dry = compressorDry;
        slow.makeup = 1.0f + 30.0f * driveSquared;
    }

    chainSettingsCurrent = false;
}

int MainAudioProcessor::modeIndex (float modeValue) noexcept
{
    // floor (value * 4.999): the five stored choices fall on the five modes, and any value in
    // 0..1 selects one of them. Anything outside (NaN included) is held to the nearest mode.
    return (int) std::max (0.0f, std::min (modeValue * 4.999f, 4.0f));
}

// While nobody reads the meters their count would grow without end: when it passes its limit,
// the count and both sums are halved together, which keeps the means the editor shows.
void MainAudioProcessor::countBypassedSamples (size_t band, juce::int32 numSamples) noexcept
{
    auto count = meterSampleCount[band].load (std::memory_order_relaxed) + numSamples;

    while (count > meterCountLimit)
        count /= 2;

    meterSampleCount[band].store (count, std::memory_order_relaxed);
    bandEnergySum[band].store (0.0f, std::memory_order_relaxed);
    distortionEnergySum[band].store (0.0f, std::memory_order_relaxed);
}

void MainAudioProcessor::addToMeters (size_t band, float energy, float distortion, juce::int32 numSamples) noexcept
{
    auto count = meterSampleCount[band].load (std::memory_order_relaxed) + numSamples;
    auto energySum = bandEnergySum[band].load (std::memory_order_relaxed) + energy;
    auto distortionSum = distortionEnergySum[band].load (std::memory_order_relaxed) + distortion;

    while (count > meterCountLimit)
    {
        count /= 2;
        energySum *= 0.5f;
        distortionSum *= 0.5f;
    }

    meterSampleCount[band].store (count, std::memory_order_relaxed);
    bandEnergySum[band].store (energySum, std::memory_order_relaxed);
    distortionEnergySum[band].store (distortionSum, std::memory_order_relaxed);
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
    auto left = (double) in.left * 10.0;
    auto right = (double) in.right * 10.0;

    takeParameterChanges();

    for (size_t band = 0; band < (size_t) numBands; ++band)
    {
        auto& boostParameter = *boostParameters[band];
        auto& driveParameter = *driveParameters[band];

        // A boost below 0.002 (compared in double precision) bypasses the band. 0.002f is the
        // smallest float that is not below 0.002 as a double, so the single-precision test is
        // the same one. A NaN boost bypasses too.
        if (! (boostParameter.get() >= 0.002f))
        {
            countBypassedSamples (band, 2);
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
        const auto m = modeIndex (modeParameters[band]->get());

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

        addToMeters (band,
                     shapedLeft * shapedLeft + shapedRight * shapedRight,
                     errorLeft * errorLeft + errorRight * errorRight,
                     2);
    }

    return { (float) (left * 0.1), (float) (right * 0.1) };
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

        if (values.boost >= 0.002f && self.readBandValues (band) != values)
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

        run.outLeft[i] = (float) (((double) run.inLeft[i] * 10.0) * 0.1);

        if (run.outRight != nullptr)
            run.outRight[i] = (float) (((double) run.inRight[i] * 10.0) * 0.1);
    }

    return numFrames;
}

void MainAudioProcessor::prepareChainSettings()
{
    using Settings = BandChain::Settings;
    auto& s = chainSettings;

    s.modesInUse = 0;
    s.anyDark = false;
    s.anyTubesArctangent = false;
    s.anyExactTubesTwo = false;
    s.allActive = true;
    s.allDark = true;

    for (size_t band = 0; band < (size_t) numBands; ++band)
    {
        const auto& values = runValues[band];

        // The same tests and values processFrame() takes at every frame.
        const auto active = values.boost >= 0.002f;
        const auto d = std::max (0.0f, values.drive);
        const auto d3 = d * d * d;
        const auto mode = modeIndex (values.mode);
        const auto dark = active && values.dark;
        const auto tubesArctangent = active && mode == BandChain::tubesTwo && d > 0.0f;
        const auto exactTubesTwo = active && mode == BandChain::tubesTwo && ! (d > 0.0f);

        BandShaper::Saturation saturation;

        if (mode == BandChain::transistor)
            saturation = BandShaper::transistorSaturation (d3);
        else if (mode == BandChain::tubesOne)
            saturation = BandShaper::tubesOneSaturation (d3);
        else if (mode == BandChain::tubesTwo)
            saturation = BandShaper::tubesTwoSaturation (d3);

        const auto& filter = normalisedFilters[band];
        const auto& darkFilter = darkFilters[band];

        for (int channel = 0; channel < 2; ++channel)
        {
            const auto lane = BandChain::laneOf ((int) band, channel);

            s.c0[lane] = filter.c0;
            s.c2[lane] = filter.c2;
            s.a1[lane] = filter.a1;
            s.a2[lane] = filter.a2;
            s.darkCoeff[lane] = darkFilter.coeff;
            s.darkComplement[lane] = darkFilter.complement;

            const auto copyCompressor = [lane] (BandChain::CompressorSettings& to, const BandCompressor& from)
            {
                to.threshold[lane] = from.threshold;
                to.attackPerLevel[lane] = from.attackPerLevel();
                to.release[lane] = from.release;
                to.wet[lane] = from.wet;
                to.dry[lane] = from.dry;
                to.makeup[lane] = from.makeup;
            };

            copyCompressor (s.fast, fastCompressors[band]);
            copyCompressor (s.slow, slowCompressors[band]);

            s.shaperGain[lane] = saturation.gain;
            s.shaperScale[lane] = saturation.scale;
            s.meterScale[lane] = mode >= BandChain::compressorFast ? d : 1.0f;

            Settings::setFlag (s.active, lane, active);
            Settings::setFlag (s.dark, lane, dark);
            Settings::setFlag (s.tubesArctangent, lane, tubesArctangent);
            Settings::setFlag (s.exactTubesTwo, lane, exactTubesTwo);

            for (int m = 0; m < BandChain::numModes; ++m)
                Settings::setFlag (s.modeLanes[m], lane, active && m == mode);
        }

        if (active)
            s.modesInUse |= 1u << mode;

        s.anyDark = s.anyDark || dark;
        s.anyTubesArctangent = s.anyTubesArctangent || tubesArctangent;
        s.anyExactTubesTwo = s.anyExactTubesTwo || exactTubesTwo;
        s.allActive = s.allActive && active;
        s.allDark = s.allDark && dark;
    }
}

void MainAudioProcessor::loadChainState() noexcept
{
    for (size_t band = 0; band < (size_t) numBands; ++band)
    {
        for (int channel = 0; channel < 2; ++channel)
        {
            const auto lane = BandChain::laneOf ((int) band, channel);
            const auto& history = channel == 0 ? bandFilters[band].left : bandFilters[band].right;

            chainState.x1[lane] = history.x1;
            chainState.x2[lane] = history.x2;
            chainState.bell1[lane] = history.bell1;
            chainState.bell2[lane] = history.bell2;
            chainState.dark[lane] = darkFilters[band].state[channel];
            chainState.fastGain[lane] = fastCompressors[band].gain[channel];
            chainState.slowGain[lane] = slowCompressors[band].gain[channel];
            chainMeters.energy[lane] = 0.0f;
            chainMeters.distortion[lane] = 0.0f;
        }
    }
}

void MainAudioProcessor::storeChainState (int numFrames) noexcept
{
    for (size_t band = 0; band < (size_t) numBands; ++band)
    {
        for (int channel = 0; channel < 2; ++channel)
        {
            const auto lane = BandChain::laneOf ((int) band, channel);
            auto& history = channel == 0 ? bandFilters[band].left : bandFilters[band].right;

            history.x1 = chainState.x1[lane];
            history.x2 = chainState.x2[lane];
            history.bell1 = chainState.bell1[lane];
            history.bell2 = chainState.bell2[lane];
            darkFilters[band].state[channel] = chainState.dark[lane];
            fastCompressors[band].gain[channel] = chainState.fastGain[lane];
            slowCompressors[band].gain[channel] = chainState.slowGain[lane];
        }

        const auto left = BandChain::laneOf ((int) band, 0);
        const auto right = BandChain::laneOf ((int) band, 1);

        if (runValues[band].boost >= 0.002f)
            addToMeters (band,
                         chainMeters.energy[left] + chainMeters.energy[right],
                         chainMeters.distortion[left] + chainMeters.distortion[right],
                         2 * numFrames);
        else
            countBypassedSamples (band, 2 * numFrames);
    }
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
            prepareChainSettings();
            chainSettingsCurrent = true;
        }

        // Until the next periodic control tick at most; the stop check ends the run earlier
        // when a parameter moves or another thread asks for a control update.
        const auto maxFrames = changeTaken ? 1 : juce::jmin (run.numFrames - done, framesBeforeControlTick() + 1);

        if (chainSettings.modesInUse == 0)
        {
            const FrameRun rest { run.inLeft + done, run.inRight + done, run.outLeft + done,
                                  run.outRight != nullptr ? run.outRight + done : nullptr, maxFrames };
            const auto numFrames = processBypassedRun (rest, maxFrames);

            for (size_t band = 0; band < (size_t) numBands; ++band)
                countBypassedSamples (band, 2 * numFrames);

            skipControlTicks (numFrames - 1);
            done += numFrames;
            continue;
        }

        loadChainState();

        BandChain::Run chainRun;
        chainRun.inLeft = run.inLeft + done;
        chainRun.inRight = run.inRight + done;
        chainRun.outLeft = run.outLeft + done;
        chainRun.outRight = run.outRight != nullptr ? run.outRight + done : nullptr;
        chainRun.numFrames = maxFrames;
        chainRun.stopFlag = &controlsDirty;
        chainRun.writeCount = &parameterWrites.writes;
        chainRun.writesAtStart = runWrites;
        chainRun.stopCheck = &MainAudioProcessor::runValuesChanged;
        chainRun.stopContext = this;
        chainRun.stopCheckInterval = fullCheckInterval;

        const auto numFrames = bandChain.process (chainRun, chainSettings, chainState, chainMeters);

        storeChainState (numFrames);
        skipControlTicks (numFrames - 1);
        done += numFrames;
    }
}
