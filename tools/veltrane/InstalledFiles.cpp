// Where the veltrane program finds the VST3 module and the factory presets: beside itself when
// installed, in the build otherwise.

#include "InstalledFiles.h"
#include "CommandError.h"
#include "CommandLine.h"

namespace veltrane::cli
{

namespace
{
    // Only an exact match with the second name counts; every other name, including the first,
    // picks the first plug-in's build paths.
    bool isSecondPlugIn (const juce::String& pluginName)
    {
        return pluginName == CommandLine::pluginNames[1];
    }
} // namespace

// Candidates are tried in order: the installed locations, then the module this build produced; the
// first bundle that exists is returned.
juce::File InstalledFiles::findDefaultBundle (const juce::String& pluginName)
{
    const auto name = pluginName + ".vst3";
    // The folder holding the running program; the sibling lookups below resolve from its parent.
    const auto folder = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory();
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);

    // Where the module lies beside an installed program: dist/bin and dist/vst3 after make demo,
    // PREFIX/bin and PREFIX/lib/vst3 after a system install or the Debian package, and
    // ~/.local/bin and ~/.vst3 after a user install.
    juce::Array<juce::File> installed { folder.getSiblingFile ("vst3").getChildFile (name),
                                        folder.getSiblingFile ("lib").getChildFile ("vst3").getChildFile (name) };

    // ~/.vst3 is a candidate only when the program itself sits in ~/.local/bin, which is the
    // user-install layout.
    if (folder == home.getChildFile (".local").getChildFile ("bin"))
        installed.add (home.getChildFile (".vst3").getChildFile (name));

    for (const auto& bundle : installed)
        if (bundle.exists())
            return bundle;

#if defined(VELTRANE_BUILT_VST3_PATH) && defined(VELTRANE_BUILT_CHANNELS_VST3_PATH)
    // This is compiled in only when both build paths are defined, and the plug-in name picks one
    // of them.
    const auto built = juce::File (isSecondPlugIn (pluginName) ? VELTRANE_BUILT_CHANNELS_VST3_PATH : VELTRANE_BUILT_VST3_PATH);

    if (built.exists())
        return built;
#endif

    // The error lists only the installed locations, since the build path is mentioned in words.
    juce::StringArray looked;

    for (const auto& bundle : installed)
        looked.add (bundle.getFullPathName());

    throw CommandError ("no " + pluginName + " VST3 module found at " + looked.joinIntoString (", ") + " or in the build; build it or pass --plugin PATH");
}

juce::File InstalledFiles::findFactoryPreset (const juce::String& pluginName, const juce::String& name)
{
    const auto vendorAndProduct = "Tavrel/" + pluginName;
    const auto folder = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory();
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);

    // The user's folder comes first, so a user preset shadows a system preset with the same name.
    juce::Array<juce::File> locations { home.getChildFile (".vst3/presets/" + vendorAndProduct),
                                        folder.getSiblingFile ("share/vst3/presets/" + vendorAndProduct),
                                        juce::File ("/usr/local/share/vst3/presets/" + vendorAndProduct),
                                        juce::File ("/usr/share/vst3/presets/" + vendorAndProduct) };
#if defined(VELTRANE_BUILT_VST3_PRESETS_PATH) && defined(VELTRANE_BUILT_CHANNELS_VST3_PRESETS_PATH)
    locations.add (juce::File (isSecondPlugIn (pluginName) ? VELTRANE_BUILT_CHANNELS_VST3_PRESETS_PATH : VELTRANE_BUILT_VST3_PRESETS_PATH));
#endif

    juce::StringArray available;

    for (const auto& location : locations)
    {
        // The first location holding the file wins, and later locations are not searched.
        const auto file = location.getChildFile (name + ".vstpreset");

        if (file.existsAsFile())
            return file;

        // The search is not recursive, and a missing folder yields nothing. Names from every
        // location are gathered without duplicates, only so that the error can list them.
        for (const auto& preset : location.findChildFiles (juce::File::findFiles, false, "*.vstpreset"))
            available.addIfNotAlreadyThere (preset.getFileNameWithoutExtension());
    }

    if (available.isEmpty())
        throw CommandError ("no preset called \"" + name + "\": no factory presets are installed");

    // The list is sorted ignoring case.
    available.sort (true);
    throw CommandError ("no preset called \"" + name + "\"; the factory presets are: " + available.joinIntoString (", "));
}

} // namespace veltrane::cli
