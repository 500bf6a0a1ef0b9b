#pragma once
// Reads one cross-reference section: a classic table or a cross-reference stream.
#include <cstdint>
#include <exception>

#include "calverin/pdfreader/Xref/XrefEntry.h"
#include "calverin/pdfsyntax/Bytes.h"
#include "calverin/pdfsyntax/Fuel.h"
#include "calverin/pdfsyntax/Lexer.h"
#include "calverin/pdfsyntax/Limits.h"
#include "calverin/pdfsyntax/PDFObject.h"
#include "calverin/pdfsyntax/ToleranceCounter.h"

namespace calverin::pdfreader {

struct SectionError : std::exception {
  enum class Case : std::uint8_t { notASection, unreadable };
  Case kind;
  explicit SectionError(Case c) : kind(c) {}
  const char* what() const noexcept override { return "cross-reference section unusable"; }
};

struct XrefSection {
  enum class Kind : std::uint8_t { classic, stream };

  XrefMap entries;
  pdf::PDFDict trailer;
  std::int64_t end = 0;
  Kind kind = Kind::classic;

  // The lexer stands just after "xref". Throws SectionError, PDFFailure or LexError.
  static XrefSection readTable(pdf::Lexer& lexer, pdf::ByteSpan bytes, std::int64_t base, const pdf::Limits& limits,
                               pdf::Fuel& fuel, pdf::ToleranceCounter& tolerances);
  // The lexer stands just after "num gen obj". Throws as readTable.
  static XrefSection readStream(pdf::Lexer& lexer, pdf::ByteSpan bytes, std::int64_t base, const pdf::Limits& limits,
                                pdf::Fuel& fuel, pdf::ToleranceCounter& tolerances);
};

}  // namespace calverin::pdfreader
