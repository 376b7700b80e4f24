// What the VST3 probe reports of a component's buses and a controller's parameters.

#include "Vst3Description.h"

#include "Vst3Text.h"

#include <string>
#include <utility>

using namespace Steinberg;

namespace veltrane::probe
{

namespace
{
    /** The most steps whose texts the report lists (128 values). */
    constexpr int32 maxListedSteps = 127;
} // namespace

void Vst3Description::writeBuses (Json& json, Vst::IComponent& component)
{
    json.beginObject ("buses");

    // Only audio buses are described bus by bus; event buses are only counted below.
    const std::pair<const char*, Vst::BusDirection> directions[] { { "audioInputs", Vst::kInput },
                                                                   { "audioOutputs", Vst::kOutput } };

    for (const auto& direction : directions)
    {
        json.beginArray (direction.first);
        const auto count = component.getBusCount (Vst::kAudio, direction.second);

        for (int32 i = 0; i < count; ++i)
        {
            Vst::BusInfo info {};

            // A bus whose info cannot be read is skipped without a failure, so the array can hold
            // fewer entries than getBusCount returned.
            if (component.getBusInfo (Vst::kAudio, direction.second, i, info) != kResultOk)
                continue;

            // The name's length comes from the array's element count, so toUtf8 never reads past
            // the field.
            json.beginObject()
                .value ("name", toUtf8 (info.name, sizeof (info.name) / sizeof (info.name[0])))
                .value ("channelCount", (long long) info.channelCount)
                .value ("busType", (long long) info.busType)
                .value ("flags", (long long) info.flags)
                .endObject();
        }

        json.endArray();
    }

    json.value ("eventInputs", (long long) component.getBusCount (Vst::kEvent, Vst::kInput))
        .value ("eventOutputs", (long long) component.getBusCount (Vst::kEvent, Vst::kOutput));
    json.endObject();
}

std::vector<Vst::ParamID> Vst3Description::writeParameters (Json& json, Report& report, Vst::IEditController& controller)
{
    std::vector<Vst::ParamID> parameterIds;
    const auto count = controller.getParameterCount();
    // The count is written before the array, and it includes parameters whose info later fails.
    json.value ("parameterCount", (long long) count);
    json.beginArray ("parameters");

    for (int32 i = 0; i < count; ++i)
    {
        Vst::ParameterInfo info {};

        if (controller.getParameterInfo (i, info) != kResultOk)
        {
            // The failure is reported and the parameter is skipped, so nothing is added to
            // parameterIds for this index.
            report.fail ("parameters", "no info for parameter " + std::to_string (i));
            continue;
        }

        parameterIds.push_back (info.id);

        Vst::String128 defaultText {};
        // defaultText starts zeroed, so it stays an empty string when the controller writes
        // nothing into it.
        controller.getParamStringByValue (info.id, info.defaultNormalizedValue, defaultText);

        json.beginObject()
            .value ("index", (long long) i)
            .value ("id", (long long) info.id)
            .value ("title", toUtf8 (info.title, 128))
            .value ("shortTitle", toUtf8 (info.shortTitle, 128))
            .value ("units", toUtf8 (info.units, 128))
            .value ("stepCount", (long long) info.stepCount)
            .value ("default", info.defaultNormalizedValue)
            .value ("current", controller.getParamNormalized (info.id))
            .value ("defaultText", toUtf8 (defaultText, 128))
            .value ("unitId", (long long) info.unitId)
            .value ("flags", (long long) info.flags)
            .beginArray ("stepTexts");

        // The text of each step, as a host lists a stepped parameter's values (a menu for a
        // list); none for a continuous parameter or one with too many steps to list.
        if (info.stepCount > 0 && info.stepCount <= maxListedSteps)
        {
            // Steps run from 0 to stepCount inclusive, giving stepCount + 1 values. For example,
            // stepCount 2 asks for the texts at 0, 0.5 and 1.
            for (int32 step = 0; step <= info.stepCount; ++step)
            {
                Vst::String128 text {};
                controller.getParamStringByValue (info.id, (double) step / (double) info.stepCount, text);
                json.value (nullptr, toUtf8 (text, 128));
            }
        }

        // "stepTexts" is closed, and so always present, even when it is empty.
        json.endArray().endObject();
    }

    json.endArray();
    // The IDs come back in the order of the indices whose info could be read. Vst3AudioCheck's
    // setting indices refer to this order.
    return parameterIds;
}

} // namespace veltrane::probe
