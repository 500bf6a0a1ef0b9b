#include "duzadezi/Formats/OOXML/Pictures.h"

#include "duzadezi/Formats/Images/Images.h"
#include "duzadezi/Formats/OOXML/OOXMLNames.h"
#include "duzadezi/Model/Inventory.h"
#include "duzadezi/Package/ContentTypes.h"
#include "duzadezi/Package/OPC.h"
#include "duzadezi/Package/Workspace.h"
#include "duzadezi/XML/Namespaces.h"
#include "duzadezi/XML/SafeXML.h"

#include <algorithm>
#include <cmath>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>

namespace duzadezi {

namespace {

constexpr std::string_view a = NS::drawingML;
const std::string imageType = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image";

std::optional<ContentTypes> packageContentTypes(Workspace& workspace) {
  const auto document = workspace.xml("[Content_Types].xml");
  if (!document) return std::nullopt;
  return ContentTypes(*document);
}

double edge(const XMLElement& srcRect, std::string_view name) {
  const std::string text = srcRect.value(std::nullopt, name).value_or("0");
  if (text.empty() || text.size() > 64) return 0;
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size() || !std::isfinite(value)) return 0;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E')) return 0;
  return value / 100000.0;
}

std::pair<std::string, std::string> splitExtension(const std::string& name) {
  const auto slash = name.rfind('/');
  const auto dot = name.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {name, ""};
  return {name.substr(0, dot), name.substr(dot + 1)};
}

// Looks in each part as read; only a part where something is found is taken into the workspace,
// where it is edited, and what it holds is collected again from that copy. What is collected is
// looked for, not required: an unreadable part is passed over.
// Whether a part may hold an element or attribute named with one of `names`.
// Cleaning makes no picture elements and moves none between parts, so the
// bytes the part was read from tell, edited or not.
bool mayHold(Workspace& workspace, const std::string& part, std::initializer_list<std::string_view> names) {
  const OfficePackage::Bytes* bytes = workspace.package.find(part);
  if (bytes == nullptr) return true;
  return std::any_of(names.begin(), names.end(),
                     [&](std::string_view name) { return SafeXML::mayHoldName(*bytes, name); });
}

// Looks in each part as read; only a part where something is found is taken into the workspace,
// where it is edited, and what it holds is collected again from that copy. What is collected is
// looked for, not required: an unreadable part is passed over. A part whose bytes name none of
// `names` cannot hold what is looked for and is not read.
template <typename Item, typename Collect>
void collectFromPartsAsRead(Workspace& workspace, const std::vector<std::string>& parts, std::vector<Item>& out,
                            std::initializer_list<std::string_view> names, const Collect& collect) {
  for (const std::string& part : parts) {
    if (!mayHold(workspace, part, names)) continue;
    try {
      const std::optional<XMLDocument> seen = workspace.look(part);
      if (!seen) continue;
      const std::size_t before = out.size();
      collect(part, *seen);
      if (out.size() == before) continue;
      const std::optional<XMLDocument> document = workspace.xml(part);
      if (document && !(*document == *seen)) {
        out.resize(before);
        collect(part, *document);
      }
    } catch (...) {
      continue;
    }
  }
}

}  // namespace

std::vector<std::string> Media::xmlParts(Workspace& workspace) {
  std::vector<std::string> out;
  const auto types = packageContentTypes(workspace);
  if (!types) return out;
  for (const std::string& name : workspace.package.partNames) {
    if (!workspace.package.contains(name) || ooxml::endsWith(name, ".rels") || name == "[Content_Types].xml") continue;
    const auto type = types->type(name);
    if (type && (ooxml::endsWith(*type, "+xml") || *type == "application/xml")) out.push_back(name);
  }
  return out;
}

std::vector<std::string> Media::imageParts(Workspace& workspace) {
  std::vector<std::string> out;
  const auto types = packageContentTypes(workspace);
  if (!types) return out;
  for (const std::string& name : workspace.package.partNames) {
    if (!workspace.package.contains(name)) continue;
    const auto type = types->type(name);
    if (type && ooxml::startsWith(*type, "image/")) out.push_back(name);
  }
  return out;
}

std::vector<Media::Crop> Media::crops(Workspace& workspace) {
  std::vector<Crop> out;
  const auto collect = [&out](const std::string& part, const XMLDocument& document) {
    const auto root = document.rootElement();
    if (!root) return;
    for (const XMLElement& rect : root->descendants(a, "srcRect")) {
      const auto parent = rect.parentElement();
      if (!parent || parent->localName() != "blipFill") continue;
      out.push_back(Crop{part, rect, edge(rect, "l"), edge(rect, "t"), edge(rect, "r"), edge(rect, "b")});
    }
  };
  collectFromPartsAsRead(workspace, xmlParts(workspace), out, {"srcRect"}, collect);
  return out;
}

bool Media::isFilePathOrName(const std::string& raw) {
  const auto first = raw.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return false;
  const std::string text = raw.substr(first, raw.find_last_not_of(" \t\r\n") - first + 1);
  if (text.find('\n') != std::string::npos) return false;
  const std::string lower = ooxml::lowercased(text);
  const bool drive = text.size() >= 3 && std::isalpha(static_cast<unsigned char>(text[0])) && text[1] == ':' &&
                     (text[2] == '\\' || text[2] == '/');
  const bool share = text.rfind("\\\\", 0) == 0;
  const bool absolute = text.front() == '/' && text.find('/', 1) != std::string::npos;
  if (drive || share || absolute || lower.rfind("file:", 0) == 0) return true;
  // A bare file name as the application writes it: one name with a picture
  // or document extension.
  static const char* const extensions[] = {".png", ".jpg", ".jpeg", ".gif",  ".bmp",  ".tif", ".tiff",
                                           ".emf", ".wmf", ".svg",  ".webp", ".heic", ".ico", ".pdf"};
  for (const char* extension : extensions)
    if (ooxml::endsWith(lower, extension) && lower.size() > std::strlen(extension)) return true;
  return false;
}

std::vector<Media::SourceName> Media::sourceNames(Workspace& workspace) {
  static constexpr std::string_view vmlOffice = "urn:schemas-microsoft-com:office:office";
  std::vector<SourceName> out;
  const auto collect = [&out](const std::string& part, const XMLDocument& document) {
    const auto root = document.rootElement();
    if (!root) return;
    for (const XMLElement e : root->eachDescendant()) {
      const std::string_view local = e.localNameView();
      const bool properties = local == "docPr" || local == "cNvPr";
      if (!properties && local != "imagedata") continue;
      for (const XMLAttribute attribute : e.eachAttribute()) {
        const bool description = properties ? attribute.hasLocalName("descr") && !attribute.uri()
                                            : attribute.hasLocalName("title") && attribute.hasURI(vmlOffice);
        if (description && isFilePathOrName(attribute.value())) out.push_back({part, e, attribute});
      }
    }
  };
  collectFromPartsAsRead(workspace, xmlParts(workspace), out, {"docPr", "cNvPr", "imagedata"}, collect);
  return out;
}

void Media::inspect(Workspace& workspace, std::string_view cropRule, std::string_view metadataRule,
                    Inventory& inventory) {
  for (const SourceName& name : sourceNames(workspace))
    inventory.add(metadataRule, "Picture metadata (camera, location, software)", Risk::medium, 1, name.part,
                  {name.attribute.value()});
  for (const Crop& crop : crops(workspace))
    if (crop.l > 0 || crop.t > 0 || crop.r > 0 || crop.b > 0)
      inventory.add(cropRule, "Cropped pictures (the full original is kept)", Risk::medium, 1, crop.part);
  for (const std::string& picture : imageParts(workspace)) {
    const auto bytes = workspace.data(picture);
    if (!bytes) continue;
    const auto stripped = Images::strip(*bytes);
    if (stripped && stripped->metadata)
      inventory.add(metadataRule, "Picture metadata (camera, location, software)", Risk::medium, 1, picture,
                    Images::describedText(*bytes));
  }
}

void Media::clean(Workspace& workspace) {
  for (SourceName& name : sourceNames(workspace)) {
    name.element.removeAttribute(name.attribute);
    workspace.touch(name.part);
  }

  // Phase 1: how many internal relationships use each part.
  std::map<std::string, std::int64_t> uses;
  const std::vector<std::string> names = workspace.package.partNames;
  for (const std::string& name : names) {
    if (!ooxml::endsWith(name, ".rels") || !workspace.package.contains(name)) continue;
    const auto source = OPC::source(name);
    if (!source) continue;
    for (const Relationship& r : workspace.relationships(*source))
      if (!r.external && r.resolved) ++uses[*r.resolved];
  }

  // Several drawings may show one picture through one relationship: count
  // those uses too, so that cropping one never crops the others.
  std::map<std::string, std::int64_t> shown;
  for (const std::string& part : xmlParts(workspace)) {
    if (!mayHold(workspace, part, {"blip"})) continue;
    std::optional<XMLDocument> document;
    try {
      document = workspace.look(part);  // counted only, never edited here
    } catch (...) {
      continue;
    }
    const auto root = document ? document->rootElement() : std::nullopt;
    if (!root) continue;
    const auto blips = root->descendants(a, "blip");
    if (blips.empty()) continue;
    const auto relationships = workspace.relationships(part);
    for (const XMLElement& blip : blips) {
      const auto embed = blip.value(NS::relationships, "embed");
      if (!embed) continue;
      for (const Relationship& r : relationships)
        if (r.id == *embed) {
          if (!r.external && r.resolved) ++shown[*r.resolved];
          break;
        }
    }
  }
  for (const auto& [picture, count] : shown) uses[picture] = std::max(uses[picture], count);

  // Phase 2: crops.
  std::int64_t copies = 0;
  for (const Crop& crop : crops(workspace)) {
    XMLElement rect = crop.srcRect;
    if (crop.l == 0 && crop.t == 0 && crop.r == 0 && crop.b == 0) {
      rect.remove();
      workspace.touch(crop.part);
      continue;
    }
    if (!(crop.l > 0 || crop.t > 0 || crop.r > 0 || crop.b > 0)) continue;
    const auto parent = rect.parentElement();
    auto blip = parent ? parent->child(a, "blip") : std::nullopt;
    const auto embed = blip ? blip->value(NS::relationships, "embed") : std::nullopt;
    if (!embed) continue;
    std::optional<std::string> picture;
    for (const Relationship& r : workspace.relationships(crop.part))
      if (r.id == *embed) {
        picture = r.resolved;
        break;
      }
    if (!picture) continue;
    const auto bytes = workspace.data(*picture);
    if (!bytes) continue;
    auto cropped = Images::crop(*bytes, crop.l, crop.t, crop.r, crop.b);
    if (!cropped) continue;
    const auto count = uses.find(*picture);
    if (count != uses.end() && count->second > 1) {
      // Shared: the other users keep the uncropped picture.
      const auto [stem, extension] = splitExtension(*picture);
      std::string copy;
      do {
        ++copies;
        copy = stem + "-rezi" + std::to_string(copies) + (extension.empty() ? "" : "." + extension);
      } while (workspace.package.contains(copy));
      workspace.setData(copy, std::move(*cropped));
      const auto types = packageContentTypes(workspace);
      if (types) {
        const auto sharedType = types->type(*picture);
        if (sharedType && !types->type(copy)) workspace.setOverride(copy, *sharedType);
      }
      const std::string id = workspace.addRelationship(crop.part, imageType, copy);
      blip->set(NS::relationships, "embed", id);
      --count->second;
      uses[copy] = 1;
    } else {
      workspace.setData(*picture, std::move(*cropped));
    }
    rect.remove();
    workspace.touch(crop.part);
  }

  // Phase 3: metadata, copies included.
  for (const std::string& picture : imageParts(workspace)) {
    const auto bytes = workspace.data(picture);
    if (!bytes) continue;
    auto stripped = Images::strip(*bytes);
    if (stripped && stripped->data != *bytes) workspace.setData(picture, std::move(stripped->data));
  }
}

}  // namespace duzadezi
