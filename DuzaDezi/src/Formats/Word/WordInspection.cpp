/*
 * Fills an Inventory with findings on what a Word package reveals beyond its visible text, such as
 * tracked changes, comments, hidden text and outside links. inspect first resolves the parts,
 * hidden styles and page colour, then examines the text parts, the parts matched by partRules(),
 * the settings and the relationship files. Several steps report under the same finding id, so the
 * order matters for W-5, whose count is settled only after both the text and the comments part
 * have been read. Where the user has to decide something, the step also calls inventory.require.
 */
#include "duzadezi/Formats/OOXML/Charts.h"
#include "duzadezi/Formats/OOXML/OOXMLNames.h"
#include "duzadezi/Formats/OOXML/Pictures.h"
#include "duzadezi/Formats/Word/Word.h"
#include "duzadezi/Package/Workspace.h"

#include <algorithm>

namespace duzadezi::Word {

using ooxml::endsWith;
using ooxml::officeNS;
using ooxml::wordNS;

namespace {

// Gives nothing both when the workspace has no XML for the part and when the document has no root,
// so callers test one result.
std::optional<XMLElement> inspectedRoot(Workspace& workspace, const std::string& part) {
  auto doc = workspace.xml(part);
  if (!doc) return std::nullopt;
  return doc->rootElement();
}

std::string_view inspectedLocalName(const XMLElement& e) { return e.localNameView(); }

std::vector<std::string> attributeValues(const XMLElement& e) {
  std::vector<std::string> values;
  for (const XMLAttribute& a : e.attributes()) values.push_back(a.value());
  return values;
}

// Parts of the comment types that the main document names (rows 1 to 4 of
// the part rules), present in the package.
std::vector<std::string> commentParts(Workspace& workspace, const Parts& parts) {
  std::vector<std::string> result;
  const auto& rules = partRules();
  for (const auto& rel : workspace.relationships(parts.main)) {
    bool comment = false;
    // Indexes count from zero: 0 to 3 are the four W-5 rules. Reordering partRules() would change
    // which parts are treated as comments.
    for (std::size_t i = 0; i < 4; ++i) comment = comment || rel.type == rules[i].type;
    // The search in result keeps a part named by two relationships from being examined, and its
    // findings added, twice.
    if (comment && !rel.external && rel.resolved && workspace.package.contains(*rel.resolved) &&
        std::find(result.begin(), result.end(), *rel.resolved) == result.end())
      result.push_back(*rel.resolved);
  }
  return result;
}

// With story false, as inspect passes for styles and numbering, only tracked changes are looked
// for. The checks on runs, anchors, fields and controls need body-like text and run only for
// stories.
void inspectTextPart(Workspace& workspace, const std::string& part, bool story, const NameSet& hidden,
                     const std::optional<std::string>& page, Inventory& inventory) {
  auto root = inspectedRoot(workspace, part);
  if (!root) return;
  const auto elements = root->eachDescendant();

  // Three kinds of change count alike here: containers around content, records of former
  // properties, and marks on table cells. One paragraph with an ins and a pPrChange therefore
  // counts as 2.
  std::vector<XMLElement> tracked;
  for (const XMLElement& e : elements)
    if (e.hasURI(wordNS) && (trackedContainers().count(e.localNameView()) ||
                             propertyChanges().count(e.localNameView()) || cellChanges().count(e.localNameView())))
      tracked.push_back(e);
  if (!tracked.empty()) {
    // One entry for each change that names an author, so somebody with three changes appears three
    // times and a change without an author adds nothing.
    std::vector<std::string> authors;
    for (const XMLElement& e : tracked)
      if (auto author = e.value(wordNS, "author")) authors.push_back(*author);
    inventory.add("W-4", "Tracked changes", Risk::high, static_cast<std::int64_t>(tracked.size()), part, authors);
    // These two evidence lists are shared by the examined parts: each part appends its text to
    // what earlier parts left there.
    auto& deleted = inventory.evidence["W-4/deleted"];
    auto& inserted = inventory.evidence["W-4/inserted"];
    for (const XMLElement& e : tracked) {
      const auto local = inspectedLocalName(e);
      const bool removal = local == "del" || local == "moveFrom";
      const bool addition = local == "ins" || local == "moveTo";
      // Property and cell changes were counted above but carry no deleted or inserted text of
      // their own, so they stop here.
      if (!removal && !addition) continue;
      for (const XMLElement d : e.eachDescendant()) {
        if (!d.hasURI(wordNS)) continue;
        const auto name = inspectedLocalName(d);
        // Deleted runs keep their text in delText, moved ones in t, so a removal takes both. An
        // insertion takes only t: when a del sits inside an ins, its delText is listed as deleted
        // but not as inserted.
        if (name == "t" || (removal && name == "delText")) (removal ? deleted : inserted).push_back(d.stringValue());
      }
    }
    inventory.require(Choice::trackedChanges);
  }
  if (!story) return;

  std::int64_t references = 0, custom = 0, embedded = 0;
  std::vector<std::string> hiddenTexts, invisibleTexts;
  // Shared by the runs of this part, so paragraph and cell properties are looked up once for each
  // paragraph or cell rather than for each run.
  RunSurroundings around;
  for (const XMLElement& e : elements) {
    if (e.isElement(wordNS, "commentReference")) ++references;
    // A dataBinding inside a content control counts here for W-18 and makes the same control count
    // for W-19 below.
    if (e.isElement(wordNS, "customXml") || e.isElement(wordNS, "dataBinding")) ++custom;
    if (e.isElement(officeNS, "OLEObject") || e.isElement(wordNS, "objectEmbed")) ++embedded;
    if (!e.isElement(wordNS, "r")) continue;
    std::string text = runText(e);
    // Runs without t text, for instance those holding only a tab or a drawing, are left out of
    // both lists.
    if (text.empty()) continue;
    // Hidden is tested first, so a run that is both hidden and white on white is reported once,
    // under W-8.
    if (isHidden(e, hidden, around))
      hiddenTexts.push_back(std::move(text));
    else if (isInvisible(e, page, around))
      invisibleTexts.push_back(std::move(text));
  }
  // This is the number of anchors in the text. inspect replaces it when the comments part turns
  // out to hold comments.
  inventory.add("W-5", "Comments", Risk::high, references, part, {});
  inventory.add("W-8", "Hidden text", Risk::high, static_cast<std::int64_t>(hiddenTexts.size()), part, hiddenTexts);
  inventory.add("W-18", "Custom XML (document-management data)", Risk::medium, custom, part, {});
  inventory.add("W-14", "Embedded objects and chart workbooks", Risk::high, embedded, part, {});
  inventory.add("W-9", "Text coloured like its background, or too small to read", Risk::medium,
                static_cast<std::int64_t>(invisibleTexts.size()), part, invisibleTexts);
  if (!invisibleTexts.empty()) inventory.require(Choice::invisibleContent);

  auto codes = revealingFieldCodes(*root);
  inventory.add("W-13", "Fields that name a person, a file or a path", Risk::medium,
                static_cast<std::int64_t>(codes.size()), part, codes);

  auto controls = boundControls(*root);
  std::vector<std::string> bindings;
  // A control can yield several values, so bindings may be longer than the count, which is the
  // number of controls.
  for (const XMLElement& control : controls)
    for (auto& value : controlEvidence(control)) bindings.push_back(std::move(value));
  inventory.add("W-19", "Content controls with tags, placeholders or data bindings", Risk::low,
                static_cast<std::int64_t>(controls.size()), part, bindings);
}

}  // namespace

// Throws through Word::parts when the package has no main document part, before anything is added
// to the inventory.
void inspect(Workspace& workspace, Inventory& inventory) {
  const Parts parts = Word::parts(workspace);
  // Without a styles part the set is empty, and a run can then be hidden only by its own
  // formatting.
  const NameSet hidden = hiddenStyles(parts.styles ? workspace.xml(*parts.styles) : std::nullopt);

  // Comment parts are examined like stories as well: when comments are
  // kept, cleaning treats their text like the body's.
  const auto comments = commentParts(workspace, parts);
  // The flag beside each part name is the story argument of inspectTextPart.
  std::vector<std::pair<std::string, bool>> examined;
  for (const auto& story : parts.stories) examined.emplace_back(story, true);
  for (const auto& comment : comments) examined.emplace_back(comment, true);
  if (parts.styles) examined.emplace_back(*parts.styles, false);
  if (parts.numbering) examined.emplace_back(*parts.numbering, false);
  const auto page = pageColour(workspace, parts);

  for (const auto& [part, story] : examined) inspectTextPart(workspace, part, story, hidden, page, inventory);

  // Header and footer parts were already examined as stories. This step adds that no section
  // displays them, and quotes their whole text.
  const Unshown unshown = unshownHeaders(workspace, parts);
  for (const auto& part : unshown.parts) {
    auto root = inspectedRoot(workspace, part);
    // A header with only whitespace and no picture gives the reader nothing to decide on, so it is
    // passed over.
    if (!root || !hasContent(*root)) continue;
    inventory.add("W-23", "Headers and footers the document never shows", Risk::medium, 1, part, {root->allText()});
    inventory.require(Choice::invisibleContent);
  }

  // Revision ids also occur outside the examined parts: the settings hold the document's list of
  // them, and an extra styles part repeats them on its styles.
  std::vector<std::string> rsidParts;
  for (const auto& [part, story] : examined) rsidParts.push_back(part);
  for (const auto& part : extraStyleParts(workspace, parts)) rsidParts.push_back(part);
  if (parts.settings) rsidParts.push_back(*parts.settings);
  for (const auto& part : rsidParts)
    if (auto root = inspectedRoot(workspace, part))
      inventory.add("W-7", "Revision session IDs", Risk::low, revisionIds(*root), part, {});

  const auto mainRelationships = workspace.relationships(parts.main);
  const auto& rules = partRules();
  std::int64_t commentsHeld = 0;
  // The row number selects the branch: 0 is comments, 4 people, 5 building blocks, 6 custom XML, 7
  // macros. Rows 1 to 3 hold additional data on the comments that row 0 counts, so they match no
  // branch and add no finding.
  for (std::size_t row = 0; row < rules.size(); ++row) {
    const auto& rule = rules[row];
    for (const auto& rel : mainRelationships) {
      if (rel.type != rule.type || rel.external || !rel.resolved || !workspace.package.contains(*rel.resolved))
        continue;
      const std::string& target = *rel.resolved;
      std::string text;
      try {
        if (auto root = inspectedRoot(workspace, target)) text = root->allText();
      } catch (...) {
        // A binary part (a macro project) or one the parser refuses has no text.
      }
      if (row == 0) {
        std::vector<std::string> authors, initials, texts;
        if (auto root = inspectedRoot(workspace, target)) {
          for (const XMLElement& comment : root->children(wordNS, "comment")) {
            if (auto a = comment.value(wordNS, "author")) authors.push_back(*a);
            if (auto i = comment.value(wordNS, "initials")) initials.push_back(*i);
            // Pushed for each comment, even one without text, which is why texts.size() serves as
            // the number of comments. The author and initials lists can be shorter, since those
            // attributes may be absent.
            texts.push_back(comment.allText());
          }
        }
        // Names and initials are also kept apart from the comment texts under their own key, while
        // the finding's evidence mixes all three.
        auto& names = inventory.evidence["W-5/authors"];
        names.insert(names.end(), authors.begin(), authors.end());
        names.insert(names.end(), initials.begin(), initials.end());
        std::vector<std::string> evidence = authors;
        evidence.insert(evidence.end(), initials.begin(), initials.end());
        evidence.insert(evidence.end(), texts.begin(), texts.end());
        inventory.add(rule.id, rule.title, rule.risk, static_cast<std::int64_t>(texts.size()), target, evidence);
        commentsHeld += static_cast<std::int64_t>(texts.size());
      } else if (row == 4) {
        std::vector<std::string> evidence;
        std::int64_t persons = 0;
        if (auto root = inspectedRoot(workspace, target)) {
          for (const XMLElement& person : root->descendants()) {
            // Only the local name is compared, because person belongs to a later Word namespace
            // than wordNS. The identifiers of an account sit on child elements, so descendants are
            // read as well.
            if (person.localName() != "person") continue;
            ++persons;
            for (auto& v : attributeValues(person)) evidence.push_back(std::move(v));
            for (const XMLElement& d : person.descendants())
              for (auto& v : attributeValues(d)) evidence.push_back(std::move(v));
          }
        }
        inventory.add(rule.id, rule.title, rule.risk, persons, target, evidence);
      } else if (row == 7) {
        inventory.add(rule.id, rule.title, rule.risk, 1, target, {});
      } else if (row == 5 || row == 6) {
        // If the part could not be read as XML, the finding is still added, with an empty string
        // as its evidence.
        inventory.add(rule.id, rule.title, rule.risk, 1, target, {text});
      }
    }
  }
  // A comment and its anchor in the text are one comment: the count is the comments the comments
  // part holds, and the anchors only where no such part holds any (anchors left without their
  // comments still count, so a cleaned copy that kept them is not taken for one without).
  if (commentsHeld > 0) {
    // Sets the figure instead of adding to it, so it has to follow both loops above: three
    // comments with three anchors end as 3.
    for (Finding& finding : inventory.findings)
      if (finding.id == "W-5") finding.count = commentsHeld;
  }

  if (parts.settings) {
    if (auto root = inspectedRoot(workspace, *parts.settings)) {
      const auto settingsRelationships = workspace.relationships(*parts.settings);
      // The element in the settings only refers to a relationship; the path itself is the
      // relationship's target. Either of the two is enough for a finding.
      std::vector<std::string> templates;
      for (const auto& rel : settingsRelationships)
        if (rel.type == ooxml::attachedTemplateType) templates.push_back(rel.target);
      if (root->child(wordNS, "attachedTemplate") || !templates.empty())
        inventory.add("W-10", "Attached template path", Risk::medium, 1, *parts.settings, templates);
      // The count covers each docVar, while the evidence lists only those that have a val.
      if (auto docVars = root->child(wordNS, "docVars")) {
        auto variables = docVars->children(wordNS, "docVar");
        std::vector<std::string> values;
        for (const XMLElement& v : variables)
          if (auto value = v.value(wordNS, "val")) values.push_back(*value);
        inventory.add("W-11", "Document variables", Risk::medium, static_cast<std::int64_t>(variables.size()),
                      *parts.settings, values);
      }
      // A mail-merge main document names its data source: a file on
      // another machine, with the query and connection that read it.
      if (auto merge = root->child(wordNS, "mailMerge")) {
        // Evidence comes from two places: the connection and query text in the settings, and the
        // file targets in the settings' relationships.
        std::vector<std::string> evidence;
        for (const XMLElement& e : merge->descendants())
          if (mailMergeSourceFields().count(e.localName().value_or("")))
            if (auto value = e.value(wordNS, "val")) evidence.push_back(*value);
        for (const auto& rel : settingsRelationships)
          if (isMailMergeSourceType(rel.type)) evidence.push_back(rel.target);
        inventory.add("W-12", "Links to files on other machines", Risk::medium, 1, *parts.settings, evidence);
      }
      // Either element being absent is enough to add this note.
      if (!root->child(wordNS, "removePersonalInformation") || !root->child(wordNS, "removeDateAndTime"))
        inventory.add("W-24", "Word's own privacy settings are off", Risk::info, 1, *parts.settings, {});
    }
  }

  // The relationships of the settings part are left out of the loop below, as their template and
  // mail-merge targets were reported above.
  const std::string settingsRels = parts.settings ? OPC::relsPath(*parts.settings) : std::string();
  // Loops over a copy of the names, so the walk does not depend on partNames staying unchanged
  // while the workspace is used.
  for (const auto& name : std::vector<std::string>(workspace.package.partNames)) {
    if (!endsWith(name, ".rels") || (parts.settings && name == settingsRels)) continue;
    auto source = OPC::source(name);
    if (!source) continue;
    std::vector<std::string> targets;
    // Ordinary hyperlinks are left out; other external targets, such as a linked picture, are
    // counted for the part that owns the relationships.
    for (const auto& rel : workspace.relationships(*source))
      if (rel.external && rel.type != ooxml::hyperlinkType) targets.push_back(rel.target);
    inventory.add("W-12", "Links to files on other machines", Risk::medium, static_cast<std::int64_t>(targets.size()),
                  name, targets);
  }
  // Uses the id that inspectTextPart gives to embedded objects, so chart workbooks and OLE objects
  // come under one heading.
  Charts::inspectEmbeddings(workspace, "W-14", inventory);
  Media::inspect(workspace, "W-16", "W-15", inventory);
}

}  // namespace duzadezi::Word
