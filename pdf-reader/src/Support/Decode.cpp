/*
 * Runs stream data through the syntax layer's filter chain and turns its errors into the reader's
 * own. Decoding and measuring both build the filter steps and run them inside one wrapper, so a
 * failure in either stage comes out in the same form.
 */
#include "Support/Decode.h"

namespace calverin::pdfreader {

std::pair<std::uint64_t, pdf::LimitID> roleLimit(Role role, const pdf::Limits& limits) {
  const pdf::RoleLimit limit = pdf::decodedLimit(role, limits);
  return {limit.bytes, limit.id};
}

std::optional<bool> hasNoFilterSteps(const pdf::PDFObject* filter, const pdf::PDFObject* parms) {
  try {
    // Tolerances met while building the steps go to a throwaway counter, so asking this question
    // leaves the caller's counts alone.
    pdf::ToleranceCounter scratch;
    return pdf::FilterChain::steps(filter, parms, scratch).empty();
  } catch (const pdf::FilterError&) {
    return std::nullopt;
  }
}

namespace {

// Runs one use of the filter chain, giving its failures the reader's names.
template <typename Body>
auto translated(Body&& body) {
  try {
    return body();
  } catch (const pdf::FilterError& error) {
    DecodeFailure failure;
    switch (error.kind()) {
      case pdf::FilterError::Case::stopped:
        // A stop leaves as the exception it carries, so code that catches DecodeFailure does not
        // take it for bad data.
        throw error.stop();
      case pdf::FilterError::Case::limit:
        failure.isLimit = true;
        failure.limit = error.limitID();
        failure.found = error.found();
        throw failure;
      case pdf::FilterError::Case::failure:
        failure.failure = error.filterFailure();
        throw failure;
    }
    // Reached only when the kind matches no case above; the original error goes on unchanged.
    throw;
  }
}

}  // namespace

pdf::Bytes decode(pdf::ByteSpan data, const pdf::PDFObject* filter, const pdf::PDFObject* parms, Role role,
                  const pdf::Limits& limits, pdf::Fuel& fuel, pdf::ToleranceCounter& tolerances) {
  return translated([&] {
    auto steps = pdf::FilterChain::steps(filter, parms, tolerances);
    return pdf::FilterChain::decode(data, steps, role, limits, fuel, tolerances);
  });
}

std::uint64_t measure(pdf::ByteSpan data, const pdf::PDFObject* filter, const pdf::PDFObject* parms, Role role,
                      const pdf::Limits& limits, pdf::Fuel& fuel, pdf::ToleranceCounter& tolerances) {
  return translated([&] {
    auto steps = pdf::FilterChain::steps(filter, parms, tolerances);
    return pdf::FilterChain::decodedSize(data, steps, role, limits, fuel, tolerances);
  });
}

}  // namespace calverin::pdfreader
