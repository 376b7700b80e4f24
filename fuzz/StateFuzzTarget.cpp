// libFuzzer entry point: every input is a state chunk handed to the equaliser as a host
// restoring a project would; a processor left unsound stops the run with the fault found.

#include "StateCheck.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto fault = veltrane::fuzz::checkStateLoad (data, size);

    if (! fault.empty())
    {
        std::fprintf (stderr, "state fault: %s\n", fault.c_str());
        std::abort();
    }

    return 0;
}
