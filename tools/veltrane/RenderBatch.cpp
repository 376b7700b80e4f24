// The batch render: its checks before the first file, the worker threads and the message
// thread's share of each file (see RenderBatch.h).

#include "RenderBatch.h"
#include "CommandError.h"
#include "PendingFile.h"
#include "ProgressBar.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <iostream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

namespace veltrane::cli
{

// Holds one input's state for the whole batch: its paths and length, its render while in flight,
// and its failure or report. A worker touches it only while its render runs.
struct RenderBatch::Job
{
    juce::File input, output;
    juce::int64 numFrames = 0;
    std::unique_ptr<FileRender> render;

    juce::String failure;         // why the file failed, once it has
    std::string report;           // what the render reported, once committed
    juce::String clippingWarning; // the same
};

namespace
{
    /** The same file under two names ("a.wav" and "./a.wav", a link) has one key. */
    std::string getIdentity (const juce::File& file)
    {
        std::error_code error;
        // `weakly_canonical` resolves only the existing part of the path, so outputs that do not
        // exist yet still get a comparable key. On an error the plain full path serves as the key.
        const auto canonical = std::filesystem::weakly_canonical (file.getFullPathName().toStdString(), error);
        return error ? file.getFullPathName().toStdString() : canonical.string();
    }

    juce::String joinNames (const juce::StringArray& names)
    {
        if (names.size() <= 1)
            return names.joinIntoString ("");

        // For example, {a, b, c} gives "a, b and c". A single name stands alone, and no names give
        // an empty string.
        return names.joinIntoString (", ", 0, names.size() - 1) + " and " + names[names.size() - 1];
    }

    /** The worker threads: each takes the next prepared render, runs it and hands it back. */
    class Workers final
    {
    public:
        using Job = std::function<void()>;

        explicit Workers (int numThreads)
        {
            // Every thread starts at once and sleeps on `wake` until a job or closing arrives.
            for (int i = 0; i < numThreads; ++i)
                threads.emplace_back ([this]
                                      { work(); });
        }

        ~Workers()
        {
            {
                const std::lock_guard lock (mutex);
                // Setting `closing` under the lock means a worker between its predicate check and
                // its wait cannot miss the wakeup.
                closing = true;
            }

            wake.notify_all();

            // The join waits for the whole queue to drain, because a worker returns only when the
            // queue is empty.
            for (auto& thread : threads)
                thread.join();
        }

        void add (Job job)
        {
            {
                const std::lock_guard lock (mutex);
                queue.push_back (std::move (job));
            }

            wake.notify_one();
        }

    private:
        void work()
        {
            for (;;)
            {
                Job job;

                {
                    std::unique_lock lock (mutex);
                    wake.wait (lock, [this]
                               { return closing || ! queue.empty(); });

                    // After closing, any jobs still queued are run first. A worker returns only
                    // when none are left.
                    if (queue.empty())
                        return;

                    job = std::move (queue.front());
                    queue.pop_front();
                }

                // The job runs outside the lock, so other workers can take jobs meanwhile.
                job();
            }
        }

        std::mutex mutex;
        std::condition_variable wake;
        std::deque<Job> queue;
        bool closing = false;
        // Declared last, so the threads start only after the mutex, condition and queue they use
        // have been constructed.
        std::vector<std::thread> threads;
    };
} // namespace

RenderBatch::RenderBatch (Options optionsToUse)
    : options (std::move (optionsToUse))
{
}

void RenderBatch::checkInputs() const
{
    std::map<std::string, juce::File> seen;

    // Inputs are keyed by identity, so "a.wav" and "./a.wav" count as one input. The first repeat
    // throws.
    for (const auto& input : options.inputs)
        if (! seen.emplace (getIdentity (input), input).second)
            throw CommandError::usage (input.getFullPathName() + " is given twice");
}

void RenderBatch::checkFolder() const
{
    // A folder that does not exist passes this check; `run` creates it later.
    if (options.folder.existsAsFile())
        throw CommandError ("cannot write into " + options.folder.getFullPathName() + ": it is a file");
}

void RenderBatch::checkOutputs (const std::vector<Job>& jobs) const
{
    std::map<juce::String, const Job*> byOutput;
    std::map<std::string, const Job*> inputs;
    juce::StringArray existing;

    // Every input is indexed, including those that failed to open, so no output may replace any
    // input.
    for (const auto& job : jobs)
        inputs.emplace (getIdentity (job.input), &job);

    for (const auto& job : jobs)
    {
        // A file that already failed writes nothing, so it takes no part in clashes.
        if (job.failure.isNotEmpty())
            continue;

        // Outputs are keyed by full path. Each output is the folder plus the input's file name, so
        // two inputs of the same name from different folders collide here.
        const auto [other, isNew] = byOutput.emplace (job.output.getFullPathName(), &job);

        if (! isNew)
            throw CommandError::usage (other->second->input.getFullPathName() + " and " + job.input.getFullPathName() + " would both be written to " + job.output.getFullPathName());

        // For example, an output folder that is the inputs' own folder would write a.wav over
        // itself.
        if (const auto input = inputs.find (getIdentity (job.output)); input != inputs.end())
            throw CommandError ("the output " + job.output.getFullPathName() + " would replace the input " + input->second->input.getFullPathName() + "; choose another --out-dir");

        if (options.savePreset.has_value() && getIdentity (*options.savePreset) == getIdentity (job.output))
            throw CommandError ("the preset " + options.savePreset->getFullPathName() + " would overwrite an audio file of this render");

        // Existing outputs are collected rather than thrown one by one, so the error names all of
        // them.
        if (job.output.exists() && ! options.overwrite)
            existing.add (job.output.getFullPathName());
    }

    if (options.savePreset.has_value() && inputs.count (getIdentity (*options.savePreset)) > 0)
        throw CommandError ("the preset " + options.savePreset->getFullPathName() + " would overwrite an audio file of this render");

    if (! existing.isEmpty())
        throw CommandError (joinNames (existing) + (existing.size() == 1 ? " exists" : " exist") + " already; give --overwrite to replace " + (existing.size() == 1 ? "it" : "them"));
}

void RenderBatch::run (std::ostream& out)
{
    // These checks need no module, so they run before the probe instance is loaded.
    checkInputs();
    checkFolder();

    // The module, the preset and the settings are checked once, before any file.
    HostedModule probe (options.bundle, 48000.0, 2, options.blockSize);

    // A preset or setting the module refuses throws here, before any file is opened. The probe's
    // preset data is saved at the end.
    if (options.configure)
        options.configure (probe);

    // Each input is opened once first, for its length and its output's name; a file that cannot
    // be read fails here and is listed at the end.
    std::vector<Job> jobs ((size_t) options.inputs.size());
    juce::int64 totalFrames = 0;
    int numReadable = 0;

    for (int i = 0; i < options.inputs.size(); ++i)
    {
        auto& job = jobs[(size_t) i];
        job.input = options.inputs[i];
        job.output = options.folder.getChildFile (job.input.getFileName());

        try
        {
            const SoundFileReader reader (job.input);
            // `chooseOutput` picks the format from this reader's rate and channel count. If the
            // output's name does not suit that format, only its extension changes.
            const auto format = reader.getFormat().chooseOutput (reader.getSampleRate(), reader.getNumChannels()).format;

            if (! format.suitsFileName (job.output))
                job.output = job.output.withFileExtension (format.getUsualExtension());

            job.numFrames = reader.getNumFrames();
            totalFrames += job.numFrames;
            ++numReadable;
        }
        catch (const CommandError& error)
        {
            // The failure is kept and the batch goes on. This file adds nothing to `totalFrames`
            // or `numReadable`.
            job.failure = error.what();
        }
    }

    checkOutputs (jobs);

    // The folder is created only after every check has passed, so a refused batch creates no
    // folder.
    if (! options.folder.isDirectory() && ! options.folder.createDirectory())
        throw CommandError ("cannot create the folder " + options.folder.getFullPathName());

    {
        // A file made and removed again proves that the folder can be written.
        const juce::TemporaryFile probeFile (options.folder.getChildFile (".veltrane-probe"), juce::TemporaryFile::useHiddenFile);
        // The stream is closed at the end of the block, before the `TemporaryFile` removes the
        // file.
        juce::FileOutputStream stream (probeFile.getFile());

        if (stream.failedToOpen())
            throw CommandError ("cannot write into " + options.folder.getFullPathName() + ": " + stream.getStatus().getErrorMessage());
    }

    std::unique_ptr<PendingFile> presetFile;

    if (options.savePreset.has_value())
        presetFile = std::make_unique<PendingFile> (*options.savePreset);

    const auto startTime = juce::Time::getMillisecondCounterHiRes();
    std::mutex mutex;
    std::condition_variable finished;
    std::deque<Job*> done;
    std::atomic<juce::int64> framesDone { 0 };

    {
        ProgressBar progressBar ("rendering", (double) totalFrames);
        // The worker count is `jobs` clamped between 1 and the number of readable files. For
        // example, 8 jobs with 3 readable files give 3 workers.
        const auto numWorkers = juce::jlimit (1, std::max (1, numReadable), options.jobs);
        Workers workers (numWorkers);

        // One render waits prepared while the workers are busy, so that none waits for the
        // message thread to load a module.
        const auto maxInFlight = numWorkers + 1;
        // Counts renders made but not yet committed. Only this thread changes it.
        auto inFlight = 0;
        size_t next = 0;

        for (;;)
        {
            // Refills on the message thread, making renders until `maxInFlight` are out or the
            // inputs run out.
            while (inFlight < maxInFlight && next < jobs.size())
            {
                auto& job = jobs[next++];

                if (job.failure.isNotEmpty())
                    continue;

                try
                {
                    job.render = std::make_unique<FileRender> (options.bundle, job.input, job.output, options.blockSize, options.configure);
                }
                catch (const std::exception& error)
                {
                    job.failure = error.what();
                    job.render.reset();
                    // A render that cannot be made counts its frames as done, so the bar can still
                    // reach 100%.
                    framesDone += job.numFrames;
                    continue;
                }

                ++inFlight;
                // The captured references stay valid: `jobs` is not resized from here on, and
                // `workers` is destroyed, joining its threads, before the mutex, deque and counter
                // it uses.
                workers.add ([&job, &mutex, &finished, &done, &framesDone]
                             {
                                 juce::int64 reported = 0;

                                 try
                                 {
                                     job.render->run ([&] (juce::int64 frames)
                                                      {
                                                          // The callback gets a running total, so only the
                                                          // increase is added. For example, reports of 1000
                                                          // and then 2500 add 1000 and then 1500.
                                                          framesDone += frames - reported;
                                                          reported = frames;
                                                      });
                                 }
                                 catch (const std::exception& error)
                                 {
                                     job.failure = error.what();
                                 }

                                 // Tops the count up to the file's full length. For example, a
                                 // failure at 2500 of 10000 frames adds 7500.
                                 framesDone += job.numFrames - reported;

                                 {
                                     const std::lock_guard lock (mutex);
                                     done.push_back (&job);
                                 }

                                 finished.notify_one(); });
            }

            // Reached only when every render has been started or skipped and all of them have come
            // back.
            if (inFlight == 0)
                break;

            std::deque<Job*> finishedJobs;

            {
                std::unique_lock lock (mutex);
                // The wait is capped at 100 ms so the bar keeps redrawing while no file finishes.
                // The swap takes every finished job at once and leaves `done` empty for the
                // workers.
                finished.wait_for (lock, std::chrono::milliseconds (100), [&done]
                                   { return ! done.empty(); });
                finishedJobs.swap (done);
            }

            progressBar.update ((double) framesDone.load());

            for (auto* job : finishedJobs)
            {
                --inFlight;

                if (job->failure.isEmpty())
                {
                    try
                    {
                        // The commit comes before the report. A failing commit or report turns the
                        // file into a failure.
                        job->render->commit();

                        std::ostringstream report;
                        job->render->report (report);
                        job->report = report.str();
                        job->clippingWarning = job->render->getClippingWarning();
                    }
                    catch (const std::exception& error)
                    {
                        job->failure = error.what();
                    }
                }

                // The module is released here, on the message thread.
                job->render.reset();
            }
        }

        // The bar is erased before any report is written to `out`.
        progressBar.finish();
    }

    if (presetFile != nullptr)
    {
        // The preset is written from the probe after the renders, even if some files failed.
        presetFile->write (probe.getPresetData());
        presetFile->commit();
    }

    juce::StringArray failures;
    auto numRendered = 0;

    for (const auto& job : jobs)
    {
        if (job.failure.isNotEmpty())
        {
            const auto path = job.input.getFullPathName();
            // The path is added only when the message does not already name it, so each failure
            // line names its file once.
            failures.add ("  " + (job.failure.contains (path) ? job.failure : path + ": " + job.failure));
            continue;
        }

        // Reports are printed in input order, not in the order the files finished.
        out << job.report;
        ++numRendered;

        if (job.clippingWarning.isNotEmpty())
            std::cerr << "veltrane: warning: " << job.clippingWarning << "\n";
    }

    const auto seconds = (juce::Time::getMillisecondCounterHiRes() - startTime) / 1000.0;
    out << "rendered " << numRendered << " of " << jobs.size() << " files into " << options.folder.getFullPathName() << " in "
        << juce::String (seconds, 3) << " s\n";

    if (presetFile != nullptr)
        out << "  preset:   " << options.savePreset->getFullPathName() << "\n";

    // Thrown after the summary has been written, so the files that succeeded are still reported.
    if (! failures.isEmpty())
        throw CommandError (juce::String (failures.size()) + " of " + juce::String ((int) jobs.size()) + " files failed:\n" + failures.joinIntoString ("\n"));
}

} // namespace veltrane::cli
