// A Windows module built wrong on purpose, for the tests of the module checkers: it uses
// the C++ runtime from its DLL, exports a stray function and lacks InitDll and ExitDll and a
// version resource.

#include <string>

extern "C" __declspec(dllexport) void* GetPluginFactory()
{
    return nullptr;
}

extern "C" __declspec(dllexport) int StrayExport (const char* text)
{
    static std::string kept;
    kept = text;
    return (int) kept.size();
}
