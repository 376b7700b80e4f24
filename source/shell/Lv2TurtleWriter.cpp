// The LV2 bundle's manifest, plug-in, UI and preset descriptions as Turtle text: see
// Lv2TurtleWriter.h.

#include "shell/Lv2TurtleWriter.h"

#include "shell/Lv2Plugin.h"

#include <algorithm>
#include <cstdio>

namespace
{
/** The plug-in's version as LV2 hosts read it, minor.micro: the product's minor version (242 of
    33.242), micro 0. LV2 gives a plug-in of another major version another URI, so the product's
    major version has no place here; and it reads an odd minor version as a development
    release, which the product's releases never are.
*/
constexpr int lv2MinorVersion = VELTRANE_PLUGIN_VERSION_NUMBER;
// Stops the build when the version number is zero, negative or odd, so dsp.ttl never declares a
// minor version that a host would read as a development release.
static_assert (lv2MinorVersion > 0 && lv2MinorVersion % 2 == 0, "a released version's minor part is even");

// These are the prefixes that the text of dsp.ttl uses. The manifest, UI and preset texts write
// their own shorter prefix sets, since they need fewer namespaces.
const char* const prefixes =
    "@prefix doap:  <http://usefulinc.com/ns/doap#> .\n"
    "@prefix foaf:  <http://xmlns.com/foaf/0.1/> .\n"
    "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
    "@prefix pg:    <http://lv2plug.in/ns/ext/port-groups#> .\n"
    "@prefix pprop: <http://lv2plug.in/ns/ext/port-props#> .\n"
    "@prefix rdf:   <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
    "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
    "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
    "@prefix ui:    <http://lv2plug.in/ns/extensions/ui#> .\n"
    "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
    "@prefix urid:  <http://lv2plug.in/ns/ext/urid#> .\n\n";

// Wraps a URI as a Turtle IRI reference, e.g. "urn:x" becomes "<urn:x>"; the URI goes in as it is,
// without escaping.
juce::String uriRef (const juce::String& uri)
{
    return "<" + uri + ">";
}
} // namespace

Lv2TurtleWriter::Lv2TurtleWriter (std::vector<Lv2ControlPort> controlPorts, const juce::String& binaryName,
                                  std::vector<FactoryPreset> factoryPresets, Lv2Plugin::Edition pluginEdition)
    : controls (std::move (controlPorts))
    , binary (binaryName)
    , presets (std::move (factoryPresets))
    , edition (pluginEdition)
{
    // getPresets reads preset.parameterValues[i] for every control index i, so each preset must
    // hold exactly one value per control port, in the same order. This check runs only in debug
    // builds.
    jassert (std::all_of (presets.begin(), presets.end(), [this] (const FactoryPreset& preset)
                          { return preset.parameterValues.size() == controls.size(); }));
}

juce::String Lv2TurtleWriter::getPresetUri (const FactoryPreset& preset, Lv2Plugin::Edition pluginEdition)
{
    // For example, a preset keyed "warm" gets the plug-in's URI followed by "#preset-warm". The
    // manifest and presets.ttl both build it here, so the two files name the same resource.
    return juce::String (Lv2Plugin::getUri (pluginEdition)) + "#preset-" + preset.key;
}

const char* Lv2TurtleWriter::getMaintainerEmail() noexcept
{
    return "plugins@tavrel.com";
}
// dsp.ttl names this as the doap:license.
const char* Lv2TurtleWriter::getLicenceUri() noexcept
{
    return "https://www.tavrel.com/plugins/veltrane-eq/licence";
}

// Builds a Turtle decimal literal, which must contain a '.' or else it would be read as an
// integer. The "%.9g" format first gives nine significant digits, enough to bring back the same
// float. Exponent form is not a Turtle decimal, so such a value is printed again in fixed form and
// its trailing zeros are cut. For example, 1e-7f goes from "1.00000001e-07" to "0.000000100000" to
// "0.0000001".
juce::String Lv2TurtleWriter::decimal (float value)
{
    char text[32] {};
    std::snprintf (text, sizeof (text), "%.9g", (double) value);
    juce::String result (text);

    if (result.containsAnyOf ("eE"))
    {
        std::snprintf (text, sizeof (text), "%.12f", (double) value);
        result = juce::String (text).trimCharactersAtEnd ("0");
    }

    // "%.9g" prints 20.0f as "20", which becomes "20.0". After trimming, 1e10f reads
    // "10000000000.", which becomes "10000000000.0".
    if (! result.containsChar ('.'))
        result << ".0";
    else if (result.endsWithChar ('.'))
        result << "0";

    return result;
}

// Backslashes are escaped before quotes, so that the backslashes added for quotes are not doubled;
// a"b becomes "a\"b".
juce::String Lv2TurtleWriter::literal (const juce::String& text)
{
    return "\"" + text.replace ("\\", "\\\\").replace ("\"", "\\\"") + "\"";
}

// The manifest is what a host reads first. It declares the plug-in, the UI and each preset, and
// points through rdfs:seeAlso to the file holding their details. The binary is a relative IRI,
// resolved against the bundle folder.
juce::String Lv2TurtleWriter::getManifest() const
{
    juce::String t;
    t << "@prefix lv2:  <http://lv2plug.in/ns/lv2core#> .\n"
      << "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
      << "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
      << "@prefix ui:   <http://lv2plug.in/ns/extensions/ui#> .\n\n"
      << uriRef (Lv2Plugin::getUri (edition)) << "\n"
      << "\ta lv2:Plugin ;\n"
      << "\tlv2:binary <" << binary << "> ;\n"
      << "\trdfs:seeAlso <dsp.ttl> .\n\n"
      << uriRef (Lv2Plugin::getUiUri (edition)) << "\n"
      << "\ta ui:X11UI ;\n"
      << "\tlv2:binary <" << binary << "> ;\n"
      << "\trdfs:seeAlso <ui.ttl> .\n";

    // Each preset is listed here with its label as well as in presets.ttl, so a host can list the
    // presets before loading their port values. Both entries use the same URI.
    for (const auto& preset : presets)
        t << "\n"
          << uriRef (getPresetUri (preset, edition)) << "\n"
          << "\ta pset:Preset ;\n"
          << "\tlv2:appliesTo " << uriRef (Lv2Plugin::getUri (edition)) << " ;\n"
          << "\trdfs:label " << literal (preset.name) << " ;\n"
          << "\trdfs:seeAlso <presets.ttl> .\n";

    return t;
}

juce::String Lv2TurtleWriter::getDsp() const
{
    // The URIs of the two port groups are built by appending ":input" and ":output" to the
    // plug-in's URI.
    const auto plugin = juce::String (Lv2Plugin::getUri (edition));
    juce::String t (prefixes);

    t << uriRef (plugin + ":input") << "\n"
      << "\ta pg:InputGroup , pg:StereoGroup ;\n"
      << "\tlv2:name \"Input\" ;\n"
      << "\tlv2:symbol \"input\" .\n\n"
      << uriRef (plugin + ":output") << "\n"
      << "\ta pg:OutputGroup , pg:StereoGroup ;\n"
      << "\tlv2:name \"Output\" ;\n"
      << "\tlv2:symbol \"output\" .\n\n";

    // The doap:name depends on the edition: the channels edition takes its own name, and every
    // other edition takes the plug-in name.
    t << uriRef (plugin) << "\n"
      << "\ta lv2:Plugin , lv2:EQPlugin , doap:Project ;\n"
      << "\tdoap:name " << literal (edition == Lv2Plugin::Edition::channels ? MainAudioProcessor::channelsEditionName : JucePlugin_Name) << " ;\n"
      << "\tdoap:license " << uriRef (getLicenceUri()) << " ;\n"
      << "\tdoap:maintainer [\n"
      << "\t\ta foaf:Organization ;\n"
      << "\t\tfoaf:name " << literal (JucePlugin_Manufacturer) << " ;\n"
      << "\t\tfoaf:homepage <" << JucePlugin_ManufacturerWebsite << "> ;\n"
      << "\t\tfoaf:mbox <mailto:" << getMaintainerEmail() << "> ;\n"
      << "\t] ;\n"
      << "\tlv2:minorVersion " << lv2MinorVersion << " ;\n"
      << "\tlv2:microVersion 0 ;\n"
      << "\tlv2:optionalFeature urid:map , lv2:hardRTCapable ;\n"
      << "\tlv2:extensionData state:interface ;\n"
      << "\tui:ui " << uriRef (Lv2Plugin::getUiUri (edition)) << " ;\n"
      << "\tpg:mainInput " << uriRef (plugin + ":input") << " ;\n"
      << "\tpg:mainOutput " << uriRef (plugin + ":output") << " ;\n"
      << "\tlv2:port [\n";

    // Each row holds the direction, symbol, name, group suffix and channel designation. The row
    // order gives indices 0 to 3, the same as Lv2Plugin's audio ports.
    const char* const audioPorts[][5] = {
        { "lv2:InputPort", "audio_in_1", "Audio In 1", ":input", "pg:left" },
        { "lv2:InputPort", "audio_in_2", "Audio In 2", ":input", "pg:right" },
        { "lv2:OutputPort", "audio_out_1", "Audio Out 1", ":output", "pg:left" },
        { "lv2:OutputPort", "audio_out_2", "Audio Out 2", ":output", "pg:right" },
    };

    juce::StringArray ports;
    // A single counter runs across all ports, so the first control port gets index 4, which equals
    // Lv2Plugin::firstControlPort.
    uint32_t index = 0;

    for (const auto& audio : audioPorts)
    {
        juce::String p;
        p << "\t\ta lv2:AudioPort , " << audio[0] << " ;\n"
          << "\t\tlv2:index " << (int) index++ << " ;\n"
          << "\t\tlv2:symbol \"" << audio[1] << "\" ;\n"
          << "\t\tlv2:name \"" << audio[2] << "\" ;\n"
          << "\t\tpg:group " << uriRef (plugin + audio[3]) << " ;\n"
          << "\t\tlv2:designation " << audio[4] << " ;\n";
        ports.add (p);
    }

    // Control ports follow in the order of the controls vector, and Lv2Plugin maps port indices to
    // parameters in the same order.
    for (const auto& control : controls)
    {
        juce::String p;
        p << "\t\ta lv2:ControlPort , lv2:InputPort ;\n"
          << "\t\tlv2:index " << (int) index++ << " ;\n"
          << "\t\tlv2:symbol " << literal (control.symbol) << " ;\n"
          << "\t\tlv2:name " << literal (control.name) << " ;\n"
          << "\t\tlv2:default " << decimal (control.defaultValue) << " ;\n"
          << "\t\tlv2:minimum " << decimal (control.minimum) << " ;\n"
          << "\t\tlv2:maximum " << decimal (control.maximum) << " ;\n";

        // A control with an empty unit string gets no units:unit line.
        if (control.unit.isNotEmpty())
            p << "\t\tunits:unit " << uriRef (control.unit) << " ;\n";

        juce::StringArray properties;

        if (control.logarithmic)
            properties.add ("pprop:logarithmic");

        if (control.integer)
            properties.add ("lv2:integer");

        if (control.enumeration)
            properties.add ("lv2:enumeration");

        if (control.toggled)
            properties.add ("lv2:toggled");

        // Each property is one that the control has set, joined into a single lv2:portProperty
        // statement. The statement is left out when no property is set.
        if (! properties.isEmpty())
            p << "\t\tlv2:portProperty " << properties.joinIntoString (" , ") << " ;\n";

        // Each scale point becomes a blank node that holds its label and its value as a decimal.
        if (! control.scalePoints.empty())
        {
            juce::StringArray points;

            for (const auto& [value, label] : control.scalePoints)
                points.add ("[\n\t\t\trdfs:label " + literal (label) + " ;\n\t\t\trdf:value " + decimal (value) + " ;\n\t\t]");

            p << "\t\tlv2:scalePoint " << points.joinIntoString (" , ") << " ;\n";
        }

        ports.add (p);
    }

    {
        // Gives the enabled port the index that follows the last parameter, the same as
        // getEnabledPort. The lv2:enabled designation lets a host bypass the plug-in through this
        // port, and connectionOptional lets a host leave the port unconnected.
        juce::String p;
        p << "\t\ta lv2:ControlPort , lv2:InputPort ;\n"
          << "\t\tlv2:index " << (int) index++ << " ;\n"
          << "\t\tlv2:symbol \"enabled\" ;\n"
          << "\t\tlv2:name \"Enabled\" ;\n"
          << "\t\tlv2:designation lv2:enabled ;\n"
          << "\t\tlv2:default 1.0 ;\n"
          << "\t\tlv2:minimum 0.0 ;\n"
          << "\t\tlv2:maximum 1.0 ;\n"
          << "\t\tlv2:portProperty lv2:toggled , lv2:connectionOptional , pprop:notOnGUI ;\n";
        ports.add (p);
    }

    {
        // The latency output comes last, at getLatencyPort. It reports whole frames and may also
        // be left unconnected.
        juce::String p;
        p << "\t\ta lv2:ControlPort , lv2:OutputPort ;\n"
          << "\t\tlv2:index " << (int) index++ << " ;\n"
          << "\t\tlv2:symbol \"latency\" ;\n"
          << "\t\tlv2:name \"Latency\" ;\n"
          << "\t\tlv2:designation lv2:latency ;\n"
          << "\t\tlv2:portProperty lv2:reportsLatency , lv2:integer , lv2:connectionOptional , pprop:notOnGUI ;\n"
          << "\t\tunits:unit units:frame ;\n";
        ports.add (p);
    }

    // Four audio ports, one port per control, plus the enabled and latency ports: the same count
    // that Lv2Plugin::getNumPorts gives.
    jassert (index == Lv2Plugin::firstControlPort + controls.size() + 2);

    // The opening "[" was written after lv2:port. Each join closes one block and opens the next,
    // so three blocks come out as "[ a ] , [ b ] , [ c ] .".
    t << ports.joinIntoString ("\t] , [\n") << "\t] .\n";
    return t;
}

// Lv2Ui's instantiate returns null without instance access or a parent window, so the UI declares
// both as required features. Resizing is optional.
juce::String Lv2TurtleWriter::getUi() const
{
    juce::String t;
    t << "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
      << "@prefix ui:  <http://lv2plug.in/ns/extensions/ui#> .\n\n"
      << uriRef (Lv2Plugin::getUiUri (edition)) << "\n"
      << "\ta ui:X11UI ;\n"
      << "\tlv2:requiredFeature ui:idleInterface , ui:parent , <http://lv2plug.in/ns/ext/instance-access> ;\n"
      << "\tlv2:optionalFeature ui:resize ;\n"
      << "\tlv2:extensionData ui:idleInterface , ui:resize .\n";
    return t;
}

juce::String Lv2TurtleWriter::getPresets() const
{
    // An empty text makes writeInto delete any existing presets.ttl. The manifest then has no
    // preset entries to point at it.
    if (presets.empty())
        return {};

    juce::String t;
    t << "@prefix lv2:  <http://lv2plug.in/ns/lv2core#> .\n"
      << "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
      << "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n";

    for (const auto& preset : presets)
    {
        juce::StringArray values;

        // Stored parameter values are converted to port units through toPortValue, and each value
        // is keyed by its port symbol, which is how a host applies it to that control port.
        for (size_t i = 0; i < controls.size(); ++i)
            values.add ("[\n\t\tlv2:symbol " + literal (controls[i].symbol) + " ;\n\t\tpset:value " + decimal (controls[i].toPortValue (preset.parameterValues[i])) + " ;\n\t]");

        t << "\n"
          << uriRef (getPresetUri (preset, edition)) << "\n"
          << "\ta pset:Preset ;\n"
          << "\tlv2:appliesTo " << uriRef (Lv2Plugin::getUri (edition)) << " ;\n"
          << "\trdfs:label " << literal (preset.name) << " ;\n"
          << "\trdfs:comment " << literal (preset.description) << " ;\n"
          << "\tlv2:port " << values.joinIntoString (" , ") << " .\n";
    }

    return t;
}

bool Lv2TurtleWriter::writeInto (const juce::File& folder, juce::String& error) const
{
    // The four files are written in this order, and writing stops at the first failure. Any files
    // written before that point keep their new contents.
    const std::pair<const char*, juce::String> files[] = {
        { "manifest.ttl", getManifest() },
        { "dsp.ttl", getDsp() },
        { "ui.ttl", getUi() },
        { "presets.ttl", getPresets() },
    };

    for (const auto& [name, text] : files)
    {
        const auto file = folder.getChildFile (name);

        // No presets: no presets.ttl, also none left from an earlier build.
        if (text.isEmpty())
        {
            if (file.existsAsFile() && ! file.deleteFile())
            {
                error = "cannot remove " + file.getFullPathName();
                return false;
            }

            continue;
        }

        // The text is written as UTF-8 without a byte-order mark, with "\n" line endings on every
        // platform.
        if (! file.replaceWithText (text, false, false, "\n"))
        {
            error = "cannot write " + file.getFullPathName();
            return false;
        }
    }

    return true;
}
