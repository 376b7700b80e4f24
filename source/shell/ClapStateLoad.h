// The CLAP plug-in's state loading, which tells the host when a chunk was turned down and also
// reads the state chunks of the VST3 module.

#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>
#include <utility>

/** The settings document inside a state chunk that the VST3 module wrote: its chunk carries a
    bypass header ("VstW") and a bank header ("CcnK", "FBCh") in front of the document, as VST2
    hosts expect. Returns the document's offset and size in the chunk, or nothing when the
    chunk does not start with those headers or its sizes do not fit.
*/
std::optional<std::pair<size_t, size_t>> findDocumentInVst3State (const void* data, size_t sizeInBytes);

/** The CLAP plug-in's state loading, which its wrapper calls instead of setStateInformation()
    so that a host learns when a chunk was turned down: loads a settings document, or the one
    inside a state chunk of the VST3 module, and returns false, with nothing changed, for
    anything else.
*/
bool clapJuceExtensionLoadState (juce::AudioProcessor& processor, const void* data, int sizeInBytes);
