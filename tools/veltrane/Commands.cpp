// The veltrane commands that render and measure: the dispatch of every command, `render`,
// `response` and `demo`, and what they share (the module to load and the settings to apply).

#include "Commands.h"
#include "CommandError.h"
#include "DemoSignal.h"
#include "FileRender.h"
#include "HostedModule.h"
#include "InstalledFiles.h"
#include "ParameterValueParser.h"
#include "PendingFile.h"
#include "ProgressBar.h"
#include "RenderBatch.h"
#include "ResponseMeter.h"
#include "ResponsePlot.h"
#include "SoundFileWriter.h"
#include "engine/BandTable.h"
#include "engine/ParameterQuantities.h"
#include "framework/ExactlyEqualTavrel.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <thread>

namespace veltrane::cli
{

namespace
{
    // Carries out each parsed command. runCommand dispatches on the command name; runRender hands
    // one file to renderFile or a list to RenderBatch; runResponse calls measureResponse; and
    // runDemo writes a synthetic input and then does both. Every path picks the module through
    // resolveBundle and the preset through resolvePreset. Every HostedModule created here is
    // configured with applySettings, so a preset is always loaded before the --set values are
    // applied. Output files are committed only after their contents have been written, reports go
    // to out, and warnings go to standard error.
    constexpr int numBands = BandTable::numBands;

    // Rounds to hundredths and always prints a sign: 1.234 gives "+1.23 dB" and -3.456 gives
    // "-3.46 dB". -0.004 rounds to negative zero and prints as "+0.00 dB", not "-0.00".
    juce::String formatDb (double db)
    {
        const auto rounded = std::round (db * 100.0) / 100.0;
        return (rounded >= 0.0 ? "+" : "") + juce::String (juce::exactlyEqual (rounded, 0.0) ? 0.0 : rounded, 2) + " dB";
    }

    /** Loads the preset, if any, then applies every --set; all values are checked before the
        first one is applied.
    */
    void applySettings (HostedModule& module, const std::optional<juce::File>& preset, const std::vector<CommandLine::Setting>& settings)
    {
        // Every --set is looked up and parsed before the preset loads or any value changes, so an
        // unknown identifier or a bad value throws with the module untouched. The values are then
        // set after the preset, so --set overrides it.
        std::vector<std::pair<juce::AudioProcessorParameter*, float>> values;

        for (const auto& setting : settings)
        {
            auto* parameter = module.findParameter (setting.identifier);

            if (parameter == nullptr)
            {
                const auto known = module.getIdentifiers();
                // The message lists the identifiers the module has, so a mistyped one can be
                // corrected from it.
                throw CommandError ("unknown parameter \"" + setting.identifier + "\" (" + (known.isEmpty() ? juce::String ("the module publishes none") : "known: " + known.joinIntoString (", ")) + ")");
            }

            values.emplace_back (parameter, ParameterValueParser::parse (*parameter, setting.identifier, setting.value));
        }

        if (preset.has_value())
            module.loadPreset (*preset);

        for (const auto& [parameter, value] : values)
            parameter->setValue (value);
    }

    /** The normalised value of a product parameter, or `fallback` if the module lacks it. */
    float getValue (const HostedModule& module, const juce::String& identifier, float fallback)
    {
        if (auto* parameter = module.findParameter (identifier))
            return parameter->getValue();

        return fallback;
    }

    /** Renders an audio file through the module; the shared part of `render` and `demo`. */
    void renderFile (const juce::File& bundle, const juce::File& inFile, const juce::File& outFile, const std::optional<juce::File>& preset,
                     const std::vector<CommandLine::Setting>& settings, const std::optional<juce::File>& savePreset, int blockSize,
                     std::ostream& out)
    {
        // Both paths are already resolved against the working directory, so a relative and an
        // absolute name of the same path still match.
        if (savePreset.has_value() && (*savePreset == outFile || *savePreset == inFile))
            throw CommandError ("the preset " + savePreset->getFullPathName() + " would overwrite an audio file of this render");

        std::unique_ptr<PendingFile> presetFile;

        if (savePreset.has_value())
            presetFile = std::make_unique<PendingFile> (*savePreset);

        // The lambda is how FileRender gets applySettings to configure its module.
        FileRender render (bundle, inFile, outFile, blockSize, [&] (HostedModule& module)
                           { applySettings (module, preset, settings); });

        ProgressBar progressBar ("rendering", (double) render.getInput().getNumFrames());
        render.run ([&] (juce::int64 framesDone)
                    { progressBar.update ((double) framesDone); });
        progressBar.finish();

        // The preset data is read after the run, from the module as the settings left it, and
        // written before either file is committed, so a failure here leaves the audio output
        // uncommitted.
        if (presetFile != nullptr)
            presetFile->write (render.getModule().getPresetData());

        render.commit();

        if (presetFile != nullptr)
            presetFile->commit();

        render.report (out);

        if (presetFile != nullptr)
            out << "  preset:   " << savePreset->getFullPathName() << "\n";

        // The clipping warning goes to standard error so that out carries only the report.
        if (const auto warning = render.getClippingWarning(); warning.isNotEmpty())
            std::cerr << "veltrane: warning: " << warning << "\n";
    }

    /** A label for a band's curve from its settings, such as "Band 2: Tubes I, 1.26 kHz, +6.0 dB". */
    juce::String describeBand (const HostedModule& module, int band)
    {
        // Bands are numbered from 1 here, while BandTable's identifiers count from 0.
        const auto id = [band] (BandTable::Control control)
        { return juce::String (BandTable::identifierOf (control, band - 1)); };
        auto label = "Band " + juce::String (band);

        if (auto* mode = module.findParameter (id (BandTable::mode)))
            label << ": " << mode->getCurrentValueAsText().trim();

        // A missing parameter reads as 0 through getValue's fallback, here and for the boost and
        // dark below.
        const auto frequency = BandTable::centreFrequencyHz ((double) getValue (module, id (BandTable::frequency), 0.0f));
        label << ", " << ResponsePlot::formatFrequency (frequency);
        label << ", +" << juce::String (ParameterQuantities::boost().toQuantity ((double) getValue (module, id (BandTable::boost), 0.0f)), 1) << " dB";

        // Dark counts as on from a normalised value of 0.5 upwards.
        if (getValue (module, id (BandTable::dark), 0.0f) >= 0.5f)
            label << ", dark";

        return label;
    }

    /** The parts of the signal the second plug-in's bands work on apart, each to be measured on
        its own: the mid and the side where a band is on "Mid" or "Side", the left and the right
        channel where one is on "Left" or "Right". None for the first plug-in, or with every
        band on "Stereo".
    */
    std::vector<ResponseMeter::Part> routedParts (const HostedModule& module)
    {
        // Both flags may end up set, which gives four parts in the order mid, side, left, right. A
        // module without channels parameters leaves both flags false.
        auto midSide = false, leftRight = false;

        for (int band = 1; band <= numBands; ++band)
        {
            if (auto* channels = module.findParameter (juce::String (BandTable::identifierOf (BandTable::channels, band - 1))))
            {
                const auto choice = BandTable::channelsIndex (channels->getValue());
                midSide = midSide || BandTable::isMidSide (choice);
                leftRight = leftRight || choice == BandTable::left || choice == BandTable::right;
            }
        }

        std::vector<ResponseMeter::Part> parts;

        if (midSide)
            parts.insert (parts.end(), { ResponseMeter::Part::mid, ResponseMeter::Part::side });

        if (leftRight)
            parts.insert (parts.end(), { ResponseMeter::Part::left, ResponseMeter::Part::right });

        return parts;
    }

    /** The name of a measured part, as the plot's legend and the CSV's header name it. */
    juce::String nameOf (ResponseMeter::Part part)
    {
        // Indexed by (int) part, so the five names follow the Part values 0 to 4 in this order;
        // getPartColour is indexed the same way.
        const char* names[] { "All channels", "Mid", "Side", "Left", "Right" };
        return names[(int) part];
    }

    /** The module as set, and with several bands in use each band alone: the same settings with
        the other bands' boosts at 0.
    */
    void measureEveryBand (HostedModule& module, const std::vector<int>& activeBands, const juce::File& bundle,
                           const std::optional<juce::File>& preset, const std::vector<CommandLine::Setting>& settings, double sampleRate,
                           const ResponseMeter& meter, const std::vector<double>& frequencies, ProgressBar& progressBar,
                           std::vector<ResponsePlot::Curve>& curves)
    {
        constexpr int blockSize = 512;
        // With exactly one active band, the combined curve is that band, so it takes that band's
        // label and colour; with none or several, it takes colour 0.
        const auto combinedLabel = activeBands.empty()       ? juce::String ("All bands (all bypassed)")
                                   : activeBands.size() == 1 ? describeBand (module, activeBands.front())
                                                             : juce::String ("All bands");
        curves.push_back ({ combinedLabel,
                            meter.measure (module, frequencies, [&] (double fraction)
                                           { progressBar.update (fraction); }),
                            ResponsePlot::getBandColour (activeBands.size() == 1 ? activeBands.front() : 0), 3.0f });

        if (activeBands.size() > 1)
        {
            for (const auto band : activeBands)
            {
                // Each band gets a new instance, configured from scratch, so no measurement starts
                // from the state an earlier one left.
                HostedModule alone (bundle, sampleRate, 2, blockSize);
                applySettings (alone, preset, settings);

                // Zeroing the other boosts leaves only this band in use. The curve's label comes
                // from the main module, whose settings for this band are the same.
                for (int other = 1; other <= numBands; ++other)
                    if (other != band)
                        if (auto* boost = alone.findParameter (juce::String (BandTable::identifierOf (BandTable::boost, other - 1))))
                            boost->setValue (0.0f);

                // Progress counts the finished curves plus the fraction of this one: with three
                // active bands, the combined curve fills 0 to 1 of the bar's 4, and the third band
                // fills 3 to 4.
                const auto done = (double) curves.size();
                curves.push_back ({ describeBand (module, band),
                                    meter.measure (alone, frequencies, [&] (double fraction)
                                                   { progressBar.update (done + fraction); }),
                                    ResponsePlot::getBandColour (band), 1.5f });
            }
        }
    }

    /** Measures and plots the response; the shared part of `response` and `demo`. */
    void measureResponse (const juce::File& bundle, const std::optional<juce::File>& preset, const std::vector<CommandLine::Setting>& settings,
                          double sampleRate, int numPoints, double levelDb, const juce::File& pngFile, const std::optional<juce::File>& csvFile,
                          std::ostream& out)
    {
        constexpr int blockSize = 512;
        HostedModule module (bundle, sampleRate, 2, blockSize);
        applySettings (module, preset, settings);

        // A band counts as active by its boost value alone.
        std::vector<int> activeBands;

        for (int band = 1; band <= numBands; ++band)
            if (BandTable::isActive (getValue (module, juce::String (BandTable::identifierOf (BandTable::boost, band - 1)), 0.0f)))
                activeBands.push_back (band);

        PendingFile png (pngFile);
        std::unique_ptr<PendingFile> csv;

        if (csvFile.has_value())
            csv = std::make_unique<PendingFile> (*csvFile);

        const auto frequencies = ResponseMeter::makeFrequencies (numPoints);
        const ResponseMeter meter (levelDb);
        const auto parts = routedParts (module);
        // Matches the number of curves that will be pushed: two parts give 2; with no parts, one
        // active band gives 1, and four give 1 + 4 = 5.
        const auto numCurves = parts.empty() ? 1 + (activeBands.size() > 1 ? activeBands.size() : 0) : parts.size();
        ProgressBar progressBar ("measuring", (double) numCurves);

        std::vector<ResponsePlot::Curve> curves;
        auto latency = 0;

        // Bands on parts of the signal: each part's response, the part fed alone, from a fresh
        // instance each (a compressor settled on one part would colour the next).
        for (const auto part : parts)
        {
            HostedModule fresh (bundle, sampleRate, 2, blockSize);
            applySettings (fresh, preset, settings);
            const auto done = (double) curves.size();
            curves.push_back ({ nameOf (part),
                                ResponseMeter (levelDb, part).measure (fresh, frequencies, [&] (double fraction)
                                                                       { progressBar.update (done + fraction); }),
                                ResponsePlot::getPartColour ((int) part), 3.0f });
            // The reported latency is that of the last part's instance; every instance has the
            // same settings.
            latency = fresh.getLatencySamples();
        }

        if (parts.empty())
        {
            // Without parts, the main module itself is measured; with parts, it only supplies the
            // active bands and the title.
            measureEveryBand (module, activeBands, bundle, preset, settings, sampleRate, meter, frequencies, progressBar, curves);
            latency = module.getLatencySamples();
        }

        progressBar.finish();

        const auto title = module.getDescription().name + ": magnitude response at " + ResponsePlot::formatFrequency (sampleRate) + ", " + juce::String (levelDb, 1) + " dBFS sines";
        png.write (ResponsePlot::toPng (ResponsePlot::draw (title, frequencies, curves)));

        if (csv != nullptr)
        {
            // The module as set first, then each band measured alone; or each part's response.
            juce::String text ("frequency_hz");

            // The header columns follow the order of curves: the parts in order, or the combined
            // response followed by each active band, whose columns appear only when band curves
            // were added.
            if (! parts.empty())
                for (const auto part : parts)
                    text << "," << nameOf (part).toLowerCase() << "_db";
            else
                text << ",response_db";

            if (parts.empty() && curves.size() > 1)
                for (const auto band : activeBands)
                    text << ",band" << band << "_db";

            text << "\n";

            for (size_t i = 0; i < frequencies.size(); ++i)
            {
                // Frequencies are written to 3 decimals and gains to 4.
                text << juce::String (frequencies[i], 3);

                for (const auto& curve : curves)
                    text << "," << juce::String (curve.gainsDb[i], 4);

                text << "\n";
            }

            csv->write (text);
        }

        // Each file is committed only after both have been written, so a failure while building
        // the CSV leaves the PNG uncommitted too.
        png.commit();

        if (csv != nullptr)
            csv->commit();

        out << "measured " << frequencies.size() << " frequencies from 20 Hz to 20 kHz at " << sampleRate << " Hz, "
            << juce::String (levelDb, 1) << " dBFS, latency of " << latency << " samples compensated\n";

        for (const auto& curve : curves)
        {
            // Finds each curve's peak and dip, whose offsets in gainsDb are used to index
            // frequencies.
            const auto peak = std::max_element (curve.gainsDb.begin(), curve.gainsDb.end());
            const auto dip = std::min_element (curve.gainsDb.begin(), curve.gainsDb.end());
            out << "  " << curve.label << ": highest " << formatDb (*peak) << " at "
                << ResponsePlot::formatFrequency (frequencies[(size_t) (peak - curve.gainsDb.begin())]) << ", lowest " << formatDb (*dip)
                << " at " << ResponsePlot::formatFrequency (frequencies[(size_t) (dip - curve.gainsDb.begin())]) << "\n";
        }

        out << "wrote " << pngFile.getFullPathName() << "\n";

        if (csvFile.has_value())
            out << "wrote " << csvFile->getFullPathName() << "\n";
    }

    /** The preset file of --preset: the file given, or the factory preset of the name given. */
    std::optional<juce::File> resolvePreset (const CommandLine& commandLine)
    {
        // A factory name is looked up among the installed presets of the chosen plug-in. Since
        // --preset may be given only once, parse fills at most one of factoryPreset and preset.
        if (commandLine.factoryPreset.isNotEmpty())
            return InstalledFiles::findFactoryPreset (commandLine.pluginName, commandLine.factoryPreset);

        return commandLine.preset;
    }
} // namespace

juce::File resolveBundle (const CommandLine& commandLine)
{
    // An explicit --plugin path wins; otherwise the module found for pluginName is used.
    return commandLine.plugin.has_value() ? *commandLine.plugin : InstalledFiles::findDefaultBundle (commandLine.pluginName);
}

void runCommand (const CommandLine& commandLine, std::ostream& out)
{
    // parse already refuses unknown commands, so the last branch covers a CommandLine made some
    // other way.
    if (commandLine.command == "help")
        out << CommandLine::getUsage();
    else if (commandLine.command == "info")
        runInfo (commandLine, out);
    else if (commandLine.command == "render")
        runRender (commandLine, out);
    else if (commandLine.command == "response")
        runResponse (commandLine, out);
    else if (commandLine.command == "demo")
        runDemo (commandLine, out);
    else if (commandLine.command == "guide")
        runGuide (commandLine, out);
    else
        throw CommandError::usage ("unknown command \"" + commandLine.command + "\"");
}

void runRender (const CommandLine& commandLine, std::ostream& out)
{
    const auto cwd = juce::File::getCurrentWorkingDirectory();

    if (commandLine.outDir.has_value())
    {
        RenderBatch::Options options;
        options.bundle = resolveBundle (commandLine);
        options.folder = *commandLine.outDir;
        options.blockSize = commandLine.blockSize;
        // hardware_concurrency may return 0, so at least one job always runs.
        options.jobs = commandLine.jobs > 0 ? commandLine.jobs : (int) std::max (1u, std::thread::hardware_concurrency());
        options.overwrite = commandLine.overwrite;
        options.savePreset = commandLine.savePreset;

        // Inputs resolve against the working directory, like the other paths.
        for (const auto& argument : commandLine.arguments)
            options.inputs.add (cwd.getChildFile (argument));

        // The lambda holds its own copies of the resolved preset and the settings. The factory
        // preset is therefore looked up once, and every module the batch creates gets the same
        // configuration.
        options.configure = [preset = resolvePreset (commandLine), settings = commandLine.settings] (HostedModule& module)
        { applySettings (module, preset, settings); };

        RenderBatch (std::move (options)).run (out);
        return;
    }

    // Without --out-dir, parse guarantees exactly two arguments here.
    renderFile (resolveBundle (commandLine), cwd.getChildFile (commandLine.arguments[0]), cwd.getChildFile (commandLine.arguments[1]),
                resolvePreset (commandLine), commandLine.settings, commandLine.savePreset, commandLine.blockSize, out);
}

void runResponse (const CommandLine& commandLine, std::ostream& out)
{
    // png is always set for response, because parse refuses the command without it.
    measureResponse (resolveBundle (commandLine), resolvePreset (commandLine), commandLine.settings, commandLine.sampleRate, commandLine.points,
                     commandLine.levelDb, *commandLine.png, commandLine.csv, out);
}

void runDemo (const CommandLine& commandLine, std::ostream& out)
{
    const auto bundle = resolveBundle (commandLine);
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (commandLine.arguments[0]);

    // A file in the way is reported separately from a folder that cannot be created.
    if (folder.existsAsFile())
        throw CommandError ("cannot write the demo into " + folder.getFullPathName() + ": it is a file");

    if (! folder.isDirectory() && ! folder.createDirectory())
        throw CommandError ("cannot create the folder " + folder.getFullPathName());

    // All four bands in use, each in another mode.
    const std::vector<CommandLine::Setting> settings {
        { "boost1", "0.45" },
        { "drive1", "40%" },
        { "freq1", "6kHz" },
        { "width1", "1.5oct" },
        { "mode1", "Transistor" },
        { "boost2", "0.3" },
        { "drive2", "30%" },
        { "freq2", "1.5kHz" },
        { "width2", "1oct" },
        { "mode2", "Tubes I" },
        { "dark2", "On" },
        { "boost3", "0.4" },
        { "drive3", "35%" },
        { "freq3", "300Hz" },
        { "width3", "2oct" },
        { "mode3", "Tubes II" },
        { "boost4", "0.6" },
        { "drive4", "50%" },
        { "freq4", "70Hz" },
        { "width4", "1.2oct" },
        { "mode4", "Comp.slow" },
    };

    const auto inputFile = folder.getChildFile ("input.wav");
    const auto outputFile = folder.getChildFile ("output.wav");
    const auto responseFile = folder.getChildFile ("response.png");

    {
        // The writer lives only in this scope, so it is committed and destroyed before renderFile
        // reads inputFile.
        const auto signal = DemoSignal::generate();
        SoundFileWriter input (inputFile, SoundFileFormat (SF_FORMAT_WAV | SF_FORMAT_PCM_24), (int) DemoSignal::defaultSampleRate,
                               signal.getNumChannels());
        input.write (signal, signal.getNumSamples());
        input.commit();
    }

    out << "wrote " << inputFile.getFullPathName() << " (" << DemoSignal::defaultSeconds
        << " s of a synthetic chord with noise, stereo, 48000 Hz, 24-bit)\n";

    out << "demo setting:";

    for (const auto& setting : settings)
        out << " " << setting.identifier << "=" << (setting.value.containsChar (' ') ? setting.value.quoted() : setting.value);

    out << "\n";

    // Renders with no preset loaded, no preset saved and a block size of 512.
    renderFile (bundle, inputFile, outputFile, std::nullopt, settings, std::nullopt, 512, out);
    out << "wrote " << outputFile.getFullPathName() << "\n";

    // Measures at the demo signal's rate with the defaults of response: 121 points at -20 dBFS.
    measureResponse (bundle, std::nullopt, settings, DemoSignal::defaultSampleRate, 121, -20.0, responseFile, std::nullopt, out);
}

} // namespace veltrane::cli
