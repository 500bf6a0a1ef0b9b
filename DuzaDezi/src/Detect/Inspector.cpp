/*
 * Builds the inventory of what a document holds that cleaning might remove. A call with a path
 * reads the file and passes the package on; the package form runs under an operation budget, where
 * container checks come first, then the rules of the format, then a scan of the XML parts for
 * stray markup. All steps add to the same inventory, which is sorted last. Parsed trees can be
 * shared with the caller, so that later work need not parse the same parts again.
 */
#include "duzadezi/Detect.h"

#include "duzadezi/XML/NamespaceFilter.h"
#include "duzadezi/Formats/ODF/OpenDocumentRules.h"
#include "duzadezi/Package/OfficePackage.h"
#include "duzadezi/Package/OperationBudget.h"
#include "duzadezi/Formats/OOXML/DocumentProperties.h"
#include "duzadezi/Formats/Excel/Excel.h"
#include "duzadezi/Formats/ODF/ODF.h"
#include "duzadezi/Formats/OOXML/OOXMLPackageRules.h"
#include "duzadezi/Formats/Word/Word.h"
#include "duzadezi/Package/Workspace.h"
#include "duzadezi/Package/XMLParts.h"
#include "duzadezi/XML/SafeXML.h"

#include <algorithm>

namespace duzadezi {

// Highest risk first, then by id. Ids compare as text, so W-20 comes before W-3, and the stable
// sort keeps findings of equal risk and id in the order they were found.
void Inspector::sortFindings(std::vector<Finding>& findings) {
  std::stable_sort(findings.begin(), findings.end(), [](const Finding& a, const Finding& b) {
    if (a.risk != b.risk) return a.risk > b.risk;
    return a.id < b.id;
  });
}

Inventory Inspector::inspect(const std::filesystem::path& file) {
  auto data = OfficePackage::readFile(file);
  auto package = OfficePackage::read(data, ZipArchive::Limits{});
  return inspect(package, file);
}

namespace {

Inventory inspectPackage(const OfficePackage& package, const std::optional<std::filesystem::path>& source,
                         PartTrees* given);

}  // namespace

Inventory Inspector::inspect(const OfficePackage& package, const std::optional<std::filesystem::path>& source,
                             PartTrees* given) {
  return OperationBudget::run(package, [&] { return inspectPackage(package, source, given); });
}

namespace {

Inventory inspectPackage(const OfficePackage& package, const std::optional<std::filesystem::path>& source,
                         PartTrees* given) {
  using Inspector = duzadezi::Inspector;
  Inventory inventory;
  inventory.format = package.format;
  inventory.macroEnabled = package.macroEnabled;
  std::optional<PartTrees> own;
  // The workspace works on these trees, so own is declared before it and is destroyed after it.
  PartTrees& trees = given ? *given : own.emplace();
  Workspace workspace(package, trees);

  PackageRules::inspectContainer(package, source, inventory);
  switch (package.format) {
    case DocumentFormat::docx:
      PackageRules::inspectOOXML(workspace, "W-20", inventory);
      Properties::inspect(workspace, {"W-1", "W-2", "W-3"}, inventory);
      Word::inspect(workspace, inventory);
      break;
    case DocumentFormat::xlsx:
      PackageRules::inspectOOXML(workspace, "W-20", inventory);
      // The three groups of properties that have ids of their own in a text document share the
      // single id X-1 in a workbook.
      Properties::inspect(workspace, {"X-1", "X-1", "X-1"}, inventory);
      Excel::inspect(workspace, inventory);
      break;
    case DocumentFormat::odt:
    case DocumentFormat::ods: {
      if (!OpenDocumentRules::installed().inspect) ODF::installRules();
      const auto& rules = OpenDocumentRules::installed();
      if (!rules.inspect) throw UnsupportedFormat(UnsupportedFormat::Case::notAnOfficeDocument);
      rules.inspect(workspace, inventory);
      break;
    }
    case DocumentFormat::iwork: {
      if (!OpenDocumentRules::installed().inspectIWork) ODF::installRules();
      const auto& rules = OpenDocumentRules::installed();
      if (!rules.inspectIWork) throw UnsupportedFormat(UnsupportedFormat::Case::iWork);
      rules.inspectIWork(package, inventory);
      // This format leaves here, before the markup scan, so it has to sort its own findings.
      Inspector::sortFindings(inventory.findings);
      return inventory;
    }
  }

  // Markup scan: parts a rule already parsed are reused, the rest parsed
  // here; anything unreadable is skipped (a finding is only possible).
  for (const auto& name : ResidualScan::xmlParts(package)) {
    try {
      const XMLDocument* document = nullptr;
      // Owns a tree parsed just for this pass of the loop; document points either at it or at the
      // workspace's tree.
      std::optional<XMLDocument> parsed;
      if (auto it = workspace.documents.find(name); it != workspace.documents.end()) {
        document = &it->second;
      } else {
        const auto* bytes = package.find(name);
        if (!bytes) continue;
        parsed = trees.parse(*bytes, name);
        document = &*parsed;
      }
      // With false the tree is only read: it may belong to the workspace or the caller, who still
      // need it whole.
      auto result = NamespaceFilter::strays(*document, false);
      inventory.add("PKG-8", "Markup from other software (add-ins, document systems)", Risk::medium, result.nodes, name,
                    result.texts);
    } catch (...) {
      continue;
    }
  }
  Inspector::sortFindings(inventory.findings);
  return inventory;
}

}  // namespace

}  // namespace duzadezi
