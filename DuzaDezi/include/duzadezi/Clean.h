#pragma once
// Cleaning Office packages: saved sets of answers, and the cleaner that applies them.

#include "duzadezi/Model/CleanChoices.h"
#include "duzadezi/Model/Inventory.h"
#include "duzadezi/Package/OfficePackage.h"
#include "duzadezi/XML/PartTrees.h"

#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

// Saved sets of cleaning answers, one small JSON file per profile name.
namespace duzadezi {

struct CleanProfiles {
  std::filesystem::path directory;

  // "OfficeProfiles" in the user's application data folder; creates nothing
  // inside it.
  static CleanProfiles standard();

  // Every character that is not a Unicode letter or digit, "-", "_" or a
  // space is percent-encoded (UTF-8 bytes), so a name never names a path.
  static std::string safe(std::string_view name);

  // Sorted by plain comparison; a missing folder gives none.
  std::vector<std::string> names() const;
  // Throws std::system_error (reading) or ModelJSONError (decoding).
  CleanChoices load(std::string_view name) const;
  // Atomic; replaces a profile of the same name.
  void save(const CleanChoices& choices, std::string_view name) const;
  // Throws std::filesystem::filesystem_error, also for a missing profile.
  void remove(std::string_view name) const;

  std::filesystem::path file(std::string_view name) const;
};

}  // namespace duzadezi

// Cleans one opened package by the user's answers: refuses while a question
// the document raises is unanswered, runs the format's rules over one
// workspace, strips stray markup, and writes the package back to bytes.
namespace duzadezi {

struct Cleaner {
  struct Result {
    OfficePackage::Bytes data;
    DocumentFormat format = DocumentFormat::docx;
    std::vector<std::string> convertedFormulas;
  };

  static constexpr const char* wordMainType =
      "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml";
  static constexpr const char* excelMainType =
      "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml";

  // Throws UnsupportedFormat (iWork), CleanError::choiceRequired, and the
  // errors of the rules and of writing.
  // `read` holds trees of the package's parts as the inspection read them:
  // parts cleaning only looks at are not parsed again, and a large tree kept
  // there that no one else holds is edited instead of parsed again.
  // A stop requested on `stop` ends it with CancellationError, also while one
  // large part is parsed or written.
  static Result clean(const OfficePackage& package, const CleanChoices& choices,
                      const std::optional<Inventory>& inventory = std::nullopt, PartTrees* read = nullptr,
                      std::stop_token stop = {});

  // The required choices the answers leave open, in the inventory's order.
  static std::vector<Choice> unanswered(const Inventory& inventory, const CleanChoices& choices);
};

}  // namespace duzadezi
