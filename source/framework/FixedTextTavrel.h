// A text of fixed capacity, formatted with {fmt} the same in every locale and without
// allocating, cut at a UTF-8 character boundary when full.

#pragma once

#include <fmt/format.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace juce
{

/**
    A UTF-8 text of at most Capacity bytes, built from {fmt} format strings.

    {fmt} writes numbers without looking at the locale of the process: the decimal point is
    always '.', and there is never any digit grouping, so "{:+.1f}" writes what printf's
    "%+.1f" writes in the "C" locale. Formatting writes into the text's own storage and
    allocates nothing.

    Whatever does not fit is cut off at a UTF-8 character boundary, so the text never holds
    part of a character and never grows beyond Capacity bytes.
*/
template <size_t Capacity>
class FixedTextTavrel final
{
public:
    FixedTextTavrel() noexcept { bytes[0] = '\0'; }

    /** Appends what the format gives with these arguments, cut as append() cuts. */
    template <typename... Arguments>
    FixedTextTavrel& format (fmt::format_string<Arguments...> formatString, Arguments&&... arguments)
    {
        if (full)
            return *this;

        // One byte beyond the room tells whether the cut falls inside a character.
        const auto room = Capacity - length;
        char piece[Capacity + 1];
        const auto result = fmt::format_to_n (piece, room + 1, formatString, std::forward<Arguments> (arguments)...);
        return append ({ piece, result.size < room + 1 ? result.size : room + 1 });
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

    size_t size() const noexcept { return length; }
    const char* c_str() const noexcept { return bytes; }
    std::string_view view() const noexcept { return { bytes, length }; }
    std::string toString() const { return { bytes, length }; }

private:
    char bytes[Capacity + 1];
    size_t length = 0;
    bool full = false;
};

} // namespace juce
