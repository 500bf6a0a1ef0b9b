/*
 * Turns the reasons for refusing an archive into error values that carry a readable sentence. The
 * static factories pair a case with the name, method or count it needs and fill the other slots
 * with empty text or zero. They all go through the one constructor, which stores the parts and has
 * describe build the message once, at construction. The raw text is stored as given, while the
 * message uses its printable form.
 */
#include "duzadezi/Zip/ZipError.h"

#include "calverin/platform/Text.h"

namespace duzadezi {

namespace {

// Escaping comes first, so the cases below use text and not raw. There is no default label, which
// lets a compiler that checks enum switches report a case added later without a message.
std::string describe(ZipError::Case kind, const std::string& raw, std::uint16_t method, std::int64_t count) {
  const std::string text = ZipError::printable(raw);
  switch (kind) {
    case ZipError::Case::corrupt:
      return "damaged archive (" + text + ")";
    case ZipError::Case::encryptedEntry:
      return "encrypted entry " + text;
    case ZipError::Case::unsupportedMethod:
      return "entry " + text + " uses compression method " + std::to_string(method);
    case ZipError::Case::unsafeName:
      return "unsafe entry name " + text;
    case ZipError::Case::duplicateName:
      return "entry " + text + " appears twice";
    case ZipError::Case::tooManyEntries:
      return std::to_string(count) + " entries is more than an office document has";
    case ZipError::Case::tooLarge:
      return text + " expands to more than any office document holds";
    case ZipError::Case::ratioExceeded:
      return text + " expands implausibly (a ZIP bomb construction)";
    case ZipError::Case::crcMismatch:
      return "entry " + text + " fails its checksum";
    case ZipError::Case::sizeMismatch:
      return "entry " + text + " is not the size it declares";
    case ZipError::Case::localHeaderMismatch:
      return "entry " + text + " has two different headers";
    case ZipError::Case::notAZip:
      return "not a ZIP archive";
    case ZipError::Case::multiDisk:
      return "a multi-part archive";
    case ZipError::Case::overlappingEntries:
      return "entries share bytes (a ZIP bomb construction)";
  }
  // Reached only when kind holds a value outside the cases above; the function must still return a
  // string.
  return "damaged archive";
}

}  // namespace

// The parameter text is moved from, so describe reads the members instead. Members are initialised
// in the order the class declares them, not the order listed here, so description_ has to be
// declared after the four it reads.
ZipError::ZipError(Case kind, std::string text, std::uint16_t method, std::int64_t count)
    : kind_(kind),
      text_(std::move(text)),
      method_(method),
      count_(count),
      description_(describe(kind_, text_, method_, count_)) {}

std::string ZipError::printable(const std::string& text) { return calverin::platform::text::escapedControls(text); }

ZipError ZipError::corrupt(std::string detail) { return ZipError(Case::corrupt, std::move(detail), 0, 0); }
ZipError ZipError::encryptedEntry(std::string name) { return ZipError(Case::encryptedEntry, std::move(name), 0, 0); }
// The only factory with a method number: "a.xml" with method 12 reads "entry a.xml uses
// compression method 12".
ZipError ZipError::unsupportedMethod(std::string name, std::uint16_t method) {
  return ZipError(Case::unsupportedMethod, std::move(name), method, 0);
}
ZipError ZipError::unsafeName(std::string name) { return ZipError(Case::unsafeName, std::move(name), 0, 0); }
ZipError ZipError::duplicateName(std::string name) { return ZipError(Case::duplicateName, std::move(name), 0, 0); }
ZipError ZipError::tooManyEntries(std::int64_t count) { return ZipError(Case::tooManyEntries, {}, 0, count); }
ZipError ZipError::tooLarge(std::string name) { return ZipError(Case::tooLarge, std::move(name), 0, 0); }
ZipError ZipError::ratioExceeded(std::string name) { return ZipError(Case::ratioExceeded, std::move(name), 0, 0); }
ZipError ZipError::crcMismatch(std::string name) { return ZipError(Case::crcMismatch, std::move(name), 0, 0); }
ZipError ZipError::sizeMismatch(std::string name) { return ZipError(Case::sizeMismatch, std::move(name), 0, 0); }
ZipError ZipError::localHeaderMismatch(std::string name) {
  return ZipError(Case::localHeaderMismatch, std::move(name), 0, 0);
}
ZipError ZipError::notAZip() { return ZipError(Case::notAZip, {}, 0, 0); }
ZipError ZipError::multiDisk() { return ZipError(Case::multiDisk, {}, 0, 0); }
ZipError ZipError::overlappingEntries() { return ZipError(Case::overlappingEntries, {}, 0, 0); }

}  // namespace duzadezi
