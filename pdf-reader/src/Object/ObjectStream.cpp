/*
 * Splits the decoded bytes of an object stream into its objects. The constructor reads the whole
 * table of number and offset pairs up front and keeps the data; object then parses a single entry
 * on demand, chosen by table index and not by object number.
 */
#include "calverin/pdfreader/Object/ObjectStream.h"

#include "calverin/pdfreader/Object/Unreadable.h"
#include "calverin/pdfsyntax/Checked.h"
#include "calverin/pdfsyntax/Lexer.h"

namespace calverin::pdfreader {

using Case = pdf::UnreadableReason::Case;

ObjectStream::ObjectStream(pdf::Bytes data, std::int64_t count, std::int64_t first, const pdf::Limits& limits,
                           pdf::Fuel& fuel)
    : data_(std::move(data)) {
  const auto size = static_cast<std::int64_t>(data_.size());
  if (count < 0 || first < 0 || first > size) throw Unreadable::of(Case::objectStreamHeader);
  if (count == 0) return;
  // The lexer stops at first, so the table can't run on into the objects. It reads data_, since
  // data has been moved from.
  pdf::Lexer lexer(pdf::ByteSpan(data_), 0, first, limits);
  try {
    for (std::int64_t i = 0; i < count; ++i) {
      auto num = lexer.nextToken(fuel);
      if (!num || !num->asInteger() || *num->asInteger() < 0 || *num->asInteger() > 0xFFFFFFFFLL) {
        throw Unreadable::of(Case::objectStreamHeader);
      }
      auto offset = lexer.nextToken(fuel);
      if (!offset || !offset->asInteger() || *offset->asInteger() < 0) throw Unreadable::of(Case::objectStreamHeader);
      // Offsets in the table count from first: with first 20, the pair 11 35 is stored as number
      // 11 at 55.
      auto absolute = pdf::Checked::add(first, *offset->asInteger());
      if (!absolute || *absolute > size) throw Unreadable::of(Case::objectStreamHeader);
      objects_.push_back(Slot{static_cast<std::uint32_t>(*num->asInteger()), *absolute});
    }
  } catch (const pdf::LexError&) {
    throw Unreadable::of(Case::objectStreamHeader);
  }
}

std::pair<pdf::PDFObject, std::int64_t> ObjectStream::object(std::size_t index, const pdf::Limits& limits,
                                                             pdf::Fuel& fuel, pdf::ToleranceCounter& tolerances) const {
  if (index >= objects_.size()) throw Unreadable::of(Case::objectStreamHeader);
  const std::int64_t offset = objects_[index].offset;
  pdf::Lexer lexer(pdf::ByteSpan(data_), offset, static_cast<std::int64_t>(data_.size()), limits);
  pdf::PDFObject value;
  try {
    value = lexer.parseObject(fuel, tolerances);
  } catch (const pdf::LexError& error) {
    throw Unreadable(error.unreadableReason());
  }
  // Measured before the next token is read, which moves the lexer.
  const std::int64_t length = lexer.position() - offset;
  try {
    // Looks one token ahead only to refuse a stream; a lexing error there is dropped because the
    // value is complete.
    auto next = lexer.nextToken(fuel);
    if (next && next->isKeyword("stream")) throw Unreadable::of(Case::streamInObjectStream);
  } catch (const pdf::LexError&) {}
  return {std::move(value), length};
}

}  // namespace calverin::pdfreader
