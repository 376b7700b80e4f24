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

#include <climits>
#include <cmath>
#include <cstdio>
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

    /** True for a name that the framework's parser reads back as one attribute name: letters,
        digits and the characters _ - : . only.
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

    /** "%.4f" with a decimal point whatever the process locale says: the C runtime writes
        [-]digits, the locale's separator and four digits, or a text without digits for
        infinities and NaN; whatever stands between the integer digits and the last four
        digits is the separator.
    */
    String formatParameterValue (float value)
    {
        char buffer[64] = {};
        const auto length = std::snprintf (buffer, sizeof (buffer), "%.4f", (double) value);

        if (length <= 0 || (size_t) length >= sizeof (buffer))
            return String (buffer);

        const std::string text (buffer, (size_t) length);
        size_t integerEnd = text.empty() || text[0] != '-' ? 0 : 1;
        const auto digitsStart = integerEnd;

        while (integerEnd < text.size() && text[integerEnd] >= '0' && text[integerEnd] <= '9')
            ++integerEnd;

        if (integerEnd == digitsStart || text.size() < integerEnd + 5)
            return String (text);

        const auto fraction = text.substr (text.size() - 4);
        return String (text.substr (0, integerEnd) + "." + fraction);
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
        A single pass over a document's text that tells whether it is one well-formed XML
        document, without recursion.

        The framework's parser is lenient: it hands back an element whose text stops between
        two attributes, whose attribute value is not quoted or that is followed by other text,
        taking the attributes it read so far. It also recurses once per nested element and
        expands entities that a document type declaration defines, without limit. A settings
        document needs none of that, so only text that passes here is given to the parser:
        valid UTF-8 holding an optional declaration, comments and processing instructions,
        and one element without processing instructions inside, whose attribute values are
        quoted, whose elements close in order,
        nested no deeper than maxNestingDepth, with no more than maxAttributes attributes in
        all, and whose references are the predefined entities or character codes.
    */
    class DocumentCheck
    {
    public:
        DocumentCheck (const uint8* textToCheck, int numBytes) noexcept
            : text (textToCheck), length (numBytes)
        {
        }

        bool isWellFormed()
        {
            return isValidUtf8() && skipMisc() && readElement() && skipMisc() && position == length;
        }

    private:
        /** The parser steps over a multi-byte character by its first byte alone, so a broken
            sequence near the end would carry it past the end of the text.
        */
        bool isValidUtf8() const noexcept
        {
            for (int i = 0; i < length;)
            {
                const auto lead = text[i++];
                int numContinuations = 0;

                if (lead < 0x80)
                    continue;

                if (lead >= 0xc2 && lead <= 0xdf)
                    numContinuations = 1;
                else if (lead >= 0xe0 && lead <= 0xef)
                    numContinuations = 2;
                else if (lead >= 0xf0 && lead <= 0xf4)
                    numContinuations = 3;
                else
                    return false;

                for (; numContinuations > 0; --numContinuations, ++i)
                    if (i >= length || (text[i] & 0xc0) != 0x80)
                        return false;
            }

            return true;
        }

        static bool isSpace (uint8 c) noexcept
        {
            return c == ' ' || c == '\t' || c == '\r' || c == '\n';
        }

        /** The name characters of the framework's parser; every byte of a multi-byte UTF-8
            character is taken as one, and the parser itself refuses the ones it does not know.
        */
        static bool isNameByte (uint8 c) noexcept
        {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                || c == '_' || c == '-' || c == ':' || c == '.' || c >= 0x80;
        }

        bool startsWith (const char* prefix) const noexcept
        {
            for (int i = 0; prefix[i] != 0; ++i)
                if (position + i >= length || text[position + i] != (uint8) prefix[i])
                    return false;

            return true;
        }

        /** Moves past the next occurrence of the terminator; false when there is none. */
        bool skipPast (const char* terminator) noexcept
        {
            for (; position < length; ++position)
            {
                if (startsWith (terminator))
                {
                    position += (int) std::strlen (terminator);
                    return true;
                }
            }

            return false;
        }

        void skipSpace() noexcept
        {
            while (position < length && isSpace (text[position]))
                ++position;
        }

        /** White space, comments and processing instructions (the declaration among them). */
        bool skipMisc() noexcept
        {
            for (;;)
            {
                skipSpace();

                if (startsWith ("<!--"))
                {
                    position += 4;

                    if (! skipPast ("-->"))
                        return false;
                }
                else if (startsWith ("<?"))
                {
                    position += 2;

                    if (! skipPast ("?>"))
                        return false;
                }
                else
                {
                    return true;
                }
            }
        }

        bool readName (int& start, int& numBytes) noexcept
        {
            start = position;

            while (position < length && isNameByte (text[position]))
                ++position;

            numBytes = position - start;
            return numBytes > 0;
        }

        /** A reference after its '&': a predefined entity or a character code, then ';'. */
        bool readReference() noexcept
        {
            ++position;

            if (position < length && text[position] == '#')
            {
                ++position;
                const auto hex = position < length && text[position] == 'x';

                if (hex)
                    ++position;

                int64 code = 0;
                int digits = 0;

                for (; position < length; ++position)
                {
                    const auto digit = hex ? CharacterFunctions::getHexDigitValue (text[position])
                                           : (text[position] >= '0' && text[position] <= '9' ? text[position] - '0' : -1);

                    if (digit < 0)
                        break;

                    code = jmin ((int64) 0x110000, code * (hex ? 16 : 10) + digit);
                    ++digits;
                }

                return digits > 0 && code > 0 && code < 0x110000
                    && position < length && text[position++] == ';';
            }

            for (auto* entity : { "amp;", "lt;", "gt;", "quot;", "apos;" })
            {
                if (startsWith (entity))
                {
                    position += (int) std::strlen (entity);
                    return true;
                }
            }

            return false;
        }

        /** A start tag after its '<': the name, quoted attributes, then '>' or '/>'. */
        bool readStartTag (int& nameStart, int& nameBytes, bool& isEmpty) noexcept
        {
            if (! readName (nameStart, nameBytes))
                return false;

            for (;;)
            {
                const auto spaceBefore = position;
                skipSpace();

                if (startsWith ("/>"))
                {
                    position += 2;
                    isEmpty = true;
                    return true;
                }

                if (startsWith (">"))
                {
                    ++position;
                    isEmpty = false;
                    return true;
                }

                int attributeStart = 0, attributeBytes = 0;

                if (position == spaceBefore || ! readName (attributeStart, attributeBytes))
                    return false;

                if (++numAttributes > maxAttributes)
                    return false;

                skipSpace();

                if (! startsWith ("="))
                    return false;

                ++position;
                skipSpace();

                if (position >= length || (text[position] != '"' && text[position] != '\''))
                    return false;

                const auto quote = text[position++];

                for (;;)
                {
                    if (position >= length)
                        return false;

                    const auto c = text[position];

                    if (c == quote)
                    {
                        ++position;
                        break;
                    }

                    if (c == '&')
                    {
                        if (! readReference())
                            return false;
                    }
                    else
                    {
                        ++position;
                    }
                }
            }
        }

        bool readElement()
        {
            if (! startsWith ("<"))
                return false;

            ++position;
            int nameStart = 0, nameBytes = 0;
            bool isEmpty = false;

            if (! readStartTag (nameStart, nameBytes, isEmpty))
                return false;

            if (isEmpty)
                return true;

            std::vector<std::pair<int, int>> open { { nameStart, nameBytes } };

            while (position < length)
            {
                const auto c = text[position];

                if (c == '&')
                {
                    if (! readReference())
                        return false;
                }
                else if (c != '<')
                {
                    ++position;
                }
                else if (startsWith ("</"))
                {
                    position += 2;
                    int closeStart = 0, closeBytes = 0;

                    if (! readName (closeStart, closeBytes))
                        return false;

                    const auto [openStart, openBytes] = open.back();

                    if (closeBytes != openBytes || std::memcmp (text + closeStart, text + openStart, (size_t) openBytes) != 0)
                        return false;

                    skipSpace();

                    if (! startsWith (">"))
                        return false;

                    ++position;
                    open.pop_back();

                    if (open.empty())
                        return true;
                }
                else if (startsWith ("<!--"))
                {
                    position += 4;

                    if (! skipPast ("-->"))
                        return false;
                }
                else if (startsWith ("<![CDATA["))
                {
                    position += 9;

                    if (! skipPast ("]]>"))
                        return false;
                }
                else if (startsWith ("<?"))
                {
                    // Inside an element the parser steps back over a processing instruction
                    // that text follows, and reads the two again for ever.
                    return false;
                }
                else
                {
                    ++position;

                    if (! readStartTag (nameStart, nameBytes, isEmpty))
                        return false;

                    if (! isEmpty)
                    {
                        if ((int) open.size() >= maxNestingDepth)
                            return false;

                        open.emplace_back (nameStart, nameBytes);
                    }
                }
            }

            return false;
        }

        const uint8* text;
        const int length;
        int position = 0;
        int numAttributes = 0;
    };

    /** Checks a chunk before the framework's XML wrapper sees it: the wrapper reads the header
        from the pointer without looking at it, and its parser takes more than well-formed
        documents (see DocumentCheck).
    */
    bool isAcceptableChunk (const void* data, int sizeInBytes)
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
        const auto* text = bytes + 8;
        int length = 0;

        // The framework's text ends at the first zero byte.
        while (length < textLength && text[length] != 0)
            ++length;

        if (length > maxDocumentBytes)
            return false;

        return DocumentCheck (text, length).isWellFormed();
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
    std::unique_ptr<XmlElement> settings;

    if (isAcceptableChunk (data, sizeInBytes))
        settings = getXmlFromBinary (data, sizeInBytes);

    if (settings != nullptr && settings->getTagName() == settingsTag)
    {
        for (auto* parameter : getParameters())
        {
            auto* withID = dynamic_cast<AudioProcessorParameterWithID*> (parameter);

            if (withID == nullptr)
                continue;

            const auto& id = withID->getParameterID();
            auto value = (double) withID->getValue();

            // The element answers with the first attribute of that name.
            if (settings->hasAttribute (id))
                value = readNumber (settings->getStringAttribute (id));

            // Clamped before narrowing, so that huge values and NaN never reach the float
            // conversion; NaN becomes 0.
            withID->setValue ((float) std::fmin (1.0, std::fmax (0.0, value)));
        }

        storedAttributes.clear();

        // Taken from the front one by one, so that a long list costs linear time: the element
        // only answers for attributes by walking its list from the start.
        for (auto name = settings->getAttributeName (0); name.isNotEmpty(); name = settings->getAttributeName (0))
        {
            const auto value = settings->getAttributeValue (0);
            settings->removeAttribute (name);

            if (value.isNotEmpty())
                setStoredAttribute (name, value);
        }
    }

    controlsDirty.store (true, std::memory_order_release);
}

//==============================================================================
void AudioProcessorTavrel::setStoredAttribute (const String& name, const String& value)
{
    // A name that the document's parser would not read back as one attribute name would make
    // every later save unreadable, and with it every parameter value.
    if (! isReadableAttributeName (name))
        return;

    storedAttributes[name] = value;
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
