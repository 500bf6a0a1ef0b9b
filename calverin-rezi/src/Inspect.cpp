/*
 * Inspects files without writing to them and prints the findings as text or JSON. Text appears
 * file by file, while JSON objects are gathered into one array and printed at the end. Both forms
 * are built from the same Inventory, but the JSON carries every finding where the text leaves one
 * id out.
 */
#include "CalverinRezi.h"

#include "CLIError.h"
#include "Escape.h"

#include "duzadezi/Detect.h"
#include "duzadezi/Model/ModelJSON.h"

#include <nlohmann/json.hpp>

#include <iostream>

namespace calverin::rezi {

namespace {

namespace fs = std::filesystem;
using duzadezi::DocumentFormat;
using duzadezi::Inventory;

std::string fileName(const fs::path& path) { return path.filename().string(); }

void printText(const fs::path& file, const Inventory& inventory) {
  std::cout << escapedForTerminal(fileName(file)) << " — " << duzadezi::displayName(inventory.format);
  if (inventory.macroEnabled) std::cout << ", with macros";
  std::cout << '\n';

  // Tracks printed lines rather than testing whether findings is empty: an inventory holding
  // nothing but PKG-1 must still say that nothing hidden was found.
  bool printed = false;
  for (const auto& finding : inventory.findings) {
    if (finding.id == "PKG-1") continue;
    std::cout << "  " << padded(finding.id, 6) << ' ' << padded(duzadezi::rawValue(finding.risk), 6) << " ×"
              << finding.count << "  " << escapedForTerminal(finding.title) << '\n';
    printed = true;
  }
  if (!printed) std::cout << "  nothing hidden found\n";

  // iwork files are examined only in part, so their summary names what was not read, and the
  // advice takes the place of the line on what Clean removes.
  if (inventory.format == DocumentFormat::iwork) {
    std::cout << "  examined " << inventory.coverage.examined.size() << " part(s); "
              << inventory.coverage.notExamined.size()
              << " not examined, including the text, comments and tracked changes\n";
    std::cout << "  Pages, Numbers and Keynote files can't be cleaned. In Pages or Numbers, choose File ▸ Export "
                 "To ▸ Word or Excel, then clean that file. Keynote presentations aren't supported yet.\n";
  } else {
    std::cout << "  examined " << inventory.coverage.examined.size() << " part(s); "
              << inventory.coverage.unknown.size() << " unrecognised, which Clean removes\n";
  }
  // These are the open choices for the file; the JSON form gives the same list as raw values under
  // decisions_needed.
  for (const auto choice : inventory.required) std::cout << "  decide: " << duzadezi::question(choice) << '\n';
  std::cout << '\n';
}

// Builds one element of the JSON array. Keys and raw values are what scripts read, so renaming one
// breaks them; the lists are present even when empty. Unlike the text form it does not filter
// PKG-1.
nlohmann::json jsonObject(const fs::path& file, const Inventory& inventory) {
  nlohmann::json findings = nlohmann::json::array();
  for (const auto& finding : inventory.findings) findings.push_back(duzadezi::ModelJSON::encode(finding));
  nlohmann::json decisions = nlohmann::json::array();
  for (const auto choice : inventory.required) decisions.push_back(std::string(duzadezi::rawValue(choice)));
  nlohmann::json unknown = nlohmann::json::array();
  for (const auto& entry : inventory.coverage.unknown) unknown.push_back(entry.part);
  nlohmann::json notExamined = nlohmann::json::array();
  // Only the part's name goes out; the entry's other details are left behind.
  for (const auto& entry : inventory.coverage.notExamined) notExamined.push_back(entry.part);
  nlohmann::json object = nlohmann::json::object();
  object["file"] = fileName(file);
  object["format"] = std::string(duzadezi::rawValue(inventory.format));
  object["findings"] = std::move(findings);
  object["decisions_needed"] = std::move(decisions);
  object["unrecognised_parts"] = std::move(unknown);
  object["not_examined_parts"] = std::move(notExamined);
  // Follows from the format alone, so it says nothing about whether cleaning this particular file
  // would succeed.
  object["can_clean"] = inventory.format != DocumentFormat::iwork;
  return object;
}

}  // namespace

ExitCode CalverinRezi::inspect(const Options& options) {
  if (options.files.empty()) throw CLIError("inspect needs at least one file");
  const bool json = options.flag("json");
  nlohmann::json array = nlohmann::json::array();
  for (const auto& word : options.files) {
    const fs::path file = fs::absolute(fs::path(word));
    // An exception here ends the command. Text for earlier files is already printed by then, but
    // with --json nothing has been, so a reader never gets half an array.
    const Inventory inventory = duzadezi::Inspector::inspect(file);
    if (json)
      array.push_back(jsonObject(file, inventory));
    else
      printText(file, inventory);
  }
  if (json) {
    // JSON escapes control characters itself; bytes that are not UTF-8 are replaced.
    const std::string text = array.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
    // Printed without escapedForTerminal, whose escapes would not be valid JSON.
    std::cout << text << '\n';
  }
  // Findings do not change the status: 0 means the files could be inspected.
  return 0;
}

}  // namespace calverin::rezi
