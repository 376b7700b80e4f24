// The settings document (the state chunk hosts keep in their projects) and the base's own
// program list.

#if defined (_WIN32)
 #ifndef NOMINMAX
  #define NOMINMAX
 #endif
 #ifndef WIN32_LEAN_AND_MEAN
  #define WIN32_LEAN_AND_MEAN
 #endif
 #include <windows.h>
#endif

#include "framework/AudioProcessorTavrel.h"

#include <expat.h>
#include <fmt/format.h>

#include <algorithm>

#include <climits>
#include <cmath>
#include <cstring>
#include <ctime>

#if ! JUCE_WINDOWS
 #include <pwd.h>
 #include <unistd.h>
#endif

namespace juce
{

namespace
{
    constexpr auto settingsTag = "settings";
    constexpr auto xmlDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    constexpr uint32 chunkMagic = 0x21324356;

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

    /** True for a name that the framework's parser reads back as one attribute name: letters,
        digits and the characters _ - : . only. Documents are read with names of these alone.
    */
    bool isReadableAttributeName (const String& name)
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

    /** A parameter value with four decimals and a decimal point, whatever the process locale
        says (as printf's "%.4f" writes it in the "C" locale).
    */
    String formatParameterValue (float value)
    {
        char buffer[64] = {};
        const auto result = fmt::format_to_n (buffer, sizeof (buffer) - 1, "{:.4f}", (double) value);
        return String (buffer, jmin (result.size, sizeof (buffer) - 1));
    }

    /** A value text read as a number by the framework's getDoubleValue. The framework adds up
        an exponent's digits in an int without looking at their count, so an exponent of more
        than four significant digits is shortened to 9999 first: beyond the range of a double
        either way, it reads as infinity or zero just the same.
    */
    double readNumber (const String& text)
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

    /** The host sample rate as whole Hz, truncated; 0 when it is not a usable number. */
    String sampleRateText (double rate)
    {
        if (! std::isfinite (rate) || rate <= (double) INT_MIN || rate >= (double) INT_MAX)
            return String (0);

        return String ((int) rate);
    }

    String currentTimeStamp()
    {
        const auto now = std::time (nullptr);
        std::tm utc {};

       #if JUCE_WINDOWS
        const auto converted = gmtime_s (&utc, &now) == 0;
        // Spelled out: not every Windows C runtime knows %F and %T. The text is the same.
        constexpr auto format = "%Y-%m-%dT%H:%M:%SZ";
       #else
        const auto converted = gmtime_r (&now, &utc) != nullptr;
        constexpr auto format = "%FT%TZ";
       #endif

        if (! converted)
            return {};

        char buffer[30] = {};
        const auto length = std::strftime (buffer, sizeof (buffer), format, &utc);
        return String (buffer, length);
    }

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
    class DocumentReader
    {
    public:
        struct Attribute
        {
            String name;
            String value;
        };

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
            XML_SetElementHandler (current, &DocumentReader::startElement, &DocumentReader::endElement);
            XML_SetProcessingInstructionHandler (current, &DocumentReader::processingInstruction);
            XML_SetStartDoctypeDeclHandler (current, &DocumentReader::startDoctype);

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
            const auto isSpace = [] (char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };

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
            auto& reader = *static_cast<DocumentReader*> (userData);
            const auto isRoot = reader.tagName.isEmpty();
            const auto tag = String::fromUTF8 (name);

            if (! isReadableAttributeName (tag))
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

                if (++reader.numAttributes > maxAttributes || ! isReadableAttributeName (attribute))
                    return reader.refuse();

                if (isRoot)
                    reader.attributes.push_back ({ attribute, String::fromUTF8 (atts[1]) });
            }
        }

        static void XMLCALL endElement (void* userData, const XML_Char*)
        {
            auto& reader = *static_cast<DocumentReader*> (userData);

            if (reader.endOfEmptyElementDue)
                reader.endOfEmptyElementDue = false;
            else
                --reader.depth;
        }

        static void XMLCALL processingInstruction (void* userData, const XML_Char*, const XML_Char*)
        {
            auto& reader = *static_cast<DocumentReader*> (userData);

            if (reader.depth > 0)
                reader.refuse();
        }

        static void XMLCALL startDoctype (void* userData, const XML_Char*, const XML_Char*, const XML_Char*, int)
        {
            static_cast<DocumentReader*> (userData)->refuse();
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

    /** Reads the document of a state chunk: the wrapper's header (magic number and text
        length), then the XML text, which ends at the first zero byte.
    */
    bool readChunk (const void* data, int sizeInBytes, DocumentReader& reader)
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

        return reader.read (text, length);
    }
/** The value with every character that an XML 1.0 document cannot hold, even as a character
    reference (the control characters other than tab, line feed and carriage return, and
    U+FFFE and U+FFFF), replaced by U+FFFD. The document reader refuses a document that holds
    one, so a value taken from the system (a host program's path, an account name) could
    otherwise make every later save unreadable, and with it every parameter value. Values
    without such characters come back as they are, without a copy.
*/
String withCharactersXmlCanHold (const String& value)
{
    const auto cannotBeHeld = [] (juce_wchar c)
    {
        return (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0xfffe || c == 0xffff;
    };

    auto text = value.getCharPointer();

    while (! text.isEmpty() && ! cannotBeHeld (*text))
        ++text;

    if (text.isEmpty())
        return value;

    String held;

    for (auto c = value.getCharPointer(); ! c.isEmpty(); ++c)
        held += cannotBeHeld (*c) ? (juce_wchar) 0xfffd : *c;

    return held;
}

} // namespace

//==============================================================================
int AudioProcessorTavrel::getNumPrograms()
{
    ensureDefaultProgram();
    return jmax (1, (int) programs.size());
}

int AudioProcessorTavrel::getCurrentProgram()
{
    return currentProgram;
}

void AudioProcessorTavrel::setCurrentProgram (int index)
{
    currentProgram = index;

    if (controlsDirty.load (std::memory_order_relaxed))
        return;

    if (AudioProcessorTavrel::getNumPrograms() <= 1 || index == lastLoadedProgram)
        return;

    if (! isPositiveAndBelow (index, (int) programs.size()))
        return;

    lastLoadedProgram = index;

    const auto text = String (xmlDeclaration) + " <" + settingsTag + " " + programs[(size_t) index].second + " />";

    if (auto xml = parseXML (text))
    {
        copyXmlToBinary (*xml, programStateBuffer);
        setStateInformation (programStateBuffer.getData(), (int) programStateBuffer.getSize());
    }
    else
    {
        // A program whose text does not parse applies nothing, like any other invalid state.
        setStateInformation (nullptr, 0);
    }
}

const String AudioProcessorTavrel::getProgramName (int index)
{
    ensureDefaultProgram();

    if (! isPositiveAndBelow (index, (int) programs.size()))
        return {};

    return programs[(size_t) index].first;
}

void AudioProcessorTavrel::changeProgramName (int, const String&)
{
    ensureDefaultProgram();
}

void AudioProcessorTavrel::ensureDefaultProgram()
{
    if (programs.empty())
        programs.emplace_back ("Default", String());
}

//==============================================================================
void AudioProcessorTavrel::getStateInformation (MemoryBlock& destData)
{
    XmlElement settings (settingsTag);

    setStoredAttribute ("plugin", JucePlugin_Name);
    setStoredAttribute ("pluginversion", String (VELTRANE_PLUGIN_VERSION_NUMBER));
    setStoredAttribute ("date_modified", currentTimeStamp());
    setStoredAttribute ("daw", dawFromHostPath (File::getSpecialLocation (File::hostApplicationPath).getFullPathName()));
    setStoredAttribute ("samplerate", sampleRateText (getSampleRate()));
    setStoredAttribute ("username", currentUserName());

    for (auto* parameter : getParameters())
    {
        if (auto* withID = dynamic_cast<AudioProcessorParameterWithID*> (parameter))
        {
            settings.setAttribute (Identifier (withID->getParameterID()), formatParameterValue (withID->getValue()));
            storedAttributes.erase (withID->getParameterID());
        }
    }

    for (const auto& [name, value] : storedAttributes)
        settings.setAttribute (Identifier (name), value);

    copyXmlToBinary (settings, destData);
}

void AudioProcessorTavrel::setStateInformation (const void* data, int sizeInBytes)
{
    loadSettings (data, sizeInBytes);
}

bool AudioProcessorTavrel::loadSettings (const void* data, int sizeInBytes)
{
    DocumentReader document;
    const auto valid = readChunk (data, sizeInBytes, document) && document.tagName == settingsTag;

    if (valid)
    {
        for (auto* parameter : getParameters())
        {
            auto* withID = dynamic_cast<AudioProcessorParameterWithID*> (parameter);

            if (withID == nullptr)
                continue;

            const auto& id = withID->getParameterID();
            auto value = (double) withID->getValue();

            // The first attribute of that name counts.
            const auto found = std::find_if (document.attributes.begin(), document.attributes.end(),
                                             [&id] (const auto& attribute) { return attribute.name == id; });

            if (found != document.attributes.end())
                value = readNumber (found->value);

            // Clamped before narrowing, so that huge values and NaN never reach the float
            // conversion; NaN becomes 0.
            withID->setValue ((float) std::fmin (1.0, std::fmax (0.0, value)));
        }

        storedAttributes.clear();

        // In document order, so that of twins the last one with a value is kept.
        for (const auto& [name, value] : document.attributes)
            if (value.isNotEmpty())
                setStoredAttribute (name, value);
    }

    controlsDirty.store (true, std::memory_order_release);
    return valid;
}

//==============================================================================
void AudioProcessorTavrel::setStoredAttribute (const String& name, const String& value)
{
    // A name that the document's parser would not read back as one attribute name would make
    // every later save unreadable, and with it every parameter value.
    if (! isReadableAttributeName (name))
        return;

    storedAttributes[name] = withCharactersXmlCanHold (value);
}

std::vector<std::string> AudioProcessorTavrel::splitString (const std::string& text)
{
    std::vector<std::string> parts;
    std::string part;

    for (const auto c : text)
    {
        if (c == '/')
        {
            parts.push_back (part);
            part.clear();
        }
        else
        {
            part += c;
        }
    }

    if (! part.empty())
        parts.push_back (part);

    return parts;
}

String AudioProcessorTavrel::dawFromHostPath (const String& fullPath)
{
    const auto parts = splitString (fullPath.replaceCharacter ('\\', '/').toStdString());
    const auto n = (int) parts.size();
    const auto start = jmax (1, jmin (n / 2, n - 1));

    std::string joined;

    for (auto i = start; i < n; ++i)
    {
        if (i > start)
            joined += '/';

        joined += parts[(size_t) i];
    }

    return String::fromUTF8 (joined.c_str(), (int) joined.size());
}

String AudioProcessorTavrel::currentUserName()
{
   #if JUCE_WINDOWS
    WCHAR buffer[256] = {};
    DWORD size = 255;
    GetUserNameW (buffer, &size);
    return String (buffer);
   #else
    auto bufferSize = sysconf (_SC_GETPW_R_SIZE_MAX);

    if (bufferSize <= 0)
        bufferSize = 16384;

    for (int attempt = 0; attempt < 4; ++attempt)
    {
        std::vector<char> buffer ((size_t) bufferSize);
        passwd entry {};
        passwd* result = nullptr;

        const auto error = getpwuid_r (geteuid(), &entry, buffer.data(), buffer.size(), &result);

        if (error == ERANGE)
        {
            bufferSize *= 4;
            continue;
        }

        if (error != 0 || result == nullptr || result->pw_name == nullptr)
            return {};

        return String::fromUTF8 (result->pw_name);
    }

    return {};
   #endif
}

} // namespace juce
