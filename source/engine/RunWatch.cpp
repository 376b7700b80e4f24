// When a run of frames must end: see RunWatch.h.

#include "engine/RunWatch.h"

#include <cstring>

namespace
{
bool sameBits (float a, float b) noexcept
{
    std::uint32_t x, y;
    std::memcpy (&x, &a, sizeof (x));
    std::memcpy (&y, &b, sizeof (y));
    return x == y;
}
} // namespace

bool RunWatch::BandValues::operator== (const BandValues& other) const noexcept
{
    // Every float goes through sameBits; dark is a bool and uses plain equality.
    return sameBits (boost, other.boost) && sameBits (drive, other.drive) && sameBits (freq, other.freq) && sameBits (width, other.width) && sameBits (mode, other.mode) && dark == other.dark && sameBits (channels, other.channels);
}

// Only a reference to the flag is kept, so the flag must outlive this watch.
RunWatch::RunWatch (const std::atomic<bool>& controlUpdateAsked) noexcept
    : updateAsked (controlUpdateAsked)
{
}

// Unfilled slots stay null and are skipped, such as slot 7b + 6 of a band that never got
// watchChannels().
RunWatch::~RunWatch()
{
    for (auto* parameter : listenedTo)
        if (parameter != nullptr)
            parameter->removeListener (&writes);
}

void RunWatch::watchBand (int band, juce::AudioProcessorParameter& boost, juce::AudioProcessorParameter& drive,
                          juce::AudioProcessorParameter& frequency, juce::AudioProcessorParameter& bandwidth,
                          juce::AudioProcessorParameter& mode, juce::AudioProcessorParameter& dark)
{
    const auto b = (size_t) band;
    // A reference dynamic_cast throws std::bad_cast if a parameter is not of the expected type.
    auto asFloat = [] (juce::AudioProcessorParameter& p)
    { return &dynamic_cast<const juce::AudioParameterFloatTavrel&> (p); };
    parameters[b] = { asFloat (boost), asFloat (drive), asFloat (frequency), asFloat (bandwidth), asFloat (mode),
                      &dynamic_cast<const juce::AudioParameterBool&> (dark) };

    // Each band owns seven listener slots; band 2 fills slots 14 to 19 here, and watchChannels()
    // fills slot 20.
    size_t slot = 7 * b;

    for (auto* parameter : { &boost, &drive, &frequency, &bandwidth, &mode, &dark })
    {
        // All parameters share one counter, so any announced write moves the same count.
        parameter->addListener (&writes);
        listenedTo[slot++] = parameter;
    }
}

void RunWatch::watchChannels (int band, juce::AudioProcessorParameter& channels)
{
    const auto b = (size_t) band;
    parameters[b].channels = &dynamic_cast<const juce::AudioParameterFloatTavrel&> (channels);
    channels.addListener (&writes);
    listenedTo[7 * b + 6] = &channels;
}

void RunWatch::startRun() noexcept
{
    // The acquire load pairs with the listener's release increment.
    writesAtStart = writes.count.load (std::memory_order_acquire);
    // Restarts the countdown, so the first full comparison comes checkInterval frames into the
    // run.
    framesUntilCheck = checkInterval;
}

bool RunWatch::readValues() noexcept
{
    Values fresh;

    for (size_t band = 0; band < (size_t) numBands; ++band)
        fresh[band] = read (band);

    if (fresh == values)
        return false;

    values = fresh;
    return true;
}

BandChain::StopConditions RunWatch::getStopConditions() noexcept
{
    BandChain::StopConditions stop;
    // These pointers refer to this object's members and stay valid only while it lives.
    stop.stopFlag = &updateAsked;
    stop.writeCount = &writes.count;
    stop.writesAtStart = writesAtStart;
    stop.stopCheck = this;
    stop.checkInterval = checkInterval;
    return stop;
}

bool RunWatch::valuesChanged() noexcept
{
    for (size_t band = 0; band < (size_t) numBands; ++band)
    {
        const auto& run = values[band];

        // The boost is tested for every band because it decides activity; the other values are
        // read only for active bands.
        if (! sameBits (parameters[band].boost->get(), run.boost))
            return true;

        if (BandTable::isActive (run.boost) && read (band) != run)
            return true;
    }

    return false;
}

RunWatch::BandValues RunWatch::read (size_t band) const noexcept
{
    const auto& p = parameters[band];
    // A band without a channels parameter reads 0 here, matching BandValues' default.
    return { p.boost->get(), p.drive->get(), p.frequency->get(), p.bandwidth->get(), p.mode->get(), p.dark->get(),
             p.channels != nullptr ? p.channels->get() : 0.0f };
}
