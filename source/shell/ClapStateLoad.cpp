// The CLAP plug-in's state loading and the search for the settings document in a VST3 state
// chunk: see ClapStateLoad.h.

#include "shell/ClapStateLoad.h"

#include "framework/AudioProcessorTavrel.h"

#include <cstring>

namespace
{
/** A big-endian 32-bit field of a header; the caller has checked that it lies inside. */
juce::uint32 readBigEndian (const char* data, size_t offset)
{
    return juce::ByteOrder::bigEndianInt (data + offset);
}

bool hasTag (const char* data, size_t sizeInBytes, size_t offset, const char* tag)
{
    return offset + 4 <= sizeInBytes && std::memcmp (data + offset, tag, 4) == 0;
}
} // namespace

std::optional<std::pair<size_t, size_t>> findDocumentInVst3State (const void* data, size_t sizeInBytes)
{
    const auto* bytes = static_cast<const char*> (data);

    // "VstW", the header's size after its first 8 bytes, a version and the bypass flag.
    if (bytes == nullptr || ! hasTag (bytes, sizeInBytes, 0, "VstW") || sizeInBytes < 8)
        return std::nullopt;

    const auto bank = (size_t) readBigEndian (bytes, 4) + 8;

    // The bank header: "CcnK", its size, "FBCh", then the chunk's size at byte 156 and the
    // chunk itself from byte 160.
    constexpr size_t bankHeaderSize = 160;

    if (bank > sizeInBytes || sizeInBytes - bank < bankHeaderSize || ! hasTag (bytes, sizeInBytes, bank, "CcnK") || ! hasTag (bytes, sizeInBytes, bank + 8, "FBCh"))
        return std::nullopt;

    const auto documentSize = (size_t) readBigEndian (bytes, bank + bankHeaderSize - 4);
    const auto documentStart = bank + bankHeaderSize;

    if (documentSize > sizeInBytes - documentStart)
        return std::nullopt;

    return std::make_pair (documentStart, documentSize);
}

bool clapJuceExtensionLoadState (juce::AudioProcessor& processor, const void* data, int sizeInBytes)
{
    auto* product = dynamic_cast<juce::AudioProcessorTavrel*> (&processor);

    if (product == nullptr || data == nullptr || sizeInBytes <= 0)
        return false;

    // A chunk that starts as the VST3 module's does is read as one, or not at all.
    if (hasTag (static_cast<const char*> (data), (size_t) sizeInBytes, 0, "VstW"))
    {
        const auto document = findDocumentInVst3State (data, (size_t) sizeInBytes);
        return document.has_value() && product->loadSettings (static_cast<const char*> (data) + document->first, (int) document->second);
    }

    return product->loadSettings (data, sizeInBytes);
}
