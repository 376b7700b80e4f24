// The probe's JSON report, built in order, and the list of the steps that failed: see
// ProbeReport.h.

#include "ProbeReport.h"

namespace veltrane::probe
{

Json& Json::size (const char* key, long width, long height)
{
    // This writes "key": [width, height] by opening an array, adding two elements without keys and
    // closing it.
    return beginArray (key).value (nullptr, (long long) width).value (nullptr, (long long) height).endArray();
}

std::string Json::str() const
{
    // An indent of -1 gives a single line, and ensure_ascii false keeps UTF-8 as it is. The
    // replace handler turns bytes that are not UTF-8 into U+FFFD instead of throwing during dump.
    return root.dump (-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

nlohmann::ordered_json& Json::add (const char* key, nlohmann::ordered_json item)
{
    // With no container open, the item replaces the root. This is how the first beginObject
    // creates the top-level object.
    if (openContainers.empty())
        return root = std::move (item);

    auto& container = *openContainers.back();

    if (container.is_array())
        return container.emplace_back (std::move (item));

    // Inside an object, a null key becomes the empty-string key. A key that is already there has
    // its value overwritten.
    return container[key != nullptr ? key : ""] = std::move (item);
}

Json& Json::openContainer (const char* key, nlohmann::ordered_json container)
{
    // The pointer refers to the new container's place inside its parent. endObject() and
    // endArray() pop it, and later values go to whichever container is now last.
    openContainers.push_back (&add (key, std::move (container)));
    return *this;
}

void Report::writeFailures()
{
    json.beginArray ("failures");

    // One object is written per failure, in the order fail() was called.
    for (const auto& f : failures)
        json.beginObject().value ("step", f.first).value ("message", f.second).endObject();

    json.endArray();
}

} // namespace veltrane::probe
