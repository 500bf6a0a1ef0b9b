// The commands over project mappings. The pseudonymisation engine and its
// mapping store are not part of this build: after the checks of the command
// line, each command stops with a message that says so, and nothing is read,
// written or printed as if it had run.

#include "CalverinRezi.h"

#include "CLIError.h"

namespace calverin::rezi {

namespace {

[[noreturn]] void unavailable(const std::string& command)
{
    throw CLIError(command + " is not available in this build: the pseudonymisation engine and its project mappings "
                             "are not included yet");
}

} // namespace

ExitCode CalverinRezi::pseudonymize(const Options& options)
{
    const auto projectName = options.value("project");
    if (!projectName)
        throw CLIError("pseudonymise needs --project <name>");
    if (options.files.empty())
        throw CLIError("pseudonymise needs at least one file");
    // Bad answers are reported before the missing engine, as they would be with it.
    (void)choices(options);
    unavailable("pseudonymise");
}

ExitCode CalverinRezi::restore(const Options& options)
{
    if (!options.value("project"))
        throw CLIError("restore needs --project <name>");
    unavailable("restore");
}

ExitCode CalverinRezi::project(const Options& options)
{
    if (options.files.empty() || (options.files[0] != "list" && options.files[0] != "forget"))
        throw CLIError("project list | forget <name>");
    if (options.files[0] == "forget" && options.files.size() < 2)
        throw CLIError("project forget <name>");
    unavailable("project " + options.files[0]);
}

} // namespace calverin::rezi
