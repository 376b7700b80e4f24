// The progress bar's timing, drawing and erasing on standard error: see ProgressBar.h.

#include "ProgressBar.h"

#include <unistd.h>

namespace veltrane::cli
{

// The terminal check is made once, here. If standard error is not a terminal, `update` never draws
// for the whole life of the bar.
ProgressBar::ProgressBar (const juce::String& labelToShow, double total)
    : label (labelToShow)
    , totalWork (total)
    , startTime (juce::Time::getMillisecondCounter())
    , enabled (isTerminal())
{
}

ProgressBar::~ProgressBar()
{
    // Erasing in the destructor clears the line even when the owner never calls `finish` itself.
    finish();
}

bool ProgressBar::isTerminal()
{
    return ::isatty (STDERR_FILENO) != 0;
}

void ProgressBar::update (double workDone)
{
    if (! enabled)
        return;

    const auto now = juce::Time::getMillisecondCounter();

    // Nothing is drawn during the first second. After the first draw, redraws come at least 100 ms
    // apart.
    if (now - startTime < 1000 || (drawn && now - lastDrawTime < 100))
        return;

    constexpr int width = 40;
    // A zero or negative total counts as complete and shows 100%.
    const auto fraction = totalWork > 0.0 ? juce::jlimit (0.0, 1.0, workDone / totalWork) : 1.0;
    const auto filled = (int) (fraction * width);

    // For example, a fraction of 0.5 gives 20 '#' and 20 spaces, followed by " 50%".
    const auto line = label + " [" + juce::String::repeatedString ("#", filled) + juce::String::repeatedString (" ", width - filled) + "] " + juce::String (juce::roundToInt (fraction * 100.0)).paddedLeft (' ', 3) + "%";

    // The leading carriage return moves to the start of the line, so each draw overwrites the one
    // before.
    std::fprintf (stderr, "\r%s", line.toRawUTF8());
    std::fflush (stderr);
    drawn = true;
    lastDrawTime = now;
}

void ProgressBar::finish()
{
    if (drawn)
    {
        std::fprintf (stderr, "\r\033[K");
        std::fflush (stderr);
        drawn = false;
    }

    // Once finished, `update` draws nothing more, and a second `finish` does nothing.
    enabled = false;
}

} // namespace veltrane::cli
