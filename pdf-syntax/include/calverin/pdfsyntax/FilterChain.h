#pragma once
// Decoding of PDF stream data through its filter chain and predictors, bounded by a decoded-size
// limit per stream role, an inflation bound, the filter count and the work budget.
#include <cstdint>
#include <exception>
#include <optional>
#include <utility>
#include <vector>

#include "calverin/pdfsyntax/Bytes.h"
#include "calverin/pdfsyntax/Fuel.h"
#include "calverin/pdfsyntax/Limits.h"
#include "calverin/pdfsyntax/PDFFailure.h"
#include "calverin/pdfsyntax/PDFObject.h"
#include "calverin/pdfsyntax/ToleranceCounter.h"

namespace calverin::pdf {

class FilterError : public std::exception {
public:
  enum class Case : std::uint8_t { failure, limit, stopped };

  static FilterError failure(FilterFailure f) {
    return FilterError(Case::failure, std::move(f), {}, std::nullopt, PDFFailure::budgetExceeded());
  }
  static FilterError limit(LimitID id, std::optional<std::uint64_t> found) {
    return FilterError(Case::limit, {}, id, found, PDFFailure::budgetExceeded());
  }
  static FilterError stopped(PDFFailure f) { return FilterError(Case::stopped, {}, {}, std::nullopt, std::move(f)); }

  Case kind() const noexcept { return case_; }
  const FilterFailure& filterFailure() const noexcept { return failure_; }
  LimitID limitID() const noexcept { return limitID_; }
  std::optional<std::uint64_t> found() const noexcept { return found_; }
  const PDFFailure& stop() const noexcept { return stop_; }
  const char* what() const noexcept override { return description_.c_str(); }

  friend bool operator==(const FilterError& a, const FilterError& b) noexcept;

private:
  FilterError(Case c, FilterFailure f, LimitID id, std::optional<std::uint64_t> found, PDFFailure stop);
  Case case_;
  FilterFailure failure_;
  LimitID limitID_;
  std::optional<std::uint64_t> found_;
  PDFFailure stop_;
  std::string description_;
};

// What a stream is decoded for; each role has its own decoded-size cap.
enum class StreamRole : std::uint8_t { xref, objectStream, content, xmp, fontProgram, other };

struct RoleLimit {
  std::uint64_t bytes = 0;
  LimitID id;
  friend bool operator==(const RoleLimit&, const RoleLimit&) = default;
};

// The role's decoded-size cap and the identifier it reports.
RoleLimit decodedLimit(StreamRole role, const Limits& limits) noexcept;
// The cap for decoding encodedCount bytes: the role's cap, or the inflation bound when strictly
// smaller (then reported as LimitID::inflation). Capped at 2^63 - 1.
RoleLimit outputLimit(StreamRole role, std::uint64_t encodedCount, const Limits& limits) noexcept;

// One step of a chain: a filter name and its optional parameter dictionary.
struct FilterStep {
  PDFName name;
  std::optional<PDFDict> parameters;
  friend bool operator==(const FilterStep&, const FilterStep&) = default;
};

namespace FilterChain {

// The steps named by a stream dictionary's Filter and DecodeParms values (absent or null: none).
// Abbreviated names are expanded and counted; Crypt entries are dropped. Throws FilterError.
std::vector<FilterStep> steps(const PDFObject* filter, const PDFObject* decodeParms, ToleranceCounter& tolerances);
// The same from a stream dictionary.
std::vector<FilterStep> steps(const PDFDict& streamDict, ToleranceCounter& tolerances);

// Runs data through the steps. Throws FilterError.
Bytes decode(ByteSpan data, const std::vector<FilterStep>& steps, StreamRole role, const Limits& limits, Fuel& fuel,
             ToleranceCounter& tolerances);

// The number of bytes decode would give, under the same limits, charges and failures, without
// holding them: a chain that ends in a plain inflation is counted as it inflates, so measuring a
// stream that decodes to hundreds of megabytes holds none of them. Throws FilterError.
std::uint64_t decodedSize(ByteSpan data, const std::vector<FilterStep>& steps, StreamRole role, const Limits& limits,
                          Fuel& fuel, ToleranceCounter& tolerances);

}  // namespace FilterChain

namespace Predictor {
// Undoes the TIFF or PNG predictor named in the parameters (none: data unchanged).
Bytes apply(Bytes data, const PDFDict* parameters, const Limits& limits, Fuel& fuel);
}  // namespace Predictor

}  // namespace calverin::pdf
