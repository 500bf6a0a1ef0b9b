/*
 * Reads the content types part into two tables, by part name and by file extension, and answers
 * which type a part has. Keys are lower-cased on both filling and lookup, so letter case never
 * decides a match.
 */
#include "duzadezi/Package/ContentTypes.h"

#include "duzadezi/Package/OPC.h"
#include "Package/PackageText.h"

namespace duzadezi {

ContentTypes::ContentTypes(const XMLDocument& document) {
  const auto root = document.rootElement();
  if (!root) return;
  for (const XMLElement& child : root->childElements()) {
    const auto local = child.localName();
    if (local == "Default") {
      const auto extension = child.value(std::nullopt, "Extension");
      const auto type = child.value(std::nullopt, "ContentType");
      if (extension && type) defaults[PackageText::lowercased(*extension)] = *type;
    } else if (local == "Override") {
      const auto partName = child.value(std::nullopt, "PartName");
      const auto type = child.value(std::nullopt, "ContentType");
      if (!partName || !type) continue;
      // Override names are written as absolute, percent-encoded paths, while parts are held
      // without the leading slash: "/word/document.xml" becomes "word/document.xml". A name that
      // does not decode is used as written.
      std::string name = OPC::percentDecoded(*partName).value_or(*partName);
      if (!name.empty() && name.front() == '/') name.erase(0, 1);
      overrides[PackageText::lowercased(name)] = *type;
    }
  }
}

std::optional<std::string> ContentTypes::type(const std::string& part) const {
  // An override for the exact part wins over the default for its extension.
  if (const auto found = overrides.find(PackageText::lowercased(part)); found != overrides.end()) return found->second;
  const auto slash = part.rfind('/');
  const std::string last = slash == std::string::npos ? part : part.substr(slash + 1);
  const auto dot = last.rfind('.');
  if (dot == std::string::npos) return std::nullopt;
  if (const auto found = defaults.find(PackageText::lowercased(last.substr(dot + 1))); found != defaults.end())
    return found->second;
  return std::nullopt;
}

}  // namespace duzadezi
