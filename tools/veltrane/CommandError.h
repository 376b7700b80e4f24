// Why a veltrane command stopped: the one line for standard error, and the exit status of a
// usage error or of any other failure.

#pragma once

#include <juce_core/juce_core.h>

#include <stdexcept>

namespace veltrane::cli
{

/**
    Why a veltrane command stopped: one line for standard error, and the exit status.

    Usage errors (a wrong argument on the command line) exit with 2, everything else that the
    user can fix (a missing file, an unknown parameter, a folder that cannot be written) with 1.
*/
class CommandError final : public std::runtime_error
{
public:
    enum class Kind
    {
        usage,
        failure
    };

    explicit CommandError (const juce::String& message, Kind kindToUse = Kind::failure)
        : std::runtime_error (message.toStdString())
        , kind (kindToUse)
    {
    }

    /** A mistake on the command line. */
    static CommandError usage (const juce::String& message) { return CommandError (message, Kind::usage); }

    int getExitStatus() const noexcept { return kind == Kind::usage ? 2 : 1; }

    Kind getKind() const noexcept { return kind; }

private:
    Kind kind;
};

} // namespace veltrane::cli
