#pragma once
// Finds the file header and the offset named after the last "startxref".
#include <cstdint>
#include <optional>
#include <utility>

#include "calverin/pdfsyntax/Bytes.h"
#include "calverin/pdfsyntax/Fuel.h"
#include "calverin/pdfsyntax/Geometry.h"
#include "calverin/pdfsyntax/ToleranceCounter.h"

namespace calverin::pdfreader {

struct Header {
  std::int64_t base = 0;  // where "%PDF-" starts
  pdf::PDFVersion version;
};

struct Tail {
  std::int64_t startxref = 0;
  std::int64_t trailingBytes = 0;  // bytes after the final "%%EOF" line
};

namespace HeaderReader {

// Throws PDFFailure notPDF when no "%PDF-" lies wholly in the first 1024 bytes.
Header header(pdf::ByteSpan bytes, pdf::Fuel& fuel, pdf::ToleranceCounter& tolerances);
// Nothing when the file has no usable "startxref" in its last 65,536 bytes.
std::optional<Tail> tail(pdf::ByteSpan bytes, pdf::Fuel& fuel, pdf::ToleranceCounter& tolerances);
// The position after one end of line at `at` (CR LF counts 2), or `at` itself.
std::int64_t skipEOL(pdf::ByteSpan bytes, std::int64_t at) noexcept;

}  // namespace HeaderReader

}  // namespace calverin::pdfreader
