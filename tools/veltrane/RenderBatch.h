// `veltrane render IN... --out-dir DIR`: many files rendered at once, each by its own instance
// of the module.

#pragma once

#include "FileRender.h"

#include <optional>
#include <ostream>

namespace veltrane::cli
{

/**
    `veltrane render IN... --out-dir DIR`: many files rendered at once, each by its own instance
    of the module, into DIR under its own file name.

    Everything that would spoil the whole batch is refused before the first file is rendered: an
    input given twice, two inputs of the same file name, an output that is an input, outputs
    that exist already (unless overwriting was asked for), a folder that cannot be written, and
    a preset or setting the module does not take. A file that cannot be read or written fails
    alone: the others are rendered, and run() lists every failure at the end and throws.

    JUCE's VST3 hosting loads, prepares and releases a module on the message thread; the
    message thread (the one that calls run()) therefore makes each file's FileRender, up to
    `jobs` worker threads process them, and the message thread commits and releases each once
    it is done. Each output is exactly what a single-file render of its input gives.
*/
class RenderBatch final
{
public:
    struct Options
    {
        juce::File bundle;
        juce::Array<juce::File> inputs;
        juce::File folder;
        int blockSize = 512;
        int jobs = 1;
        bool overwrite = false;
        std::optional<juce::File> savePreset;
        FileRender::Configure configure;
    };

    explicit RenderBatch (Options options);

    /** Renders every input, reporting each file on `out` as it is done; throws a CommandError
        naming every file that failed, if any did.
    */
    void run (std::ostream& out);

private:
    struct Job;

    void checkInputs() const;
    void checkFolder() const;
    void checkOutputs (const std::vector<Job>& jobs) const;

    Options options;
};

} // namespace veltrane::cli
