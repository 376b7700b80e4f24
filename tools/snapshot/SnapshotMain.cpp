// veltrane-snapshot: loads the built VST3 module as a host does, plays audio through it with
// a few bands working, opens its editor in a real window and saves what the X server shows
// as a PNG picture.
//
//   veltrane-snapshot [--module <bundle.vst3>] [--output <picture.png>] [--width <pixels>]
//                     [--seconds <time the editor runs before the picture>]
//
// Needs an X display; on a machine without one, run it under xvfb-run.

#include "AudioFeeder.h"
#include "EditorHostWindow.h"
#include "XWindowGrab.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>
#include <memory>

namespace
{

// The single rate and block size used to create, prepare and feed the instance.
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

struct Options
{
    // Defaults come from build-time macros; the output goes under the source folder's dist
    // directory.
    juce::File module { VELTRANE_SNAPSHOT_VST3_PATH };
    juce::File output { juce::File (VELTRANE_SNAPSHOT_SOURCE_DIR).getChildFile ("dist/editor.png") };
    int width = 0; // 0: the size the editor opens with
    double seconds = 1.5;
};

void printUsage()
{
    std::cout << "usage: veltrane-snapshot [--module <bundle.vst3>] [--output <picture.png>]\n"
                 "                         [--width <pixels>] [--seconds <seconds>]\n"
                 "Opens the plug-in's editor through the VST3 module while audio plays through it,\n"
                 "and saves the window as a PNG picture. Needs an X display (xvfb-run works).\n";
}

/** Reads the command line; false (with a message) when it cannot be used. */
bool parseOptions (const juce::StringArray& args, Options& options, bool& helpOnly)
{
    // Every option takes exactly one value. --help returns at once, but only if it is reached
    // before an argument that fails.
    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];

        if (arg == "--help" || arg == "-h")
        {
            helpOnly = true;
            return true;
        }

        // A last argument left alone is rejected here, whether it is a known option missing its
        // value or an unknown word.
        if (i + 1 >= args.size())
        {
            std::cerr << "veltrane-snapshot: " << arg << " needs a value (or is unknown); see --help\n";
            return false;
        }

        const auto value = args[++i];

        // A relative path is resolved against the working directory.
        if (arg == "--module")
            options.module = juce::File::getCurrentWorkingDirectory().getChildFile (value);
        else if (arg == "--output")
            options.output = juce::File::getCurrentWorkingDirectory().getChildFile (value);
        else if (arg == "--width" && value.containsOnly ("0123456789") && value.getIntValue() > 0)
            options.width = value.getIntValue();
        else if (arg == "--seconds" && value.containsOnly ("0123456789.") && value.getDoubleValue() > 0.0 && value.getDoubleValue() <= 60.0)
            options.seconds = value.getDoubleValue();
        else
        {
            std::cerr << "veltrane-snapshot: cannot use " << arg << " " << value << "; see --help\n";
            return false;
        }
    }

    return true;
}

/** The settings the picture shows: every band working, each in another mode; in the second
    plug-in band 1 on the side, bands 2 and 4 on the mid and band 3 on the stereo signal.
*/
struct BandSetting
{
    float boost, drive, frequency, bandwidth, mode;
    bool dark;
    float channels;
};

// Normalised parameter values; row b sets the parameters of band b + 1 by name in
// applyBandSettings.
constexpr BandSetting bandSettings[] {
    { 0.70f, 0.90f, 0.80f, 0.63f, 0.00f, false, 0.50f },
    { 0.45f, 0.60f, 0.60f, 0.50f, 0.25f, true, 0.25f },
    { 0.40f, 1.00f, 0.40f, 0.63f, 0.50f, false, 0.00f },
    { 0.50f, 0.60f, 0.20f, 0.80f, 0.75f, true, 0.25f }
};

/** One run: load, play, open, wait, grab, close. Driven by the message loop. */
class SnapshotSession
{
public:
    explicit SnapshotSession (Options optionsToUse)
        : options (std::move (optionsToUse))
    {
    }

    int getExitCode() const noexcept { return exitCode; }

    // If opening fails, finish stops the message loop at once. Otherwise capture runs on the
    // message thread after options.seconds, so 1.5 s becomes 1500 ms.
    void begin()
    {
        if (! openEditor())
        {
            finish();
            return;
        }

        juce::Timer::callAfterDelay ((int) (options.seconds * 1000.0), [this]
                                     { capture(); });
    }

private:
    // Returns false so that openEditor can return fail (...) directly.
    bool fail (const juce::String& message)
    {
        std::cerr << "veltrane-snapshot: " << message << "\n";
        exitCode = 1;
        return false;
    }

    // The instance is prepared and the band settings applied before the feeder starts, so the
    // first block already uses them. The feeder runs before the editor opens, so the editor opens
    // while audio plays.
    bool openEditor()
    {
        if (! options.module.exists())
            return fail ("no VST3 module at " + options.module.getFullPathName());

        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile (found, options.module.getFullPathName());

        if (found.isEmpty())
            return fail (options.module.getFullPathName() + " holds no plug-in a host can load");

        juce::String error;
        // Only the first description found in the module is used.
        instance = format.createInstanceFromDescription (*found.getFirst(), sampleRate, blockSize, error);

        if (instance == nullptr)
            return fail ("cannot create the plug-in: " + error);

        // Two inputs and two outputs, matching the feeder's two-channel buffer.
        instance->setPlayConfigDetails (2, 2, sampleRate, blockSize);
        instance->prepareToPlay (sampleRate, blockSize);
        applyBandSettings();

        feeder = std::make_unique<veltrane::snapshot::AudioFeeder> (*instance, sampleRate, blockSize);
        feeder->start();

        // The session owns the editor and deletes it in finish, before the instance.
        editor.reset (instance->createEditorIfNeeded());

        if (editor == nullptr)
            return fail ("the plug-in opened no editor");

        window = std::make_unique<veltrane::snapshot::EditorHostWindow> (*editor);

        // Resizing after the window exists lets childBoundsChanged resize the window to match.
        if (options.width > 0)
            editor->setSize (options.width, editor->getHeight());

        return true;
    }

    void applyBandSettings()
    {
        // Sets every parameter whose name, read up to 64 characters, equals name; a name that
        // matches none is skipped without notice.
        const auto set = [this] (const juce::String& name, float value)
        {
            for (auto* parameter : instance->getParameters())
                if (parameter->getName (64) == name)
                    parameter->setValue (value);
        };

        for (int b = 0; b < (int) std::size (bandSettings); ++b)
        {
            const auto& s = bandSettings[b];
            const auto n = juce::String (b + 1);
            set ("Boost " + n, s.boost);
            set ("Drive " + n, s.drive);
            set ("Frequency " + n, s.frequency);
            set ("Bandwidth " + n, s.bandwidth);
            set ("Mode " + n, s.mode);
            set ("Dark " + n, s.dark ? 1.0f : 0.0f);
            set ("Channels " + n, s.channels);
        }
    }

    // A failed grab is reported before missing audio. finish runs in every case, so the loop
    // always ends.
    void capture()
    {
        juce::String error;
        const auto image = window->grab (error);

        if (! image.isValid())
            fail ("cannot grab the editor window: " + error);
        else if (feeder->getNumBlocksProcessed() == 0)
            fail ("no audio went through the plug-in");
        else
            save (image);

        finish();
    }

    void save (const juce::Image& image)
    {
        const auto parent = options.output.getParentDirectory();

        // createDirectory also succeeds when the folder already exists.
        if (! parent.createDirectory())
        {
            fail ("cannot create " + parent.getFullPathName());
            return;
        }

        // The picture goes to a temporary file beside the target, which then replaces the target,
        // so a failed write leaves any earlier picture in place.
        juce::TemporaryFile temporary (options.output);

        {
            // The stream's scope closes the file before overwriteTargetFileWithTemporary moves it.
            juce::FileOutputStream stream (temporary.getFile());
            juce::PNGImageFormat png;

            if (! stream.openedOk() || ! png.writeImageToStream (image, stream))
            {
                fail ("cannot write " + temporary.getFile().getFullPathName());
                return;
            }
        }

        if (! temporary.overwriteTargetFileWithTemporary())
        {
            fail ("cannot write " + options.output.getFullPathName());
            return;
        }

        std::cout << "veltrane-snapshot: wrote " << options.output.getFullPathName() << " ("
                  << image.getWidth() << " x " << image.getHeight() << ", "
                  << feeder->getNumBlocksProcessed() << " audio blocks played)\n";
    }

    // Teardown order matters. The window goes before the editor it refers to, and the editor
    // before the instance. The feeder is stopped before releaseResources, because its thread calls
    // processBlock on the instance. Stopping the dispatch loop lets main return.
    void finish()
    {
        window.reset();
        editor.reset();

        if (feeder != nullptr)
            feeder->stop();

        feeder.reset();

        if (instance != nullptr)
            instance->releaseResources();

        instance.reset();
        juce::MessageManager::getInstance()->stopDispatchLoop();
    }

    // The members are destroyed in reverse order (window, editor, feeder, instance), the same
    // order finish uses.
    const Options options;
    int exitCode = 0;

    std::unique_ptr<juce::AudioPluginInstance> instance;
    std::unique_ptr<veltrane::snapshot::AudioFeeder> feeder;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<veltrane::snapshot::EditorHostWindow> window;
};

} // namespace

int main (int argc, char** argv)
{
    veltrane::snapshot::prepareXlib();

    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    Options options;
    auto helpOnly = false;

    if (! parseOptions (args, options, helpOnly))
        return 2;

    if (helpOnly)
    {
        printUsage();
        return 0;
    }

    // Checked before JUCE's GUI is initialised, so a missing display gives a message and exit code
    // 1.
    if (! veltrane::snapshot::canOpenDisplay())
    {
        std::cerr << "veltrane-snapshot: no X display to open the editor on; run it under xvfb-run\n";
        return 1;
    }

    veltrane::snapshot::addWindowManagerAtoms();

    juce::ScopedJuceInitialiser_GUI gui;
    SnapshotSession session (options);

    // begin runs only once the dispatch loop starts. runDispatchLoop returns after finish calls
    // stopDispatchLoop.
    juce::MessageManager::callAsync ([&session]
                                     { session.begin(); });
    juce::MessageManager::getInstance()->runDispatchLoop();

    // 0 when the picture was written, 1 when any step failed; bad arguments already returned 2.
    return session.getExitCode();
}
