#pragma once
// The seam through which inspection and cleaning reach the OpenDocument and
// iWork rules, which are built in their own folder and install themselves here
// (ODF::installRules); inspection and cleaning install them on first need. A
// package whose rules are missing is refused, never half-inspected.

#include "duzadezi/Model/CleanChoices.h"
#include "duzadezi/Model/Inventory.h"

#include <functional>
#include <string>
#include <vector>

namespace duzadezi {

struct OfficePackage;
class Workspace;

struct OpenDocumentRules {
  // ODF.inspect: text documents and spreadsheets, through the workspace.
  std::function<void(Workspace&, Inventory&)> inspect;
  // ODF.clean: returns the texts passed on as converted formulas.
  std::function<std::vector<std::string>(Workspace&, const CleanChoices&)> clean;
  // IWork.inspect: on the package itself.
  std::function<void(const OfficePackage&, Inventory&)> inspectIWork;

  // The process-wide rules; set once at start-up, before any inspection.
  static OpenDocumentRules& installed();
};

}  // namespace duzadezi
