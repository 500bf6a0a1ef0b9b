/*
 * Inspects and cleans an OOXML package as a whole: container traces, signatures, thumbnails,
 * unreferenced or unrecognised parts, and markup in foreign namespaces. Inspection counts what the
 * namespace filter would take without removing it. Cleaning removes parts first, then filters the
 * markup of those left, sweeps out what has become unreachable, and finally brings the content
 * types in line. Reachability, meaning a chain of internal relationships from the package root,
 * decides both what is reported as unreferenced and what the sweep drops.
 */
#include "duzadezi/Formats/OOXML/OOXMLPackageRules.h"

#include "duzadezi/XML/NamespaceFilterRun.h"
#include "duzadezi/Formats/OOXML/Links.h"
#include "duzadezi/Formats/OOXML/OOXMLNames.h"
#include "duzadezi/Model/Allowlist.h"
#include "duzadezi/Package/Workspace.h"
#include "duzadezi/XML/Namespaces.h"
#include "calverin/platform/Text.h"

#include <sys/xattr.h>

namespace duzadezi {

using ooxml::endsWith;
using ooxml::startsWith;

namespace {

constexpr std::string_view signaturesFolder = "_xmlsignatures/";
constexpr std::string_view vmlType = "application/vnd.openxmlformats-officedocument.vmlDrawing";

// These parts describe the package rather than hold content. They are left out of the orphan and
// allowlist checks, and their markup is filtered against a single namespace of their own.
bool isPackagePart(const std::string& name) { return name == ooxml::contentTypesPart || endsWith(name, ".rels"); }

const PackageRules::NameSet& relationshipNamespaces() {
  static const PackageRules::NameSet s{std::string(ooxml::packageRelationshipsNS)};
  return s;
}
const PackageRules::NameSet& contentTypeNamespaces() {
  static const PackageRules::NameSet s{std::string(ooxml::contentTypesNS)};
  return s;
}

// A read whose failure (cancellation included) only means "no document".
std::optional<XMLDocument> tryRead(Workspace& workspace, const std::string& part) {
  try {
    return workspace.xml(part);
  } catch (...) {
    return std::nullopt;
  }
}

// A missing content types part gives a default object. Unlike tryRead, a read that throws is
// passed on to the caller.
ContentTypes contentTypes(Workspace& workspace) {
  auto doc = workspace.xml(std::string(ooxml::contentTypesPart));
  return doc ? ContentTypes(*doc) : ContentTypes();
}

// Evidence for a part reported whole: the text of its root as one entry, or no entry when there is
// no document or root.
std::vector<std::string> rootText(const std::optional<XMLDocument>& doc) {
  if (!doc) return {};
  auto root = doc->rootElement();
  if (!root) return {};
  return {root->allText()};
}

// Whether a content part's markup is filtered, and with unqualified elements allowed.
std::optional<bool> contentFilter(const XMLDocument& doc, const std::string& type) {
  auto root = doc.rootElement();
  if (!root) return std::nullopt;
  const bool vml = type.find("vmlDrawing") != std::string::npos;
  // No result means the part is not filtered at all. A VML part gives true, even if its root has
  // no namespace; a part with an allowlisted root namespace gives false; any other root gives no
  // result.
  auto uri = root->uri().value_or("");
  if (!uri.empty()) {
    if (vml || NS::allowlist().count(uri)) return vml;
    return std::nullopt;
  }
  if (vml) return true;
  return std::nullopt;
}

// Each byte that is not part of well-formed UTF-8 becomes one U+FFFD.
std::string replacingInvalidUTF8(const std::vector<std::uint8_t>& bytes) {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    const calverin::platform::text::Utf8Unit unit = calverin::platform::text::decodeUtf8(text, i);
    if (unit.valid()) {
      out.append(text, i, unit.length);
      i += unit.length;
    } else {
      out += "\xEF\xBF\xBD";
      // Moves on by a single byte, so decoding can pick up again right after the bad one: the
      // bytes 41 FF 42 become A, U+FFFD, B.
      ++i;
    }
  }
  return out;
}

}  // namespace

// Content types that cleanOOXML spares when keepComments is set, even where the allowlist does not
// let them pass.
const PackageRules::NameSet& PackageRules::commentTypes() {
  static const NameSet s{
      "application/vnd.openxmlformats-officedocument.wordprocessingml.comments+xml",
      "application/vnd.openxmlformats-officedocument.wordprocessingml.commentsExtended+xml",
      "application/vnd.openxmlformats-officedocument.wordprocessingml.commentsIds+xml",
      "application/vnd.openxmlformats-officedocument.wordprocessingml.commentsExtensible+xml",
      "application/vnd.openxmlformats-officedocument.spreadsheetml.comments+xml",
      "application/vnd.ms-excel.threadedcomments+xml",
      "application/vnd.ms-excel.person+xml",
  };
  return s;
}

// Works from the entries as they stood in the source file. A failure part way keeps the findings
// added before it.
void PackageRules::inspectContainer(const OfficePackage& package, const std::optional<std::filesystem::path>& source,
                                    Inventory& inventory) noexcept {
  try {
    std::int64_t stamped = 0;
    std::int64_t extra = 0;
    for (const auto& entry : package.sourceEntries) {
      // 1 January 1980, 00:00:00 is the empty time stamp.
      if (!(entry.dosDate == 0x0021 && entry.dosTime == 0)) ++stamped;
      if (entry.extraFieldBytes > 0) ++extra;
    }
    inventory.add("PKG-1", "Editing times in the file's container", Risk::info, stamped, "(container)", {});
    std::vector<std::string> evidence;
    // The archive comment counts as one more item: two entries with extra fields plus a comment
    // give 3.
    if (!package.sourceComment.empty()) {
      ++extra;
      evidence.push_back(replacingInvalidUTF8(package.sourceComment));
    }
    inventory.add("PKG-2", "Extra container data (owner IDs, times, comment)", Risk::low, extra, "(container)",
                  evidence);
    if (source) {
      // Only user attributes belong to the document; the security and
      // ACL attributes Linux keeps on every file do not.
      std::int64_t count = 0;
      for (const auto& name : ExtendedAttributes::names(*source))
        if (startsWith(name, "user.")) ++count;
      inventory.add("PKG-6", "File manager data on the original file (download address, tags)", Risk::info, count,
                    "(file)", {});
    }
  } catch (...) {
    // Container traces are informative only; a failure adds nothing more.
  }
}

// Asks for the size of the name list first, then fetches it. The result is empty on any failure.
std::vector<std::string> ExtendedAttributes::names(const std::filesystem::path& path) noexcept {
  try {
    ssize_t size = ::listxattr(path.c_str(), nullptr, 0);
    // Covers both an error (-1) and a file without attributes (0).
    if (size < 1) return {};
    std::vector<char> buffer(static_cast<std::size_t>(size), '\0');
    ssize_t again = ::listxattr(path.c_str(), buffer.data(), buffer.size());
    // A different size means the attributes changed between the two calls, or the second call
    // failed; the buffer is then not used.
    if (again != size) return {};
    std::vector<std::string> names;
    std::size_t start = 0;
    // Runs one step past the end so that a last name without a terminator is still taken. For
    // "user.a" and "user.b", each followed by a zero byte, start ends at 14, the buffer's size,
    // and the extra step adds nothing.
    for (std::size_t i = 0; i <= buffer.size(); ++i) {
      if (i == buffer.size() || buffer[i] == '\0') {
        if (i > start)
          names.push_back(replacingInvalidUTF8(std::vector<std::uint8_t>(
              buffer.begin() + static_cast<std::ptrdiff_t>(start), buffer.begin() + static_cast<std::ptrdiff_t>(i))));
        start = i + 1;
      }
    }
    return names;
  } catch (...) {
    return {};
  }
}

// Walks the relationships from the package root, written as the empty name, with a stack. The
// .rels parts read on the way are not added, so callers set package parts aside before testing a
// name against the result.
PackageRules::NameSet PackageRules::reachable(Workspace& workspace) {
  NameSet result;
  std::vector<std::string> stack{""};
  while (!stack.empty()) {
    std::string source = std::move(stack.back());
    stack.pop_back();
    auto doc = workspace.xml(OPC::relsPath(source));
    // A part without a relationships part leads nowhere further.
    if (!doc) continue;
    for (const auto& rel : Relationship::parse(*doc, source)) {
      if (rel.external || !rel.resolved || !workspace.package.contains(*rel.resolved)) continue;
      // A part is pushed only when first seen, so parts that refer to each other do not keep the
      // loop running.
      if (result.insert(*rel.resolved).second) stack.push_back(*rel.resolved);
    }
  }
  return result;
}

void PackageRules::inspectOOXML(Workspace& workspace, const std::string& thumbnailRule, Inventory& inventory) {
  const ContentTypes types = contentTypes(workspace);
  const NameSet reach = reachable(workspace);

  if (auto rootRels = workspace.xml(std::string(ooxml::rootRelationshipsPart))) {
    for (const auto& rel : Relationship::parse(*rootRels, "")) {
      if (rel.type != ooxml::thumbnailType) continue;
      if (rel.resolved && workspace.package.contains(*rel.resolved))
        inventory.add(thumbnailRule, "Thumbnail of the first page", Risk::medium, 1, *rel.resolved, {});
      break;  // only the first thumbnail relationship is looked at
    }
  }

  std::int64_t signatures = 0;
  for (const auto& name : workspace.package.partNames)
    if (startsWith(name, signaturesFolder) && !endsWith(name, ".rels")) ++signatures;
  inventory.add("PKG-5", "Digital signatures", Risk::low, signatures, std::string(signaturesFolder), {});

  static constexpr std::string_view markupTitle = "Markup from other software (add-ins, document systems)";
  const std::vector<std::string> names = workspace.package.partNames;
  for (const auto& name : names) {
    if (!isPackagePart(name)) continue;
    auto doc = tryRead(workspace, name);
    if (!doc) continue;
    auto root = doc->rootElement();
    if (!root) continue;
    const NameSet& allowed = endsWith(name, ".rels") ? relationshipNamespaces() : contentTypeNamespaces();
    auto uri = root->uri().value_or("");
    // A package part whose root is outside its expected namespace is not filtered; cleanOOXML
    // makes the same choice.
    if (uri.empty() || !allowed.count(uri)) continue;
    // The third argument is false here, so the filter only counts and gathers texts; cleaning
    // passes true to remove.
    auto found = NamespaceFilter::run(*doc, false, false, allowed);
    inventory.add("PKG-8", markupTitle, Risk::medium, found.nodes + found.attributes, name, found.texts);
  }

  for (const auto& name : names) {
    if (isPackagePart(name)) continue;
    auto type = types.type(name);
    // An unreachable part is reported once under this rule and skips the allowlist and markup
    // checks.
    if (!reach.count(name)) {
      inventory.add("PKG-3", "Parts nothing refers to", Risk::medium, 1, name, rootText(tryRead(workspace, name)));
      continue;
    }
    const auto& table = Allowlist::ooxml();
    auto disposition = type ? table.find(*type) : table.end();
    // Reached both by a part with no declared type and by one whose type the table lacks.
    if (disposition == table.end()) {
      inventory.coverage.unknown.push_back(
          {name, "content type " + type.value_or("missing") + " is not on the allowlist"});
      inventory.add("PKG-4", "Parts Calverin does not recognise", Risk::medium, 1, name,
                    rootText(tryRead(workspace, name)));
      continue;
    }
    // A listed type that does not pass adds no finding here, although cleanOOXML removes such
    // parts unless they are comments to be kept.
    if (!disposition->second.isPasses()) continue;
    inventory.coverage.examined.push_back(name);
    if (!(endsWith(*type, "+xml") || *type == vmlType)) continue;
    auto doc = tryRead(workspace, name);
    if (!doc) continue;
    auto unqualified = contentFilter(*doc, *type);
    if (!unqualified) continue;
    auto found = NamespaceFilter::run(*doc, *unqualified, false, NS::allowlist());
    inventory.add("PKG-8", markupTitle, Risk::medium, found.nodes + found.attributes, name, found.texts);
  }
}

// The order matters: parts go before the sweep, which follows up what they alone referred to, and
// the Override entries are pruned last, when the final set of parts is known.
void PackageRules::cleanOOXML(Workspace& workspace, const std::string& plainMainType, bool keepComments) {
  {
    std::vector<std::string> carriers;
    for (const auto& rel : workspace.relationships(""))
      if ((rel.type == ooxml::thumbnailType || rel.type == ooxml::signatureOriginType) && rel.resolved)
        carriers.push_back(*rel.resolved);
    Links::removeWithReferences(workspace, carriers);
  }

  // Takes whatever else lies in the signatures folder, reachable or not. A copy of the names is
  // walked because dropping parts can change the list.
  for (const auto& name : std::vector<std::string>(workspace.package.partNames))
    if (startsWith(name, signaturesFolder)) workspace.drop(name);

  {
    const ContentTypes types = contentTypes(workspace);
    const auto& table = Allowlist::ooxml();
    std::vector<std::string> unknown;
    for (const auto& name : workspace.package.partNames) {
      if (isPackagePart(name)) continue;
      auto type = types.type(name);
      // A part without a declared type skips both exceptions and is removed.
      if (type) {
        auto it = table.find(*type);
        if (it != table.end() && it->second.isPasses()) continue;
        if (keepComments && commentTypes().count(*type)) continue;
      }
      unknown.push_back(name);
    }
    // Collected first and removed in one call, so references to all of them are found while every
    // one is still present.
    Links::removeWithReferences(workspace, unknown);
  }

  for (const auto& name : std::vector<std::string>(workspace.package.partNames)) {
    if (!isPackagePart(name)) continue;
    const NameSet& allowed = endsWith(name, ".rels") ? relationshipNamespaces() : contentTypeNamespaces();
    {
      // Counted on the part as read; only a part with something to remove
      // is taken into the workspace and edited.
      auto seen = workspace.look(name);
      if (!seen) continue;
      auto root = seen->rootElement();
      if (!root) continue;
      auto uri = root->uri().value_or("");
      if (uri.empty() || !allowed.count(uri)) continue;
      auto found = NamespaceFilter::run(*seen, false, false, allowed);
      if (found.nodes == 0 && found.attributes == 0) continue;
    }
    // The document is fetched again for editing, and the root and namespace tests are repeated on
    // it.
    auto doc = workspace.xml(name);
    if (!doc) continue;
    auto root = doc->rootElement();
    if (!root) continue;
    auto uri = root->uri().value_or("");
    if (uri.empty() || !allowed.count(uri)) continue;
    auto removed = NamespaceFilter::run(*doc, false, true, allowed);
    if (removed.nodes != 0 || removed.attributes != 0) workspace.touch(name);
  }

  {
    // Read anew, since the loop above may have edited the content types part.
    const ContentTypes types = contentTypes(workspace);
    for (const auto& name : std::vector<std::string>(workspace.package.partNames)) {
      if (isPackagePart(name)) continue;
      auto type = types.type(name);
      if (!type || !(endsWith(*type, "+xml") || type->find("vmlDrawing") != std::string::npos)) continue;
      {
        auto seen = workspace.look(name);
        if (!seen) continue;
        auto unqualified = contentFilter(*seen, *type);
        if (!unqualified) continue;
        auto found = NamespaceFilter::run(*seen, *unqualified, false, NS::allowlist());
        if (found.nodes == 0 && found.attributes == 0) continue;
      }
      auto doc = workspace.xml(name);
      if (!doc) continue;
      auto unqualified = contentFilter(*doc, *type);
      if (!unqualified) continue;
      auto removed = NamespaceFilter::run(*doc, *unqualified, true, NS::allowlist());
      if (removed.nodes == 0 && removed.attributes == 0) continue;
      // Extension lists emptied by the filter go too.
      for (XMLElement list : doc->rootElement()->descendants()) {
        if (list.localName() != "extLst") continue;
        // An ext without child elements goes first, then the list if nothing is left in it. A list
        // where one of two ext elements still has a child stays with that one.
        for (XMLElement ext : list.childElements())
          if (ext.localName() == "ext" && ext.childElements().empty()) ext.remove();
        if (list.childElements().empty()) list.remove();
      }
      workspace.touch(name);
    }
  }

  sweepOrphans(workspace);

  // The main part is declared with the caller's type, whatever type it had before.
  if (auto main = workspace.package.mainDocumentPart()) workspace.setOverride(*main, plainMainType);

  // Lowercase names, so an Override whose PartName differs from the part only in case is kept.
  NameSet present;
  for (const auto& name : workspace.package.partNames) present.insert(ooxml::lowercased(name));
  if (auto doc = workspace.xml(std::string(ooxml::contentTypesPart))) {
    if (auto root = doc->rootElement()) {
      for (XMLElement child : root->childElements()) {
        if (child.localName() != "Override") continue;
        std::string partName = child.value(std::nullopt, "PartName").value_or("");
        // Brings the entry into the form of package names: "/word/a%20b.xml" becomes "word/a
        // b.xml". If decoding fails, the text is compared as written. An entry without a PartName
        // matches no part and is removed.
        if (auto decoded = OPC::percentDecoded(partName)) partName = *decoded;
        if (startsWith(partName, "/")) partName.erase(0, 1);
        if (!present.count(ooxml::lowercased(partName))) child.remove();
      }
      workspace.touch(std::string(ooxml::contentTypesPart));
    }
  }
}

// Repeats until a pass changes nothing, since each removal can leave something else without a
// source or target. If a.xml is unreachable, it is dropped first, then its .rels part in the same
// pass because the source is gone, and a further pass confirms that nothing is left to do.
void PackageRules::sweepOrphans(Workspace& workspace) {
  bool changed = true;
  while (changed) {
    changed = false;
    const NameSet reach = reachable(workspace);
    for (const auto& name : std::vector<std::string>(workspace.package.partNames)) {
      if (isPackagePart(name) || reach.count(name)) continue;
      workspace.drop(name);
      changed = true;
    }
    for (const auto& name : std::vector<std::string>(workspace.package.partNames)) {
      if (!endsWith(name, ".rels")) continue;
      auto source = OPC::source(name);
      // The root's relationships have an empty source and are kept; a .rels part goes when its
      // name yields no source or its source is absent.
      if (!source || (!source->empty() && !workspace.package.contains(*source))) {
        workspace.drop(name);
        changed = true;
        continue;
      }
      // Ids of internal relationships that resolve to nothing or to an absent part. External ones
      // are not counted as dangling.
      std::set<std::string, std::less<>> dangling;
      for (const auto& rel : workspace.relationships(*source))
        if (!rel.external && (!rel.resolved || !workspace.package.contains(*rel.resolved))) dangling.insert(rel.id);
      if (dangling.empty()) continue;
      Links::dropReferences(workspace, *source, dangling);
      workspace.removeRelationships(*source, [&](const Relationship& rel) { return dangling.count(rel.id) > 0; });
      changed = true;
    }
  }
}

}  // namespace duzadezi
