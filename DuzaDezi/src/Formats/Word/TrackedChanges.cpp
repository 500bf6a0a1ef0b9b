#include "duzadezi/Formats/OOXML/OOXMLNames.h"
#include "duzadezi/Formats/Word/Word.h"
#include "duzadezi/Package/CleanError.h"

#include <map>

namespace duzadezi::Word {

using ooxml::wordNS;

namespace {

bool inWord(const XMLElement& e) { return e.hasURI(wordNS); }

std::string localOf(const XMLElement& e) { return e.localName().value_or(""); }

bool isMarkerParent(const std::optional<XMLElement>& parent) {
  if (!parent || !inWord(*parent)) return false;
  auto local = localOf(*parent);
  return local == "rPr" || local == "trPr" || local == "numPr";
}

// Renames an element in place; its prefix (namespace) stays.
void rename(XMLElement element, const char* local) { element.rename(local); }

}  // namespace

void restoreOriginal(XMLElement change) {
  auto parent = change.parentElement();
  if (!parent) return;
  auto original = change.childElements();
  std::optional<XMLElement> earlier;
  if (!original.empty()) earlier = original.front();

  const std::string kind = localOf(change);
  NameSet before, after;
  if (kind == "rPrChange")
    before = {"ins", "del", "moveFrom", "moveTo"};
  else if (kind == "pPrChange")
    after = {"rPr", "sectPr"};
  else if (kind == "sectPrChange")
    before = {"headerReference", "footerReference"};
  else if (kind == "trPrChange")
    after = {"ins", "del"};
  else if (kind == "tcPrChange")
    after = {"cellIns", "cellDel", "cellMerge"};

  std::vector<XMLElement> keptBefore, keptAfter;
  for (XMLElement child : parent->childElements()) {
    if (child == change) continue;
    auto local = localOf(child);
    if (before.count(local))
      keptBefore.push_back(child);
    else if (after.count(local))
      keptAfter.push_back(child);
  }
  for (XMLNode node : parent->XMLNode::children()) node.detach();
  for (const XMLElement& e : keptBefore) parent->addChild(e);
  // The change element leaves the tree, so its recorded properties can move
  // rather than be copied; the result is the same.
  if (earlier)
    for (const XMLNode& node : earlier->XMLNode::children()) parent->addChild(node);
  for (const XMLElement& e : keptAfter) parent->addChild(e);
}

namespace {

// The "w:pPr" of paragraphs that others are joined to, each looked up once: joining moves no
// paragraph properties, and a paragraph without any that many others join must not be searched
// again for each of them.
using ParagraphProperties = std::map<XMLElement, std::optional<XMLElement>>;

void mergeIntoNext(XMLElement paragraph, ParagraphProperties& properties);

}  // namespace

void mergeIntoNext(XMLElement paragraph) {
  ParagraphProperties properties;
  mergeIntoNext(paragraph, properties);
}

namespace {

void mergeIntoNext(XMLElement paragraph, ParagraphProperties& properties) {
  auto parent = paragraph.parentElement();
  if (!parent) return;
  // The next element among the paragraph's siblings, found from the paragraph itself: a body of
  // many such paragraphs is not searched again for each.
  XMLNode after = paragraph.nextSibling();
  while (after && !after.asElement()) after = after.nextSibling();
  if (!after) return;
  XMLElement next = *after.asElement();
  if (!next.isElement(wordNS, "p")) return;

  std::vector<XMLNode> moving;
  for (XMLNode node : paragraph.XMLNode::children()) {
    auto e = node.asElement();
    if (e && e->isElement(wordNS, "pPr")) continue;
    moving.push_back(node);
  }
  for (XMLNode& node : moving) node.detach();
  auto [known, added] = properties.try_emplace(next);
  if (added) known->second = next.child(wordNS, "pPr");
  XMLNode before = next.firstChild();
  if (known->second) before = known->second->nextSibling();
  for (const XMLNode& node : moving) next.insertBefore(node, before);
  paragraph.remove();
}

}  // namespace

bool holdsRevisions(const XMLElement& root) {
  const auto marked = [](const XMLElement& e) {
    for (const XMLAttribute a : e.eachAttribute())
      if (a.hasURI(wordNS) && a.localNameView().starts_with("rsid")) return true;
    return false;
  };
  if (marked(root)) return true;
  for (const XMLElement e : root.eachDescendant()) {
    if (marked(e)) return true;
    if (!inWord(e)) continue;
    const std::string_view local = e.localNameView();
    if (trackedContainers().count(local) || propertyChanges().count(local) || rangeMarkers().count(local) ||
        cellChanges().count(local) || local == "numberingChange" || local == "rsid")
      return true;
  }
  return false;
}

namespace {

bool isRevisionId(const XMLAttribute& a) { return a.hasURI(wordNS) && a.localNameView().starts_with("rsid"); }

}  // namespace

std::int64_t revisionIds(const XMLElement& root) {
  std::int64_t count = 0;
  const auto attributes = [&count](const XMLElement& e) {
    for (const XMLAttribute a : e.eachAttribute())
      if (isRevisionId(a)) ++count;
  };
  attributes(root);
  for (const XMLElement e : root.eachDescendant()) {
    attributes(e);
    // A style's own rsid element counts; those of the settings' list count
    // as the one list.
    if (e.isElement(wordNS, "rsid")) {
      const auto parent = e.parentElement();
      if (!parent || !parent->isElement(wordNS, "rsids")) ++count;
    }
  }
  return count + static_cast<std::int64_t>(root.children(wordNS, "rsids").size());
}

void removeRevisionIds(const XMLElement& root) {
  const auto attributes = [](const XMLElement& e) {
    const auto walk = e.eachAttribute();
    for (auto it = walk.begin(); it != walk.end();) {
      const XMLAttribute a = *it;
      ++it;  // past it before it goes
      if (isRevisionId(a)) e.removeAttribute(a);
    }
  };
  attributes(root);
  std::vector<XMLElement> elements;
  for (const XMLElement e : root.eachDescendant()) {
    attributes(e);
    if (e.isElement(wordNS, "rsid") || e.isElement(wordNS, "rsidRoot")) elements.push_back(e);
  }
  // Removed once the walk is over, each with nothing of it walked after.
  for (XMLElement e : elements) e.remove();
}

std::int64_t resolveTrackedChanges(XMLElement root, bool accept) {
  std::vector<XMLElement> all;
  for (XMLElement e : root.descendants())
    if (inWord(e)) all.push_back(e);

  for (const XMLElement& e : all) {
    auto local = localOf(e);
    if (cellChanges().count(local))
      throw CleanError::unsupportedTrackedChange("a table cell inserted, deleted or merged");
    if (!accept && local == "numberingChange")
      throw CleanError::unsupportedTrackedChange("a numbering change, rejected");
  }

  std::int64_t count = 0;
  for (XMLElement e : all) {
    if (!propertyChanges().count(localOf(e))) continue;
    ++count;
    if (accept)
      e.remove();
    else
      restoreOriginal(e);
  }
  for (XMLElement e : all)
    if (rangeMarkers().count(localOf(e))) e.remove();

  std::vector<XMLElement> containers;
  for (const XMLElement& e : all)
    if (trackedContainers().count(localOf(e))) containers.push_back(e);

  auto removing = [accept](const std::string& local) {
    return accept ? (local == "del" || local == "moveFrom") : (local == "ins" || local == "moveTo");
  };

  std::vector<XMLElement> merges;
  for (XMLElement c : containers) {
    auto parent = c.parentElement();
    if (!isMarkerParent(parent)) continue;
    ++count;
    auto parentLocal = localOf(*parent);
    if (parentLocal == "rPr") {
      auto pPr = parent->parentElement();
      if (removing(localOf(c)) && pPr && pPr->isElement(wordNS, "pPr"))
        if (auto p = pPr->parentElement()) merges.push_back(*p);
      c.remove();
    } else if (parentLocal == "trPr") {
      if (removing(localOf(c))) {
        if (auto row = parent->parentElement()) row->remove();
      } else {
        c.remove();
      }
    } else {  // numPr
      if (accept)
        c.remove();
      else
        parent->remove();
    }
  }

  for (auto it = containers.rbegin(); it != containers.rend(); ++it) {
    XMLElement c = *it;
    auto parent = c.parentElement();
    if (!parent || isMarkerParent(parent)) continue;
    ++count;
    auto local = localOf(c);
    bool deletion = local == "del" || local == "moveFrom";
    if (deletion && accept) {
      c.remove();
    } else if (deletion) {
      for (XMLElement t : c.descendants(wordNS, "delText")) rename(t, "t");
      for (XMLElement t : c.descendants(wordNS, "delInstrText")) rename(t, "instrText");
      c.unwrap();
    } else if (accept) {
      c.unwrap();
    } else {
      c.remove();
    }
  }

  ParagraphProperties properties;
  for (auto it = merges.rbegin(); it != merges.rend(); ++it) mergeIntoNext(*it, properties);
  return count;
}

}  // namespace duzadezi::Word
