// The texts that the settings document stores: parameter values, the sample rate, the time of
// the save, and values from the system made fit for an XML document.

#pragma once

#include <juce_core/juce_core.h>

namespace juce
{

/** How the settings document writes its values. */
struct SettingsTextTavrel final
{
    /** The tag name of the document element. */
    static constexpr auto documentTag = "settings";

    /** The declaration that starts a document. */
    static constexpr auto xmlDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

    /** A parameter value with four decimals and a decimal point, whatever the process locale
        says (as printf's "%.4f" writes it in the "C" locale).
    */
    static String parameterValue (float value);

    /** The host sample rate as whole Hz, truncated; 0 when it is not a usable number. */
    static String sampleRate (double rate);

    /** The current time in UTC as ISO 8601, "2026-12-14T04:42:38Z"; empty if the system
        cannot say.
    */
    static String currentTime();

    /** The value with every character that an XML 1.0 document cannot hold, even as a
        character reference (the control characters other than tab, line feed and carriage
        return, and U+FFFE and U+FFFF), replaced by U+FFFD. The document reader refuses a
        document that holds one, so a value taken from the system (a host program's path, an
        account name) could otherwise make every later save unreadable, and with it every
        parameter value. Values without such characters come back as they are, without a copy.
    */
    static String withCharactersXmlCanHold (const String& value);
};

} // namespace juce
