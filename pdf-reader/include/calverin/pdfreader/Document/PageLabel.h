#pragma once
// The label of one page: numbering style, prefix and number within its range.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "calverin/pdfreader/Document/NameTree.h"

namespace calverin::pdfreader {

using UnreadableMap = std::map<pdf::ObjRef, pdf::UnreadableReason>;

struct PageLabel {
  enum class Style : std::uint8_t { decimal, upperRoman, lowerRoman, upperLetters, lowerLetters };

  std::optional<Style> style;
  std::optional<std::string> prefix;
  std::int64_t number = 1;

  static std::string_view rawValue(Style style) noexcept;  // "D", "R", "r", "A", "a"
  static std::optional<Style> fromRaw(std::string_view raw) noexcept;

  // One optional label per page from the sorted entries of the label number tree.
  static std::vector<std::optional<PageLabel>> labels(std::size_t pageCount,
                                                      const std::vector<NameTree::Entry>& entries,
                                                      const SourceReader& reader, pdf::Fuel& fuel,
                                                      pdf::ToleranceCounter& tolerances);
  // The labels of a document from its catalog; an unreadable tree leaves every page unlabelled and
  // is recorded in `unreadable`. Throws PDFFailure and reader errors other than unreadable objects.
  static std::vector<std::optional<PageLabel>> read(const SourceReader& reader, pdf::ObjRef catalogRef,
                                                    const pdf::PDFDict& catalog, std::size_t pageCount, pdf::Fuel& fuel,
                                                    pdf::ToleranceCounter& tolerances, UnreadableMap& unreadable);

  friend bool operator==(const PageLabel&, const PageLabel&) = default;
};

void to_json(nlohmann::json& json, const PageLabel& label);
void from_json(const nlohmann::json& json, PageLabel& label);

}  // namespace calverin::pdfreader
