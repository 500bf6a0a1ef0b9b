#pragma once
// The rules of Word packages: the part map, the rule tables, the visibility
// tests that inspection, cleaning and verification share, inspection,
// cleaning, tracked changes and revealing field codes.

#include "duzadezi/Model/CleanChoices.h"
#include "duzadezi/Model/Inventory.h"
#include "duzadezi/Model/Risk.h"
#include "duzadezi/XML/XMLDocument.h"
#include "duzadezi/XML/XMLNode.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace duzadezi {

class Workspace;

namespace Word {

using NameSet = std::set<std::string, std::less<>>;

// The part names that matter in one Word package.
struct Parts {
  std::string main;
  std::vector<std::string> stories;  // main first, then headers, footers, notes
  std::optional<std::string> styles;
  std::optional<std::string> settings;
  std::optional<std::string> numbering;
};

// One row of the parts reported and removed whole.
struct PartRule {
  std::string type;
  std::string id;
  std::string title;
  Risk risk;
};

// --- rule tables (built once, read-only) ---
const NameSet& trackedContainers();
const NameSet& propertyChanges();
const NameSet& cellChanges();
const NameSet& rangeMarkers();
const NameSet& commentMarkers();
const NameSet& storyTypes();
const NameSet& textChildren();
const NameSet& revealingFields();
const NameSet& controlBindings();
const std::vector<PartRule>& partRules();
// Mail-merge settings that name the data source, and the relationship types
// that link it.
const NameSet& mailMergeSourceFields();
bool isMailMergeSourceType(std::string_view type);

// --- part map and visibility ---
Parts parts(Workspace& workspace);
std::optional<bool> toggle(XMLElement element, std::string_view local);
NameSet hiddenStyles(const std::optional<XMLDocument>& styles);
bool isHidden(XMLElement run, const NameSet& hiddenStyles);
std::string runText(XMLElement run);
std::optional<std::string> pageColour(Workspace& workspace, const Parts& parts);
bool isInvisible(XMLElement run, const std::optional<std::string>& pageColour);

// The properties of the paragraph and table cell around runs, each looked up
// once: a pass that tests every run of a part keeps one, so that a paragraph
// of many runs is not searched again for each of them. It holds handles
// only; the properties must not be added or taken out while it is in use.
class RunSurroundings {
public:
  // The "w:pPr" of the run's nearest "w:p", and the "w:tcPr" of its nearest "w:tc".
  std::optional<XMLElement> paragraphProperties(const XMLElement& run);
  std::optional<XMLElement> cellProperties(const XMLElement& run);

private:
  std::map<XMLElement, std::optional<XMLElement>> paragraphs_, cells_;
};
bool isHidden(XMLElement run, const NameSet& hiddenStyles, RunSurroundings& around);
bool isInvisible(XMLElement run, const std::optional<std::string>& pageColour, RunSurroundings& around);

// --- unshown headers and bound controls ---
struct Unshown {
  std::vector<XMLElement> references;
  NameSet parts;
};
bool hasContent(XMLElement element);
Unshown unshownHeaders(Workspace& workspace, const Parts& parts);
std::vector<XMLElement> boundControls(XMLElement root);
std::vector<std::string> controlEvidence(XMLElement control);

// --- field codes ---
struct ComplexField {
  std::string code;
  std::vector<XMLElement> codeRuns;
  bool separated = false;
  std::optional<XMLElement> end;
};
std::vector<ComplexField> complexFields(XMLElement root);
std::string fieldName(std::string_view instruction);
std::vector<std::string> revealingFieldCodes(XMLElement root);
void convertRevealingFields(XMLElement root);

// --- tracked changes ---
std::int64_t resolveTrackedChanges(XMLElement root, bool accept);
// Whether anything below the root is a tracked change, a change marker or a
// revision mark (an rsid attribute, on the root too): what cleaning edits in
// parts that are not stories.
bool holdsRevisions(const XMLElement& root);
// Revision marks of one part: rsid attributes on the root and below, the
// rsid elements that styles carry, and a settings part's list of them
// counted once.
std::int64_t revisionIds(const XMLElement& root);
// Takes out the rsid attributes and the rsid elements (a style's, and those
// of a list) on the root and below.
void removeRevisionIds(const XMLElement& root);
// Style parts written beside the styles part (the styles with effects of
// Word 2010), present in the package: they hold the same revision marks.
std::vector<std::string> extraStyleParts(Workspace& workspace, const Parts& parts);
void restoreOriginal(XMLElement change);
void mergeIntoNext(XMLElement paragraph);

// --- inspection and cleaning ---
void inspect(Workspace& workspace, Inventory& inventory);
void clean(Workspace& workspace, const CleanChoices& choices, const Inventory& inventory);
void removeEmptyRuns(XMLElement root);
void setPrivacyFlags(XMLElement settingsRoot);

}  // namespace Word
}  // namespace duzadezi
