#pragma once
// Checks an Office output must pass before it is delivered.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "duzadezi/Model/CleanChoices.h"
#include "duzadezi/Model/Inventory.h"
#include "duzadezi/Verify/VisibleContent.h"
#include "duzadezi/XML/PartTrees.h"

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
