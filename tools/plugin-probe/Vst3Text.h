/*
    How the VST3 probe writes what a module tells it: UTF-16 and fixed-size texts as UTF-8,
    result codes by name and class IDs in a platform-independent order.
*/

#pragma once

#include <pluginterfaces/base/funknown.h>
#include <pluginterfaces/vst/vsttypes.h>

#include <string>

namespace veltrane::probe
{

/** UTF-16 text of at most maxLength units (or up to its terminating zero) as UTF-8. */
std::string toUtf8 (const Steinberg::Vst::TChar* text, size_t maxLength);

/** Result codes differ in value between platforms (COM's on Windows), so they are reported
    by name.
*/
std::string resultName (Steinberg::tresult result);

/** A char array that may fill its whole size without a terminating zero. */
std::string fromFixed (const Steinberg::char8* text, size_t size);

/** ASCII text into a host's String128. */
void copyAscii (const char* source, Steinberg::Vst::String128 destination);

/** The bytes as upper-case hex digits. */
std::string hex (const void* data, size_t size);

/** The class ID as the four 32-bit words it is defined from, printed big-endian, which is
    the same text on every platform whatever the byte order of the TUID.
*/
std::string canonicalClassId (const Steinberg::TUID id);

} // namespace veltrane::probe
