#pragma once
// Cleans one opened package by the user's answers: refuses while a question
// the document raises is unanswered, runs the format's rules over one
// workspace, strips stray markup, and writes the package back to bytes.

#include "duzadezi/Model/CleanChoices.h"
#include "duzadezi/Model/Inventory.h"
#include "duzadezi/Package/OfficePackage.h"
#include "duzadezi/XML/PartTrees.h"

#include <optional>
#include <string>
#include <vector>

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
  static Result clean(const OfficePackage& package, const CleanChoices& choices,
                      const std::optional<Inventory>& inventory = std::nullopt, PartTrees* read = nullptr);

  // The required choices the answers leave open, in the inventory's order.
  static std::vector<Choice> unanswered(const Inventory& inventory, const CleanChoices& choices);
};

}  // namespace duzadezi
