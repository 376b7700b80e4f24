// One audio file rendered through a fresh instance of the module, the same for `render`,
// `render --out-dir` and `demo`.

#pragma once

#include "HostedModule.h"
#include "SoundFileReader.h"
#include "SoundFileWriter.h"

#include <functional>
#include <memory>
#include <ostream>

namespace veltrane::cli
{

/**
    One audio file rendered through a fresh instance of the module: the part that `render` for
    one file, `render --out-dir` for many and `demo` share, so that every path gives the same
    samples.

    Made on the message thread: it opens the input, loads the module with the input's rate and
    channels, lets `configure` set it up (preset and settings), opens the output in the input's
    format (SoundFileFormat::chooseOutput) and runs the module's pre-roll. run() then processes
    the whole file and may run on any one thread (it only processes blocks and writes samples);
    commit() and the destructor, which releases the module, belong on the message thread again.
    Failures throw a CommandError.
*/
class FileRender final
{
public:
    /** Sets up a newly loaded module before the render: loads the preset, applies the settings. */
    using Configure = std::function<void (HostedModule&)>;

    /** Told how many of the input's frames have been processed so far. */
    using Progress = std::function<void (juce::int64 framesDone)>;

    FileRender (const juce::File& bundle, const juce::File& inputFile, const juce::File& outputFile, int blockSize, const Configure& configure);
    ~FileRender();

    /** Processes the whole input into the output, which stays uncommitted. */
    void run (const Progress& progress = {});

    /** Finishes the output file and moves it over the target. */
    void commit();

    /** The render's report: files, formats, duration, latency, peaks and speed, one per line. */
    void report (std::ostream& out) const;

    /** A warning for standard error when samples were clipped in an integer output, else empty. */
    juce::String getClippingWarning() const;

    HostedModule& getModule() noexcept { return *module; }
    const SoundFileReader& getInput() const noexcept { return input; }
    const SoundFileWriter& getOutput() const noexcept { return *output; }

private:
    juce::File inputFile, outputFile;
    SoundFileReader input;
    juce::String formatNote;
    std::unique_ptr<HostedModule> module;
    std::unique_ptr<SoundFileWriter> output;
    int latency = 0;
    float peakIn = 0.0f, peakOut = 0.0f;
    double seconds = 0.0;

    JUCE_DECLARE_NON_COPYABLE (FileRender)
};

} // namespace veltrane::cli
