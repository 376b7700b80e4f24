// Reads the settings document of a state chunk with expat: see SettingsDocumentReaderTavrel.h.

#include "framework/SettingsDocumentReaderTavrel.h"

#include <expat.h>

#include <cstring>
#include <memory>
#include <string>
#include <type_traits>

namespace juce
{

namespace
{
    /** Largest XML text that a state chunk may carry. The product writes about 1 kB; the limit
        bounds the time and memory that reading a hostile chunk can take.
    */
    constexpr int maxDocumentBytes = 256 * 1024;

    /** Deepest nesting of elements in a document. The framework's parser descends one level
        of recursion per nested element, so this bounds the stack that a chunk can use. A
        settings document has no children at all.
    */
    constexpr int maxNestingDepth = 256;

    /** Most attributes in a document. A settings document has 30; each save sets every stored
        attribute on an element that looks for the name in all attributes before it.
    */
    constexpr int maxAttributes = 4096;

    /** Most elements with twins (attributes of the same name) in a document. Each is read
        once more; a settings document has none.
    */
    constexpr int maxElementsWithTwins = 64;

    /**
        Reads the text of a state chunk with expat into the document element's tag name and
        attributes, in document order; twins (attributes of the same name in one element,
        which XML forbids and older documents may hold) are kept.

        Only one well-formed document is read, and of those only what the settings were
        always read from: UTF-8 text without a byte order mark and without a document type
        declaration, whose element and attribute names are letters, digits and _ - : . only,
        with no processing instruction inside the element, elements that are not empty
        nested no deeper than maxNestingDepth, and no more than maxAttributes attributes in
        all. Anything else reads as no document.
    */
    class ExpatDocument
    {
    public:
        using Attribute = SettingsDocumentReaderTavrel::Attribute;

        /** Reads a text; false when it is not such a document. */
        bool read (const char* text, int numBytes)
        {
            // White space before the declaration is no part of the document.
            while (numBytes > 0 && (*text == ' ' || *text == '\t' || *text == '\r' || *text == '\n'))
            {
                ++text;
                --numBytes;
            }

            if (numBytes >= 3 && std::memcmp (text, "\xef\xbb\xbf", 3) == 0)
                return false;

            std::string renamed;
            const char* source = text;
            auto sourceBytes = (size_t) numBytes;
            twinMarker.clear();

            for (int retry = 0;; ++retry)
            {
                switch (parse (source, sourceBytes))
                {
                    case Outcome::read:
                        return true;

                    case Outcome::refused:
                        return false;

                    case Outcome::twinAt:
                        break;
                }

                // expat refuses twins. From the twin on, every attribute name of that tag is
                // given a marker of its own that occurs nowhere in the text, which makes the
                // names unique; the markers are taken off again as the attributes are
                // collected, and the text is read once more.
                if (retry >= maxElementsWithTwins)
                    return false;

                if (renamed.empty())
                {
                    renamed.assign (text, (size_t) numBytes);
                    twinMarker = newTwinMarker (renamed);
                }

                markNamesFrom ((size_t) errorIndex, renamed);
                source = renamed.data();
                sourceBytes = renamed.size();
            }
        }

        String tagName;
        std::vector<Attribute> attributes;

    private:
        enum class Outcome
        {
            read,
            refused,
            twinAt
        };

        Outcome parse (const char* text, size_t numBytes)
        {
            tagName = {};
            attributes.clear();
            depth = 0;
            numAttributes = 0;
            endOfEmptyElementDue = false;

            std::unique_ptr<std::remove_pointer_t<XML_Parser>, decltype (&XML_ParserFree)> parser (XML_ParserCreate ("UTF-8"), &XML_ParserFree);

            if (parser == nullptr)
                return Outcome::refused;

            current = parser.get();
            currentText = text;
            currentBytes = numBytes;
            XML_SetUserData (current, this);
            XML_SetElementHandler (current, &ExpatDocument::startElement, &ExpatDocument::endElement);
            XML_SetProcessingInstructionHandler (current, &ExpatDocument::processingInstruction);
            XML_SetStartDoctypeDeclHandler (current, &ExpatDocument::startDoctype);

            if (XML_Parse (current, text, (int) numBytes, XML_TRUE) == XML_STATUS_OK)
                return Outcome::read;

            if (XML_GetErrorCode (current) == XML_ERROR_DUPLICATE_ATTRIBUTE)
            {
                errorIndex = (int64) XML_GetCurrentByteIndex (current);

                if (errorIndex > 0 && errorIndex < (int64) numBytes)
                    return Outcome::twinAt;
            }

            return Outcome::refused;
        }

        /** "_·<n>·": a name may hold it, a name of the document cannot (· is no letter). */
        static std::string newTwinMarker (const std::string& text)
        {
            for (int n = 0;; ++n)
            {
                auto marker = "_\xc2\xb7" + std::to_string (n) + "\xc2\xb7";

                if (text.find (marker) == std::string::npos)
                    return marker;
            }
        }

        /** Gives the names of the attributes from the one at position to the end of their
            tag the marker and a number each. expat has read the whole tag, so it is known to
            be name="value" or name='value' pairs apart by white space, up to > or />.
        */
        void markNamesFrom (size_t position, std::string& text)
        {
            std::vector<size_t> nameStarts;
            const auto isSpace = [] (char c)
            { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };

            while (position < text.size() && text[position] != '>' && text[position] != '/')
            {
                nameStarts.push_back (position);
                const auto quote = text.find_first_of ("\"'", position);
                const auto end = quote == std::string::npos ? std::string::npos : text.find (text[quote], quote + 1);

                if (end == std::string::npos)
                    break;

                for (position = end + 1; position < text.size() && isSpace (text[position]);)
                    ++position;
            }

            for (auto start = nameStarts.rbegin(); start != nameStarts.rend(); ++start)
                text.insert (*start, twinMarker + std::to_string (numMarkedNames++) + "\xc2\xb7");
        }

        /** An attribute's name without the marker that markNamesFrom() gave it. */
        String attributeName (const XML_Char* name) const
        {
            if (! twinMarker.empty() && std::strncmp (name, twinMarker.c_str(), twinMarker.size()) == 0)
                if (const auto* end = std::strstr (name + twinMarker.size(), "\xc2\xb7"))
                    return String::fromUTF8 (end + 2);

            return String::fromUTF8 (name);
        }

        void refuse()
        {
            XML_StopParser (current, XML_FALSE);
        }

        /** True in the start handler of an element written as one tag, <name/>. */
        bool isEmptyElementTag() const
        {
            const auto end = (int64) XML_GetCurrentByteIndex (current) + XML_GetCurrentByteCount (current);
            return end >= 2 && end <= (int64) currentBytes && currentText[end - 2] == '/';
        }

        static void XMLCALL startElement (void* userData, const XML_Char* name, const XML_Char** atts)
        {
            auto& reader = *static_cast<ExpatDocument*> (userData);
            const auto isRoot = reader.tagName.isEmpty();
            const auto tag = String::fromUTF8 (name);

            if (! SettingsDocumentReaderTavrel::isReadableName (tag))
                return reader.refuse();

            if (reader.isEmptyElementTag())
                reader.endOfEmptyElementDue = true;
            else if (++reader.depth > maxNestingDepth)
                return reader.refuse();

            if (isRoot)
                reader.tagName = tag;

            for (; atts[0] != nullptr; atts += 2)
            {
                const auto attribute = reader.attributeName (atts[0]);

                if (++reader.numAttributes > maxAttributes || ! SettingsDocumentReaderTavrel::isReadableName (attribute))
                    return reader.refuse();

                if (isRoot)
                    reader.attributes.push_back ({ attribute, String::fromUTF8 (atts[1]) });
            }
        }

        static void XMLCALL endElement (void* userData, const XML_Char*)
        {
            auto& reader = *static_cast<ExpatDocument*> (userData);

            if (reader.endOfEmptyElementDue)
                reader.endOfEmptyElementDue = false;
            else
                --reader.depth;
        }

        static void XMLCALL processingInstruction (void* userData, const XML_Char*, const XML_Char*)
        {
            auto& reader = *static_cast<ExpatDocument*> (userData);

            if (reader.depth > 0)
                reader.refuse();
        }

        static void XMLCALL startDoctype (void* userData, const XML_Char*, const XML_Char*, const XML_Char*, int)
        {
            static_cast<ExpatDocument*> (userData)->refuse();
        }

        XML_Parser current = nullptr;
        const char* currentText = nullptr;
        size_t currentBytes = 0;
        std::string twinMarker;
        int numMarkedNames = 0;
        int64 errorIndex = 0;
        int depth = 0;
        int numAttributes = 0;
        bool endOfEmptyElementDue = false;
    };
} // namespace

bool SettingsDocumentReaderTavrel::isReadableName (const String& name)
{
    if (name.isEmpty())
        return false;

    for (auto p = name.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        if (! (CharacterFunctions::isLetterOrDigit (c) || c == '_' || c == '-' || c == ':' || c == '.'))
            return false;
    }

    return true;
}

double SettingsDocumentReaderTavrel::readNumber (const String& text)
{
    auto utf8 = text.toStdString();

    for (size_t i = 0; i < utf8.size(); ++i)
    {
        if (utf8[i] != 'e' && utf8[i] != 'E')
            continue;

        auto start = i + 1;

        if (start < utf8.size() && (utf8[start] == '+' || utf8[start] == '-'))
            ++start;

        auto significant = start;

        while (significant < utf8.size() && utf8[significant] == '0')
            ++significant;

        auto end = significant;

        while (end < utf8.size() && utf8[end] >= '0' && utf8[end] <= '9')
            ++end;

        if (end - significant > 4)
            utf8.replace (start, end - start, "9999");
    }

    return String::fromUTF8 (utf8.data(), (int) utf8.size()).getDoubleValue();
}

bool SettingsDocumentReaderTavrel::readChunk (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8)
        return false;

    const auto* bytes = static_cast<const uint8*> (data);

    if (ByteOrder::littleEndianInt (bytes) != chunkMagic)
        return false;

    const auto statedLength = (int32) ByteOrder::littleEndianInt (bytes + 4);

    if (statedLength <= 0)
        return false;

    const auto textLength = jmin (sizeInBytes - 8, (int) statedLength);
    const auto* text = reinterpret_cast<const char*> (bytes + 8);
    int length = 0;

    while (length < textLength && text[length] != 0)
        ++length;

    if (length > maxDocumentBytes)
        return false;

    return read (text, length);
}

bool SettingsDocumentReaderTavrel::read (const char* text, int numBytes)
{
    ExpatDocument document;
    const auto wasRead = document.read (text, numBytes);
    tagName = wasRead ? std::move (document.tagName) : String();
    attributes = wasRead ? std::move (document.attributes) : std::vector<Attribute>();
    return wasRead;
}

} // namespace juce
