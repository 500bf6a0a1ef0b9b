#pragma once
// One place where the reader hands stream data to the filter chain of the syntax layer.
#include <cstdint>
#include <exception>
#include <optional>

#include "calverin/pdfsyntax/Bytes.h"
#include "calverin/pdfsyntax/FilterChain.h"
#include "calverin/pdfsyntax/Fuel.h"
#include "calverin/pdfsyntax/Limits.h"
#include "calverin/pdfsyntax/PDFFailure.h"
#include "calverin/pdfsyntax/PDFObject.h"
#include "calverin/pdfsyntax/ToleranceCounter.h"

namespace calverin::pdfreader {

using Role = pdf::StreamRole;

// A filter failure or a limit met while decoding (budget stops are thrown as PDFFailure).
struct DecodeFailure : std::exception {
  bool isLimit = false;
  pdf::FilterFailure failure;
  pdf::LimitID limit;
  std::optional<std::uint64_t> found;
  const char* what() const noexcept override { return "stream decode failed"; }
};

// The role's decoded-size cap and its limit identifier.
std::pair<std::uint64_t, pdf::LimitID> roleLimit(Role role, const pdf::Limits& limits);

// Whether the filter steps built from these parameters are empty; nothing when they cannot be built.
std::optional<bool> hasNoFilterSteps(const pdf::PDFObject* filter, const pdf::PDFObject* parms);

// Decodes data through Filter and DecodeParms for a role. Throws DecodeFailure or PDFFailure.
pdf::Bytes decode(pdf::ByteSpan data, const pdf::PDFObject* filter, const pdf::PDFObject* parms, Role role,
                  const pdf::Limits& limits, pdf::Fuel& fuel, pdf::ToleranceCounter& tolerances);

// The decoded size of the same, without holding the decoded bytes. Throws as decode does.
std::uint64_t measure(pdf::ByteSpan data, const pdf::PDFObject* filter, const pdf::PDFObject* parms, Role role,
                      const pdf::Limits& limits, pdf::Fuel& fuel, pdf::ToleranceCounter& tolerances);

}  // namespace calverin::pdfreader
