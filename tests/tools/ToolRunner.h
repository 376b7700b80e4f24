#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_graphics/juce_graphics.h>

namespace veltrane::test
{

/** What one run of the veltrane program left: its exit status and both output streams. */
struct ToolResult
{
    int exitStatus = -1;
    juce::String standardOutput;
    juce::String standardError;
};

/** Runs the built veltrane program with `arguments` and waits for it. */
ToolResult runTool (const juce::StringArray& arguments);

/** Runs any program (the first item, found on PATH) with the rest as its arguments, and waits. */
ToolResult runCommand (const juce::StringArray& commandLine);

/** A WAV file's samples and format, as read back by JUCE. */
struct WavContents
{
    juce::AudioBuffer<float> samples;
    double sampleRate = 0.0;
    int bitsPerSample = 0;
    bool isFloatingPoint = false;
};

/** Writes a WAV file: 8, 16 or 24-bit integer, or 32-bit float. */
void writeWav (const juce::File& file, const juce::AudioBuffer<float>& samples, double sampleRate, int bitsPerSample);

/** Reads a WAV file; fails the current test if it cannot. */
WavContents readWav (const juce::File& file);

/** A fresh folder for one test's files, removed again when this object goes. */
class ScratchFolder final
{
public:
    ScratchFolder();
    ~ScratchFolder();

    const juce::File& get() const noexcept { return folder; }
    juce::File operator[] (const juce::String& name) const { return folder.getChildFile (name); }

    /** The names of the files in the folder, sorted. */
    juce::StringArray listFiles() const;

private:
    juce::File folder;
};

} // namespace veltrane::test
