/*
    The probe's report, printed as one line of JSON: built in order (members keep the order
    they were added in; commas and nesting are the JSON library's), and the steps that failed.
*/

#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <utility>
#include <vector>

namespace veltrane::probe
{

/** value() with no key adds an element to the open array. */
class Json
{
public:
    Json& beginObject (const char* key = nullptr) { return openContainer (key, nlohmann::ordered_json::object()); }
    Json& endObject()
    {
        openContainers.pop_back();
        return *this;
    }
    Json& beginArray (const char* key = nullptr) { return openContainer (key, nlohmann::ordered_json::array()); }
    Json& endArray()
    {
        openContainers.pop_back();
        return *this;
    }

    Json& value (const char* key, const std::string& v)
    {
        add (key, v);
        return *this;
    }
    Json& value (const char* key, const char* v)
    {
        add (key, std::string (v));
        return *this;
    }
    Json& value (const char* key, bool v)
    {
        add (key, v);
        return *this;
    }
    Json& value (const char* key, long long v)
    {
        add (key, v);
        return *this;
    }
    Json& value (const char* key, int v)
    {
        add (key, (long long) v);
        return *this;
    }
    Json& value (const char* key, unsigned v)
    {
        add (key, (long long) v);
        return *this;
    }

    /** Infinities and NaN, which JSON has no numbers for, are written as null. */
    Json& value (const char* key, double v)
    {
        add (key, v);
        return *this;
    }

    /** [width, height]. */
    Json& size (const char* key, long width, long height);

    /** One line; bytes that are not UTF-8 (a module's names may hold any) become U+FFFD. */
    std::string str() const;

private:
    /** The new member or element; each container stays put while one nested in it is open. */
    nlohmann::ordered_json& add (const char* key, nlohmann::ordered_json item);
    Json& openContainer (const char* key, nlohmann::ordered_json container);

    nlohmann::ordered_json root;
    std::vector<nlohmann::ordered_json*> openContainers;
};

/** The report being written and the steps that failed on the way. */
struct Report
{
    Json json;
    std::vector<std::pair<std::string, std::string>> failures;

    void fail (const std::string& step, const std::string& message) { failures.emplace_back (step, message); }

    /** "failures": [{ "step", "message" }...] */
    void writeFailures();
};

} // namespace veltrane::probe
