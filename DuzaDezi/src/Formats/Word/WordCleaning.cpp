#include "duzadezi/Formats/OOXML/Charts.h"
#include "duzadezi/Formats/OOXML/Links.h"
#include "duzadezi/Formats/OOXML/OOXMLNames.h"
#include "duzadezi/Formats/OOXML/Pictures.h"
#include "duzadezi/Formats/Word/Word.h"
#include "duzadezi/Package/CleanError.h"
#include "duzadezi/Package/Workspace.h"

#include <algorithm>
#include <functional>
#include <set>

namespace duzadezi::Word {

using ooxml::officeNS;
using ooxml::relationshipsNS;
using ooxml::wordNS;

void removeEmptyRuns(XMLElement root) {
  for (XMLElement run : root.descendants(wordNS, "r")) {
    bool empty = true;
    for (const XMLElement& child : run.childElements())
      if (!child.isElement(wordNS, "rPr")) empty = false;
    if (empty) run.remove();
  }
}

void setPrivacyFlags(XMLElement root) {
  std::size_t at = 0;
  std::size_t position = 0;
  for (const XMLNode& node : root.XMLNode::children()) {
    ++position;
    auto e = node.asElement();
    if (e && (e->isElement(wordNS, "writeProtection") || e->isElement(wordNS, "view") || e->isElement(wordNS, "zoom")))
      at = position;
  }
  if (!root.child(wordNS, "removeDateAndTime")) root.insertChild(root.makeElement(wordNS, "removeDateAndTime"), at);
  if (!root.child(wordNS, "removePersonalInformation"))
    root.insertChild(root.makeElement(wordNS, "removePersonalInformation"), at);
}

namespace {

std::optional<XMLElement> cleanedRoot(Workspace& workspace, const std::string& part) {
  if (!workspace.package.contains(part)) return std::nullopt;
  auto doc = workspace.xml(part);
  if (!doc) return std::nullopt;
  return doc->rootElement();
}

std::string cleanedLocalName(const XMLElement& e) { return e.localName().value_or(""); }

bool isCommentType(const std::string& type) {
  const auto& rules = partRules();
  for (std::size_t i = 0; i < 4; ++i)
    if (rules[i].type == type) return true;
  return false;
}

std::vector<XMLElement> selfAndDescendants(const XMLElement& root) {
  std::vector<XMLElement> elements{root};
  for (XMLElement e : root.descendants()) elements.push_back(e);
  return elements;
}

// Removes from the part the relationships of these ids whose first names a part that `goes`, and
// those parts, in one pass over the relationships however many there are.
void removeTargets(Workspace& workspace, const std::string& part, const std::set<std::string>& ids,
                   const std::function<bool(const std::string&)>& goes) {
  if (ids.empty()) return;
  std::set<std::string> seen, found;
  std::vector<std::string> targets;
  for (const auto& rel : workspace.relationships(part)) {
    if (!ids.count(rel.id) || !seen.insert(rel.id).second) continue;
    if (!goes(rel.resolved.value_or(""))) continue;
    found.insert(rel.id);
    if (rel.resolved) targets.push_back(*rel.resolved);
  }
  if (found.empty()) return;
  workspace.removeRelationships(part, [&](const Relationship& r) { return found.count(r.id) > 0; });
  workspace.removeOOXMLParts(targets);
}

void cleanStory(Workspace& workspace, const std::string& part, XMLElement root, const CleanChoices& choices,
                const NameSet& hidden, const std::optional<std::string>& page) {
  if (!choices.keepComments)
    for (XMLElement e : root.descendantsIn(wordNS, commentMarkers())) e.remove();
  convertRevealingFields(root);
  for (XMLElement control : boundControls(root)) {
    auto properties = control.child(wordNS, "sdtPr");
    if (!properties) continue;
    for (XMLElement p : properties->childElements())
      if (controlBindings().count(cleanedLocalName(p))) p.remove();
  }
  const bool removeInvisible = choices.invisibleContent == CleanChoices::Invisible::remove;
  RunSurroundings around;
  for (XMLElement run : root.descendants(wordNS, "r")) {
    if (!isHidden(run, hidden, around) && !(removeInvisible && isInvisible(run, page, around))) continue;
    for (XMLElement child : run.childElements())
      if (child.hasURI(wordNS) && textChildren().count(child.localNameView())) child.remove();
  }
  for (XMLElement binding : root.descendants(wordNS, "dataBinding")) binding.remove();
  auto wrappers = root.descendants(wordNS, "customXml");
  for (auto it = wrappers.rbegin(); it != wrappers.rend(); ++it) {
    XMLElement wrapper = *it;
    if (auto properties = wrapper.child(wordNS, "customXmlPr")) properties->remove();
    wrapper.unwrap();
  }
  // An embedded object's relationship and part go with it, when its id resolves.
  std::set<std::string> objects;
  for (XMLElement object : root.descendants()) {
    if (!object.isElement(officeNS, "OLEObject") && !object.isElement(wordNS, "objectEmbed") &&
        !object.isElement(wordNS, "objectLink"))
      continue;
    if (auto id = object.value(relationshipsNS, "id")) objects.insert(std::move(*id));
    object.remove();
  }
  removeTargets(workspace, part, objects, [](const std::string&) { return true; });
  removeEmptyRuns(root);
  workspace.touch(part);
}

}  // namespace

void clean(Workspace& workspace, const CleanChoices& choices, const Inventory&) {
  const Parts parts = Word::parts(workspace);
  const auto& rules = partRules();
  const std::string customXmlType = ooxml::relType("customXml");

  for (std::size_t row = 0; row < rules.size(); ++row) {
    if (choices.keepComments && row < 4) continue;
    // Removed together: a document may hold thousands of custom XML parts, all named in its
    // one relationships part.
    std::vector<std::string> removed;
    for (const auto& rel : workspace.relationships(parts.main)) {
      if (rel.type != rules[row].type || rel.external || !rel.resolved) continue;
      if (rel.type == customXmlType)
        for (const auto& item : workspace.relationships(*rel.resolved))
          if (item.resolved) removed.push_back(*item.resolved);
      removed.push_back(*rel.resolved);
    }
    workspace.removeOOXMLParts(removed);
  }

  const NameSet hidden = hiddenStyles(parts.styles ? workspace.look(*parts.styles) : std::nullopt);

  // Kept comment parts are cleaned like stories: what a comment hides
  // (tracked changes, hidden runs, fields, objects) must not travel either.
  std::vector<std::string> comments;
  if (choices.keepComments)
    for (const auto& rel : workspace.relationships(parts.main))
      if (isCommentType(rel.type) && !rel.external && rel.resolved &&
          std::find(comments.begin(), comments.end(), *rel.resolved) == comments.end())
        comments.push_back(*rel.resolved);

  std::vector<std::pair<std::string, bool>> textParts;
  for (const auto& story : parts.stories) textParts.emplace_back(story, true);
  for (const auto& comment : comments) textParts.emplace_back(comment, true);
  if (parts.styles) textParts.emplace_back(*parts.styles, false);
  if (parts.numbering) textParts.emplace_back(*parts.numbering, false);

  const auto page = pageColour(workspace, parts);
  const Unshown unshown = unshownHeaders(workspace, parts);

  // Styles and numbering change only where they hold tracked changes or
  // revision marks; one without either is looked at, not opened and written
  // again, so that it leaves exactly as it came.
  std::set<std::string> untouched;
  for (const auto& [part, story] : textParts) {
    if (story || !workspace.package.contains(part)) continue;
    const auto seen = workspace.look(part);
    const auto root = seen ? seen->rootElement() : std::nullopt;
    if (root && !holdsRevisions(*root)) untouched.insert(part);
  }

  for (const auto& [part, story] : textParts) {
    if (untouched.count(part) != 0) continue;
    auto root = cleanedRoot(workspace, part);
    if (!root) continue;
    if (!choices.trackedChanges) {
      for (const XMLElement e : root->eachDescendant())
        if (e.hasURI(wordNS) &&
            (trackedContainers().count(e.localNameView()) || propertyChanges().count(e.localNameView())))
          throw CleanError::choiceRequired({Choice::trackedChanges});
    } else if (resolveTrackedChanges(*root, *choices.trackedChanges == CleanChoices::TrackedChanges::acceptAll) > 0) {
      workspace.touch(part);
    }
    if (story) cleanStory(workspace, part, *root, choices, hidden, page);
  }

  std::vector<std::string> revisionParts;
  for (const auto& [part, story] : textParts)
    if (untouched.count(part) == 0) revisionParts.push_back(part);
  // Styles written twice (with effects, for Word 2010) carry the same marks.
  for (const auto& part : extraStyleParts(workspace, parts)) {
    const auto seen = workspace.look(part);
    const auto root = seen ? seen->rootElement() : std::nullopt;
    if (root && revisionIds(*root) > 0) revisionParts.push_back(part);
  }
  if (parts.settings) revisionParts.push_back(*parts.settings);
  for (const auto& part : revisionParts) {
    auto root = cleanedRoot(workspace, part);
    if (!root) continue;
    removeRevisionIds(*root);
    workspace.touch(part);
  }

  if (parts.settings) {
    if (auto root = cleanedRoot(workspace, *parts.settings)) {
      // Mail-merge settings go whole: without their data source they
      // merge nothing, and their query names the source's path.
      for (const char* name : {"rsids", "attachedTemplate", "docVars", "mailMerge"})
        if (auto child = root->child(wordNS, name)) child->remove();
      workspace.removeRelationships(*parts.settings, [](const Relationship& r) {
        return r.type == ooxml::attachedTemplateType || isMailMergeSourceType(r.type);
      });
      setPrivacyFlags(*root);
      workspace.touch(*parts.settings);
    }
  }

  if (choices.keepComments) {
    AuthorNames names;
    for (const auto& rel : workspace.relationships(parts.main)) {
      if (!isCommentType(rel.type) || !rel.resolved) continue;
      auto root = cleanedRoot(workspace, *rel.resolved);
      if (!root) continue;
      for (XMLElement comment : root->children(wordNS, "comment")) {
        const std::string neutral = names.name(comment.value(wordNS, "author").value_or(""));
        comment.set(wordNS, "author", neutral);
        comment.set(wordNS, "initials", "A" + neutral.substr(7));
        comment.removeAttribute(wordNS, "date");
      }
      for (XMLElement e : selfAndDescendants(*root))
        for (const XMLAttribute& a : e.attributes())
          if (a.localName() == "dateUtc") e.removeAttribute(a);
      workspace.touch(*rel.resolved);
    }
  }

  if (choices.invisibleContent == CleanChoices::Invisible::remove) {
    std::set<std::string> ids;
    for (XMLElement reference : unshown.references) {
      if (auto id = reference.value(relationshipsNS, "id")) ids.insert(std::move(*id));
      reference.remove();
    }
    removeTargets(workspace, parts.main, ids,
                  [&](const std::string& target) { return unshown.parts.count(target) > 0; });
    workspace.touch(parts.main);
  }

  Links::removeLinkedFiles(workspace, {std::string(ooxml::hyperlinkType)});
  Charts::removeEmbeddings(workspace);
  Media::clean(workspace);
}

}  // namespace duzadezi::Word
