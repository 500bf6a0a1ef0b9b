#pragma once
// Reads one indirect object, or the start and extent of a stream object's data.
#include <cstdint>
#include <optional>

#include "calverin/pdfsyntax/Bytes.h"
#include "calverin/pdfsyntax/Checked.h"
#include "calverin/pdfsyntax/Fuel.h"
#include "calverin/pdfsyntax/Lexer.h"
#include "calverin/pdfsyntax/Limits.h"
#include "calverin/pdfsyntax/ObjRef.h"
#include "calverin/pdfsyntax/PDFObject.h"
#include "calverin/pdfsyntax/ToleranceCounter.h"

namespace calverin::pdfreader {

namespace IndirectObject {

struct Parsed {
  bool isStream = false;
  pdf::PDFObject value;        // object: the value
  std::int64_t end = 0;        // object: the offset after "endobj", or after the value when it is missing
  pdf::PDFDict dict;           // stream: the stream dictionary
  std::int64_t dataStart = 0;  // stream: where the data begins
};

struct Extent {
  pdf::OffsetRange extent;
  std::int64_t end = 0;  // the offset after "endstream"
};

// "num gen obj" at the lexer's position, or nothing; lexer errors pass through.
std::optional<pdf::ObjRef> header(pdf::Lexer& lexer, pdf::Fuel& fuel);
// Where a stream's data begins, given the offset just after "stream".
std::int64_t dataStart(std::int64_t after, pdf::ByteSpan bytes, pdf::Fuel& fuel, pdf::ToleranceCounter& tolerances);
// The data range when the dictionary's direct Length is followed by "endstream".
std::optional<Extent> directExtent(const pdf::PDFDict& dict, std::int64_t start, pdf::ByteSpan bytes, pdf::Fuel& fuel);
// Whether every container opened from `from` closes before a structural keyword.
bool closesCleanly(std::int64_t from, pdf::ByteSpan bytes, const pdf::Limits& limits, pdf::Fuel& fuel);
// Reads the object at `at`; throws Unreadable, or the fuel's PDFFailure.
Parsed parse(std::int64_t at, pdf::ObjRef expecting, pdf::ByteSpan bytes, const pdf::Limits& limits, pdf::Fuel& fuel,
             pdf::ToleranceCounter& tolerances);

}  // namespace IndirectObject

}  // namespace calverin::pdfreader
