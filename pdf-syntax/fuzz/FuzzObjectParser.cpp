// The object parser on arbitrary bytes: objects one after another, as an object stream or a
// trailer would be read. Any outcome is fine except a crash, a sanitizer report or a hang.
#include <cstddef>
#include <cstdint>

#include "calverin/pdfsyntax/Lexer.h"
#include "calverin/pdfsyntax/PDFFailure.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace calverin::pdf;
  const Limits& limits = Limits::standard();
  Fuel fuel(limits.openBudget(size));
  ToleranceCounter tolerances;
  const auto end = static_cast<std::int64_t>(size);
  Lexer lexer(ByteSpan(data, size), 0, end, limits);
  try {
    for (int i = 0; i < 4096 && lexer.position() < end; ++i) {
      const std::int64_t before = lexer.position();
      try {
        PDFObject object = lexer.parseObject(fuel, tolerances);
        (void)object.asDict();
      } catch (const LexError&) {
        lexer.setPosition(before + 1);
      }
      if (lexer.position() <= before) lexer.setPosition(before + 1);
    }
  } catch (const PDFFailure&) {}
  return 0;
}
