// A plug-in file opened and closed as a host does it (LoadLibraryW or dlopen), and its symbols
// looked up: see SharedLibrary.h.

#include "SharedLibrary.h"

#if defined(_WIN32)
#    include <windows.h>

#    include <algorithm>
#else
#    include <dlfcn.h>
#endif

namespace veltrane::probe
{

bool SharedLibrary::load (const std::string& path)
{
    error.clear();

#if defined(_WIN32)
    // With -1 as the length, the input counts up to its terminator. This first call with no buffer
    // returns the wide length needed, including the terminator, or 0 when the text cannot be
    // converted.
    const auto length = MultiByteToWideChar (CP_UTF8, 0, path.c_str(), -1, nullptr, 0);
    // The buffer holds at least one character, so a failed conversion leaves an empty, terminated
    // path instead of an empty buffer.
    std::wstring wide ((size_t) std::max (length, 1), L'\0');
    MultiByteToWideChar (CP_UTF8, 0, path.c_str(), -1, wide.data(), length);
    handle = reinterpret_cast<void*> (LoadLibraryW (wide.c_str()));

    if (handle == nullptr)
        error = "LoadLibraryW failed with error " + std::to_string ((unsigned long) GetLastError());
#else
    // RTLD_NOW resolves every undefined symbol now, so a missing dependency fails here rather than
    // at a later call. RTLD_LOCAL keeps the module's symbols from resolving those of libraries
    // loaded after it.
    handle = dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);

    if (handle == nullptr)
        error = dlerror();
#endif

    return handle != nullptr;
}

void* SharedLibrary::symbol (const char* name) const
{
#if defined(_WIN32)
    // GetProcAddress's function pointer is handed back as void*, and callers cast it to the type
    // they expect.
    return reinterpret_cast<void*> (GetProcAddress (static_cast<HMODULE> (handle), name));
#else
    return dlsym (handle, name);
#endif
}

void SharedLibrary::unload()
{
    if (handle == nullptr)
        return;

#if defined(_WIN32)
    FreeLibrary (static_cast<HMODULE> (handle));
#else
    dlclose (handle);
#endif
    // Clearing the handle makes isLoaded() false and turns a second unload() into a no-op.
    handle = nullptr;
}

} // namespace veltrane::probe
