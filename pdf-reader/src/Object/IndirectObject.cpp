/*
 * Reads one numbered object at a given byte offset, accepting a missing endobj and irregular line
 * ends after the stream keyword. For a plain object parse returns the value and where it ends; for
 * a stream it returns only the dictionary and the start of the data. Finding the end of the data
 * is a separate step, which directExtent attempts from the dictionary's Length. Lexer errors met
 * in the header or the value surface as Unreadable.
 */
#include "calverin/pdfreader/Object/IndirectObject.h"

#include "Support/Markers.h"
#include "calverin/pdfreader/Object/Unreadable.h"
#include "calverin/pdfreader/Support/Tolerances.h"
#include "calverin/pdfsyntax/ByteClass.h"
#include "calverin/pdfsyntax/ByteCursor.h"

namespace calverin::pdfreader {

using pdf::LexError;
using pdf::LexToken;
using Case = pdf::UnreadableReason::Case;

// Leaves the lexer just past obj on success. The range checks come before the casts, which would
// otherwise cut a number such as 4294967296 down to 0.
std::optional<pdf::ObjRef> IndirectObject::header(pdf::Lexer& lexer, pdf::Fuel& fuel) {
  auto num = lexer.nextToken(fuel);
  if (!num || !num->asInteger() || *num->asInteger() < 0 || *num->asInteger() > 0xFFFFFFFFLL) return std::nullopt;
  auto gen = lexer.nextToken(fuel);
  if (!gen || !gen->asInteger() || *gen->asInteger() < 0 || *gen->asInteger() > 0xFFFF) return std::nullopt;
  auto obj = lexer.nextToken(fuel);
  if (!obj || !obj->isKeyword("obj")) return std::nullopt;
  return pdf::ObjRef{static_cast<std::uint32_t>(*num->asInteger()), static_cast<std::uint16_t>(*gen->asInteger())};
}

// With after at 100, a space at 100 and a line feed at 101 give 102, noted as a tolerance because
// of the space. If no line feed or CR LF follows the blanks, they count as data and the result is
// 100.
std::int64_t IndirectObject::dataStart(std::int64_t after, pdf::ByteSpan bytes, pdf::Fuel& fuel,
                                       pdf::ToleranceCounter& tolerances) {
  pdf::ByteCursor cursor(bytes, after, static_cast<std::int64_t>(bytes.size()));
  bool skipped = false;
  while (auto b = cursor.peek(0)) {
    if (*b != ' ' && *b != '\t') break;
    cursor.next(fuel);
    skipped = true;
  }
  const std::int64_t c = cursor.position;
  if (cursor.peek(0) == std::uint8_t{'\r'} && cursor.peek(1) == std::uint8_t{'\n'}) {
    fuel.spend(2);
    if (skipped) tolerances.record(Tolerance::streamKeywordEOL);
    return c + 2;
  }
  if (cursor.peek(0) == std::uint8_t{'\n'}) {
    fuel.spend(1);
    if (skipped) tolerances.record(Tolerance::streamKeywordEOL);
    return c + 1;
  }
  tolerances.record(Tolerance::streamKeywordEOL);
  // A lone carriage return is taken as the line end only when it directly follows the keyword.
  if (!skipped && after >= 0 && after < static_cast<std::int64_t>(bytes.size()) &&
      bytes[static_cast<std::size_t>(after)] == '\r') {
    fuel.spend(1);
    return after + 1;
  }
  return after;
}

// Length is accepted only when endstream follows the data, white space aside: start 200 and Length
// 50 give the range 200 to 250, and with CR LF at 250 the keyword sits at 252 and the second field
// is 261. Anything else yields nothing rather than an error.
std::optional<IndirectObject::Extent> IndirectObject::directExtent(const pdf::PDFDict& dict, std::int64_t start,
                                                                   pdf::ByteSpan bytes, pdf::Fuel& fuel) {
  const pdf::PDFObject* length = dict.value(std::string_view("Length"));
  if (!length) return std::nullopt;
  auto n = length->asInt();
  if (!n || *n < 0) return std::nullopt;
  const auto size = static_cast<std::int64_t>(bytes.size());
  // Checked, since start plus a huge Length could overflow before the comparison with size.
  auto e = pdf::Checked::add(start, *n);
  if (!e || *e > size || start < 0) return std::nullopt;
  pdf::ByteCursor cursor(bytes, *e, size);
  while (auto b = cursor.peek(0)) {
    if (!pdf::ByteClass::isWhiteSpace(*b)) break;
    cursor.next(fuel);
  }
  const std::int64_t at = cursor.position;
  if (!cursor.matches(Markers::endstream, at, fuel)) return std::nullopt;
  const std::int64_t after = at + static_cast<std::int64_t>(Markers::endstream.size());
  if (after < size && pdf::ByteClass::isRegular(bytes[static_cast<std::size_t>(after)])) return std::nullopt;
  return Extent{pdf::OffsetRange{start, *e}, after};
}

// Lexes the value a second time and tracks only brackets, to see that it closes before any object
// or stream keyword. In << /A [ 1 >> stream, the >> doesn't match the open array and is ignored,
// so stream is met with two levels open and the result is false.
bool IndirectObject::closesCleanly(std::int64_t from, pdf::ByteSpan bytes, const pdf::Limits& limits, pdf::Fuel& fuel) {
  pdf::Lexer lexer(bytes, from, static_cast<std::int64_t>(bytes.size()), limits);
  std::vector<bool> stack;  // true: dictionary
  try {
    while (true) {
      auto token = lexer.nextToken(fuel);
      if (!token) return false;
      switch (token->type()) {
        case LexToken::Type::dictOpen:
          stack.push_back(true);
          break;
        case LexToken::Type::dictClose:
          if (!stack.empty() && stack.back()) stack.pop_back();
          break;
        case LexToken::Type::delimiter: {
          const auto byte = std::get<LexToken::Delimiter>(token->value).byte;
          if (byte == '[') stack.push_back(false);
          if (byte == ']' && !stack.empty() && !stack.back()) stack.pop_back();
          break;
        }
        case LexToken::Type::keyword:
          if (token->isKeyword("obj") || token->isKeyword("endobj") || token->isKeyword("stream") ||
              token->isKeyword("endstream")) {
            if (!stack.empty()) return false;
          }
          break;
        default:
          break;
      }
      if (stack.empty()) return true;
    }
  } catch (const LexError&) {
    return false;
  }
}

IndirectObject::Parsed IndirectObject::parse(std::int64_t at, pdf::ObjRef expecting, pdf::ByteSpan bytes,
                                             const pdf::Limits& limits, pdf::Fuel& fuel,
                                             pdf::ToleranceCounter& tolerances) {
  const auto size = static_cast<std::int64_t>(bytes.size());
  if (at < 0 || at >= size) throw Unreadable::of(Case::syntax);
  pdf::Lexer lexer(bytes, at, size, limits);
  pdf::PDFObject value;
  std::int64_t valueStart = 0;
  try {
    auto ref = header(lexer, fuel);
    // Just the number has to agree; a differing generation is let through.
    if (!ref || ref->num != expecting.num) throw Unreadable::of(Case::syntax);
    fuel.probe("object.value");
    lexer.skipWhiteSpaceAndComments(fuel);
    valueStart = lexer.position();
    value = lexer.parseObject(fuel, tolerances);
  } catch (const LexError& error) {
    throw Unreadable(error.unreadableReason());
  }
  // Saved before the next token is read, because that read moves the lexer and a missing endobj
  // has to leave end right behind the value.
  const std::int64_t afterValue = lexer.position();
  std::optional<LexToken> next;
  try {
    next = lexer.nextToken(fuel);
  } catch (const LexError&) {
    // The value is already complete, so a broken token after it counts as a missing endobj.
    next.reset();
  }
  if (next && next->isKeyword("endobj")) {
    Parsed parsed;
    parsed.value = std::move(value);
    parsed.end = lexer.position();
    return parsed;
  }
  if (next && next->isKeyword("stream")) {
    const pdf::PDFDict* dict = value.asDict();
    if (!dict || !closesCleanly(valueStart, bytes, limits, fuel)) throw Unreadable::of(Case::syntax);
    Parsed parsed;
    parsed.isStream = true;
    parsed.dict = *dict;
    parsed.dataStart = dataStart(lexer.position(), bytes, fuel, tolerances);
    return parsed;
  }
  tolerances.record(Tolerance::endobjMissing);
  Parsed parsed;
  parsed.value = std::move(value);
  parsed.end = afterValue;
  return parsed;
}

}  // namespace calverin::pdfreader
