// Hostile input: random and mutated bytes through the lexer, the parser and every decoder.
// Only the typed failures may come out, and the work budget is never overrun.
#include <gtest/gtest.h>

#include <random>

#include "calverin/pdfsyntax/FilterChain.h"
#include "calverin/pdfsyntax/Inflate.h"
#include "calverin/pdfsyntax/Lexer.h"
#include "calverin/pdfsyntax/TextString.h"

using namespace calverin::pdf;

namespace {

// Starting points for mutate. They mix well-formed syntax with damage such as crossed brackets,
// doubled signs and numbers outside the 64-bit range, so a few edits reach many different
// branches.
const std::vector<std::string> kSeeds = {
    "<< /Type /Page /Kids [1 0 R 2 0 R] /MediaBox [0 0 612.5 -792] /Name (a\\(b\\)\\101) /H <414243> >>",
    "[[[[ /A#20B 12 0 R (x\\\r\ny) ] ] >> << /K [ true false null 1.5.5 --3 ] ] % comment\r\n endobj",
    "<</Filter[/FlateDecode/LZW]/DecodeParms[<</Predictor 12/Columns 4>>null]/Length 99>>stream\nxyz\nendstream",
    "9223372036854775808 -9223372036854775809 .5e3 4294967295 65535 R <<>> <4 1 z z>"};

// Makes one to eight edits: overwrite, delete, insert or truncate. Truncation can empty the
// buffer, and the loop condition then stops before the modulo by size would divide by zero.
Bytes mutate(const std::string& seed, std::mt19937& rng) {
  Bytes b = bytesOf(seed);
  const int edits = 1 + static_cast<int>(rng() % 8);
  for (int i = 0; i < edits && !b.empty(); ++i) {
    const std::size_t at = rng() % b.size();
    switch (rng() % 4) {
      case 0:
        b[at] = static_cast<std::uint8_t>(rng());
        break;
      case 1:
        b.erase(b.begin() + static_cast<std::ptrdiff_t>(at));
        break;
      case 2:
        // The literal holds ten delimiter characters, so the modulo by 10 never picks its
        // terminating zero.
        b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), static_cast<std::uint8_t>("[]<>()/%\\#"[rng() % 10]));
        break;
      default:
        b.resize(at);
        break;
    }
  }
  return b;
}

}  // namespace

TEST(RobustnessTests, LexerAndParserTakeAnyBytes) {
  // A fixed seed gives the same inputs on each run, so a failing round can be repeated. Adding or
  // removing an rng call changes every later round.
  std::mt19937 rng(20261213);
  for (int round = 0; round < 3000; ++round) {
    Bytes input;
    if (round % 3 == 0) {
      input.resize(rng() % 200);
      for (auto& b : input) b = static_cast<std::uint8_t>(rng());
    } else {
      input = mutate(kSeeds[rng() % kSeeds.size()], rng);
    }
    // About half the rounds get 0 to 399 units, so fuel can run out at many different points.
    const std::uint64_t budget = rng() % 2 ? Fuel::unbounded : rng() % 400;
    Fuel fuel(budget);
    ToleranceCounter t;
    // Low limits let inputs of at most a few hundred bytes reach the nesting and token checks.
    Lexer lexer(input, 0, static_cast<std::int64_t>(input.size()), Limits{.nesting = 8, .tokenBytes = 64});
    for (int k = 0; k < 20; ++k) {
      const auto before = lexer.position();
      try {
        lexer.parseObject(fuel, t);
      } catch (const LexError&) {
        break;
      } catch (const PDFFailure& f) {
        // Nesting and token limits arrive as LexError, so a spent budget is the one PDFFailure
        // accepted here.
        EXPECT_EQ(f, PDFFailure::budgetExceeded());
        break;
      }
      // Without progress the next call would start from the same place again.
      if (lexer.position() == before) break;
    }
    EXPECT_LE(fuel.spent(), budget);
    // The results are ignored; what matters is that these two calls return without throwing on the
    // same bytes.
    TextString::decode(input);
    PDFDate::parse(input);
  }
}

TEST(RobustnessTests, DecodersTakeAnyBytes) {
  std::mt19937 rng(7);
  const std::vector<std::string> names = {"FlateDecode", "LZWDecode", "ASCII85Decode", "ASCIIHexDecode",
                                          "RunLengthDecode"};
  std::vector<Bytes> seeds;
  Bytes text;
  // Repetitive text gives the compressor matches to encode, so later edits can damage
  // back-references as well as literals.
  for (int i = 0; i < 3000; ++i) text.push_back(static_cast<std::uint8_t>("abcabcabd\n"[i % 10]));
  seeds.push_back(*Flate::deflate(text));
  seeds.push_back(bytesOf("<~87cURD]i,\"Ebo80~>"));
  seeds.push_back(bytesOf("48656c6c6f>"));
  seeds.push_back(Bytes{0x02, 'a', 'b', 'c', 0xFD, 'x', 0x80});
  seeds.push_back(Bytes{0x80, 0x0B, 0x60, 0x50, 0x22, 0x0C, 0x0C, 0x85, 0x01});
  // Lowered so that small inputs can run into the output, inflation and row limits.
  Limits limits;
  limits.contentDecoded = 1 << 20;
  limits.inflationThreshold = 1 << 16;
  limits.predictorRow = 4096;
  for (int round = 0; round < 2500; ++round) {
    Bytes data = seeds[rng() % seeds.size()];
    for (int e = 0, n = static_cast<int>(rng() % 6); e < n && !data.empty(); ++e)
      data[rng() % data.size()] = static_cast<std::uint8_t>(rng());
    // The + 1 keeps the modulo from being zero for empty data and lets the full length be drawn as
    // well.
    if (rng() % 4 == 0) data.resize(rng() % (data.size() + 1));
    std::vector<FilterStep> steps;
    for (int s = 0, n = 1 + static_cast<int>(rng() % 3); s < n; ++s) {
      std::optional<PDFDict> p;
      // The ranges include values a decoder has to refuse or handle specially, such as zero
      // colours and zero columns.
      if (rng() % 3 == 0) {
        p = PDFDict{{PDFName("Predictor"), PDFObject::integer(static_cast<std::int64_t>(rng() % 16))},
                    {PDFName("Colors"), PDFObject::integer(static_cast<std::int64_t>(rng() % 5))},
                    {PDFName("BitsPerComponent"), PDFObject::integer(static_cast<std::int64_t>(1 << (rng() % 5)))},
                    {PDFName("Columns"), PDFObject::integer(static_cast<std::int64_t>(rng() % 300))},
                    {PDFName("EarlyChange"), PDFObject::integer(static_cast<std::int64_t>(rng() % 2))}};
      }
      // Filters are drawn without regard to the seed, so a decoder often receives data of another
      // format.
      steps.push_back(FilterStep{PDFName(names[rng() % names.size()]), p});
    }
    const std::uint64_t budget = rng() % 2 ? Fuel::unbounded : rng() % 20000;
    Fuel fuel(budget);
    ToleranceCounter t;
    // Damaged data and spent fuel may only surface as FilterError; any other exception escapes and
    // fails the test.
    try {
      auto out = FilterChain::decode(data, steps, static_cast<StreamRole>(rng() % 6), limits, fuel, t);
      EXPECT_LE(out.size(), limits.contentDecoded);
    } catch (const FilterError&) {}
    EXPECT_LE(fuel.spent(), budget);
  }
}
