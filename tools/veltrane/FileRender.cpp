// One audio file rendered through the module, and the report of the render: see FileRender.h.

#include "FileRender.h"
#include "CommandError.h"

#include <algorithm>
#include <filesystem>

namespace veltrane::cli
{

namespace
{
    // Formats a linear peak as dBFS with two decimals: 0.5 gives "-6.02 dBFS". Zero or a negative
    // gain gives "-inf dBFS".
    juce::String formatPeak (float gain)
    {
        if (gain <= 0.0f)
            return "-inf dBFS";

        return juce::String (juce::Decibels::gainToDecibels (gain, -1000.0f), 2) + " dBFS";
    }

    bool isSameFile (const juce::File& a, const juce::File& b)
    {
        if (a == b)
            return true;

        // Equal paths are caught above. std::filesystem::equivalent also catches two spellings or
        // links that name one file. It needs both files to exist, and its error_code keeps a
        // failure from throwing, so a failure counts as different files.
        std::error_code error;
        return a.exists() && b.exists() && std::filesystem::equivalent (a.getFullPathName().toStdString(), b.getFullPathName().toStdString(), error);
    }
} // namespace

FileRender::FileRender (const juce::File& bundle, const juce::File& inFile, const juce::File& outFile, int blockSize, const Configure& configure)
    : inputFile (inFile)
    , outputFile (outFile)
    , input (inFile)
{
    // This is checked before the module is loaded or the output opened, so the input can never be
    // overwritten.
    if (isSameFile (outputFile, inputFile))
        throw CommandError ("the output " + outputFile.getFullPathName() + " is the input file; choose another name");

    // The reason is kept for the report's format line and is empty when there is nothing to note.
    const auto [outputFormat, reason] = input.getFormat().chooseOutput (input.getSampleRate(), input.getNumChannels());
    formatNote = reason;

    // The name is checked before the costly module load, so a wrong extension fails at once.
    if (! outputFormat.suitsFileName (outputFile))
        throw CommandError ("cannot write " + outputFile.getFullPathName() + ": the output is " + outputFormat.describe() + ", which a " + outputFile.getFileExtension() + " name does not suit; name it ." + outputFormat.getUsualExtension());

    module = std::make_unique<HostedModule> (bundle, (double) input.getSampleRate(), input.getNumChannels(), blockSize);

    // An empty Configure is skipped, and the module runs as loaded.
    if (configure)
        configure (*module);

    // Everything the user gave has been checked: now the output can be opened.
    output = std::make_unique<SoundFileWriter> (outputFile, outputFormat, input.getSampleRate(), input.getNumChannels(), input.getMetadata());
    // The pre-roll's latency is stored only for the report, which describes it as compensated.
    latency = module->settle();
}

FileRender::~FileRender()
{
    // The output's temporary file goes first, then the module, on the thread that made it.
    output.reset();
    // The output goes first and the module second, as in the destructor's comment.
    module.reset();
}

void FileRender::run (const Progress& progress)
{
    const auto startTime = juce::Time::getMillisecondCounterHiRes();

    // Each block is read from the input and measured before processing, then measured again and
    // written after it. peakIn and peakOut only ever grow from zero, so each ends as the whole
    // file's sample peak.
    module->render (
        input.getNumFrames(),
        [this] (juce::AudioBuffer<float>& block, int numFrames)
        {
            input.read (block, numFrames);
            peakIn = std::max (peakIn, block.getMagnitude (0, numFrames));
        },
        [this] (const juce::AudioBuffer<float>& block, int numFrames)
        {
            peakOut = std::max (peakOut, block.getMagnitude (0, numFrames));
            output->write (block, numFrames);
        },
        [&progress] (juce::int64 framesDone)
        {
            // The callback is optional. It is captured by reference, which holds because render
            // returns before run does.
            if (progress)
                progress (framesDone);
        });

    // This is wall-clock time in seconds, and it sets the report's speed line.
    seconds = (juce::Time::getMillisecondCounterHiRes() - startTime) / 1000.0;
}

void FileRender::commit()
{
    output->commit();
}

void FileRender::report (std::ostream& out) const
{
    const auto totalFrames = input.getNumFrames();
    const auto duration = (double) totalFrames / input.getSampleRate();

    // The speed is duration over elapsed time. A 6 s file rendered in 0.5 s shows "12.0x
    // realtime", and zero elapsed time shows "instant".
    out << "rendered " << inputFile.getFullPathName() << " -> " << outputFile.getFullPathName() << "\n"
        << "  format:   " << input.describeFormat() << " in, " << output->getFormat().describe() << " out"
        << (formatNote.isEmpty() ? juce::String() : " (" + formatNote + ")") << "\n"
        << "  duration: " << juce::String (duration, 3) << " s (" << totalFrames << " frames), latency of " << latency
        << " samples compensated\n"
        << "  peak:     " << formatPeak (peakIn) << " in, " << formatPeak (peakOut) << " out\n"
        << "  speed:    " << (seconds > 0.0 ? juce::String (duration / seconds, 1) + "x realtime" : juce::String ("instant")) << " ("
        << juce::String (seconds, 3) << " s)\n";
}

juce::String FileRender::getClippingWarning() const
{
    // An empty string means there is nothing to warn about.
    if (output->getNumClippedSamples() == 0)
        return {};

    return juce::String (output->getNumClippedSamples()) + " samples exceeded full scale and were clipped in the " + output->getFormat().describe() + " output " + outputFile.getFullPathName();
}

} // namespace veltrane::cli
