#pragma once
// One try of the cross-reference chain at one base offset: a ready reader, or why not.
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "calverin/pdfreader/Source/SourceReader.h"
#include "calverin/pdfreader/Xref/XrefChain.h"

namespace calverin::pdfreader {

struct AttemptInput {
  pdf::SharedBytes bytes;
  std::int64_t headerOffset = 0;
  pdf::PDFVersion version;
  std::optional<std::int64_t> startxref;
  std::int64_t trailingBytes = 0;
  std::int64_t base = 0;
  std::vector<pdf::SecureBytes> passwords;
  pdf::Limits limits;
};

struct AttemptOutcome {
  std::shared_ptr<SourceReader> reader;  // set on success
  std::optional<RepairReason> reason;    // set on failure
  bool prevInvalid = false;
};

namespace XrefChain {

// Throws every error that is not turned into a reason. Sets sawEncrypt when an Encrypt entry was met.
AttemptOutcome attempt(const AttemptInput& input, pdf::Fuel& fuel, pdf::ToleranceCounter& tolerances, bool& sawEncrypt);
std::set<std::uint32_t> brokenEntries(const SourceReader& reader, pdf::Fuel& fuel, pdf::ToleranceCounter& tolerances);
std::int64_t countReachable(const std::set<std::uint32_t>& broken, const SourceReader& reader, pdf::Fuel& fuel,
                            pdf::ToleranceCounter& tolerances);

}  // namespace XrefChain

}  // namespace calverin::pdfreader
