// `veltrane guide DIR`: the guide to the five modes, measured from the hosted module, as
// pictures, CSV tables and the README's sentences about the modes.

#include "Commands.h"
#include "HostedModule.h"
#include "ModeGuide.h"
#include "ModeGuidePlot.h"
#include "ModeGuideSummary.h"
#include "OutputFolder.h"
#include "PendingFile.h"
#include "ProgressBar.h"
#include "ResponsePlot.h"
#include "engine/BandTable.h"

#include <map>

namespace veltrane::cli
{

void runGuide (const CommandLine& commandLine, std::ostream& out)
{
    const auto bundle = resolveBundle (commandLine);
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (commandLine.arguments[0]);

    // Every output is opened before the measurements, so that a folder that cannot be written
    // fails at once; none replaces a file there until all of them are written.
    OutputFolder outputFolder (folder, "the guide");
    std::vector<juce::String> names { "gain-vs-level.csv", "harmonics.csv", "response.csv", "summary.csv", "summary.md" };

    for (const auto* mode : BandTable::modeNames)
        names.push_back (ModeGuide::fileNameOf (mode) + ".png");

    std::map<juce::String, std::unique_ptr<PendingFile>> files;

    for (const auto& name : names)
        files[name] = std::make_unique<PendingFile> (folder.getChildFile (name));

    ProgressBar progressBar ("measuring the modes", 1.0);
    const auto startTime = juce::Time::getMillisecondCounterHiRes();
    const auto results = ModeGuide::measure (bundle, [&] (double fraction)
                                             { progressBar.update (fraction); });
    progressBar.finish();
    const auto seconds = (juce::Time::getMillisecondCounterHiRes() - startTime) / 1000.0;

    std::vector<ModeGuideSummary::ModeNumbers> numbers;

    for (const auto& mode : results.modes)
        numbers.push_back (ModeGuideSummary::summarise (mode));

    files["gain-vs-level.csv"]->write (ModeGuide::makeSweepCsv (results));
    files["harmonics.csv"]->write (ModeGuide::makeHarmonicsCsv (results));
    files["response.csv"]->write (ModeGuide::makeResponseCsv (results));
    files["summary.csv"]->write (ModeGuideSummary::makeCsv (numbers));
    files["summary.md"]->write (ModeGuideSummary::makeMarkdown (numbers));

    const auto ranges = ModeGuidePlot::fitRanges (results);

    for (size_t i = 0; i < results.modes.size(); ++i)
        files[ModeGuide::fileNameOf (results.modes[i].name) + ".png"]->write (
            ResponsePlot::toPng (ModeGuidePlot::draw (results.modes[i], results.frequencies, ranges)));

    for (const auto& name : names)
        files[name]->commit();

    outputFolder.keep();

    out << "measured the five modes of band 1 through " << bundle.getFullPathName() << " in " << juce::String (seconds, 1) << " s\n";

    for (const auto& mode : numbers)
        out << "  " << ModeGuideSummary::describe (mode).removeCharacters ("*") << "\n";

    for (const auto& name : names)
        out << "wrote " << folder.getChildFile (name).getFullPathName() << "\n";
}

} // namespace veltrane::cli
