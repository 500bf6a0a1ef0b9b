/*
 * Splits PDF bytes into tokens and builds objects from them. readToken skips white space and
 * comments, then picks a reader by the first byte; parseObject calls it repeatedly and assembles
 * arrays and dictionaries on an explicit stack instead of by recursion. All the readers share one
 * cursor, whose position is saved and restored for lookahead. Damaged input is mostly repaired and
 * noted in a ToleranceCounter, while unterminated strings, a missing object and passed limits
 * throw LexError.
 */
#include "calverin/pdfsyntax/Lexer.h"

#include <array>
#include <cmath>
#include <limits>
#include <string>

#include "calverin/pdfsyntax/ByteClass.h"
#include "calverin/platform/AsciiText.h"

namespace calverin::pdf {

namespace {

// Keywords that end an object's content. parseObject stops before them instead of turning them
// into values.
constexpr std::string_view kStructural[] = {"obj", "endobj", "stream", "endstream"};

bool isDigit(std::uint8_t b) noexcept { return b >= '0' && b <= '9'; }
bool isOctal(std::uint8_t b) noexcept { return b >= '0' && b <= '7'; }

bool equals(const Bytes& bytes, std::string_view text) noexcept {
  return bytes.size() == text.size() && std::equal(bytes.begin(), bytes.end(), text.begin());
}

// Powers of ten up to 1e22 are exactly representable as doubles, so each multiplication or
// division by an entry adds only its own rounding.
constexpr std::array<double, 23> kPowersOfTen = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                                 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// An optional single sign followed only by digits.
bool isWellFormedInteger(ByteSpan t) noexcept {
  // Reads t[0] unchecked, so the token must not be empty; readRegular ensures this by storing its
  // first byte before any check.
  std::size_t i = (t[0] == '+' || t[0] == '-') ? 1 : 0;
  if (i == t.size()) return false;
  for (; i < t.size(); ++i) {
    if (!isDigit(t[i])) return false;
  }
  return true;
}

// An optional single sign, digits and exactly one full stop, with at least one digit.
bool isWellFormedReal(ByteSpan t) noexcept {
  std::size_t i = (t[0] == '+' || t[0] == '-') ? 1 : 0;
  int stops = 0;
  int digits = 0;
  for (; i < t.size(); ++i) {
    if (isDigit(t[i])) {
      ++digits;
    } else if (t[i] == '.') {
      ++stops;
    } else {
      return false;
    }
  }
  return stops == 1 && digits > 0;
}

// Expects a token that isWellFormedInteger accepted, as digits are not checked again. Returns
// nothing when the value does not fit in 64 bits.
std::optional<std::int64_t> parseInteger(ByteSpan t) noexcept {
  const bool negative = t[0] == '-';
  std::size_t i = (t[0] == '+' || t[0] == '-') ? 1 : 0;
  // Accumulate negatively so that the smallest value fits.
  std::int64_t v = 0;
  for (; i < t.size(); ++i) {
    if (__builtin_mul_overflow(v, 10, &v) || __builtin_sub_overflow(v, t[i] - '0', &v)) return std::nullopt;
  }
  if (negative) return v;
  // The smallest value has no positive counterpart: -9223372036854775808 is accepted above, but
  // the same digits without the minus sign are refused here.
  if (v == std::numeric_limits<std::int64_t>::min()) return std::nullopt;
  return -v;
}

// Gathers a token's bytes: short tokens, nearly all of them, on the stack; longer ones on the heap.
class TokenBytes {
public:
  void push(std::uint8_t b) {
    if (count_ < small_.size()) {
      small_[count_++] = b;
      return;
    }
    // The 33rd byte moves the token to the heap, taking the first 32 along. From then on a
    // non-empty large_ is what tells view() and take() where the bytes lie.
    if (large_.empty()) large_.assign(small_.begin(), small_.end());
    large_.push_back(b);
    ++count_;
  }
  std::size_t size() const noexcept { return count_; }
  ByteSpan view() const noexcept { return large_.empty() ? ByteSpan(small_.data(), count_) : ByteSpan(large_); }
  // Call at most once and last, since a long token's storage is moved out.
  Bytes take() {
    if (large_.empty()) return Bytes(small_.begin(), small_.begin() + static_cast<std::ptrdiff_t>(count_));
    return std::move(large_);
  }

private:
  std::array<std::uint8_t, 32> small_{};
  std::size_t count_ = 0;
  Bytes large_;
};

}  // namespace

// Reads as much of a number as makes sense and never fails, so it also serves malformed tokens.
// Digits gather in an integer mantissa with a separate power of ten: "0.05" becomes mantissa 5 and
// exponent -2, then 5 / 100. Extra signs are skipped and only the first byte decides the sign, so
// "--5" gives -5, and "1.2.3" stops at the second full stop and gives 1.2.
double convertDecimal(ByteSpan token) noexcept {
  const bool negative = !token.empty() && token[0] == '-';
  std::size_t i = 0;
  while (i < token.size() && (token[i] == '+' || token[i] == '-')) ++i;
  std::uint64_t mantissa = 0;
  int significant = 0;
  std::int64_t exponent = 0;
  bool fraction = false;
  for (; i < token.size(); ++i) {
    const std::uint8_t b = token[i];
    if (b == '.') {
      if (fraction) break;                                      // a second full stop
      if (i + 1 >= token.size() || token[i + 1] == '.') break;  // ends the token, or doubled
      fraction = true;
      continue;
    }
    if (!isDigit(b)) break;
    const int d = b - '0';
    if (!fraction) {
      if (mantissa == 0 && d == 0) continue;
      // Nineteen decimal digits always fit in 64 unsigned bits. Further whole digits only raise
      // the exponent, and further fraction digits are dropped.
      if (significant < 19) {
        mantissa = mantissa * 10 + static_cast<std::uint64_t>(d);
        ++significant;
      } else {
        ++exponent;
      }
    } else if (significant < 19) {
      mantissa = mantissa * 10 + static_cast<std::uint64_t>(d);
      // Zeros straight after the point lower the exponent without using up any of the nineteen
      // places.
      if (mantissa != 0) ++significant;
      --exponent;
    }
  }
  double value = 0;
  // The mantissa is below 1e19, so past these bounds the result is certainly too small or too
  // large for a double. The cut also keeps the scaling loops short.
  if (mantissa == 0 || exponent < -400) {
    value = 0;
  } else if (exponent > 400) {
    value = std::numeric_limits<double>::infinity();
  } else {
    value = static_cast<double>(mantissa);
    while (exponent > 0) {
      // Scales in steps the table covers: an exponent of 30 multiplies by 1e22 and then by 1e8.
      const auto k = std::min<std::int64_t>(exponent, 22);
      value *= kPowersOfTen[static_cast<std::size_t>(k)];
      exponent -= k;
    }
    while (exponent < 0) {
      const auto k = std::min<std::int64_t>(-exponent, 22);
      value /= kPowersOfTen[static_cast<std::size_t>(k)];
      exponent += k;
    }
  }
  return negative ? -value : value;
}

bool LexToken::isKeyword(std::string_view text) const noexcept {
  auto k = asKeyword();
  return k && equals(k->bytes, text);
}

const char* LexError::what() const noexcept {
  return case_ == Case::syntax ? "PDF syntax error" : "PDF token or nesting limit passed";
}

std::optional<PDFFailure> LexError::limitFailure(const Limits& limits) const {
  if (case_ != Case::limit) return std::nullopt;
  const std::uint64_t passed = id_ == LimitID::nesting ? limits.nesting : limits.tokenBytes;
  // Reports one more than the limit, as reading stops at the first excess, and avoids wrapping to
  // zero when the limit is the largest value.
  const std::uint64_t found = passed == std::numeric_limits<std::uint64_t>::max() ? passed : passed + 1;
  return PDFFailure::limit(id_, found);
}

UnreadableReason LexError::unreadableReason() const {
  return case_ == Case::limit ? UnreadableReason::limit(id_) : UnreadableReason::of(UnreadableReason::Case::syntax);
}

Lexer::Lexer(std::shared_ptr<const Bytes> data, std::int64_t start, std::int64_t end, Limits limits)
    : cursor(std::move(data), start, end), limits_(limits) {}

Lexer::Lexer(ByteSpan data, std::int64_t start, std::int64_t end, Limits limits)
    : cursor(data, start, end), limits_(limits) {}

void Lexer::skipWhiteSpaceAndComments(Fuel& fuel) {
  while (auto b = cursor.peek()) {
    if (ByteClass::isWhiteSpace(*b)) {
      cursor.next(fuel);
    } else if (*b == '%') {
      cursor.next(fuel);
      while (auto c = cursor.peek()) {
        // The line end is left in place for the outer loop to handle.
        if (*c == '\r' || *c == '\n') break;
        cursor.next(fuel);
      }
    } else {
      break;
    }
  }
}

std::optional<LexToken> Lexer::nextToken(Fuel& fuel) {
  // Callers of this form do not learn of repairs, because the counter is discarded.
  ToleranceCounter scratch;
  return readToken(fuel, scratch);
}

std::optional<LexToken> Lexer::readToken(Fuel& fuel, ToleranceCounter& tolerances) {
  skipWhiteSpaceAndComments(fuel);
  auto first = cursor.next(fuel);
  if (!first) return std::nullopt;
  const std::uint8_t c = *first;
  switch (c) {
    case '(':
      return readLiteralString(fuel);
    case '/':
      return readName(fuel, tolerances);
    case '<':
      // A second '<' must be ruled out before reading a hex string, or a dictionary opening would
      // be taken for one.
      if (cursor.peek() == std::uint8_t('<')) {
        cursor.next(fuel);
        return LexToken(LexToken::DictOpen{});
      }
      return readHexString(fuel, tolerances);
    case '>':
      if (cursor.peek() == std::uint8_t('>')) {
        cursor.next(fuel);
        return LexToken(LexToken::DictClose{});
      }
      return LexToken::delimiter(c);
    default:
      if (ByteClass::isDelimiter(c)) return LexToken::delimiter(c);
      return readRegular(c, fuel, tolerances);
  }
}

// The opening parenthesis is already consumed, so depth starts at 1. Balanced inner parentheses
// are kept as content, and only the one that brings the count back closes the string.
LexToken Lexer::readLiteralString(Fuel& fuel) {
  Bytes out;
  int depth = 1;
  for (;;) {
    auto b = cursor.next(fuel);
    if (!b) throw LexError::syntax();
    switch (*b) {
      case '(':
        ++depth;
        out.push_back('(');
        break;
      case ')':
        if (depth == 1) return LexToken(PDFString(std::move(out)));
        --depth;
        out.push_back(')');
        break;
      case '\r':
        // A carriage return, alone or followed by a line feed, is stored as a single line feed.
        out.push_back('\n');
        if (cursor.peek() == std::uint8_t('\n')) cursor.next(fuel);
        break;
      case '\\': {
        auto e = cursor.next(fuel);
        if (!e) throw LexError::syntax();
        if (const auto control = platform::text::controlEscape(static_cast<char>(*e))) {
          out.push_back(static_cast<std::uint8_t>(*control));
          break;
        }
        switch (*e) {
          case '\n':
            // A backslash before a line end joins the lines, so nothing is stored.
            break;
          case '\r':
            if (cursor.peek() == std::uint8_t('\n')) cursor.next(fuel);
            break;
          default:
            if (isOctal(*e)) {
              unsigned value = *e - '0';
              // Takes at most two more octal digits, peeking so that another byte stays unread.
              // "\0534" gives byte 43 and then the character 4; "\777" is 511 and keeps only its
              // low eight bits, 255.
              for (int k = 0; k < 2; ++k) {
                auto d = cursor.peek();
                if (!d || !isOctal(*d)) break;
                cursor.next(fuel);
                value = value * 8 + (*d - '0');
              }
              out.push_back(static_cast<std::uint8_t>(value & 0xFF));
            } else {
              // The backslash is dropped and the byte kept.
              out.push_back(*e);
            }
        }
        break;
      }
      default:
        out.push_back(*b);
    }
  }
}

LexToken Lexer::readHexString(Fuel& fuel, ToleranceCounter& tolerances) {
  Bytes out;
  bool ignored = false;
  // Holds the first digit of a pair, or -1 when none is waiting.
  int high = -1;
  for (;;) {
    auto b = cursor.next(fuel);
    if (!b) throw LexError::syntax();
    if (*b == '>') break;
    if (ByteClass::isWhiteSpace(*b)) continue;
    const int v = platform::text::hexDigitValue(*b);
    if (v < 0) {
      ignored = true;
      continue;
    }
    if (high < 0) {
      high = v;
    } else {
      out.push_back(static_cast<std::uint8_t>(high << 4 | v));
      high = -1;
    }
  }
  // An odd last digit is padded with zero: <901FA> gives the bytes 90, 1F and A0.
  if (high >= 0) out.push_back(static_cast<std::uint8_t>(high << 4));
  // Recorded once per string, however many bytes were ignored.
  if (ignored) tolerances.record(ToleranceID::hexDigit);
  return LexToken(PDFString(std::move(out)));
}

LexToken Lexer::readName(Fuel& fuel, ToleranceCounter& tolerances) {
  TokenBytes out;
  auto store = [&](std::uint8_t b) {
    // The limit counts decoded bytes, so an escape such as #41 costs one. A name exactly at the
    // limit passes.
    if (out.size() >= limits_.tokenBytes) throw LexError::limit(LimitID::tokenBytes);
    out.push(b);
  };
  while (auto b = cursor.peek()) {
    if (!ByteClass::isRegular(*b)) break;
    cursor.next(fuel);
    if (*b != '#') {
      store(*b);
      continue;
    }
    auto h1 = cursor.peek(0);
    auto h2 = cursor.peek(1);
    const int v1 = h1 ? platform::text::hexDigitValue(*h1) : -1;
    const int v2 = h2 ? platform::text::hexDigitValue(*h2) : -1;
    // Without two hex digits the '#' is kept as an ordinary character. The digits were only peeked
    // at, so the loop reads the following bytes normally.
    if (v1 < 0 || v2 < 0) {
      tolerances.record(ToleranceID::nameEscape);
      store('#');
      continue;
    }
    cursor.next(fuel);
    cursor.next(fuel);
    const auto value = static_cast<std::uint8_t>(v1 << 4 | v2);
    if (value == 0) tolerances.record(ToleranceID::nameEscape);
    store(value);
  }
  return LexToken(PDFName(out.take()));
}

LexToken Lexer::readRegular(std::uint8_t first, Fuel& fuel, ToleranceCounter& tolerances) {
  TokenBytes bytes;
  // The first byte is stored without passing the check in the loop, so a zero limit is tested
  // here.
  if (limits_.tokenBytes == 0) throw LexError::limit(LimitID::tokenBytes);
  bytes.push(first);
  while (auto b = cursor.peek()) {
    if (!ByteClass::isRegular(*b)) break;
    if (bytes.size() >= limits_.tokenBytes) throw LexError::limit(LimitID::tokenBytes);
    cursor.next(fuel);
    bytes.push(*b);
  }
  if (!(isDigit(first) || first == '+' || first == '-' || first == '.')) {
    return LexToken(LexToken::Keyword{bytes.take()});
  }
  // Numbers are read from the gathered bytes where they lie.
  const ByteSpan t = bytes.view();
  auto lexeme = [&] { return std::string(t.begin(), t.end()); };
  if (isWellFormedInteger(t)) {
    if (auto v = parseInteger(t)) return LexToken::integer(*v);
    // A well-formed integer beyond 64 bits becomes a real that keeps its original text. One too
    // large even for a double becomes 0 and is recorded.
    const double value = convertDecimal(t);
    if (std::isinf(value)) {
      tolerances.record(ToleranceID::number);
      return LexToken(PDFReal(0));
    }
    return LexToken(PDFReal(value, lexeme()));
  }
  const double value = convertDecimal(t);
  if (isWellFormedReal(t)) {
    if (std::isinf(value)) {
      tolerances.record(ToleranceID::number);
      return LexToken(PDFReal(0));
    }
    return LexToken(PDFReal(value, lexeme()));
  }
  // Malformed numbers keep whatever convertDecimal could read, without the original text: "12abc"
  // becomes 12.
  tolerances.record(ToleranceID::number);
  return LexToken(PDFReal(std::isfinite(value) ? value : 0));
}

namespace {

// An array or dictionary still being read. For a dictionary, key says whether a key is expected
// next, a name awaits its value, or an invalid key's value is to be dropped.
struct Container {
  enum class Key : std::uint8_t { none, name, notName };
  bool isDict = false;
  std::vector<PDFObject> items;
  std::vector<PDFDict::Entry> pairs;
  Key key = Key::none;
  PDFName pendingName;
};

}  // namespace

// Reads one object and leaves the cursor just after it, or before a structural keyword that cut it
// short.
PDFObject Lexer::parseObject(Fuel& fuel, ToleranceCounter& tolerances) {
  std::vector<Container> stack;
  std::optional<PDFObject> result;

  // Places a finished value; sets result when no container is open.
  auto place = [&](PDFObject value) {
    if (stack.empty()) {
      result = std::move(value);
      return;
    }
    Container& top = stack.back();
    if (!top.isDict) {
      top.items.push_back(std::move(value));
      return;
    }
    switch (top.key) {
      case Container::Key::none:
        if (auto n = value.asName()) {
          top.pendingName = *n;
          top.key = Container::Key::name;
        } else {
          top.key = Container::Key::notName;
        }
        break;
      case Container::Key::name:
        top.pairs.emplace_back(std::move(top.pendingName), std::move(value));
        top.pendingName = PDFName();
        top.key = Container::Key::none;
        break;
      case Container::Key::notName:
        // The value after an invalid key is dropped with it, which keeps later pairs aligned: << 5
        // 6 /A 1 >> yields only /A 1.
        tolerances.record(ToleranceID::unclosed);
        top.key = Container::Key::none;
        break;
    }
  };
  auto build = [&](Container& c) {
    if (c.isDict) {
      // A last key without a value is left out of the dictionary.
      if (c.key != Container::Key::none) tolerances.record(ToleranceID::unclosed);
      return PDFObject::dict(PDFDict(std::move(c.pairs)));
    }
    return PDFObject::array(std::move(c.items));
  };
  // Used at the end of input or at a structural keyword. Open containers are closed from the
  // inside out, one record each, so "[1 [2" becomes [1 [2]]. With none open there is no value to
  // return.
  auto finish = [&]() -> PDFObject {
    if (stack.empty()) throw LexError::syntax();
    while (!stack.empty()) {
      tolerances.record(ToleranceID::unclosed);
      Container top = std::move(stack.back());
      stack.pop_back();
      place(build(top));
    }
    return std::move(*result);
  };
  auto open = [&](bool isDict) {
    // Checked before pushing, so exactly limits_.nesting containers may be open at once.
    if (stack.size() >= limits_.nesting) throw LexError::limit(LimitID::nesting);
    stack.push_back(Container{});
    stack.back().isDict = isDict;
  };
  auto close = [&](bool isDict) {
    if (stack.empty()) {
      tolerances.record(ToleranceID::unexpectedToken);
      place(PDFObject::null());
      return;
    }
    if (stack.back().isDict != isDict) {
      tolerances.record(ToleranceID::unexpectedToken);
      // A mismatched closer is ignored and the container stays open: "[1 >> 2]" reads as [1 2].
      return;
    }
    Container top = std::move(stack.back());
    // Must come before place, which would otherwise put the container's value inside the container
    // itself.
    stack.pop_back();
    place(build(top));
  };

  for (;;) {
    skipWhiteSpaceAndComments(fuel);
    const std::int64_t tokenStart = cursor.position;
    auto token = readToken(fuel, tolerances);
    if (!token) return finish();
    switch (token->type()) {
      case LexToken::Type::integer: {
        const std::int64_t n = *token->asInteger();
        std::optional<PDFObject> value;
        // An integer may begin a reference such as "12 0 R", so up to two more tokens are read
        // ahead. The ranges match the 32-bit number and 16-bit generation of ObjRef.
        if (n >= 0 && n <= 4'294'967'295LL) {
          const std::int64_t saved = cursor.position;
          // Tokens read ahead may be read again, so their repairs go to a scratch counter and are
          // not counted twice.
          ToleranceCounter scratch;
          auto second = readToken(fuel, scratch);
          if (second && second->asInteger() && *second->asInteger() >= 0 && *second->asInteger() <= 65'535) {
            auto third = readToken(fuel, scratch);
            if (third && third->isKeyword("R")) {
              value = PDFObject::ref(
                  ObjRef{static_cast<std::uint32_t>(n), static_cast<std::uint16_t>(*second->asInteger())});
            }
          }
          // Returns to just after the first integer. In "[1 2 3]" the tokens 2 and 3 are then read
          // afresh. Fuel used by the lookahead stays spent.
          if (!value) cursor.position = saved;
        }
        place(value ? std::move(*value) : PDFObject::integer(n));
        break;
      }
      case LexToken::Type::real:
        place(PDFObject::real(std::get<PDFReal>(std::move(token->value))));
        break;
      case LexToken::Type::name:
        place(PDFObject::name(std::get<PDFName>(std::move(token->value))));
        break;
      case LexToken::Type::string:
        place(PDFObject::string(std::get<PDFString>(std::move(token->value))));
        break;
      case LexToken::Type::keyword: {
        const Bytes& k = token->asKeyword()->bytes;
        bool structural = false;
        for (auto s : kStructural) structural = structural || equals(k, s);
        if (structural) {
          // Leaves the keyword unread for the caller.
          cursor.position = tokenStart;
          return finish();
        }
        if (equals(k, "true")) {
          place(PDFObject::boolean(true));
        } else if (equals(k, "false")) {
          place(PDFObject::boolean(false));
        } else if (equals(k, "null")) {
          place(PDFObject::null());
        } else {
          tolerances.record(ToleranceID::unexpectedToken);
          // An unknown keyword still yields a value, so a dictionary's alternation of keys and
          // values is not shifted.
          place(PDFObject::null());
        }
        break;
      }
      case LexToken::Type::delimiter: {
        const std::uint8_t d = std::get<LexToken::Delimiter>(token->value).byte;
        if (d == '[') {
          open(false);
        } else if (d == ']') {
          close(false);
        } else {
          tolerances.record(ToleranceID::unexpectedToken);
          place(PDFObject::null());
        }
        break;
      }
      case LexToken::Type::dictOpen:
        open(true);
        break;
      case LexToken::Type::dictClose:
        close(true);
        break;
    }
    // Set only once the outermost value is complete, so a lone scalar returns after its own token
    // and an array after its last bracket.
    if (result) return std::move(*result);
  }
}

}  // namespace calverin::pdf
