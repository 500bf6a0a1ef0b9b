#pragma once
// Shared by the filter fuzzers: the first four bytes choose the decode parameters (predictor,
// colours, bits per component, columns, early change), the rest is the stream data, decoded through
// one filter under the standard limits and a budget like an open's.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "calverin/pdfsyntax/FilterChain.h"
#include "calverin/pdfsyntax/PDFFailure.h"

namespace calverin::pdf::fuzz {

inline int decodeThrough(std::string_view filter, const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const Limits& limits = Limits::standard();
  Fuel fuel(limits.openBudget(size));
  ToleranceCounter tolerances;
  std::optional<PDFDict> parameters;
  if (data[0] & 0x80) {
    parameters = PDFDict{{PDFName("Predictor"), PDFObject::integer(data[0] & 0x0F ? 10 + (data[0] & 0x0F) % 6 : 2)},
                         {PDFName("Colors"), PDFObject::integer(1 + data[1] % 8)},
                         {PDFName("BitsPerComponent"), PDFObject::integer(std::int64_t{1} << (data[1] >> 4) % 5)},
                         {PDFName("Columns"), PDFObject::integer(1 + data[2] + 256 * (data[3] & 0x0F))},
                         {PDFName("EarlyChange"), PDFObject::integer((data[3] >> 4) & 1)}};
  }
  const std::vector<FilterStep> steps{FilterStep{PDFName(filter), parameters}};
  try {
    (void)FilterChain::decode(ByteSpan(data + 4, size - 4), steps, StreamRole::other, limits, fuel, tolerances);
  } catch (const FilterError&) {
  } catch (const PDFFailure&) {}
  return 0;
}

}  // namespace calverin::pdf::fuzz
