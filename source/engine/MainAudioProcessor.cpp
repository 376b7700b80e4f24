#include "engine/MainAudioProcessor.h"

#include "editor/MainAudioProcessorEditor.h"

const std::vector<std::string>& MainAudioProcessor::getModeNames()
{
    static const std::vector<std::string> names { "Transistor", "Tubes I", "Tubes II", "Comp.fast", "Comp.slow" };
    return names;
}

MainAudioProcessor::MainAudioProcessor()
    : AudioProcessorTavrel (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
}

MainAudioProcessor::~MainAudioProcessor() = default;

//==============================================================================
const juce::String MainAudioProcessor::getName() const { return JucePlugin_Name; }
void MainAudioProcessor::prepareToPlay (double, int) {}
void MainAudioProcessor::releaseResources() {}
double MainAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool MainAudioProcessor::acceptsMidi() const { return false; }
bool MainAudioProcessor::producesMidi() const { return false; }
bool MainAudioProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorEditor* MainAudioProcessor::createEditor()
{
    return new MainAudioProcessorEditor (*this);
}

bool MainAudioProcessor::hasEditor() const { return true; }

// One program with an empty name; selecting programs changes nothing.
int MainAudioProcessor::getNumPrograms() { return 1; }
int MainAudioProcessor::getCurrentProgram() { return 0; }
void MainAudioProcessor::setCurrentProgram (int) {}
const juce::String MainAudioProcessor::getProgramName (int) { return {}; }
void MainAudioProcessor::changeProgramName (int, const juce::String&) {}

bool MainAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto& output = layouts.getMainOutputChannelSet();

    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;

    return layouts.getMainInputChannelSet() == output;
}

//==============================================================================
void MainAudioProcessor::updateControls()
{
    const auto rate = getSampleRate();

    if (rate > 999.0 && rate < 10000000001.0)
        lastSampleRate = rate;

    oversamplingFactor = lastSampleRate <= 70000.0 ? 2 : 1;
}

juce::StereoFrame MainAudioProcessor::processFrame (juce::StereoFrame in)
{
    return in;
}
