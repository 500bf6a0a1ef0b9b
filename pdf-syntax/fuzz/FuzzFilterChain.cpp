// A whole stream: a dictionary naming the filter chain and its parameters, "stream", the data.
// The chain is read from the dictionary as a stream's would be, then the data decoded through it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "calverin/pdfsyntax/FilterChain.h"
#include "calverin/pdfsyntax/Lexer.h"
#include "calverin/pdfsyntax/PDFFailure.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace calverin::pdf;
  const Limits& limits = Limits::standard();
  Fuel fuel(limits.openBudget(size));
  ToleranceCounter tolerances;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::size_t split = text.find("stream");
  if (split == std::string_view::npos) return 0;
  try {
    Lexer lexer(ByteSpan(data, size), 0, static_cast<std::int64_t>(split), limits);
    PDFObject object = lexer.parseObject(fuel, tolerances);
    const PDFDict* dict = object.asDict();
    if (!dict) return 0;
    const auto steps = FilterChain::steps(*dict, tolerances);
    const std::size_t start = split + 6;
    (void)FilterChain::decode(ByteSpan(data + start, size - start), steps, StreamRole::content, limits, fuel,
                              tolerances);
  } catch (const LexError&) {
  } catch (const FilterError&) {
  } catch (const PDFFailure&) {}
  return 0;
}
