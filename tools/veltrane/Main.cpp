// The veltrane command line: hosts the built VST3 module to show what a host sees, render WAV
// files, measure and plot the magnitude response, and make the demo.

#include "CommandError.h"
#include "CommandLine.h"
#include "Commands.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

int main (int argc, char* argv[])
{
    juce::StringArray arguments;

    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));

    using veltrane::cli::CommandError;

    try
    {
        const auto commandLine = veltrane::cli::CommandLine::parse (arguments);

        // JUCE's message machinery, on this thread: the VST3 hosting needs it.
        juce::ScopedJuceInitialiser_GUI juceInitialiser;
        veltrane::cli::runCommand (commandLine, std::cout);
        std::cout.flush();
        return 0;
    }
    catch (const CommandError& error)
    {
        std::cout.flush();
        std::cerr << "veltrane: " << error.what() << "\n";
        return error.getExitStatus();
    }
    catch (const std::exception& error)
    {
        std::cerr << "veltrane: " << error.what() << "\n";
        return 1;
    }
}
