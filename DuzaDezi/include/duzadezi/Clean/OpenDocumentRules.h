#pragma once
// The seam through which inspection and cleaning reach the OpenDocument and
// iWork rules, which are built in their own folder. Until those rules install
// themselves here, OpenDocument and iWork packages are refused as formats this
// build cannot handle, never half-inspected.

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

} // namespace duzadezi
