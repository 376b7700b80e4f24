// The VST3 probe's texts: UTF-16 and fixed-size texts as UTF-8, result codes by name and class
// IDs as hex (see Vst3Text.h).

#include "Vst3Text.h"

#include <cstring>

using namespace Steinberg;

namespace veltrane::probe
{

// Decodes one code point per step and appends one to four UTF-8 bytes. It stops at maxLength units
// or at the first zero unit. A high surrogate is paired only when its low partner lies within
// maxLength; otherwise it is encoded alone as a three-byte value.
std::string toUtf8 (const Vst::TChar* text, size_t maxLength)
{
    std::string out;

    for (size_t i = 0; i < maxLength && text[i] != 0; ++i)
    {
        uint32 c = (uint16) text[i];

        // For example, D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, which the
        // four-byte branch writes as F0 9F 98 80.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < maxLength && (uint16) text[i + 1] >= 0xDC00 && (uint16) text[i + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + ((uint16) text[++i] - 0xDC00);

        if (c < 0x80)
        {
            out += (char) c;
        }
        else if (c < 0x800)
        {
            out += (char) (0xC0 | (c >> 6));
            out += (char) (0x80 | (c & 0x3F));
        }
        else if (c < 0x10000)
        {
            out += (char) (0xE0 | (c >> 12));
            out += (char) (0x80 | ((c >> 6) & 0x3F));
            out += (char) (0x80 | (c & 0x3F));
        }
        else
        {
            out += (char) (0xF0 | (c >> 18));
            out += (char) (0x80 | ((c >> 12) & 0x3F));
            out += (char) (0x80 | ((c >> 6) & 0x3F));
            out += (char) (0x80 | (c & 0x3F));
        }
    }

    return out;
}

// A code not named here is reported by its number, so 42 becomes "tresult 42".
std::string resultName (tresult result)
{
    switch (result)
    {
        case kResultOk:
            return "kResultOk";
        case kResultFalse:
            return "kResultFalse";
        case kNoInterface:
            return "kNoInterface";
        case kInvalidArgument:
            return "kInvalidArgument";
        case kNotImplemented:
            return "kNotImplemented";
        case kInternalError:
            return "kInternalError";
        case kNotInitialized:
            return "kNotInitialized";
        case kOutOfMemory:
            return "kOutOfMemory";
        default:
            return "tresult " + std::to_string ((long long) result);
    }
}

std::string fromFixed (const char8* text, size_t size)
{
    // strnlen stops at size, so an array filled to its end without a zero is read whole and never
    // past it.
    return std::string (text, strnlen (text, size));
}

void copyAscii (const char* source, Vst::String128 destination)
{
    size_t i = 0;

    // At most 127 characters are copied, which leaves index 127 for the terminator in the 128-unit
    // String128; longer text is cut. Each byte is widened to one unit.
    for (; source[i] != 0 && i < 127; ++i)
        destination[i] = (Vst::TChar) source[i];

    destination[i] = 0;
}

// Writes two digits per byte, high nibble first: 0x3A gives "3A".
std::string hex (const void* data, size_t size)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;

    for (size_t i = 0; i < size; ++i)
    {
        const auto byte = static_cast<const unsigned char*> (data)[i];
        out += digits[byte >> 4];
        out += digits[byte & 15];
    }

    return out;
}

// With COM_COMPATIBLE, the first three words of the TUID (one 32-bit and two 16-bit) sit
// little-endian, so their bytes are reversed; the last eight keep their order. For example,
// leading bytes 78 56 34 12 print as 12345678.
std::string canonicalClassId (const TUID id)
{
    const auto* b = reinterpret_cast<const unsigned char*> (id);

#if COM_COMPATIBLE
    const unsigned char ordered[16] = { b[3], b[2], b[1], b[0], b[5], b[4], b[7], b[6],
                                        b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15] };
    return hex (ordered, 16);
#else
    return hex (b, 16);
#endif
}

} // namespace veltrane::probe
