// The commands over project mappings: pseudonymise, restore and project. The
// mappings live in the same sealed store as the app's, with their keys in the
// desktop keyring; without a reachable keyring the store refuses, and these
// commands fail with its message.

#include "CalverinRezi.h"

#include "CLIError.h"
#include "Escape.h"

#include "duzadezi/Export.h"
#include "duzadezi/Pseudonymize.h"

#include <calverin/platform/AsciiText.h>
#include <calverin/platform/Text.h>

#include <algorithm>
#include <iostream>
#include <iterator>
#include <map>

namespace calverin::rezi {

namespace fs = std::filesystem;
using duzadezi::Mapping;
using duzadezi::MappingStore;
using duzadezi::Verification;

namespace {

// Goes to standard output after written files, but to standard error with --text, where standard
// output carries the document text.
constexpr const char* pseudonymisedNote =
    "Pseudonymised, not anonymous. Surrounding details can still identify "
    "people, and under GDPR pseudonymised data is still personal data.";

using platform::text::joined;

// Refuses a file that is not UTF-8 instead of repairing it, so terms and placeholders are not
// matched against altered text.
std::string readUTF8File(const fs::path& path) {
  const auto bytes = duzadezi::Export::readFile(path);
  std::string text(bytes.begin(), bytes.end());
  if (!platform::text::isValidUtf8(text)) throw CLIError(escapedForTerminal(path.string()) + " is not UTF-8 text");
  return text;
}

}  // namespace

// Replaces a project's terms in the given files, in two forms: --text prints the result, otherwise
// outputs are written, verified and summarised. New terms are stored before any document is read,
// so they stay in the project even if a later file fails.
ExitCode CalverinRezi::pseudonymize(const Options& options) {
  const auto projectName = options.value("project");
  if (!projectName) throw CLIError("pseudonymise needs --project <name>");
  if (options.files.empty()) throw CLIError("pseudonymise needs at least one file");

  const MappingStore store = MappingStore::standard();
  Mapping mapping = store.loadOrCreate(*projectName);
  if (const auto terms = options.value("terms")) {
    const std::string text = readUTF8File(*terms);
    // Under the store's lock, over what is stored now: the app may be
    // editing the same project.
    mapping = store.update(*projectName, [&text](Mapping& m) { m.addTerms(text); });
  }
  // Checked after --terms was applied, so a new project can be filled and used in one command.
  // With no entities there would be nothing to replace.
  if (mapping.entities.empty())
    throw CLIError("project " + escapedForTerminal(*projectName) + " has no terms yet: add some with --terms <file>");

  const duzadezi::CleanChoices answers = choices(options);
  std::vector<fs::path> inputs(options.files.begin(), options.files.end());

  if (options.flag("text")) {
    // Fills the export's reader slot before the first text is made, and leaves a reader that is
    // already set.
    if (!duzadezi::Export::visibleContentReader())
      duzadezi::Export::visibleContentReader() = duzadezi::Verifier::exportVisibleContentReader();
    for (const auto& input : inputs) {
      // Printed only after the mapped-value scan found no value of the
      // project in the text.
      std::cout << duzadezi::Export::pseudonymizedText(duzadezi::Export::readFile(input), mapping, answers) << '\n';
      // Sends this text out before the next file is read, so it is not held back if that one
      // throws, and it comes ahead of the note on standard error.
      std::cout.flush();
    }
    fail(pseudonymisedNote);
    return 0;
  }

  // One folder serves the whole batch; without --out it is the default folder of the first input.
  const fs::path out = folder(options, inputs.front());
  // All inputs go through a single call with one mapping, and the summaries are printed after it
  // has returned.
  const auto outcomes = duzadezi::Export::pseudonymize(
      inputs, out, mapping, answers, *projectName, std::nullopt, options.value("suffix"), options.flag("keep-anyway"),
      [](const fs::path& output, const Mapping& m, const duzadezi::CleanChoices& c) {
        return duzadezi::Verifier::verifyPseudonymized(output, m, c);
      });
  bool anyFailed = false;
  for (const auto& outcome : outcomes) {
    summarise(outcome.input, outcome.url, outcome.verification);
    std::cout << "  " << outcome.replacements << " replacement(s)\n";
    // A failed output that was kept counts too, as in clean.
    anyFailed = anyFailed || outcome.verification.result == Verification::Result::failed;
  }
  std::cout << pseudonymisedNote << '\n';
  return anyFailed ? 2 : 0;
}

// Puts real values back in place of placeholders. Standard output gets nothing but the restored
// text, and counts and warnings go to standard error, so the result can be piped into a file.
ExitCode CalverinRezi::restore(const Options& options) {
  const auto projectName = options.value("project");
  if (!projectName) throw CLIError("restore needs --project <name>");
  const Mapping mapping = MappingStore::standard().load(*projectName);

  std::string input;
  if (!options.files.empty()) {
    input = readUTF8File(options.files.front());
  } else {
    // Stream-buffer iterators take the input as it is; reading with >> would drop blanks and line
    // breaks.
    input.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    input = platform::text::toUtf8(platform::text::toUtf16(input));
  }
  const auto result = duzadezi::Restorer::restore(input, mapping);
  // Written without escaping, since this is the user's document and escapes would change it.
  std::cout << result.text;
  if (result.text.empty() || result.text.back() != '\n') std::cout << '\n';
  // Flushed before the messages below, so that on a terminal they follow the text.
  std::cout.flush();

  fail("restored " + std::to_string(result.exact) + " placeholder(s) exactly, " +
       std::to_string(result.tolerant.size()) + " in a changed form");
  // Placeholders recognised in a changed form were replaced as a best match, so they are listed
  // for the user to check.
  if (!result.tolerant.empty())
    fail("check these, which were not written exactly as placeholders: " +
         escapedForTerminal(joined(result.tolerant, ", ")));
  if (!result.unknown.empty())
    fail("not in the project, left as they were: " + escapedForTerminal(joined(result.unknown, ", ")));
  if (result.realValuesAlreadyPresent >= 1)
    fail(std::to_string(result.realValuesAlreadyPresent) + " real value(s) were already in the text before restoring");
  // Unknown or inexact placeholders are reported but do not change the status.
  return 0;
}

// Lists the stored projects or forgets one. The checks come first and in this order, so files[0]
// and files[1] exist wherever they are read, and the store is not opened for a malformed command.
ExitCode CalverinRezi::project(const Options& options) {
  if (options.files.empty() || (options.files[0] != "list" && options.files[0] != "forget"))
    throw CLIError("project list | forget <name>");
  if (options.files[0] == "forget" && options.files.size() < 2) throw CLIError("project forget <name>");
  const MappingStore store = MappingStore::standard();

  if (options.files[0] == "list") {
    for (const std::string& name : store.projects()) {
      std::string description;
      // Inside the loop, so a project that cannot be loaded gets a substitute description and the
      // rest are still listed.
      try {
        std::map<std::string, std::int64_t> byType;
        // Counts entities by type: two of type "person" and one of type "email" give "email 1,
        // person 2".
        for (const auto& entity : store.load(name).entities) ++byType[entity.type];
        std::vector<std::string> groups;
        for (const auto& [type, count] : byType) groups.push_back(type + " " + std::to_string(count));
        std::sort(groups.begin(), groups.end());
        description = joined(groups, ", ");
      } catch (const std::exception&) {
        description = "key not on this computer";
      }
      std::cout << escapedForTerminal(name) << "  — " << escapedForTerminal(description) << '\n';
    }
    return 0;
  }

  const std::string& name = options.files[1];
  const auto receipt = store.forget(name);
  // Key and file are reported separately, because one may be deleted when the other is not.
  std::cout << "forgot " << escapedForTerminal(name) << ": key deleted " << (receipt.keyDeleted ? "true" : "false")
            << ", file deleted " << (receipt.fileDeleted ? "true" : "false") << ", " << receipt.at << '\n';
  std::cout << "Copies of the encrypted file in backups can no longer be read, but this cannot remove the backups "
               "themselves.\n";
  return 0;
}

}  // namespace calverin::rezi
