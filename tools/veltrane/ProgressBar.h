// A progress bar on standard error for veltrane's longer jobs, drawn only on a terminal and
// only when a job takes more than a second.

#pragma once

#include <juce_core/juce_core.h>

#include <cstdio>

namespace veltrane::cli
{

/**
    A progress bar on standard error, for jobs that take a while.

    It draws only when standard error is a terminal and only once the job has run for more than
    a second, redraws at most ten times a second, and erases itself when the job ends, so that
    short jobs, pipes and log files never see it.
*/
class ProgressBar final
{
public:
    /** Starts timing a job of `totalWork` units, described by `label`. */
    ProgressBar (const juce::String& label, double totalWork);
    ~ProgressBar();

    /** Reports how many units are done. */
    void update (double workDone);

    /** Erases the bar if it was drawn. */
    void finish();

    /** Whether standard error is a terminal. */
    static bool isTerminal();

private:
    juce::String label;
    double totalWork;
    juce::uint32 startTime;
    juce::uint32 lastDrawTime = 0;
    bool enabled;
    bool drawn = false;

    JUCE_DECLARE_NON_COPYABLE (ProgressBar)
};

} // namespace veltrane::cli
