#pragma once
// Verifying Office outputs: what a reader sees in a package, and the checks an output must pass
// before it is delivered.

#include "duzadezi/Model/CleanChoices.h"
#include "duzadezi/Model/Inventory.h"
#include "duzadezi/Package/OfficePackage.h"
#include "duzadezi/XML/PartTrees.h"
#include "duzadezi/XML/XMLNode.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

// What a reader of an Office file sees, as lines grouped by story part or by
// sheet; hidden material is left out.
namespace duzadezi {

struct VisibleContent {
  // How tracked changes are read: as stored, all accepted, or all rejected.
  enum class Resolution { none, acceptAll, rejectAll };

  // Word: one key per story part's file name; OpenDocument text: "content.xml";
  // spreadsheets: "sheet:" + name.
  std::map<std::string, std::vector<std::string>> lines;
  std::vector<std::string> sheets;  // visible sheets in workbook order

  // Every line of every key, then the sheet names, one per line.
  std::string allText() const;
  // The lines allText joins, in its order, without joining them.
  void eachLine(const std::function<void(const std::string& line)>& each) const;

  // Each builder returns the whole value or throws. They only read the
  // package; with `trees`, its parts are parsed there, shared with other passes.
  static VisibleContent word(const OfficePackage& package, Resolution resolution, PartTrees* trees = nullptr);
  static VisibleContent excel(const OfficePackage& package, PartTrees* trees = nullptr);
  static VisibleContent odfText(const OfficePackage& package, Resolution resolution, PartTrees* trees = nullptr);
  // `unhidden`: hidden rows and columns read as visible (hidden tables never are).
  static VisibleContent odfSheets(const OfficePackage& package, bool unhidden, PartTrees* trees = nullptr);
  // What a reader of a clean's source sees, as its verification compares it:
  // tracked changes resolved as the choices say, hidden cells shown when they
  // are to be unhidden. A builder that fails gives empty content.
  struct Reading {
    Resolution resolution = Resolution::none;
    bool unhidden = false;
    bool operator==(const Reading&) const = default;
  };
  static Reading readingFor(const CleanChoices& choices);
  static VisibleContent read(const OfficePackage& package, Reading reading, PartTrees* trees = nullptr);

  static std::vector<std::string> wordParagraphs(const XMLElement& root, Resolution resolution,
                                                 const std::set<std::string, std::less<>>& hiddenStyles,
                                                 const std::optional<std::string>& pageColour);

  bool operator==(const VisibleContent&) const = default;
};

}  // namespace duzadezi

// Checks an Office output must pass before it is delivered.
namespace duzadezi::Verifier {

using Bytes = std::vector<std::uint8_t>;

// Problems that make the bytes an unsound package, each a short sentence
// naming the part; empty when archive, parts, relationships and references
// all resolve. Never throws.
std::vector<std::string> structure(const Bytes& data);

// The same check with its parts parsed in `trees`, shared with the
// verifier's other passes; `parts` receives the decompressed parts, which
// must outlive the trees.
std::vector<std::string> structure(const Bytes& data, PartTrees& trees, std::map<std::string, Bytes>& parts);

// How the output's visible content differs from the source's, one short text
// per difference ("the list of visible sheets", "document.xml (3 lines)").
// `extraAllowed` lets sheets gain lines (hidden rows and columns unhidden).
std::vector<std::string> compare(const VisibleContent& source, const VisibleContent& output, bool extraAllowed);

// Finding ids that only inform and never stand for removable content.
const std::set<std::string>& informationOnly();

// Finding ids whose content the answers keep in the output.
std::set<std::string> keptCategories(const CleanChoices& choices);

// The values the clean must have removed, per finding id, from the source's evidence.
std::map<std::string, std::vector<std::string>> needles(const Inventory& inventory, const CleanChoices& choices);

}  // namespace duzadezi::Verifier
