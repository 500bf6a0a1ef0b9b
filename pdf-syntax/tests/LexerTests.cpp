/*
 * Feeds short PDF fragments to Lexer and compares the object, the tolerance counts and the
 * stopping position with hand-written expectations. Most tests go through parse, which reads one
 * object from a whole string with unbounded fuel; lexErrorOf wraps it for input that must fail,
 * and tokens drains the token level below it. Damage falls into two groups: a repair yields an
 * object and raises a ToleranceCounter entry, while a hard stop throws LexError. Tests that need a
 * sub-range, a small budget or the position after a throw build their own Lexer.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "calverin/pdfsyntax/Lexer.h"

using namespace calverin::pdf;

namespace {

struct Parsed {
  PDFObject object;
  ToleranceCounter tolerances;
  std::int64_t position = 0;
};

// Reads only the first object and leaves the rest of the text alone, so "/Type/Page" yields just
// Type.
Parsed parse(const std::string& text, Limits limits = Limits::standard()) {
  const Bytes bytes = bytesOf(text);
  Lexer lexer(bytes, 0, static_cast<std::int64_t>(bytes.size()), limits);
  Fuel fuel(Fuel::unbounded);
  Parsed p;
  p.object = lexer.parseObject(fuel, p.tolerances);
  // Taken after parseObject, so it shows where the lexer settled once look-ahead was given back.
  p.position = lexer.position();
  return p;
}

// The parsed result is thrown away. If parsing succeeds, the runtime_error fails the test and
// carries the input text in its message.
LexError lexErrorOf(const std::string& text, Limits limits = Limits::standard()) {
  try {
    parse(text, limits);
  } catch (const LexError& e) {
    return e;
  }
  throw std::runtime_error("no LexError for " + text);
}

// Collects until nextToken returns an empty optional at the end of input. A LexError from it
// passes straight through to the test.
std::vector<LexToken> tokens(const std::string& text) {
  const Bytes bytes = bytesOf(text);
  Lexer lexer(bytes, 0, static_cast<std::int64_t>(bytes.size()));
  Fuel fuel(Fuel::unbounded);
  std::vector<LexToken> out;
  while (auto t = lexer.nextToken(fuel)) out.push_back(*t);
  return out;
}

PDFObject str(const std::string& s) { return PDFObject::string(PDFString(bytesOf(s))); }
PDFObject name(const std::string& s) { return PDFObject::name(PDFName(bytesOf(s))); }
PDFObject integer(std::int64_t v) { return PDFObject::integer(v); }

}  // namespace

TEST(LexerTests, References) {
  EXPECT_EQ(parse("12 0 R").object, PDFObject::ref({12, 0}));
  // Two integers followed by something other than R are not a reference. The lexer goes back to
  // just after "12", which is offset 2, so the 0 can be read again.
  auto obj = parse("12 0 obj");
  EXPECT_EQ(obj.object, integer(12));
  EXPECT_EQ(obj.position, 2);
  EXPECT_EQ(parse("12 -1 R").object, integer(12));
  // A reference needs a generation of at most 65535 and an object number that fits 32 bits. One
  // step past either bound gives a plain integer, not an error.
  EXPECT_EQ(parse("12 65536 R").object, integer(12));
  EXPECT_EQ(parse("4294967296 0 R").object, integer(4'294'967'296));
  EXPECT_EQ(parse("4294967295 65535 R").object, PDFObject::ref({4'294'967'295u, 65'535}));
  // The pair "1 2" is followed by 3, not R, so 1 stands alone and the search starts again at 2,
  // where "2 3 R" fits.
  EXPECT_EQ(parse("[1 2 3 R 4]").object, PDFObject::array({integer(1), PDFObject::ref({2, 3}), integer(4)}));
}

TEST(LexerTests, LiteralStrings) {
  // An octal escape takes at most three digits: \1012 is \101 (65, A) and then the character 2,
  // and \0053 is byte 5 and then 3. \777 is 511, of which the low eight bits, 255, are kept. A
  // bare CR or CR LF becomes LF, while a backslash before a line end removes both.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"(a\\(b\\)c)", "a(b)c"},
      {"(a(b)c)", "a(b)c"},
      {"(\\101\\1012)", "AA2"},
      {"(\\777)", "\xFF"},
      {"(a\r\nb)", "a\nb"},
      {"(a\rb)", "a\nb"},
      {"(a\\\r\nb)", "ab"},
      {"(a\\\nb)", "ab"},
      {"(\\n\\r\\t\\b\\f)", "\n\r\t\b\f"},
      {"(\\q\\\\)", "q\\"},
      {"(\\0053)",
       "\x05"
       "3"},
      {"()", ""},
  };
  for (const auto& [in, out] : cases) {
    auto p = parse(in);
    EXPECT_EQ(p.object, str(out)) << in;
    // Even the overflowing \777 and the unknown \q are ordinary input here and must not count as
    // repairs.
    EXPECT_TRUE(p.tolerances.empty()) << in;
  }
  // A string that never closes is an error, unlike an unclosed array, which the Repairs test
  // expects to be closed and counted.
  EXPECT_EQ(lexErrorOf("(x\\"), LexError::syntax());
  EXPECT_EQ(lexErrorOf("(abc"), LexError::syntax());
}

TEST(LexerTests, HexStrings) {
  auto hello = parse("<48 65 6c 6C 6F>");
  EXPECT_EQ(hello.object, str("Hello"));
  EXPECT_TRUE(hello.tolerances.empty());
  // A missing last digit is read as 0, so 414 becomes the bytes 41 and 40, "A@".
  EXPECT_EQ(parse("<414>").object, str("A@"));
  auto stray = parse("<41zz42>");
  EXPECT_EQ(stray.object, str("AB"));
  // The two z characters together raise the count by one, not by two.
  EXPECT_EQ(stray.tolerances.count(ToleranceID::hexDigit), 1);
  EXPECT_EQ(lexErrorOf("<4142"), LexError::syntax());
}

TEST(LexerTests, Names) {
  auto abc = parse("/A#42C");
  EXPECT_EQ(abc.object, name("ABC"));
  EXPECT_TRUE(abc.tolerances.empty());
  // One hex digit does not make an escape, so the # stays in the name as written and the repair is
  // counted.
  auto cut = parse("/A#4");
  EXPECT_EQ(cut.object, name("A#4"));
  EXPECT_EQ(cut.tolerances.count(ToleranceID::nameEscape), 1);
  // #00 is decoded to a zero byte but still counted. The expected name needs a std::string of
  // length 1, since a C string would end at that byte.
  auto zero = parse("/#00");
  EXPECT_EQ(zero.object, name(std::string(1, '\0')));
  EXPECT_EQ(zero.tolerances.count(ToleranceID::nameEscape), 1);
  EXPECT_EQ(parse("/#zz").object, name("#zz"));
  EXPECT_EQ(parse("/ ").object, name(""));
  EXPECT_EQ(parse("/Type/Page").object, name("Type"));
  const Limits limits = Limits::standard();
  // The limit is inclusive and leaves out the leading slash: tokenBytes letters after it pass, one
  // more fails.
  EXPECT_EQ(parse("/" + std::string(limits.tokenBytes, 'n')).object, name(std::string(limits.tokenBytes, 'n')));
  EXPECT_EQ(lexErrorOf("/" + std::string(limits.tokenBytes + 1, 'n')), LexError::limit(LimitID::tokenBytes));
}

TEST(LexerTests, Numbers) {
  // When integer is set, only that and the tolerance count are compared. Otherwise the object must
  // be a real, and real and lexeme are checked too.
  struct Case {
    std::string text;
    std::optional<std::int64_t> integer;
    double real;
    std::optional<std::string> lexeme;
    int tolerance;
  };
  // An integer past the 64-bit range turns into a real and keeps its source text as the lexeme.
  // Rows that needed a repair expect no lexeme. Reading stops at the first character that does not
  // fit, so 1.2.3 gives 1.2 and 1e5 gives 1. The row with 400 zeros is too large for a double and
  // becomes 0 with one repair.
  const std::vector<Case> cases = {
      {"-0", 0, 0, std::nullopt, 0},
      {"9223372036854775807", INT64_MAX, 0, std::nullopt, 0},
      {"-9223372036854775808", INT64_MIN, 0, std::nullopt, 0},
      {"9223372036854775808", std::nullopt, 9223372036854775808.0, "9223372036854775808", 0},
      {"+", std::nullopt, 0, std::nullopt, 1},
      {"1.5.", std::nullopt, 1.5, std::nullopt, 1},
      {".5", std::nullopt, 0.5, ".5", 0},
      {"-.002", std::nullopt, -0.002, "-.002", 0},
      {"5.", std::nullopt, 5, "5.", 0},
      {"--5", std::nullopt, -5, std::nullopt, 1},
      {"1.2.3", std::nullopt, 1.2, std::nullopt, 1},
      {"12a", std::nullopt, 12, std::nullopt, 1},
      {"1e5", std::nullopt, 1, std::nullopt, 1},
      {"0.1", std::nullopt, 0.1, "0.1", 0},
      {"123456789012345678901234.5", std::nullopt, 1.2345678901234568e23, "123456789012345678901234.5", 0},
      {"1" + std::string(400, '0') + ".0", std::nullopt, 0, std::nullopt, 1},
  };
  for (const auto& c : cases) {
    auto p = parse(c.text);
    if (c.integer) {
      EXPECT_EQ(p.object, integer(*c.integer)) << c.text;
    } else {
      auto r = p.object.asReal();
      // ASSERT leaves the test here, before the pointer is dereferenced below.
      ASSERT_NE(r, nullptr) << c.text;
      EXPECT_DOUBLE_EQ(r->value, c.real) << c.text;
      EXPECT_EQ(r->lexeme, c.lexeme) << c.text;
    }
    EXPECT_EQ(p.tolerances.count(ToleranceID::number), c.tolerance) << c.text;
  }
  // Minus zero equals zero in a comparison, so only signbit can show that the sign survived.
  EXPECT_TRUE(std::signbit(parse("-.").object.asReal()->value));
  // EXPECT_EQ asks for exactly the same double, where EXPECT_DOUBLE_EQ would let a few units in
  // the last place go by.
  EXPECT_EQ(convertDecimal(bytesOf("0.0000000000000000000000001")), 1e-25);
  EXPECT_EQ(convertDecimal(bytesOf("3.14159")), 3.14159);
}

TEST(LexerTests, KeywordLimit) {
  const Limits limits = Limits::standard();
  auto ok = tokens(std::string(limits.tokenBytes, 'k'));
  ASSERT_EQ(ok.size(), 1u);
  EXPECT_EQ(ok[0].asKeyword()->bytes.size(), limits.tokenBytes);
  EXPECT_EQ(lexErrorOf(std::string(limits.tokenBytes + 1, 'k')), LexError::limit(LimitID::tokenBytes));
  auto failure = LexError::limit(LimitID::tokenBytes).limitFailure(limits);
  EXPECT_EQ(failure, PDFFailure::limit(LimitID::tokenBytes, 32'768));
  // The failure reports 129, one more than the 128 levels that the Nesting test shows to be
  // accepted.
  EXPECT_EQ(LexError::limit(LimitID::nesting).limitFailure(limits), PDFFailure::limit(LimitID::nesting, 129));
  EXPECT_EQ(LexError::syntax().unreadableReason(), UnreadableReason::of(UnreadableReason::Case::syntax));
}

TEST(LexerTests, Tokens) {
  auto t = tokens("<< /A [1 2.5] >> % comment\n{ } ) > true");
  // The comment up to the line end produces no token. The remaining twelve include the unmatched )
  // and >, because balance is not checked at this level.
  ASSERT_EQ(t.size(), 12u);
  EXPECT_EQ(t[0], LexToken(LexToken::DictOpen{}));
  EXPECT_EQ(t[1], LexToken(PDFName("A")));
  EXPECT_EQ(t[2], LexToken::delimiter('['));
  EXPECT_EQ(t[3], LexToken::integer(1));
  EXPECT_EQ(t[4], LexToken(PDFReal(2.5)));
  EXPECT_EQ(t[6], LexToken(LexToken::DictClose{}));
  EXPECT_EQ(t[7], LexToken::delimiter('{'));
  EXPECT_EQ(t[10], LexToken::delimiter('>'));
  // At token level true is still a keyword; parseObject is what turns it into a boolean.
  EXPECT_EQ(t[11], LexToken::keyword("true"));
  EXPECT_TRUE(tokens("  % only a comment").empty());
}

TEST(LexerTests, Nesting) {
  const std::string ok = std::string(128, '[') + std::string(128, ']');
  const PDFObject* inner = nullptr;
  auto p = parse(ok);
  // The pointer walks inside p.object, so p has to outlive the loop.
  inner = &p.object;
  int depth = 0;
  while (auto a = inner->asArray()) {
    ++depth;
    // The innermost array is empty, and front() on it would be undefined.
    if (a->empty()) break;
    inner = &a->front();
  }
  EXPECT_EQ(depth, 128);
  EXPECT_EQ(lexErrorOf(std::string(129, '[')), LexError::limit(LimitID::nesting));
  EXPECT_EQ(lexErrorOf(std::string(100000, '[')), LexError::limit(LimitID::nesting));
  // Arrays and dictionaries share one depth count. The third opening breaks a limit of 2, even
  // though the array sits where a key belongs.
  EXPECT_EQ(lexErrorOf("<<[<<", Limits{.nesting = 2}), LexError::limit(LimitID::nesting));
}

TEST(LexerTests, Repairs) {
  auto open = parse("[1 2");
  EXPECT_EQ(open.object, PDFObject::array({integer(1), integer(2)}));
  EXPECT_EQ(open.tolerances.count(ToleranceID::unclosed), 1);

  auto noValue = parse("<< /A 1 /B >>");
  // A key with no value before the closing >> is dropped, not stored as null.
  EXPECT_EQ(noValue.object, PDFObject::dict(PDFDict{{PDFName("A"), integer(1)}}));
  EXPECT_EQ(noValue.tolerances.count(ToleranceID::unclosed), 1);

  auto notName = parse("<< 1 2 /A 3 >>");
  EXPECT_EQ(notName.object, PDFObject::dict(PDFDict{{PDFName("A"), integer(3)}}));
  // The run "1 2" in key position is skipped as a whole and counted once.
  EXPECT_EQ(notName.tolerances.count(ToleranceID::unclosed), 1);

  auto mismatch = parse("[1 >> 2]");
  EXPECT_EQ(mismatch.object, PDFObject::array({integer(1), integer(2)}));
  EXPECT_EQ(mismatch.tolerances.count(ToleranceID::unexpectedToken), 1);

  auto keyword = parse("<< /A foo >>");
  // An unknown keyword in value position becomes null, so the key stays in the dictionary.
  EXPECT_EQ(keyword.object, PDFObject::dict(PDFDict{{PDFName("A"), PDFObject::null()}}));
  EXPECT_EQ(keyword.tolerances.count(ToleranceID::unexpectedToken), 1);

  auto stray = parse("]");
  EXPECT_EQ(stray.object, PDFObject::null());
  EXPECT_EQ(stray.tolerances.count(ToleranceID::unexpectedToken), 1);

  auto atStream = parse("<< /Length 5 /F [1 << /K stream\nabc");
  EXPECT_EQ(atStream.tolerances.count(ToleranceID::unclosed), 4);  // three containers and one pending key
  const auto* d = atStream.object.asDict();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(*d->value("Length"), integer(5));
  // Offset 25 is the s of stream. The keyword closes every open container but is not consumed, so
  // a caller can still read it.
  EXPECT_EQ(atStream.position, 25);

  auto dup = parse("<</A 1 /A 2>>");
  // The later value wins, and the number of repeated keys is kept on the dictionary.
  EXPECT_EQ(dup.object.asDict()->duplicateKeys(), 1u);
  EXPECT_EQ(*dup.object.asDict()->value("A"), integer(2));

  EXPECT_EQ(parse("true").object, PDFObject::boolean(true));
  EXPECT_EQ(parse("null").object, PDFObject::null());

  const Bytes bytes = bytesOf("endobj");
  Lexer lexer(bytes, 0, 6);
  Fuel fuel(100);
  ToleranceCounter t;
  EXPECT_THROW(lexer.parseObject(fuel, t), LexError);
  // Throwing on endobj leaves the position at the start of the keyword.
  EXPECT_EQ(lexer.position(), 0);
  EXPECT_EQ(lexErrorOf(""), LexError::syntax());
  EXPECT_EQ(lexErrorOf("  % nothing"), LexError::syntax());
}

TEST(LexerTests, EveryByteIsCharged) {
  const Bytes bytes = bytesOf("<< /Type /Page /Kids [1 0 R] >>");
  Lexer lexer(bytes, 0, static_cast<std::int64_t>(bytes.size()));
  Fuel fuel(Fuel::unbounded);
  ToleranceCounter t;
  lexer.parseObject(fuel, t);
  // Look-ahead bytes are charged again when re-read.
  EXPECT_GE(fuel.spent(), bytes.size());

  // Parsing the same bytes costs the same each time, so any budget below the measured cost must
  // run out. Each round needs a new Lexer and Fuel, since both carry state.
  for (std::uint64_t budget = 0; budget < fuel.spent(); budget += 7) {
    Lexer again(bytes, 0, static_cast<std::int64_t>(bytes.size()));
    Fuel small(budget);
    ToleranceCounter scratch;
    EXPECT_THROW(again.parseObject(small, scratch), PDFFailure);
    // The charge that would go over the budget must not show up in spent().
    EXPECT_LE(small.spent(), budget);
  }
}

TEST(LexerTests, RangeBoundsReading) {
  const Bytes bytes = bytesOf("[1 2 3] 99");
  // The range leaves out the opening bracket and the 3, so the lexer sees two bare integers and
  // then the end of input.
  Lexer lexer(bytes, 1, 4);
  Fuel fuel(100);
  ToleranceCounter t;
  EXPECT_EQ(lexer.parseObject(fuel, t), integer(1));
  EXPECT_EQ(lexer.parseObject(fuel, t), integer(2));
  EXPECT_THROW(lexer.parseObject(fuel, t), LexError);
}
