// The small rewriters every format shares: document properties, theme names,
// drawing text and shape names, hyperlink targets, one attribute, one node.

#include "RewriterSupport.h"

#include "calverin/platform/Text.h"
#include "duzadezi/Formats/OOXML/DocumentProperties.h"
#include "duzadezi/Model/DocumentFormat.h"
#include "duzadezi/Package/Workspace.h"
#include "Pseudonymize/FormulaStrings.h"
#include "Pseudonymize/SheetRenaming.h"
#include "Pseudonymize/TextNodes.h"

namespace duzadezi::Pseudonymizer {

namespace detail {

namespace text = calverin::platform::text;

// Empty both when the part yields no document and when the document has no root, so callers need
// one test and then skip the part.
std::optional<XMLElement> rootOf(Workspace& workspace, const std::string& part) {
  auto document = workspace.xml(part);
  if (!document) return std::nullopt;
  return document->rootElement();
}

std::vector<XMLNode> asNodes(const std::vector<XMLElement>& elements) {
  return std::vector<XMLNode>(elements.begin(), elements.end());
}

// All nodes go to the rewriter in a single call, so it gets the paragraph as one sequence and not
// node by node.
std::int64_t across(const TextRewriter& rewriter, const std::vector<XMLNode>& nodes) {
  if (nodes.empty()) return 0;
  return static_cast<std::int64_t>(rewriter.replace(nodes));
}

bool endsWith(std::string_view text, std::string_view tail) noexcept {
  // The size test must come first: with a tail longer than the text the unsigned subtraction would
  // wrap around.
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

std::vector<XMLNode> paragraphNodes(const XMLElement& paragraph) { return textNodes(paragraph); }

std::vector<XMLNode> drawingNodes(const XMLElement& element) { return drawingText(element); }

std::string renameSheets(const std::string& formula, const Renames& renames, std::u32string_view terminators,
                         std::u32string_view openers) {
  return SheetRenaming::rewrite(formula, renames, terminators, openers);
}

std::string rewriteFormula(const std::string& formula, const Renames& renames, std::u32string_view terminators,
                           std::u32string_view openers, const TextRewriter& rewriter) {
  // Sheet names are renamed first, then string literals are rewritten in the result. With no
  // renames the formula goes straight to the literals. Only the replaced text is kept, so changes
  // inside literals do not reach any replacement count.
  const std::string renamed = renames.empty() ? formula : renameSheets(formula, renames, terminators, openers);
  return FormulaStrings::map(renamed, [&](const std::string& literal) { return rewriter.replace(literal).text; });
}

// Turns a name into one that no entry of taken equals when lowercased, and adds it there. The set
// must hold lowercase names, and a caller renaming a sheet takes its old name out first, or the
// sheet would collide with itself. A limit of 0 means no limit.
std::string uniqueSheetName(const std::string& name, std::set<std::string>& taken, std::size_t limit) {
  std::string safe;
  // Going byte by byte is sound in UTF-8, because these characters are ASCII and no ASCII byte
  // occurs inside a multi-byte character.
  for (char c : name) safe.push_back(std::string_view("[]:*?/\\").find(c) != std::string_view::npos ? '-' : c);
  const icu::UnicodeString wide = text::toUtf16(safe);
  const text::GraphemeIndex index(wide);
  // Cuts by whole graphemes, so a letter is not parted from its combining marks. The early return
  // also means an offset is only looked up for a position inside the name.
  auto prefix = [&](std::size_t characters) {
    if (characters >= index.count()) return wide;
    return icu::UnicodeString(wide, 0, *index.utf16Offset(characters));
  };
  const icu::UnicodeString base = limit == 0 ? wide : prefix(limit);
  const std::size_t baseCount = text::GraphemeIndex(base).count();
  std::string final = text::toUtf8(base);
  if (taken.count(text::lowercase(final)) != 0) {
    for (std::size_t k = 2;; ++k) {
      const std::string suffix = " " + std::to_string(k);
      // Room for the suffix is taken from the name, not added to the limit. With limit 6 and
      // "budget" taken, "Budget" gives suffix " 2" and keep 4, so the candidate is "Budg 2"; with
      // limit 0 it is "Budget 2". The suffix is ASCII, so its size in bytes is its length in
      // characters.
      const std::size_t keep = limit == 0 ? index.count() : (limit > suffix.size() ? limit - suffix.size() : 0);
      const icu::UnicodeString kept = baseCount > keep ? prefix(keep) : base;
      const std::string candidate = text::toUtf8(kept) + suffix;
      if (taken.count(text::lowercase(candidate)) == 0) {
        final = candidate;
        break;
      }
    }
  }
  // Recording the result makes the next call with the same set avoid it too.
  taken.insert(text::lowercase(final));
  return final;
}

}  // namespace detail

using namespace detail;

std::int64_t replaceAttribute(const XMLElement& element, OptionalNS ns, std::string_view local,
                              const TextRewriter& rewriter) {
  const auto attribute = element.attributeNode(ns, local);
  if (!attribute) return 0;
  const auto result = rewriter.replace(std::string_view(attribute->value()));
  // Without a match the attribute is left untouched, and the 0 tells callers such as hyperlinks
  // that the part need not be marked.
  if (result.count == 0) return 0;
  element.set(ns, local, result.text);
  return static_cast<std::int64_t>(result.count);
}

std::int64_t replaceText(const XMLNode& node, const TextRewriter& rewriter) {
  const auto result = rewriter.replace(std::string_view(node.stringValue()));
  if (result.count == 0) return 0;
  node.setStringValue(result.text);
  return static_cast<std::int64_t>(result.count);
}

std::int64_t shapes(const XMLElement& element, const TextRewriter& rewriter) {
  std::int64_t count = 0;
  for (const XMLElement& paragraph : element.descendants(aNS, "p")) count += across(rewriter, drawingNodes(paragraph));
  for (const XMLElement& e : element.descendants()) {
    const auto local = e.localName();
    // Matched by local name alone, because these elements occur in several namespaces: wp:docPr in
    // Word, and cNvPr under the picture, shape and spreadsheet drawing prefixes.
    if (!local || (*local != "docPr" && *local != "cNvPr")) continue;
    for (std::string_view attribute : {"descr", "title", "name"})
      count += replaceAttribute(e, std::nullopt, attribute, rewriter);
  }
  return count;
}

std::int64_t properties(Workspace& workspace, const TextRewriter& rewriter) {
  // Every core-properties part: a second one holds values as the first does.
  std::vector<std::string> parts;
  if (isOOXML(workspace.package.format))
    parts = Properties::all(workspace).core;
  else
    parts = {"meta.xml"};
  std::int64_t count = 0;
  for (const std::string& part : parts) {
    const auto root = rootOf(workspace, part);
    if (!root) continue;
    // The root is put in by hand beside its descendants, and the list is complete before any text
    // is changed.
    std::vector<XMLElement> elements{*root};
    for (const XMLElement& e : root->descendants()) elements.push_back(e);
    for (const XMLElement& e : elements) {
      // Only leaf elements are rewritten: setting the string value of an element with children
      // would replace those children with plain text.
      if (!e.childElements().empty()) continue;
      const auto n = replaceText(e, rewriter);
      if (n == 0) continue;
      count += n;
      workspace.touch(part);
    }
  }
  return count;
}

std::int64_t themeNames(Workspace& workspace, const TextRewriter& rewriter) {
  // A name attribute on other theme elements is left alone, as it may be something the application
  // looks up and not a free label.
  static const std::set<std::string, std::less<>> named{"theme", "clrScheme", "fontScheme", "fmtScheme"};
  std::int64_t total = 0;
  const std::vector<std::string> names = workspace.package.partNames;
  for (const std::string& part : names) {
    // The lowercase copy serves only the comparison; the part is opened and marked under its own
    // spelling.
    const std::string lower = text::lowercase(part);
    // The ending keeps out relationship parts, such as "word/theme/_rels/theme1.xml.rels", that
    // also lie below a theme folder.
    if (lower.find("theme/") == std::string::npos || !endsWith(lower, ".xml")) continue;
    const auto root = rootOf(workspace, part);
    if (!root) continue;
    std::vector<XMLElement> elements{*root};
    for (const XMLElement& e : root->descendants()) elements.push_back(e);
    std::int64_t count = 0;
    for (const XMLElement& e : elements) {
      const auto local = e.localName();
      const auto uri = e.uri();
      if (!local || !uri || *uri != aNS || named.count(*local) == 0) continue;
      count += replaceAttribute(e, std::nullopt, "name", rewriter);
    }
    if (count == 0) continue;
    workspace.touch(part);
    total += count;
  }
  return total;
}

std::int64_t hyperlinks(Workspace& workspace, const TextRewriter& rewriter) {
  std::int64_t total = 0;
  const std::vector<std::string> names = workspace.package.partNames;
  for (const std::string& part : names) {
    if (!endsWith(part, ".rels")) continue;
    const auto root = rootOf(workspace, part);
    if (!root) continue;
    for (const XMLElement& relationship : root->childElements()) {
      const auto type = relationship.value(std::nullopt, "Type");
      // Other relationship types point at parts of the package, and changing such a target would
      // break the link to the part.
      if (!type || *type != hyperlinkType) continue;
      const auto n = replaceAttribute(relationship, std::nullopt, "Target", rewriter);
      if (n == 0) continue;
      total += n;
      workspace.touch(part);
    }
  }
  return total;
}

}  // namespace duzadezi::Pseudonymizer
