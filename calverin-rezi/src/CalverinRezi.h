#pragma once
// The tool's frame and commands: reading the command line, running one
// command, and turning its result or error into an exit status.

#include "Options.h"

#include "duzadezi/Model/Verification.h"
#include "duzadezi/Model/CleanChoices.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace calverin::rezi {

using ExitCode = int;

struct CalverinRezi {
  static const std::string& usage();

  // Runs one command line (without the program path) and gives the exit
  // status; never throws.
  static ExitCode run(const std::vector<std::string>& arguments);

  static ExitCode inspect(const Options& options);
  static ExitCode clean(const Options& options);
  static ExitCode pseudonymize(const Options& options);
  static ExitCode restore(const Options& options);
  static ExitCode project(const Options& options);

  // Throws CLIError for an option value it does not know.
  static duzadezi::CleanChoices choices(const Options& options);
  static std::filesystem::path folder(const Options& options, const std::filesystem::path& input);
  static void summarise(const std::filesystem::path& input, const std::optional<std::filesystem::path>& output,
                        const duzadezi::Verification& verification);
};

// "calverin-rezi: ", the message and a line break on standard error, in one write.
void fail(std::string_view message);

// Fills out to `width` bytes with blanks, cutting a longer text.
std::string padded(std::string_view text, std::size_t width);

}  // namespace calverin::rezi
