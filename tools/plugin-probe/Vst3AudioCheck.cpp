// The VST3 probe's audio check: the component set up and run over blocks of two tones, with
// what it answered and the output's levels reported (see Vst3AudioCheck.h).

#include "Vst3AudioCheck.h"

#include "Vst3Text.h"

#include <pluginterfaces/vst/vstspeaker.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

using namespace Steinberg;

namespace veltrane::probe
{

Vst3AudioCheck::Vst3AudioCheck (const Vst3Options& o, Report& r, ComponentHandler& handler)
    : options (o)
    , report (r)
    , json (r.json)
    , componentHandler (handler)
{
}

void Vst3AudioCheck::run (Vst::IComponent& component, Vst::IAudioProcessor& processor,
                          const std::vector<Vst::ParamID>& parameterIds)
{
    // Everything this check writes goes into one "processing" object, which is closed at the very
    // end of run().
    json.beginObject ("processing");

    Vst::SpeakerArrangement inputs[] { Vst::SpeakerArr::kStereo };
    Vst::SpeakerArrangement outputs[] { Vst::SpeakerArr::kStereo };
    // The results of the arrangement and bus calls are only reported; the check goes on whatever
    // the component answers.
    const auto arrangementResult = processor.setBusArrangements (inputs, 1, outputs, 1);

    // Hosts switch on the buses they use; the main buses are the only ones used here.
    const auto activateInputResult = component.activateBus (Vst::kAudio, Vst::kInput, 0, true);
    const auto activateOutputResult = component.activateBus (Vst::kAudio, Vst::kOutput, 0, true);

    Vst::ProcessSetup setup {};
    setup.processMode = Vst::kRealtime;
    setup.symbolicSampleSize = Vst::kSample32;
    setup.maxSamplesPerBlock = options.blockSize;
    setup.sampleRate = options.sampleRate;

    const auto canProcess32 = processor.canProcessSampleSize (Vst::kSample32);
    // setupProcessing comes before setActive(true), and setActive before setProcessing(true),
    // which is the order VST3 requires of a host.
    const auto setupResult = processor.setupProcessing (setup);
    const auto activeResult = component.setActive (true);
    // Latency is read right after activation so it can be compared with latencyAfterProcessing,
    // which is read once the blocks have run.
    const auto latencyAfterActivate = processor.getLatencySamples();
    const auto processingResult = processor.setProcessing (true);

    json.value ("sampleRate", options.sampleRate)
        .value ("blockSize", options.blockSize)
        .value ("blocks", options.blocks)
        .value ("setBusArrangementsResult", resultName (arrangementResult))
        .value ("activateInputResult", resultName (activateInputResult))
        .value ("activateOutputResult", resultName (activateOutputResult))
        .value ("canProcessSample32", resultName (canProcess32))
        .value ("setupProcessingResult", resultName (setupResult))
        .value ("setActiveResult", resultName (activeResult))
        .value ("setProcessingResult", resultName (processingResult))
        .value ("latencyAfterActivate", (long long) latencyAfterActivate);

    // Only setupProcessing and setActive count as failures; the other answers are only recorded.
    if (setupResult != kResultOk || activeResult != kResultOk)
        report.fail ("processing", "setupProcessing or setActive failed");

    const auto blockSize = (size_t) options.blockSize;
    StereoBuffers buffers (blockSize);
    auto& [inLeft, inRight, outLeft, outRight] = buffers.channels;

    // Settings by parameter index, applied at the start of the first block.
    ParameterChanges firstBlockChanges, noChanges, outputChanges;
    // The "settings" array is written inside "processing", ahead of the measurements.
    addSettings (firstBlockChanges, parameterIds);

    double sumSquares[2] {}, inputSumSquares[2] {}, peak[2] {};
    long long nonFinite = 0;
    int failedBlocks = 0;
    // The counter is snapshotted so that only restarts requested while the blocks run are
    // reported.
    const int restartsBefore = componentHandler.restarts;
    const double pi = 3.14159265358979323846;
    // frame runs on across blocks, so both tones continue without a phase jump at block
    // boundaries.
    long long frame = 0;

    for (int block = 0; block < options.blocks; ++block)
    {
        for (size_t i = 0; i < blockSize; ++i, ++frame)
        {
            const auto t = (double) frame / options.sampleRate;
            // A peak of 0.5 is about -6 dBFS with an RMS near 0.354. The right tone's 0.25 is
            // about -12 dBFS with an RMS near 0.177.
            inLeft[i] = (float) (0.5 * std::sin (2.0 * pi * 1000.0 * t));
            inRight[i] = (float) (0.25 * std::sin (2.0 * pi * 250.0 * t));
            // The outputs are cleared each block, so a plug-in that writes nothing yields zeros
            // rather than the previous block's samples.
            outLeft[i] = outRight[i] = 0.0f;
        }

        // Only block 0 carries the settings; every later block gets an empty change list.
        auto data = buffers.block (options.blockSize, block == 0 ? &firstBlockChanges : &noChanges);
        data.outputParameterChanges = &outputChanges;

        // A failed block is counted, but its output is still measured like any other block's.
        if (processor.process (data) != kResultOk)
            ++failedBlocks;

        for (size_t i = 0; i < blockSize; ++i)
        {
            const float outs[] { outLeft[i], outRight[i] };
            const float ins[] { inLeft[i], inRight[i] };

            for (int c = 0; c < 2; ++c)
            {
                // A non-finite output sample is counted and then left out of all three sums,
                // including the matching input's square.
                if (! std::isfinite (outs[c]))
                {
                    ++nonFinite;
                    continue;
                }

                sumSquares[c] += (double) outs[c] * outs[c];
                inputSumSquares[c] += (double) ins[c] * ins[c];
                peak[c] = std::max (peak[c], (double) std::abs (outs[c]));
            }
        }
    }

    // The divisor counts every frame, including the skipped ones. For example, 10 blocks of 512
    // give 5120. With 0 blocks the RMS becomes NaN, which Json writes as null.
    const auto frames = (double) options.blocks * (double) options.blockSize;
    json.value ("failedBlocks", failedBlocks)
        .value ("nonFiniteSamples", nonFinite)
        .value ("latencyAfterProcessing", (long long) processor.getLatencySamples())
        .value ("tailSamples", (long long) processor.getTailSamples())
        .value ("restartFlags", (long long) componentHandler.restartFlags)
        .value ("restartsWhileProcessing", componentHandler.restarts - restartsBefore)
        .beginObject ("input")
        .value ("rmsLeft", std::sqrt (inputSumSquares[0] / frames))
        .value ("rmsRight", std::sqrt (inputSumSquares[1] / frames))
        .endObject()
        .beginObject ("output")
        .value ("rmsLeft", std::sqrt (sumSquares[0] / frames))
        .value ("rmsRight", std::sqrt (sumSquares[1] / frames))
        .value ("peakLeft", peak[0])
        .value ("peakRight", peak[1]);

    // A stretch of the waveform itself, from the last block.
    for (const auto& channel : { std::make_pair ("lastBlockLeft", &outLeft), std::make_pair ("lastBlockRight", &outRight) })
    {
        json.beginArray (channel.first);

        // Each array holds at most the first 64 samples of the last block. A block shorter than 64
        // gives only that many.
        for (size_t i = 0; i < std::min<size_t> (blockSize, 64); ++i)
            json.value (nullptr, (double) (*channel.second)[i]);

        json.endArray();
    }

    // This closes "output"; the shutdown results that follow go directly into "processing".
    json.endObject();

    if (failedBlocks > 0)
        report.fail ("processing", std::to_string (failedBlocks) + " blocks failed");

    // Shutdown runs in reverse order of setup: processing off, then inactive, then the buses off.
    // Each call's result is reported.
    json.value ("setProcessingOffResult", resultName (processor.setProcessing (false)))
        .value ("setInactiveResult", resultName (component.setActive (false)))
        .value ("deactivateInputResult", resultName (component.activateBus (Vst::kAudio, Vst::kInput, 0, false)))
        .value ("deactivateOutputResult", resultName (component.activateBus (Vst::kAudio, Vst::kOutput, 0, false)));
    json.endObject();
}

void Vst3AudioCheck::addSettings (ParameterChanges& changes, const std::vector<Vst::ParamID>& parameterIds)
{
    json.beginArray ("settings");

    for (const auto& setting : options.parameterSettings)
    {
        // A setting is known only when its index is below the number of parameter IDs received.
        const auto known = setting.first < (int) parameterIds.size();
        json.beginObject().value ("index", setting.first).value ("value", setting.second).value ("known", known).endObject();

        if (! known)
        {
            report.fail ("settings", "there is no parameter " + std::to_string (setting.first));
            continue;
        }

        int32 queueIndex = 0, pointIndex = 0;

        // The component reads the queue as one point at sample offset 0 of the block, holding the
        // normalised value. The two indices that come back are not used.
        if (auto* queue = changes.addParameterData (parameterIds[(size_t) setting.first], queueIndex))
            queue->addPoint (0, setting.second, pointIndex);
    }

    json.endArray();
}

} // namespace veltrane::probe
