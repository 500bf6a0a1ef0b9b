/*
 * Turns a package and the user's choices into the bytes of a cleaned file. The public call wraps
 * the work in one operation budget; the work itself refuses to start while a required choice is
 * open, then runs the rules of the format on a shared workspace, which collects the edits until
 * they are written out at the end. The stop is looked at before the workspace is built and twice
 * more before writing, so a stopped run ends in an exception, not in a partial result.
 */
#include "duzadezi/Clean.h"

#include "duzadezi/Formats/ODF/OpenDocumentRules.h"
#include "duzadezi/Detect.h"
#include "duzadezi/Formats/OOXML/DocumentProperties.h"
#include "duzadezi/Formats/OOXML/OOXMLPackageRules.h"
#include "duzadezi/Formats/Word/Word.h"
#include "duzadezi/Package/OperationBudget.h"
#include "duzadezi/Package/Workspace.h"
#include "duzadezi/XML/Cancellation.h"
#include "duzadezi/Formats/Excel/Excel.h"
#include "duzadezi/Formats/ODF/ODF.h"

namespace duzadezi {

// Only choices the inventory calls for are tested, so a choice the document gives no cause for may
// stay unanswered.
std::vector<Choice> Cleaner::unanswered(const Inventory& inventory, const CleanChoices& choices) {
  std::vector<Choice> open;
  for (Choice c : inventory.required)
    if (!choices.answers(c)) open.push_back(c);
  return open;
}

namespace {

Cleaner::Result cleanPackage(const OfficePackage& package, const CleanChoices& choices,
                             const std::optional<Inventory>& given, PartTrees* read, std::stop_token stop);

}  // namespace

Cleaner::Result Cleaner::clean(const OfficePackage& package, const CleanChoices& choices,
                               const std::optional<Inventory>& given, PartTrees* read, std::stop_token stop) {
  return OperationBudget::run(package, [&] { return cleanPackage(package, choices, given, read, std::move(stop)); });
}

namespace {

Cleaner::Result cleanPackage(const OfficePackage& package, const CleanChoices& choices,
                             const std::optional<Inventory>& given, PartTrees* read, std::stop_token stop) {
  using Result = Cleaner::Result;
  if (package.format == DocumentFormat::iwork) throw UnsupportedFormat(UnsupportedFormat::Case::iWork);
  // A caller that has inspected the package already passes its inventory and saves a second
  // inspection.
  Inventory inventory = given ? *given : Inspector::inspect(package, std::nullopt);
  if (auto open = Cleaner::unanswered(inventory, choices); !open.empty()) throw CleanError::choiceRequired(open);

  throwIfCancelled(stop);
  Workspace workspace(package, stop);
  // Gives the workspace the trees parsed by an earlier reading; without them it works from the
  // package alone.
  if (read != nullptr) workspace.lookThrough(*read);
  Result result;
  result.format = package.format;
  switch (package.format) {
    case DocumentFormat::docx:
      Word::clean(workspace, choices, inventory);
      Properties::clean(workspace, choices.keepTitle);
      PackageRules::cleanOOXML(workspace, Cleaner::wordMainType, choices.keepComments);
      break;
    case DocumentFormat::xlsx:
      result.convertedFormulas = Excel::clean(workspace, choices);
      Properties::clean(workspace, choices.keepTitle);
      PackageRules::cleanOOXML(workspace, Cleaner::excelMainType, choices.keepComments);
      // Sheets the package rules take out (a macro sheet, a part of a type
      // not recognised) leave texts only they used in the shared strings.
      Excel::rebuildSharedStrings(workspace);
      break;
    case DocumentFormat::odt:
    case DocumentFormat::ods: {
      // The OpenDocument rules are reached through a table of functions filled on first need; if
      // the entry is still empty after that, the format is refused.
      if (!OpenDocumentRules::installed().clean) ODF::installRules();
      const auto& rules = OpenDocumentRules::installed();
      if (!rules.clean) throw UnsupportedFormat(UnsupportedFormat::Case::notAnOfficeDocument);
      result.convertedFormulas = rules.clean(workspace, choices);
      break;
    }
    case DocumentFormat::iwork:
      throw UnsupportedFormat(UnsupportedFormat::Case::iWork);
  }
  // Rules pass over parts they cannot read, a stopped parse among them: nothing of a stopped run
  // is written.
  throwIfCancelled(stop);
  workspace.stripStrays();
  throwIfCancelled(stop);
  result.data = workspace.written();
  return result;
}

}  // namespace

}  // namespace duzadezi
