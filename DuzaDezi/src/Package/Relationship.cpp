/*
 * Turns the Relationship elements under a document's root into records, leaving out a child that
 * is no such element or lacks its Id, Type or Target, and resolves an internal target against the
 * source part.
 */
#include "duzadezi/Package/Relationship.h"

#include "duzadezi/Package/OPC.h"

namespace duzadezi {

std::optional<Relationship> Relationship::read(const XMLElement& element, const std::string& source) {
  if (element.localName() != "Relationship") return std::nullopt;
  auto id = element.value(std::nullopt, "Id");
  auto type = element.value(std::nullopt, "Type");
  auto target = element.value(std::nullopt, "Target");
  if (!id || !type || !target) return std::nullopt;
  Relationship relationship;
  relationship.id = std::move(*id);
  relationship.type = std::move(*type);
  relationship.target = std::move(*target);
  relationship.external = element.value(std::nullopt, "TargetMode") == "External";
  // An external target names nothing inside the package, so it is not resolved; code that compares
  // part names has to test resolved first.
  if (!relationship.external) relationship.resolved = OPC::resolve(relationship.target, source);
  return relationship;
}

std::vector<Relationship> Relationship::parse(const XMLDocument& document, const std::string& source) {
  std::vector<Relationship> out;
  const auto root = document.rootElement();
  if (!root) return out;
  for (const XMLElement& child : root->childElements()) {
    if (auto relationship = read(child, source)) out.push_back(std::move(*relationship));
  }
  return out;
}

}  // namespace duzadezi
