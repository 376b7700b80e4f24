// A state chunk loaded into the equaliser and what must hold of it afterwards: see
// StateCheck.h.

#include "StateCheck.h"

#include "engine/MainAudioProcessor.h"
#include "framework/ExactlyEqualTavrel.h"

#include <climits>
#include <cmath>
#include <vector>

namespace veltrane::fuzz
{

namespace
{
    // checkLayout and checkStateLoad compare the chunk's first four bytes, read little-endian,
    // against this value to tell whether the chunk starts with the wrapper's header.
    constexpr juce::uint32 chunkMagic = 0x21324356;

    // Besides the parameters, every saved settings element must carry these six attributes;
    // checkDocument looks each one up by name and requires at least the parameter count plus six
    // attributes.
    const char* const informationNames[] { "date_modified", "daw", "plugin", "pluginversion", "samplerate", "username" };

    // The layout is a 4-byte magic, a 4-byte length, the text and one zero byte; a 30-byte chunk
    // must hold 21 in its length field, which is also the length chunkText returns.
    std::string checkLayout (const juce::MemoryBlock& chunk)
    {
        const auto* bytes = static_cast<const juce::uint8*> (chunk.getData());
        const auto size = chunk.getSize();

        // Ten bytes is the least that holds the eight header bytes, the trailing zero and one byte
        // of text.
        if (size < 10)
            return "the saved chunk has only " + std::to_string (size) + " bytes";

        if (juce::ByteOrder::littleEndianInt (bytes) != chunkMagic)
            return "the saved chunk does not start with the magic number";

        if (juce::ByteOrder::littleEndianInt (bytes + 4) != size - 9)
            return "the saved chunk's length field does not match its size";

        if (bytes[size - 1] != 0)
            return "the saved chunk does not end with a zero byte";

        // chunkText leaves out the trailing zero, so any zero or newline found here lies inside
        // the document itself.
        const auto text = chunkText (chunk);

        if (text.find ('\0') != std::string::npos || text.find ('\n') != std::string::npos)
            return "the saved text is not one line";

        return {};
    }

    /** The parameters with identifiers, in the processor's order. */
    std::vector<juce::AudioProcessorParameterWithID*> parametersWithID (juce::AudioProcessor& processor)
    {
        std::vector<juce::AudioProcessorParameterWithID*> result;

        // Parameters without an identifier are dropped, and the rest keep the processor's order,
        // so index i here is meant to match attribute i of the saved element.
        for (auto* parameter : processor.getParameters())
            if (auto* withID = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
                result.push_back (withID);

        return result;
    }

    /** Checks the saved document's element and returns its parameter values, as numbers. */
    std::string checkDocument (juce::AudioProcessor& processor, const juce::MemoryBlock& chunk, std::vector<double>& written)
    {
        const auto text = chunkText (chunk);
        auto xml = juce::parseXML (juce::String::fromUTF8 (text.data(), (int) text.size()));

        if (xml == nullptr || ! xml->hasTagName ("settings"))
            return "the saved text is not a settings element: " + text;

        const auto parameters = parametersWithID (processor);
        const auto numAttributes = xml->getNumAttributes();

        // This count check runs before the loop below reads attributes by parameter index.
        if (numAttributes < (int) parameters.size() + 6)
            return "the saved element has only " + std::to_string (numAttributes) + " attributes";

        written.clear();

        for (size_t i = 0; i < parameters.size(); ++i)
        {
            if (xml->getAttributeName ((int) i) != parameters[i]->getParameterID())
                return "attribute " + std::to_string (i) + " is not parameter " + parameters[i]->getParameterID().toStdString();

            written.push_back (xml->getAttributeValue ((int) i).getDoubleValue());
        }

        // Each attribute after the parameters is compared with the one before it; with three
        // parameters, i starts at 4 and compares attributes 3 and 4. The comparison is strict, so
        // a repeated name also fails.
        for (auto i = (int) parameters.size() + 1; i < numAttributes; ++i)
            if (! (xml->getAttributeName (i - 1) < xml->getAttributeName (i)))
                return "attribute " + xml->getAttributeName (i).toStdString() + " is out of name order";

        for (auto* name : informationNames)
            if (! xml->hasAttribute (name))
                return std::string ("the saved element has no ") + name;

        return {};
    }

    /** The processor every chunk is tried on, and the state it is brought back to first. */
    struct Subject
    {
        MainAudioProcessor processor;
        // The processor is declared first, so it is already constructed when this initialiser
        // saves its default state.
        juce::MemoryBlock initialState = saveState (processor);
        // A small stereo block whose only use is to make the processor run frames; it is cleared
        // before each call.
        juce::AudioBuffer<float> block { 2, 16 };
        juce::MidiBuffer midi;

        /** Runs frames until no control request is pending. Frames that see a changed
            parameter ask for another update, so this may take a few blocks.
        */
        void process()
        {
            // At most eight blocks, so a request that never clears cannot loop forever;
            // checkStateLoad reports it as a fault instead.
            for (int i = 0; i < 8 && processor.isControlUpdatePending(); ++i)
            {
                block.clear();
                processor.processBlock (block, midi);
            }
        }
    };
} // namespace

//==============================================================================
juce::MemoryBlock saveState (juce::AudioProcessor& processor)
{
    juce::MemoryBlock chunk;
    processor.getStateInformation (chunk);
    return chunk;
}

void loadState (juce::AudioProcessor& processor, const juce::MemoryBlock& chunk)
{
    processor.setStateInformation (chunk.getData(), (int) chunk.getSize());
}

std::string chunkText (const juce::MemoryBlock& chunk)
{
    // The header check is left to the caller: any chunk of nine bytes or more gives its bytes from
    // offset 8 up to, but not including, the last byte. A 12-byte chunk gives 3 bytes.
    if (chunk.getSize() < 9)
        return {};

    return std::string (static_cast<const char*> (chunk.getData()) + 8, chunk.getSize() - 9);
}

std::string documentDifference (const juce::MemoryBlock& first, const juce::MemoryBlock& second)
{
    const auto firstText = chunkText (first);
    const auto secondText = chunkText (second);
    const auto firstXml = juce::parseXML (juce::String::fromUTF8 (firstText.data(), (int) firstText.size()));
    const auto secondXml = juce::parseXML (juce::String::fromUTF8 (secondText.data(), (int) secondText.size()));

    // When either text fails to parse, the two texts count as the same document only if they are
    // identical byte for byte.
    if (firstXml == nullptr || secondXml == nullptr)
        return firstText == secondText ? std::string() : "the texts differ and do not both parse";

    if (firstXml->getTagName() != secondXml->getTagName())
        return "the tag names differ";

    const auto numAttributes = firstXml->getNumAttributes();

    if (numAttributes != secondXml->getNumAttributes())
        return "the numbers of attributes differ";

    for (int i = 0; i < numAttributes; ++i)
    {
        const auto name = firstXml->getAttributeName (i);

        if (name != secondXml->getAttributeName (i))
            return "attribute " + std::to_string (i) + " is " + name.toStdString() + " in one document and " + secondXml->getAttributeName (i).toStdString() + " in the other";

        // Only the value of date_modified is skipped; its name must still appear at the same
        // position in both documents.
        if (name != "date_modified" && firstXml->getAttributeValue (i) != secondXml->getAttributeValue (i))
            return "attribute " + name.toStdString() + " has another value";
    }

    const auto numChildren = firstXml->getNumChildElements();

    if (numChildren != secondXml->getNumChildElements())
        return "the numbers of child elements differ";

    // Passing false to isEquivalentTo makes the order of attributes within each child element
    // count as a difference.
    for (int i = 0; i < numChildren; ++i)
        if (! firstXml->getChildElement (i)->isEquivalentTo (secondXml->getChildElement (i), false))
            return "child element " + std::to_string (i) + " differs";

    return {};
}

std::vector<float> parameterValues (juce::AudioProcessor& processor)
{
    std::vector<float> values;

    for (auto* parameter : processor.getParameters())
        values.push_back (parameter->getValue());

    return values;
}

//==============================================================================
std::string checkStateLoad (const uint8_t* data, size_t size)
{
    // One processor serves every input and is built on the first call; reloading initialState
    // below gives each input the same starting point.
    static Subject subject;
    auto& processor = subject.processor;

    // setStateInformation takes an int size, so a larger input is skipped and reported as no
    // fault.
    if (size > (size_t) INT_MAX)
        return {};

    loadState (processor, subject.initialState);
    // The request raised by loading initialState is drained here, so the pending flag checked
    // after loading the input belongs to the input alone.
    subject.process();

    if (processor.isControlUpdatePending())
        return "processing did not pick up the control request";

    const auto valuesBefore = parameterValues (processor);
    const auto savedBefore = saveState (processor);

    processor.setStateInformation (data, (int) size);

    if (! processor.isControlUpdatePending())
        return "loading did not request a control update";

    for (auto value : parameterValues (processor))
        if (! (value >= 0.0f && value <= 1.0f))
            return "a parameter holds " + std::to_string (value) + " after loading";

    // A header needs more than eight bytes, the magic and a length field that is positive when
    // read as signed. Without one, the input must leave both the values and the saved document
    // unchanged.
    const auto hasHeader = size > 8 && juce::ByteOrder::littleEndianInt (data) == chunkMagic && (juce::int32) juce::ByteOrder::littleEndianInt (data + 4) > 0;

    const auto saved = saveState (processor);

    if (auto fault = checkLayout (saved); ! fault.empty())
        return fault;

    if (! hasHeader && (parameterValues (processor) != valuesBefore || ! documentDifference (saved, savedBefore).empty()))
        return "a chunk without the wrapper's header changed the state";

    std::vector<double> written;

    if (auto fault = checkDocument (processor, saved, written); ! fault.empty())
        return fault;

    // The saved chunk must load completely: every parameter takes the value written for it.
    for (auto* parameter : processor.getParameters())
        parameter->setValue (0.00001f);

    // Every parameter was first set to 0.00001 above, so one that this load fails to set is
    // caught, unless its written value happens to be that same number.
    loadState (processor, saved);

    const auto parameters = parametersWithID (processor);

    for (size_t i = 0; i < parameters.size(); ++i)
    {
        // The written number is clamped to 0..1 before the comparison; a written 1.7 is expected
        // to load as exactly 1.0.
        const auto expected = (float) std::fmin (1.0, std::fmax (0.0, written[i]));

        if (! juce::exactlyEqual (parameters[i]->getValue(), expected))
            return "parameter " + parameters[i]->getParameterID().toStdString() + " did not load back from the saved chunk";
    }

    const auto savedAgain = saveState (processor);

    // The time stamp's value is ignored, so two saves made at different moments still count as the
    // same document.
    if (auto difference = documentDifference (saved, savedAgain); ! difference.empty())
        return "saving after loading a saved chunk gives another document (" + difference + "):\n" + chunkText (saved) + "\n" + chunkText (savedAgain);

    return {};
}

} // namespace veltrane::fuzz
