#pragma once
// Counts of tolerated deviations, in order of first meeting, with the risky ones marked.
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

namespace calverin::pdf {

struct ToleranceID {
  int raw = 0;

  // Recorded by the lexer.
  static const ToleranceID number;
  static const ToleranceID nameEscape;
  static const ToleranceID hexDigit;
  static const ToleranceID unclosed;
  static const ToleranceID unexpectedToken;
  // Recorded by the stream filters.
  static const ToleranceID flateTrailingData;
  static const ToleranceID filterAbbreviation;
  static const ToleranceID decodeParmsCount;

  // Risky identifiers, after which other readers may show the document differently.
  bool isRisky() const noexcept { return raw == 1 || raw == 4 || raw == 11; }

  friend constexpr bool operator==(ToleranceID, ToleranceID) = default;
};
inline constexpr ToleranceID ToleranceID::number{19};
inline constexpr ToleranceID ToleranceID::nameEscape{20};
inline constexpr ToleranceID ToleranceID::hexDigit{21};
inline constexpr ToleranceID ToleranceID::unclosed{22};
inline constexpr ToleranceID ToleranceID::unexpectedToken{23};
inline constexpr ToleranceID ToleranceID::flateTrailingData{16};
inline constexpr ToleranceID ToleranceID::filterAbbreviation{17};
inline constexpr ToleranceID ToleranceID::decodeParmsCount{18};

}  // namespace calverin::pdf

template <>
struct std::hash<calverin::pdf::ToleranceID> {
  std::size_t operator()(calverin::pdf::ToleranceID id) const noexcept { return std::hash<int>{}(id.raw); }
};

namespace calverin::pdf {

class ToleranceCounter {
public:
  ToleranceCounter() = default;

  // Counts below 1 are ignored; a risky identifier is marked as a risk.
  void record(ToleranceID id, std::int64_t count = 1);
  // Appends to risks unless already there; never counts.
  void markRisk(ToleranceID id);
  // Adds another counter into this one: its risks are marked first, in order, then each of its
  // identifiers is recorded with its count, in its first-use order.
  void merge(const ToleranceCounter& other);

  const std::unordered_map<ToleranceID, std::int64_t>& counts() const noexcept { return counts_; }
  const std::vector<ToleranceID>& order() const noexcept { return order_; }
  const std::vector<ToleranceID>& risks() const noexcept { return risks_; }
  // The count recorded for id (0 when never recorded).
  std::int64_t count(ToleranceID id) const noexcept;
  bool empty() const noexcept { return order_.empty(); }

  friend bool operator==(const ToleranceCounter&, const ToleranceCounter&) = default;

private:
  std::unordered_map<ToleranceID, std::int64_t> counts_;
  std::vector<ToleranceID> order_;
  std::vector<ToleranceID> risks_;
};

// Why other PDF readers may show the document differently.
struct DivergenceReason {
  enum class Case : std::uint8_t { tolerance, firstTouch, repaired, singleReader };
  Case kind = Case::repaired;
  ToleranceID id{};            // for tolerance
  std::int64_t pageIndex = 0;  // for firstTouch

  static DivergenceReason tolerance(ToleranceID t) { return {Case::tolerance, t, 0}; }
  static DivergenceReason firstTouch(std::int64_t page) { return {Case::firstTouch, {}, page}; }
  static DivergenceReason repaired() { return {Case::repaired, {}, 0}; }
  static DivergenceReason singleReader() { return {Case::singleReader, {}, 0}; }

  friend bool operator==(const DivergenceReason& a, const DivergenceReason& b) noexcept {
    if (a.kind != b.kind) return false;
    if (a.kind == Case::tolerance) return a.id == b.id;
    if (a.kind == Case::firstTouch) return a.pageIndex == b.pageIndex;
    return true;
  }
};

}  // namespace calverin::pdf

template <>
struct std::hash<calverin::pdf::DivergenceReason> {
  std::size_t operator()(const calverin::pdf::DivergenceReason& d) const noexcept {
    std::size_t h = static_cast<std::size_t>(d.kind) * 0x9E3779B97F4A7C15ull;
    if (d.kind == calverin::pdf::DivergenceReason::Case::tolerance) h ^= std::hash<int>{}(d.id.raw);
    if (d.kind == calverin::pdf::DivergenceReason::Case::firstTouch) h ^= std::hash<std::int64_t>{}(d.pageIndex);
    return h;
  }
};
