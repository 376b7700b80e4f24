/*
    A plug-in file opened as a host opens it: LoadLibraryW on Windows (the path given in
    UTF-8), dlopen elsewhere. Shared by the VST3 and CLAP probes and the tests' CLAP host.
*/

#pragma once

#include <string>

namespace veltrane::probe
{

class SharedLibrary final
{
public:
    SharedLibrary() = default;
    ~SharedLibrary() = default; // a module is closed only when unload() is called

    SharedLibrary (const SharedLibrary&) = delete;
    SharedLibrary& operator= (const SharedLibrary&) = delete;

    /** Opens the file; on failure isLoaded() is false and getError() says why. */
    bool load (const std::string& path);

    /** The exported symbol, or null. */
    void* symbol (const char* name) const;

    /** Closes the file. */
    void unload();

    bool isLoaded() const noexcept { return handle != nullptr; }
    void* getHandle() const noexcept { return handle; }
    const std::string& getError() const { return error; }

private:
    void* handle = nullptr;
    std::string error;
};

} // namespace veltrane::probe
