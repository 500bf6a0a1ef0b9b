/*
 * Resolves the parts of a Word package that the other Word code works on, and finds headers and
 * footers that no section displays. parts follows the relationships of the main document, and its
 * result is the input of the other functions here. Both parts and extraStyleParts accept a target
 * only if it is internal, resolved and present in the package.
 */
#include "duzadezi/Formats/OOXML/OOXMLNames.h"
#include "duzadezi/Formats/Word/Word.h"
#include "duzadezi/Package/CleanError.h"
#include "duzadezi/Package/Workspace.h"

#include <algorithm>

namespace duzadezi::Word {

using ooxml::relationshipsNS;
using ooxml::wordNS;

// Throws when there is no main document. Otherwise stories starts with the main part, followed by
// headers, footers and notes in relationship order.
Parts parts(Workspace& workspace) {
  auto main = workspace.package.mainDocumentPart();
  if (!main) throw CleanError::internalInconsistency("no main document part");
  Parts result;
  result.main = *main;
  result.stories.push_back(*main);
  const auto relationships = workspace.relationships(*main);
  for (const auto& rel : relationships)
    if (storyTypes().count(rel.type) && !rel.external && rel.resolved && workspace.package.contains(*rel.resolved))
      result.stories.push_back(*rel.resolved);
  // External relationships are skipped, but the first internal one of the type settles the answer.
  // If its target is absent from the package the result is empty, even when a later relationship
  // would resolve.
  auto first = [&](std::string_view tail) -> std::optional<std::string> {
    const std::string type = ooxml::relType(tail);
    for (const auto& rel : relationships) {
      if (rel.type != type || rel.external) continue;
      if (rel.resolved && workspace.package.contains(*rel.resolved)) return rel.resolved;
      return std::nullopt;  // only the first decides
    }
    return std::nullopt;
  };
  result.styles = first("styles");
  result.settings = first("settings");
  result.numbering = first("numbering");
  return result;
}

std::vector<std::string> extraStyleParts(Workspace& workspace, const Parts& parts) {
  static constexpr std::string_view stylesWithEffects =
      "http://schemas.microsoft.com/office/2007/relationships/stylesWithEffects";
  std::vector<std::string> out;
  for (const auto& rel : workspace.relationships(parts.main))
    if (rel.type == stylesWithEffects && !rel.external && rel.resolved && workspace.package.contains(*rel.resolved) &&
        *rel.resolved != parts.styles && std::find(out.begin(), out.end(), *rel.resolved) == out.end())
      out.push_back(*rel.resolved);
  return out;
}

// Returns the attribute as written, which may be a word such as auto. isInvisible puts it through
// hex before comparing.
std::optional<std::string> pageColour(Workspace& workspace, const Parts& parts) {
  auto doc = workspace.xml(parts.main);
  if (!doc) return std::nullopt;
  auto root = doc->rootElement();
  if (!root) return std::nullopt;
  auto background = root->child(wordNS, "background");
  if (!background) return std::nullopt;
  return background->value(wordNS, "color");
}

Unshown unshownHeaders(Workspace& workspace, const Parts& parts) {
  Unshown result;
  auto doc = workspace.xml(parts.main);
  if (!doc) return result;
  auto root = doc->rootElement();
  if (!root) return result;

  // Even-page headers are switched on for the whole document in the settings, first-page headers
  // for each section by titlePg. Without a settings part the even ones count as off.
  bool evenAndOdd = false;
  if (parts.settings)
    if (auto settings = workspace.xml(*parts.settings))
      if (auto settingsRoot = settings->rootElement())
        evenAndOdd = toggle(*settingsRoot, "evenAndOddHeaders").value_or(false);

  const auto relationships = workspace.relationships(parts.main);
  NameSet unshownTargets, shownTargets;
  for (XMLElement section : root->descendants(wordNS, "sectPr")) {
    const bool titlePage = toggle(section, "titlePg").value_or(false);
    for (XMLElement reference : section.childElements()) {
      if (!reference.isElement(wordNS, "headerReference") && !reference.isElement(wordNS, "footerReference")) continue;
      // A reference without a type is a default one, which the test below treats as shown.
      const std::string kind = reference.value(wordNS, "type").value_or("default");
      std::optional<std::string> target;
      if (auto id = reference.value(relationshipsNS, "id")) {
        for (const auto& rel : relationships) {
          if (rel.id != *id) continue;
          target = rel.resolved;
          break;
        }
      }
      const bool unshown = (kind == "first" && !titlePage) || (kind == "even" && !evenAndOdd);
      if (unshown) {
        result.references.push_back(reference);
        if (target) unshownTargets.insert(*target);
      } else if (target) {
        shownTargets.insert(*target);
      }
    }
  }
  // A part can serve several sections. If header2 is a first-page header in one section without
  // titlePg and the default header of another, its first reference is listed in references, but
  // the part stays out of parts because it is shown elsewhere.
  for (const auto& part : unshownTargets)
    if (!shownTargets.count(part)) result.parts.insert(part);
  return result;
}

}  // namespace duzadezi::Word
