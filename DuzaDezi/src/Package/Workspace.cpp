/*
 * Holds one document package while it is read or edited: trees are parsed on demand and kept in
 * documents, and changed ones are turned back into bytes. An edit takes a tree from xml(), changes
 * it and names the part in dirty_; data(), finish() and written() serialise the parts named there
 * and use the stored bytes for the rest. The look-ups pointing_ and overrides_ are built on first
 * use and must be updated or reset when the trees they describe change. A non-null trees_ marks a
 * reading workspace, for which requireEditable() throws.
 */
#include "duzadezi/Package/Workspace.h"

#include "duzadezi/XML/NamespaceFilter.h"
#include "duzadezi/Package/XMLParts.h"
#include "duzadezi/XML/Cancellation.h"
#include "duzadezi/XML/Namespaces.h"
#include "duzadezi/XML/SafeXML.h"
#include "duzadezi/XML/WorkBudget.h"
#include "Package/PackageText.h"

namespace duzadezi {

namespace {

// The part an Override element names, as compared with part names.
std::string overridePart(const XMLElement& element) {
  // A name that cannot be percent-decoded is compared as written. "/Word/My%20Part.xml" becomes
  // "word/my part.xml", so the leading slash, escapes and letter case make no difference.
  const std::string written = element.value(std::nullopt, "PartName").value_or("");
  std::string name = OPC::percentDecoded(written).value_or(written);
  if (!name.empty() && name.front() == '/') name.erase(0, 1);
  return PackageText::lowercased(name);
}

// The Override elements under the content types' root that name the part, in document order.
std::vector<XMLElement> overridesOf(const XMLElement& root, const std::string& part) {
  const std::string wanted = PackageText::lowercased(part);
  std::vector<XMLElement> out;
  for (XMLElement& child : root.childElements())
    if (child.localName() == "Override" && overridePart(child) == wanted) out.push_back(child);
  return out;
}

}  // namespace

Workspace::Workspace(OfficePackage package, std::stop_token stop)
    : owned_(std::move(package)), package(owned_), stop_(std::move(stop)) {}

// The package is bound without a copy; requireEditable() keeps every edit away from it.
Workspace::Workspace(const OfficePackage& package, PartTrees& trees, std::stop_token stop)
    : package(const_cast<OfficePackage&>(package)), trees_(&trees), stop_(std::move(stop)) {}

void Workspace::requireEditable() const {
  if (trees_ != nullptr) throw std::logic_error("a reading workspace cannot be edited");
}

// Leaves documents alone: a caller that wants the tree kept or written back has to store it there
// itself. Gives nothing when the package has no such part, and checks for cancellation before the
// costly parse.
std::optional<XMLDocument> Workspace::parseUncached(const std::string& part) {
  const Bytes* bytes = package.find(part);
  if (!bytes) return std::nullopt;
  throwIfCancelled(stop_);
  return parseWith(trees_, *bytes, part, stop_);
}

std::optional<XMLDocument> Workspace::xml(const std::string& part) {
  // The tree returned and the one kept must be the same tree: removeRelationships() edits what it
  // gets here, and finish() serialises what documents holds. An absent part is not remembered, so
  // a later call asks the package again.
  if (const auto cached = documents.find(part); cached != documents.end()) return cached->second;
  std::optional<XMLDocument> document;
  // An editing workspace takes over a large tree the inspection read and no
  // one holds any more: the same parse of the same bytes, not made twice.
  if (trees_ == nullptr && looked_ != nullptr)
    if (const Bytes* bytes = package.find(part)) document = looked_->takeLarge(*bytes, part);
  if (!document) document = parseUncached(part);
  if (document) documents.emplace(part, *document);
  return document;
}

// For reading without necessarily keeping a tree. One that comes from held() is not entered in
// documents, so a change to it would not reach data() or finish(); an edit starts from xml().
std::optional<XMLDocument> Workspace::look(const std::string& part) {
  if (const auto cached = documents.find(part); cached != documents.end()) return cached->second;
  if (looked_ != nullptr)
    if (const Bytes* bytes = package.find(part)) {
      // A large tree is taken in at once, so that an edit after the look
      // never needs a second large tree beside it.
      if (trees_ == nullptr)
        if (auto taken = looked_->takeLarge(*bytes, part)) {
          documents.emplace(part, *taken);
          return taken;
        }
      if (auto tree = looked_->held(*bytes, part)) return tree;
    }
  return xml(part);
}

// Turns each failure into an empty result, cancellation included, so the caller cannot tell a
// missing part from a refused one. The parse is not kept in documents.
std::optional<XMLDocument> Workspace::peekXML(const std::string& part) noexcept {
  try {
    if (const auto cached = documents.find(part); cached != documents.end()) return cached->second;
    return parseUncached(part);
  } catch (...) {
    return std::nullopt;
  }
}

std::optional<Workspace::Bytes> Workspace::data(const std::string& part) const {
  // A tree that was merely read is passed over here, so a part nobody changed keeps its exact
  // stored bytes instead of a reserialised form.
  if (dirty_.count(part)) {
    if (const auto cached = documents.find(part); cached != documents.end())
      return SafeXML::serialise(cached->second, stop_);
  }
  return package.data(part);
}

void Workspace::setData(const std::string& part, Bytes bytes) {
  requireEditable();
  if (PackageText::endsWith(part, ".rels")) pointing_.reset();
  if (part == PackageText::contentTypesPart) overrides_.reset();
  // The old tree and its mark both go: a tree left behind would be served by xml() in place of the
  // new bytes, and with its mark finish() would write it over them.
  documents.erase(part);
  dirty_.erase(part);
  package.set(part, std::move(bytes));
}

void Workspace::touch(const std::string& part) {
  requireEditable();
  // An edit made from outside may add or retarget what the look-ups hold.
  if (PackageText::endsWith(part, ".rels")) pointing_.reset();
  if (part == PackageText::contentTypesPart) overrides_.reset();
  dirty_.insert(part);
}

// Marks a part without resetting the look-ups, unlike touch(). It is meant for edits in this class
// that keep them in step themselves, which spares a rebuild after each small change.
void Workspace::changedHere(const std::string& rels) {
  requireEditable();
  dirty_.insert(rels);
}

// Maps a lower-cased target part to the relationships parts that name it. An image
// "word/media/Image1.png" used by the main document is found under "word/media/image1.png", with
// "word/_rels/document.xml.rels" in its set. Building it sends the relationships parts through
// xml(), so their trees stay in documents.
std::map<std::string, std::set<std::string>>& Workspace::pointing() {
  if (!pointing_) {
    std::map<std::string, std::set<std::string>> found;
    WorkBudget::spend(package.partNames.size());
    for (const std::string& name : package.partNames) {
      if (!PackageText::endsWith(name, ".rels")) continue;
      const auto source = OPC::source(name);
      if (!source) continue;
      for (const Relationship& relationship : relationships(*source))
        if (relationship.resolved) found[PackageText::lowercased(*relationship.resolved)].insert(name);
    }
    // Stored only when complete: if a parse throws halfway, pointing_ stays empty and the next
    // call starts afresh rather than trusting a partial index.
    pointing_ = std::move(found);
  }
  return *pointing_;
}

std::set<std::string> Workspace::relationshipsPointingAt(const std::string& part) {
  auto& index = pointing();
  const auto found = index.find(PackageText::lowercased(part));
  return found == index.end() ? std::set<std::string>{} : found->second;
}

std::vector<Relationship> Workspace::relationships(const std::string& source) {
  const auto document = xml(OPC::relsPath(source));
  if (!document) return {};
  return Relationship::parse(*document, source);
}

std::vector<Relationship> Workspace::removeRelationships(const std::string& source,
                                                         const std::function<bool(const Relationship&)>& test) {
  const std::string rels = OPC::relsPath(source);
  const auto document = xml(rels);
  if (!document) return {};
  const auto root = document->rootElement();
  if (!root) return {};
  std::vector<Relationship> removed;
  for (XMLElement& child : root->childElements()) {
    const auto relationship = Relationship::read(child, source);
    // An element that read() refuses is left where it is and the test does not see it. The record
    // is read before the element is removed, so the caller still gets its id and target.
    if (!relationship || !test(*relationship)) continue;
    child.remove();
    removed.push_back(*relationship);
  }
  // With nothing removed the part stays unmarked and keeps its stored bytes.
  if (!removed.empty()) changedHere(rels);
  return removed;
}

std::string Workspace::addRelationship(const std::string& source, const std::string& type, const std::string& target) {
  const std::string rels = OPC::relsPath(source);
  const auto document = xml(rels);
  auto root = document ? document->rootElement() : std::nullopt;
  if (!root) throw CleanError::internalInconsistency("no relationships part for " + source);
  std::set<std::string> ids;
  for (const XMLElement& child : root->childElements())
    if (auto id = child.value(std::nullopt, "Id")) ids.insert(std::move(*id));
  // Takes the lowest free number: with "rIdRezi1" and "rIdRezi3" present the new id is "rIdRezi2".
  // Ids must be unique within one relationships part, whoever wrote them.
  std::string id;
  for (long n = 1;; ++n) {
    id = "rIdRezi" + std::to_string(n);
    if (!ids.count(id)) break;
  }
  XMLElement element = root->makeElement(NS::packageRelationships, "Relationship");
  element.set(std::nullopt, "Id", id);
  element.set(std::nullopt, "Type", type);
  element.set(std::nullopt, "Target", OPC::relativeTarget(target, source));
  root->addChild(element);
  changedHere(rels);
  // The finished element is read back, so the look-up holds the target as a later parse would
  // resolve it. An index not yet built needs nothing, as it will find the element in the tree.
  if (pointing_)
    if (const auto added = Relationship::read(element, source); added && added->resolved)
      (*pointing_)[PackageText::lowercased(*added->resolved)].insert(rels);
  return id;
}

void Workspace::setOverride(const std::string& part, const std::string& type) {
  const auto document = xml(PackageText::contentTypesPart);
  auto root = document ? document->rootElement() : std::nullopt;
  if (!root) return;
  // When several elements name the part, the first one in the document gets the new type. The
  // look-up needs no change here, because the element still names the same part.
  if (auto named = overridesOf(*root, part); !named.empty()) {
    named.front().set(std::nullopt, "ContentType", type);
    changedHere(PackageText::contentTypesPart);
    return;
  }
  XMLElement element = root->makeElement(NS::contentTypes, "Override");
  element.set(std::nullopt, "PartName", "/" + part);
  element.set(std::nullopt, "ContentType", type);
  root->addChild(element);
  changedHere(PackageText::contentTypesPart);
  if (overrides_) (*overrides_)[overridePart(element)].push_back(element);
}

void Workspace::removeOverride(const std::string& part) {
  const auto document = xml(PackageText::contentTypesPart);
  auto root = document ? document->rootElement() : std::nullopt;
  if (!root) return;
  // Gathered once: removing many parts would otherwise go through every override for each.
  if (!overrides_) {
    std::map<std::string, std::vector<XMLElement>> found;
    for (XMLElement& child : root->childElements())
      if (child.localName() == "Override") found[overridePart(child)].push_back(child);
    overrides_ = std::move(found);
  }
  // One entry can hold several elements, so duplicates go together. Erasing the entry afterwards
  // keeps a second call from removing the same elements again.
  const auto named = overrides_->find(PackageText::lowercased(part));
  if (named == overrides_->end()) return;
  for (XMLElement& element : named->second) element.remove();
  overrides_->erase(named);
  changedHere(PackageText::contentTypesPart);
}

// Takes away the bytes, the tree and the mark together. Relationships and overrides that name the
// part are left for the caller, as removeOOXMLParts() shows.
void Workspace::drop(const std::string& part) {
  requireEditable();
  if (part == PackageText::contentTypesPart) overrides_.reset();
  documents.erase(part);
  dirty_.erase(part);
  package.remove(part);
}

void Workspace::removeOOXMLPart(const std::string& part) { removeOOXMLParts({part}); }

// Works in two passes: first the parts go, with their own relationships and overrides, then the
// references to them. Two images used by one document thus cost a single pass over its
// relationships. A part the package lacks is skipped, so its references stay.
void Workspace::removeOOXMLParts(const std::vector<std::string>& parts) {
  std::set<std::string> removed;
  for (const std::string& part : parts) {
    if (!package.contains(part)) continue;
    drop(part);
    drop(OPC::relsPath(part));
    removeOverride(part);
    removed.insert(PackageText::lowercased(part));
  }
  if (removed.empty()) return;
  // Only the relationships parts that point at them, each gone through once for all of them; a
  // relationship removed goes from the look-up with its part's entry.
  std::set<std::string> names;
  auto& index = pointing();
  for (const std::string& part : removed)
    if (const auto pointers = index.find(part); pointers != index.end()) {
      names.insert(pointers->second.begin(), pointers->second.end());
      index.erase(pointers);
    }
  // A name may belong to a relationships part dropped above, if the index was built earlier.
  // removeRelationships() then finds no document and returns at once.
  for (const std::string& name : names) {
    const auto source = OPC::source(name);
    if (!source) continue;
    removeRelationships(*source, [&removed](const Relationship& relationship) {
      return relationship.resolved && removed.count(PackageText::lowercased(*relationship.resolved)) > 0;
    });
  }
}

void Workspace::stripStrays() noexcept {
  if (trees_ != nullptr) return;  // a reading workspace is never edited
  std::set<std::string> names;
  try {
    names = ResidualScan::xmlParts(package.partNames, package.parts);
  } catch (...) {
    return;
  }
  for (const std::string& name : names) {
    // Caught part by part, so one that fails does not keep the others from being stripped.
    try {
      std::optional<XMLDocument> document;
      if (const auto cached = documents.find(name); cached != documents.end()) {
        document = cached->second;
      } else {
        // A part read elsewhere is counted there and parsed here only
        // when it holds something to take out.
        if (looked_ != nullptr)
          if (const Bytes* bytes = package.find(name))
            if (const auto seen = looked_->held(*bytes, name))
              if (NamespaceFilter::strays(*seen, false).nodes == 0) continue;
        // A part the hardened parser refuses, or any part once the task
        // is cancelled, is passed over.
        document = parseUncached(name);
      }
      if (!document) continue;
      const NamespaceFilter::Result result = NamespaceFilter::strays(*document, true);
      if (result.nodes > 0) {
        // A fresh parse is stored only when something was taken out. Otherwise the tree is let go
        // at the end of the turn and the part keeps its bytes.
        documents.insert_or_assign(name, *document);
        dirty_.insert(name);
      }
    } catch (...) {
      continue;
    }
  }
}

OfficePackage Workspace::finish() {
  requireEditable();
  for (const std::string& name : dirty_) {
    if (const auto cached = documents.find(name); cached != documents.end())
      package.set(name, SafeXML::serialise(cached->second, stop_));
  }
  // Cleared after the loop, so if serialising throws, the marks remain and a repeated call writes
  // the parts again. The trees stay in documents for further edits.
  dirty_.clear();
  return package;
}

// Unlike finish(), this lets go of each changed tree once it is serialised, so trees and their
// bytes do not pile up side by side. An edit to a tree handed out earlier no longer reaches the
// package afterwards.
Workspace::Bytes Workspace::written() {
  requireEditable();
  for (const std::string& name : dirty_) {
    if (const auto cached = documents.find(name); cached != documents.end()) {
      Bytes bytes = SafeXML::serialise(cached->second, stop_);
      documents.erase(cached);
      package.set(name, std::move(bytes));
    }
  }
  dirty_.clear();
  return package.write();
}

}  // namespace duzadezi
