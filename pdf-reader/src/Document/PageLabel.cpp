/*
 * Turns the catalog's PageLabels number tree into one optional label per page, and converts a
 * label to and from JSON. read finds the tree and flattens it with NameTree::walk; labels then
 * moves through pages and ranges together in a single forward pass, which works only because the
 * walk returns its entries in key order. An unreadable tree leaves every page without a label
 * instead of failing the caller.
 */
#include "calverin/pdfreader/Document/PageLabel.h"

#include <nlohmann/json.hpp>

#include "Source/Follow.h"
#include "calverin/pdfsyntax/TextString.h"

namespace calverin::pdfreader {

using pdf::PDFDict;
using pdf::PDFObject;

std::string_view PageLabel::rawValue(Style style) noexcept {
  switch (style) {
    case Style::decimal:
      return "D";
    case Style::upperRoman:
      return "R";
    case Style::lowerRoman:
      return "r";
    case Style::upperLetters:
      return "A";
    case Style::lowerLetters:
      return "a";
  }
  return "D";
}

// Searches through rawValue, so both directions share one set of codes. Case matters, as R and r
// are different styles, and a new style must be added to this list as well.
std::optional<PageLabel::Style> PageLabel::fromRaw(std::string_view raw) noexcept {
  for (Style s : {Style::decimal, Style::upperRoman, Style::lowerRoman, Style::upperLetters, Style::lowerLetters}) {
    if (rawValue(s) == raw) return s;
  }
  return std::nullopt;
}

std::vector<std::optional<PageLabel>> PageLabel::labels(std::size_t pageCount,
                                                        const std::vector<NameTree::Entry>& entries,
                                                        const SourceReader& reader, pdf::Fuel& fuel,
                                                        pdf::ToleranceCounter& tol) {
  struct Range {
    std::int64_t start = 0;  // the page index the range begins at
    std::optional<Style> style;
    std::optional<std::string> prefix;
    std::int64_t first = 1;
  };
  std::vector<std::optional<PageLabel>> out;
  out.reserve(pageCount);
  std::size_t cursor = 0;
  std::optional<Range> current;
  // An absent key resolves as null, which fails the type tests below and leaves the default in the
  // range.
  auto direct = [&](const PDFDict& d, std::string_view key) {
    const PDFObject* v = d.value(key);
    return support::resolveValue(reader, v ? *v : PDFObject::null(), fuel, tol);
  };
  for (std::size_t p = 0; p < pageCount; ++p) {
    const auto page = static_cast<std::int64_t>(p);
    // Takes each range that starts at or before this page, and the last one taken holds. With
    // ranges at 0 and 4, pages 0 to 3 use the first and page 4 switches to the second.
    while (cursor < entries.size() && entries[cursor].first.kind == TreeKey::Case::number &&
           entries[cursor].first.number <= page) {
      const auto& [key, value] = entries[cursor++];
      // Negative keys are consumed without effect, so start is never below 0 and the offset below
      // never exceeds the page index.
      if (key.number < 0) continue;
      Range range;
      range.start = key.number;
      PDFObject resolved = support::resolveValue(reader, value, fuel, tol);
      const PDFDict empty;
      // A value that isn't a dictionary still begins a range, with no style, no prefix and
      // numbering from 1.
      const PDFDict& d = resolved.asDict() ? *resolved.asDict() : empty;
      PDFObject s = direct(d, "S");
      if (const auto* name = s.asName()) range.style = fromRaw(name->view());
      PDFObject prefix = direct(d, "P");
      if (const auto* str = prefix.asString()) {
        fuel.charge(str->bytes.size());
        std::string text = pdf::TextString::decode(str->bytes).text;
        fuel.charge(text.size());
        range.prefix = std::move(text);
      }
      PDFObject st = direct(d, "St");
      // A start of 0 or -5 counts as 1.
      if (st.kind() == pdf::Kind::integer) range.first = std::max<std::int64_t>(*st.asInt(), 1);
      current = std::move(range);
    }
    if (!current) {
      out.emplace_back(std::nullopt);
      continue;
    }
    PageLabel label;
    label.style = current->style;
    label.prefix = current->prefix;
    const std::int64_t offset = page - current->start;
    std::int64_t number = 0;
    // With first 5 and a range starting at index 10, page index 12 gets 5 + 2 = 7. If the sum
    // overflows, the range counts from 1 instead; offset + 1 can't overflow, as offset is below
    // the page count.
    if (__builtin_add_overflow(current->first, offset, &number)) number = offset + 1;
    label.number = number;
    out.emplace_back(std::move(label));
  }
  return out;
}

std::vector<std::optional<PageLabel>> PageLabel::read(const SourceReader& reader, pdf::ObjRef catalogRef,
                                                      const PDFDict& catalog, std::size_t pageCount, pdf::Fuel& fuel,
                                                      pdf::ToleranceCounter& tol, UnreadableMap& unreadable) {
  std::vector<std::optional<PageLabel>> none(pageCount);
  const PDFObject* value = catalog.value(std::string_view("PageLabels"));
  if (!value) return none;
  bool direct = false;
  try {
    NameTree::Result tree;
    if (const auto* d = value->asDict()) {
      direct = true;
      tree = NameTree::walk(*d, catalogRef, NameTree::Kind::numbers, reader, reader.limits(), fuel, tol);
    } else if (auto ref = value->asRef()) {
      fuel.spend(16);
      auto entry = reader.entry(*ref, fuel, tol);
      if (!entry) return none;
      pdf::Node node = support::resolveNode(reader, *ref, *entry, fuel, tol);
      // A reference to null means no labels. Without this test the walk would record it as a
      // damaged tree node.
      if (const auto* o = std::get_if<PDFObject>(&node); o && o->isNull()) return none;
      tree = NameTree::walk(*ref, NameTree::Kind::numbers, reader, reader.limits(), fuel, tol);
    } else {
      return none;
    }
    return labels(pageCount, tree.entries, reader, fuel, tol);
  } catch (const pdf::ObjectError& e) {
    if (e.kind() != pdf::ObjectError::Case::unreadable) throw;
    // Errors of a direct tree can carry the catalog's reference, since the tree has none of its
    // own; the catalog is not listed as unreadable for that.
    if (!(direct && e.ref() == catalogRef)) unreadable.emplace(e.ref(), e.reason());
    return none;
  }
}

// An absent style or prefix is left out, not written as null, which matches how from_json reads
// it.
void to_json(nlohmann::json& json, const PageLabel& label) {
  json = nlohmann::json::object();
  if (label.style) json["style"] = std::string(PageLabel::rawValue(*label.style));
  if (label.prefix) json["prefix"] = *label.prefix;
  json["number"] = label.number;
}

void from_json(const nlohmann::json& json, PageLabel& label) {
  // Reset first, so members missing from the JSON don't keep old values in a reused label.
  label = PageLabel{};
  if (json.contains("style")) {
    auto style = PageLabel::fromRaw(json.at("style").get<std::string>());
    if (!style) throw nlohmann::json::other_error::create(501, "unknown page label style", &json);
    label.style = style;
  }
  if (json.contains("prefix")) label.prefix = json.at("prefix").get<std::string>();
  // The number is required: at throws when it is missing.
  json.at("number").get_to(label.number);
}

}  // namespace calverin::pdfreader
