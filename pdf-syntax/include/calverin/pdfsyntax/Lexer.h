#pragma once
// Tokens of PDF syntax and the object parser over them. Built for hostile input: every byte is
// charged to the work budget, token size and nesting are capped, containers are parsed on an
// explicit stack, and recoverable malformations are repaired and counted.
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <variant>

#include "calverin/pdfsyntax/ByteCursor.h"
#include "calverin/pdfsyntax/Limits.h"
#include "calverin/pdfsyntax/PDFObject.h"
#include "calverin/pdfsyntax/ToleranceCounter.h"

namespace calverin::pdf {

class LexToken {
public:
  struct Keyword {
    Bytes bytes;
    friend bool operator==(const Keyword&, const Keyword&) = default;
  };
  struct Delimiter {
    std::uint8_t byte = 0;
    friend bool operator==(const Delimiter&, const Delimiter&) = default;
  };
  struct DictOpen {
    friend bool operator==(const DictOpen&, const DictOpen&) = default;
  };
  struct DictClose {
    friend bool operator==(const DictClose&, const DictClose&) = default;
  };
  using Value = std::variant<std::int64_t, PDFReal, PDFName, PDFString, Keyword, Delimiter, DictOpen, DictClose>;
  enum class Type : std::uint8_t { integer, real, name, string, keyword, delimiter, dictOpen, dictClose };

  LexToken(Value v) : value(std::move(v)) {}  // NOLINT: tokens convert from their payloads
  static LexToken integer(std::int64_t v) { return LexToken(Value(std::in_place_index<0>, v)); }
  static LexToken keyword(std::string_view text) { return LexToken(Keyword{bytesOf(text)}); }
  static LexToken delimiter(std::uint8_t b) { return LexToken(Delimiter{b}); }

  Type type() const noexcept { return static_cast<Type>(value.index()); }
  const std::int64_t* asInteger() const noexcept { return std::get_if<0>(&value); }
  const Keyword* asKeyword() const noexcept { return std::get_if<4>(&value); }
  bool isKeyword(std::string_view text) const noexcept;

  Value value;
  friend bool operator==(const LexToken&, const LexToken&) = default;
};

class LexError : public std::exception {
public:
  enum class Case : std::uint8_t { limit, syntax };
  static LexError limit(LimitID id) { return LexError(Case::limit, id); }
  static LexError syntax() { return LexError(Case::syntax, {}); }

  Case kind() const noexcept { return case_; }
  LimitID limitID() const noexcept { return id_; }
  const char* what() const noexcept override;
  // For a limit: the operation-level failure, found being the passed limit plus one.
  std::optional<PDFFailure> limitFailure(const Limits& limits) const;
  // The reason one object is unreadable: the limit, or syntax.
  UnreadableReason unreadableReason() const;
  friend bool operator==(const LexError& a, const LexError& b) noexcept {
    return a.case_ == b.case_ && (a.case_ == Case::syntax || a.id_ == b.id_);
  }

private:
  LexError(Case c, LimitID id) : case_(c), id_(id) {}
  Case case_;
  LimitID id_;
};

class Lexer {
public:
  // A cursor over start..<end clamped to the data.
  Lexer(std::shared_ptr<const Bytes> data, std::int64_t start, std::int64_t end, Limits limits = Limits::standard());
  Lexer(ByteSpan data, std::int64_t start, std::int64_t end, Limits limits = Limits::standard());

  ByteCursor cursor;
  const Limits& limits() const noexcept { return limits_; }
  std::int64_t position() const noexcept { return cursor.position; }
  void setPosition(std::int64_t p) noexcept { cursor.position = p; }

  // The next token, or nothing at the end of the range; its tolerances are discarded.
  // Throws LexError, or PDFFailure budgetExceeded / cancelled.
  std::optional<LexToken> nextToken(Fuel& fuel);
  // One complete object; tolerances are added to the caller's counter.
  PDFObject parseObject(Fuel& fuel, ToleranceCounter& tolerances);
  // Skips white space and comments (charged) and leaves the position at the next token.
  void skipWhiteSpaceAndComments(Fuel& fuel);

private:
  std::optional<LexToken> readToken(Fuel& fuel, ToleranceCounter& tolerances);
  LexToken readLiteralString(Fuel& fuel);
  LexToken readHexString(Fuel& fuel, ToleranceCounter& tolerances);
  LexToken readName(Fuel& fuel, ToleranceCounter& tolerances);
  LexToken readRegular(std::uint8_t first, Fuel& fuel, ToleranceCounter& tolerances);

  Limits limits_;
};

// The lexer's own decimal conversion of a number token (leading signs skipped, at most 19
// significant digits, exact powers of ten); infinite when the exponent is too large.
double convertDecimal(ByteSpan token) noexcept;

}  // namespace calverin::pdf
