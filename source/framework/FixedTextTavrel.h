#pragma once

#include <charconv>
#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

namespace juce
{

/**
    A UTF-8 text of at most Capacity bytes, built from printf-style formats.

    Numbers are written the way printf writes them in the "C" locale, whatever the locale of
    the process: the decimal point is always '.', and there is never any digit grouping. The
    conversions understood are %d, %f and %s, each with an optional '+' flag and, for %f, an
    optional precision (%.1f, %.01f, %+.2f ...); %% writes a percent sign.

    Whatever does not fit is cut off at a UTF-8 character boundary, so the text never holds
    part of a character and never grows beyond Capacity bytes.
*/
template <size_t Capacity>
class FixedTextTavrel final
{
public:
    /** One argument of format(): an integer, a floating-point number or a text. */
    struct Argument
    {
        Argument (int v) noexcept : kind (Kind::integer), integer (v) {}
        Argument (double v) noexcept : kind (Kind::real), real (v) {}
        Argument (const char* v) noexcept : kind (Kind::text), text (v != nullptr ? v : "") {}
        Argument (std::string_view v) noexcept : kind (Kind::text), text (v) {}
        Argument (const std::string& v) noexcept : kind (Kind::text), text (v) {}

        enum class Kind
        {
            integer,
            real,
            text
        };

        Kind kind;
        int integer = 0;
        double real = 0.0;
        std::string_view text;
    };

    FixedTextTavrel() noexcept { bytes[0] = '\0'; }

    /** Appends the text that the printf-style format gives with these arguments. */
    FixedTextTavrel& format (const char* formatString, std::initializer_list<Argument> arguments = {}) noexcept
    {
        auto next = arguments.begin();
        const std::string_view fmt (formatString != nullptr ? formatString : "");
        size_t i = 0;

        while (i < fmt.size())
        {
            const auto percent = fmt.find ('%', i);

            if (percent == std::string_view::npos)
            {
                append (fmt.substr (i));
                break;
            }

            append (fmt.substr (i, percent - i));
            i = percent + 1;

            if (i < fmt.size() && fmt[i] == '%')
            {
                append ("%");
                ++i;
                continue;
            }

            auto plus = false;
            auto precision = 6;

            if (i < fmt.size() && fmt[i] == '+')
            {
                plus = true;
                ++i;
            }

            if (i < fmt.size() && fmt[i] == '.')
            {
                precision = 0;
                ++i;

                while (i < fmt.size() && fmt[i] >= '0' && fmt[i] <= '9')
                {
                    precision = precision * 10 + (fmt[i] - '0');
                    precision = precision > 99 ? 99 : precision;
                    ++i;
                }
            }

            if (i >= fmt.size())
                break;

            const auto conversion = fmt[i++];

            if (next == arguments.end())
                continue;

            const auto& argument = *next++;

            switch (conversion)
            {
                case 'd':
                    if (argument.kind == Argument::Kind::real)
                        appendReal (argument.real, 0, plus);
                    else
                        appendInteger (argument.kind == Argument::Kind::integer ? argument.integer : 0, plus);
                    break;

                case 'f':
                    appendReal (argument.kind == Argument::Kind::integer ? (double) argument.integer : argument.real,
                                precision,
                                plus);
                    break;

                case 's':
                    if (argument.kind == Argument::Kind::text)
                        append (argument.text);
                    else if (argument.kind == Argument::Kind::integer)
                        appendInteger (argument.integer, plus);
                    else
                        appendReal (argument.real, precision, plus);
                    break;

                default:
                    break;
            }
        }

        return *this;
    }

    /** Appends a text, cut at a character boundary when it does not fit. Once something has
        been cut off, nothing more is appended.
    */
    FixedTextTavrel& append (std::string_view piece) noexcept
    {
        if (full)
            return *this;

        const auto room = Capacity - length;
        auto count = piece.size();

        if (count > room)
        {
            count = cutPoint (piece, room);
            full = true;
        }

        for (size_t i = 0; i < count; ++i)
            bytes[length + i] = piece[i];

        length += count;
        bytes[length] = '\0';
        return *this;
    }

    /** The number of leading bytes of text that a buffer of maxBytes can take without
        splitting a UTF-8 character.
    */
    static size_t cutPoint (std::string_view text, size_t maxBytes) noexcept
    {
        if (text.size() <= maxBytes)
            return text.size();

        auto cut = maxBytes;

        while (cut > 0 && (static_cast<unsigned char> (text[cut]) & 0xc0) == 0x80)
            --cut;

        return cut;
    }

    /** True when something did not fit and was cut off. */
    bool wasCut() const noexcept { return full; }

    size_t size() const noexcept { return length; }
    const char* c_str() const noexcept { return bytes; }
    std::string_view view() const noexcept { return { bytes, length }; }
    std::string toString() const { return { bytes, length }; }

private:
    void appendInteger (int value, bool plus) noexcept
    {
        char digits[16];
        auto* start = digits;

        if (plus && value >= 0)
            *start++ = '+';

        const auto result = std::to_chars (start, digits + sizeof (digits), value);
        append ({ digits, (size_t) (result.ptr - digits) });
    }

    void appendReal (double value, int precision, bool plus) noexcept
    {
        // Fixed notation of the largest double has 309 digits before the point.
        char digits[420];
        auto* start = digits;

        if (plus && ! std::signbit (value))
            *start++ = '+';

        const auto result = std::to_chars (start, digits + sizeof (digits), value, std::chars_format::fixed, precision);

        if (result.ec == std::errc())
            append ({ digits, (size_t) (result.ptr - digits) });
    }

    char bytes[Capacity + 1];
    size_t length = 0;
    bool full = false;
};

} // namespace juce
