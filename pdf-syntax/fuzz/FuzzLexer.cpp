// The lexer on arbitrary bytes: every token up to the end, under the standard limits and a budget
// like an open's. Any outcome is fine except a crash, a sanitizer report or a hang.
#include <cstddef>
#include <cstdint>

#include "calverin/pdfsyntax/Lexer.h"
#include "calverin/pdfsyntax/PDFFailure.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace calverin::pdf;
  const Limits& limits = Limits::standard();
  Fuel fuel(limits.openBudget(size));
  const auto end = static_cast<std::int64_t>(size);
  Lexer lexer(ByteSpan(data, size), 0, end, limits);
  try {
    while (lexer.position() < end) {
      const std::int64_t before = lexer.position();
      try {
        if (!lexer.nextToken(fuel)) break;
      } catch (const LexError&) {
        // Skip the byte that could not start a token, as a scanning reader would.
        lexer.setPosition(before + 1);
      }
      if (lexer.position() <= before) lexer.setPosition(before + 1);
    }
  } catch (const PDFFailure&) {}
  return 0;
}
