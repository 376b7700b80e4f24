// How the settings document writes its values: see SettingsTextTavrel.h.

#include "framework/SettingsTextTavrel.h"

#include <fmt/format.h>

#include <climits>
#include <cmath>
#include <ctime>

namespace juce
{

String SettingsTextTavrel::parameterValue (float value)
{
    char buffer[64] = {};
    // fmt formats without consulting the locale, so the point is always '.'. format_to_n writes at
    // most 63 bytes, which keeps the final zero. Its size is the length the whole text would need,
    // so jmin caps it to what was written. For example, 0.5f gives "0.5000".
    const auto result = fmt::format_to_n (buffer, sizeof (buffer) - 1, "{:.4f}", (double) value);
    return String (buffer, jmin (result.size, sizeof (buffer) - 1));
}

String SettingsTextTavrel::sampleRate (double rate)
{
    // Converting a double outside the int range to int is undefined, so NaN, the infinities and
    // such rates all give "0". 44100.9 truncates to "44100".
    if (! std::isfinite (rate) || rate <= (double) INT_MIN || rate >= (double) INT_MAX)
        return String (0);

    return String ((int) rate);
}

String SettingsTextTavrel::currentTime()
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

    // The text is always 20 characters, so 30 bytes hold it and its zero; if strftime does not
    // fit, it returns 0 and the result is empty.
    char buffer[30] = {};
    const auto length = std::strftime (buffer, sizeof (buffer), format, &utc);
    return String (buffer, length);
}

String SettingsTextTavrel::withCharactersXmlCanHold (const String& value)
{
    const auto cannotBeHeld = [] (juce_wchar c)
    {
        return (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0xfffe || c == 0xffff;
    };

    auto text = value.getCharPointer();

    // The first pass only looks for a character that cannot be held; reaching the end means the
    // value can be returned as it is.
    while (! text.isEmpty() && ! cannotBeHeld (*text))
        ++text;

    if (text.isEmpty())
        return value;

    String held;

    // The second pass rebuilds the whole value, so "a", U+0001, "b" becomes "a", U+FFFD, "b"; tab,
    // line feed and carriage return stay.
    for (auto c = value.getCharPointer(); ! c.isEmpty(); ++c)
        held += cannotBeHeld (*c) ? (juce_wchar) 0xfffd : *c;

    return held;
}

} // namespace juce
