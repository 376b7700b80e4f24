// Reads the settings document that a state chunk carries, and nothing else.

#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace juce
{

/**
    The reader of the settings document: a state chunk's header (magic number and text length),
    then the XML text, read with expat into the document element's tag name and attributes, in
    document order. Twins (attributes of the same name in one element, which XML forbids and
    older documents may hold) are kept.

    Only one well-formed document is read, and of those only what the settings were always
    read from: UTF-8 text without a byte order mark and without a document type declaration,
    whose element and attribute names are letters, digits and _ - : . only, with no processing
    instruction inside the element, and within limits on size, nesting and attributes that
    bound the time, memory and stack a hostile chunk can take. Anything else reads as no
    document.
*/
class SettingsDocumentReaderTavrel final
{
public:
    /** One attribute of the document element. */
    struct Attribute
    {
        String name;
        String value;
    };

    /** The first four bytes of every state chunk, little-endian. */
    static constexpr uint32 chunkMagic = 0x21324356;

    /** Reads the document of a state chunk; the text ends at the first zero byte. False, with
        no tag and no attributes, when the chunk holds no such document.
    */
    bool readChunk (const void* data, int sizeInBytes);

    /** Reads a document's text; false, with no tag and no attributes, when it is not such a
        document.
    */
    bool read (const char* text, int numBytes);

    /** True for a name that the framework's parser reads back as one attribute name: letters,
        digits and the characters _ - : . only. Documents are read with names of these alone.
    */
    static bool isReadableName (const String& name);

    /** A value text read as a number by the framework's getDoubleValue. The framework adds up
        an exponent's digits in an int without looking at their count, so an exponent of more
        than four significant digits is shortened to 9999 first: beyond the range of a double
        either way, it reads as infinity or zero just the same.
    */
    static double readNumber (const String& text);

    /** The document element's tag name. */
    String tagName;

    /** The document element's attributes, in document order. */
    std::vector<Attribute> attributes;
};

} // namespace juce
