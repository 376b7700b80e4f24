// `veltrane info`: what a host sees of the module, as JUCE's VST3 hosting reads it.

#include "Commands.h"
#include "HostedModule.h"

#include <iomanip>

namespace veltrane::cli
{

namespace
{
    // Any channel count other than 1 is named stereo, so the pair (1, 2) reads "mono -> stereo".
    juce::String describeLayout (int inputs, int outputs)
    {
        const auto name = [] (int channels)
        { return channels == 1 ? juce::String ("mono") : juce::String ("stereo"); };
        return name (inputs) + " -> " + name (outputs);
    }
} // namespace

void runInfo (const CommandLine& commandLine, std::ostream& out)
{
    const auto bundle = resolveBundle (commandLine);
    // The module is always loaded as stereo with 512-frame blocks; the constructor throws if the
    // module refuses a stereo layout, so such a module gets no report at all.
    HostedModule module (bundle, commandLine.sampleRate, 2, 512);
    const auto& description = module.getDescription();
    auto& instance = module.getInstance();

    // Which layouts the module accepts, asked while it is not processing.
    juce::StringArray accepted, refused;
    // Releasing first lets each layout be checked without the instance being prepared; the loop
    // only asks and never sets a layout.
    instance.releaseResources();

    // Each of the four in/out pairs lands in exactly one of the two lists, under its
    // describeLayout name.
    for (const auto& [inputs, outputs] : { std::pair { 1, 1 }, { 2, 2 }, { 1, 2 }, { 2, 1 } })
    {
        juce::AudioProcessor::BusesLayout layout;
        // The canonical set for 1 channel is mono and for 2 is stereo.
        layout.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (inputs));
        layout.outputBuses.add (juce::AudioChannelSet::canonicalChannelSet (outputs));
        (instance.checkBusesLayoutSupported (layout) ? accepted : refused).add (describeLayout (inputs, outputs));
    }

    // The instance is prepared again at the same rate and block size as when it was constructed,
    // because settle() re-activates it and then runs its pre-roll through processBlock.
    instance.prepareToPlay (commandLine.sampleRate, 512);
    // The latency is also shown in milliseconds: 64 samples at 48000 Hz prints 1.333 ms.
    const auto latency = module.settle();

    const auto busName = [&] (bool isInput)
    {
        auto* bus = instance.getBus (isInput, 0);
        // A module with no bus at index 0 on that side shows "none".
        return bus != nullptr ? "\"" + bus->getName() + "\" (" + bus->getCurrentLayout().getDescription() + ")" : juce::String ("none");
    };

    out << description.name << "\n"
        << "  vendor:     " << description.manufacturerName << "\n"
        << "  version:    " << description.version << "\n"
        << "  category:   " << description.category << "\n"
        << "  format:     " << description.pluginFormatName << ", unique id " << juce::String::toHexString (description.uniqueId) << "\n"
        << "  module:     " << bundle.getFullPathName() << "\n"
        << "  buses:      input " << busName (true) << ", output " << busName (false) << "\n"
        << "  layouts:    " << accepted.joinIntoString (", ") << (refused.isEmpty() ? "" : " (refused: " + refused.joinIntoString (", ") + ")")
        << "\n"
        << "  latency:    " << latency << " samples at " << commandLine.sampleRate << " Hz ("
        << juce::String (1000.0 * latency / commandLine.sampleRate, 3) << " ms)\n"
        << "  tail:       " << instance.getTailLengthSeconds() << " s\n"
        << "  programs:   " << instance.getNumPrograms() << "\n"
        << "  parameters: " << module.getParameters().size() << "\n\n";

    const auto& parameters = module.getParameters();
    // setw only pads, so a value wider than its column pushes the columns after it to the right.
    out << "  " << std::left << std::setw (6) << "index" << std::setw (12) << "identifier" << std::setw (16) << "name"
        << std::setw (10) << "default"
        << "value text\n";

    for (size_t index = 0; index < parameters.size(); ++index)
    {
        const auto& entry = parameters[index];
        // Parameters the module publishes under no product identifier, such as the framework's
        // bypass, show "-".
        const auto identifier = entry.identifier.isNotEmpty() ? entry.identifier : juce::String ("-");

        // Names are cut to 64 characters, the default value is the normalised 0..1 value with four
        // decimals, and the current value text is quoted.
        out << "  " << std::left << std::setw (6) << index << std::setw (12) << identifier << std::setw (16)
            << entry.parameter->getName (64) << std::setw (10) << juce::String (entry.parameter->getDefaultValue(), 4)
            << "\"" << entry.parameter->getCurrentValueAsText() << "\"\n";
    }
}

} // namespace veltrane::cli
