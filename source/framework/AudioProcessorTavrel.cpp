// The processor base's block loop: oversampling and its latency, the control tick, the runs of
// frames and the time-keeping bypass.

#include "framework/AudioProcessorTavrel.h"

namespace juce
{

namespace
{
    constexpr int controlTickMask = 0xffff;
} // namespace

//==============================================================================
AudioProcessorTavrel::AudioProcessorTavrel (const BusesProperties& ioLayouts)
    : AudioProcessor (ioLayouts)
{
    preparedHalfBand = std::make_unique<HalfBandOversamplerTavrel> (2);
    prepareOversamplers();
}

AudioProcessorTavrel::~AudioProcessorTavrel() = default;

//==============================================================================
void AudioProcessorTavrel::prepareToPlay (double, int maximumExpectedSamplesPerBlock)
{
    maxBlockSize = (size_t) jmax (1, maximumExpectedSamplesPerBlock);

    // Audio is not running: the oversamplers take the size of the blocks the host announced,
    // and whatever was built for the old size is dropped, so the update below builds afresh.
    if (maxBlockSize != preparedCapacity)
    {
        prepareOversamplers();
        customOversampler.reset();
        oversampling = nullptr;
        halfBand = nullptr;
        builtFactor = 0.0f;
    }

    // The framework has recorded the host's rate by now. Audio is not running, so the control
    // update and the oversampler it asks for are set up here rather than in the first block;
    // the first frame still runs its requested update, which finds the same values.
    updateControls();
    updateOversampling (jmax (1, getTotalNumInputChannels(), getTotalNumOutputChannels()));
    controlsDirty.store (true, std::memory_order_relaxed);

    // Whatever ran before the new activation is not heard in it, and a host that starts the
    // plug-in bypassed gets the bypassed signal from the first sample.
    reset();
}

void AudioProcessorTavrel::releaseResources()
{
}

void AudioProcessorTavrel::reset()
{
    if (halfBand != nullptr)
        halfBand->reset();

    if (oversampling != nullptr)
        oversampling->reset();

    bypassFade.reset();
    resetProcessingState();
}

void AudioProcessorTavrel::beginBlock (AudioBuffer<float>&, int)
{
}

//==============================================================================
std::unique_ptr<dsp::Oversampling<float>> AudioProcessorTavrel::makeOversampler (int factor, int numChannels) const
{
    size_t numStages = 0;

    for (auto f = (unsigned int) factor; f > 1; f /= 2)
        ++numStages;

    auto result = std::make_unique<Oversampler> ((size_t) jmax (1, numChannels),
                                                 numStages,
                                                 Oversampler::filterHalfBandFIREquiripple,
                                                 true,
                                                 false);
    result->reset();
    result->initProcessing (maxBlockSize);
    return result;
}

void AudioProcessorTavrel::prepareOversamplers()
{
    preparedCapacity = maxBlockSize;
    preparedPassThrough = makeOversampler (1, 2);
    preparedHalfBand->prepare (preparedCapacity);
}

void AudioProcessorTavrel::reportLatencyForFactor (int factor)
{
    if (factor == 2)
        setLatencySamples ((int) preparedHalfBand->getLatencyInSamples());
    else
        setLatencySamples ((int) makeOversampler (factor, 2)->getLatencyInSamples());
}

dsp::Oversampling<float>* AudioProcessorTavrel::findOrBuildOversampler (int factor, int numChannels)
{
    if (factor == 1 && numChannels <= 2)
    {
        builtChannels = 2;
        oversamplerCapacity = preparedCapacity;
        return preparedPassThrough.get();
    }

    // Only a derived class asking for another factor, or a layout wider than stereo, gets here.
    customOversampler = makeOversampler (factor, numChannels);
    builtChannels = jmax (1, numChannels);
    oversamplerCapacity = maxBlockSize;
    return customOversampler.get();
}

void AudioProcessorTavrel::updateOversampling (int numChannels)
{
    const auto factorChanged = (int) builtFactor != oversamplingFactor;
    const auto needsMoreChannels = (oversampling != nullptr || halfBand != nullptr) && numChannels > builtChannels;

    if (! factorChanged && ! needsMoreChannels)
        return;

    builtFactor = (float) oversamplingFactor;

    if (oversamplingFactor == 2 && numChannels <= 2)
    {
        halfBand = preparedHalfBand.get();
        oversampling = nullptr;
        builtChannels = 2;
        oversamplerCapacity = preparedCapacity;
        halfBand->reset();

        setLatencySamples ((int) halfBand->getLatencyInSamples());
        return;
    }

    halfBand = nullptr;
    oversampling = findOrBuildOversampler (oversamplingFactor, numChannels);
    oversampling->reset();

    setLatencySamples ((int) oversampling->getLatencyInSamples());
}

//==============================================================================
void AudioProcessorTavrel::startFrame()
{
    controlTick = (controlTick + 1) & controlTickMask;

    // The flag is cleared before updateControls() runs, so a request made during the update
    // survives to the next frame.
    auto updateDue = controlTick == 0;

    if (controlsDirty.load (std::memory_order_relaxed))
        updateDue = controlsDirty.exchange (false, std::memory_order_acquire) || updateDue;

    if (updateDue)
        updateControls();
}

int AudioProcessorTavrel::framesBeforeControlTick() const noexcept
{
    return controlTickMask - (controlTick == 0 ? 0 : controlTick);
}

void AudioProcessorTavrel::skipControlTicks (int numFrames) noexcept
{
    jassert (numFrames >= 0 && numFrames <= framesBeforeControlTick());
    controlTick = (controlTick + numFrames) & controlTickMask;
}

void AudioProcessorTavrel::processFrames (const FrameRun& run)
{
    for (int i = 0; i < run.numFrames; ++i)
    {
        const StereoFrame in { run.inLeft[i], run.inRight[i] };

        startFrame();
        const auto out = processFrame (in);
        run.outLeft[i] = out.left;

        if (run.outRight != nullptr)
            run.outRight[i] = out.right;
    }
}

//==============================================================================
void AudioProcessorTavrel::processBlock (AudioBuffer<float>& buffer, MidiBuffer&)
{
    processWithBypass (buffer, false);
}

void AudioProcessorTavrel::processBlockBypassed (AudioBuffer<float>& buffer, MidiBuffer&)
{
    processWithBypass (buffer, true);
}

void AudioProcessorTavrel::processWithBypass (AudioBuffer<float>& buffer, bool bypassed)
{
    ScopedNoDenormals noDenormals;

    // The latency this block runs with: a factor change takes effect at its first block.
    updateOversampling (buffer.getNumChannels());

    const auto numSamples = buffer.getNumSamples();
    const auto numChannels = buffer.getNumChannels();

    // Outputs without an input carry nothing, bypassed or not.
    for (auto channel = getTotalNumInputChannels(); channel < jmin (numChannels, getTotalNumOutputChannels()); ++channel)
        buffer.clear (channel, 0, numSamples);

    bypassFade.setSampleRate (getSampleRate());
    bypassFade.setLatency (getLatencySamples());

    if (bypassFade.startBlock (bypassed))
    {
        bypassFade.remember (buffer.getArrayOfReadPointers(), numChannels, numSamples);
        processUnbypassed (buffer);
        return;
    }

    // Bypassed or crossfading: the dry signal is taken from each run before it is processed in
    // place, and mixed with the result.
    for (auto start = 0; start < numSamples; start += BypassCrossfadeTavrel::maxRunLength)
    {
        const auto length = jmin (BypassCrossfadeTavrel::maxRunLength, numSamples - start);
        AudioBuffer<float> run (buffer.getArrayOfWritePointers(), numChannels, start, length);

        bypassFade.takeDry (run.getArrayOfReadPointers(), numChannels, length);
        processUnbypassed (run);
        bypassFade.mix (run.getArrayOfWritePointers(), numChannels, length, bypassed);
    }
}

void AudioProcessorTavrel::processUnbypassed (AudioBuffer<float>& buffer)
{
    // processWithBypass() has set up the oversampler for the block and cleared the outputs
    // that have no input.
    const auto numIns = getTotalNumInputChannels();
    const auto numOuts = getTotalNumOutputChannels();
    const auto numSamples = buffer.getNumSamples();

    if (buffer.getNumChannels() == 0)
        return;

    // A host block larger than the oversampler was prepared for, or than the frame limit allows,
    // is processed in consecutive chunks that fit; each chunk is a block of its own.
    const auto factor = jmax (1, (int) builtFactor);
    const auto chunkLimit = factor > 1 ? jmin ((int) oversamplerCapacity, maxFramesPerBlock / factor)
                                       : maxFramesPerBlock;

    if (numSamples <= chunkLimit)
    {
        processChunk (buffer, numSamples, numIns, numOuts);
        return;
    }

    for (auto start = 0; start < numSamples; start += chunkLimit)
    {
        const auto length = jmin (chunkLimit, numSamples - start);
        AudioBuffer<float> chunk (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, length);
        processChunk (chunk, length, numIns, numOuts);
    }
}

void AudioProcessorTavrel::processChunk (AudioBuffer<float>& buffer, int numSamples, int numIns, int numOuts)
{
    const auto factor = (float) jmax (1, (int) builtFactor);
    const auto numFrames = jmin (roundToInt (factor * (float) numSamples), maxFramesPerBlock);
    const auto oversampled = numFrames != numSamples && (oversampling != nullptr || halfBand != nullptr);

    beginBlock (buffer, numFrames);

    dsp::AudioBlock<float> hostBlock (buffer.getArrayOfWritePointers(),
                                      (size_t) buffer.getNumChannels(),
                                      (size_t) numSamples);

    float* left = nullptr;
    float* right = nullptr;
    int framesToProcess = 0;

    if (oversampled)
    {
        auto frames = halfBand != nullptr ? halfBand->processSamplesUp (hostBlock)
                                          : oversampling->processSamplesUp (hostBlock);

        if (frames.getNumChannels() > 0)
        {
            left = frames.getChannelPointer (0);
            right = frames.getNumChannels() > 1 ? frames.getChannelPointer (1) : nullptr;
            framesToProcess = (int) frames.getNumSamples();
        }
    }
    else
    {
        left = buffer.getWritePointer (0);
        right = buffer.getNumChannels() > 1 ? buffer.getWritePointer (1) : nullptr;
        framesToProcess = numSamples;
    }

    const auto stereoIn = numIns > 1 && right != nullptr;
    const auto stereoOut = numOuts > 1 && right != nullptr;

    for (int i = 0; i < framesToProcess; ++i)
        left[i] = limitSample (left[i], leftLowerBound);

    if (stereoIn)
        for (int i = 0; i < framesToProcess; ++i)
            right[i] = limitSample (right[i], rightLowerBound);

    if (framesToProcess > 0)
        processFrames ({ left, stereoIn ? right : left, left, stereoOut ? right : nullptr, framesToProcess });

    if (oversampled && halfBand != nullptr)
        halfBand->processSamplesDown (hostBlock);
    else if (oversampled)
        oversampling->processSamplesDown (hostBlock);
}

} // namespace juce
