/*
 * Opens a source by reading its header and tail once, trying the cross-reference chain with one or
 * two offset bases, and rebuilding when no attempt yields a reader. The attempts share one input
 * in which only the base changes, and they pass the fuel and the encryption flag on. The reasons
 * of failed attempts go to the rebuild.
 */
#include <algorithm>

#include "calverin/pdfreader/Object/HeaderReader.h"
#include "calverin/pdfreader/Source/Repair.h"
#include "calverin/pdfreader/Source/SourceReader.h"
#include "calverin/pdfreader/Support/Tolerances.h"
#include "calverin/pdfreader/Source/ChainAttempt.h"

namespace calverin::pdfreader {

std::shared_ptr<SourceReader> SourceReader::read(pdf::SharedBytes bytes, const std::vector<pdf::SecureBytes>& passwords,
                                                 const pdf::Limits& limits, pdf::Fuel& fuel,
                                                 pdf::ToleranceCounter& tolerances) {
  const pdf::ByteSpan span(*bytes);
  const Header header = HeaderReader::header(span, fuel, tolerances);
  const std::optional<Tail> tail = HeaderReader::tail(span, fuel, tolerances);

  std::vector<std::int64_t> bases{0};
  // Offsets may count from the first byte or from the header. A header at 12 gives bases 0 and 12;
  // at 0 a second try would repeat the first.
  if (header.base != 0) bases.push_back(header.base);

  AttemptInput input;
  input.bytes = bytes;
  input.headerOffset = header.base;
  input.version = header.version;
  if (tail) input.startxref = tail->startxref;
  input.trailingBytes = tail ? tail->trailingBytes : 0;
  input.passwords = passwords;
  input.limits = limits;

  std::vector<RepairReason> reasons;
  bool sawEncrypt = false;
  bool prevInvalid = false;
  for (std::int64_t base : bases) {
    input.base = base;
    // A fresh counter per attempt, merged only on success, keeps the tolerances of a failed base
    // out of the caller's counts.
    pdf::ToleranceCounter attemptCounter;
    AttemptOutcome outcome = XrefChain::attempt(input, fuel, attemptCounter, sawEncrypt);
    if (outcome.reader) {
      tolerances.merge(attemptCounter);
      return outcome.reader;
    }
    prevInvalid = prevInvalid || outcome.prevInvalid;
    // An outcome without a reader must carry a reason; one shared by both bases is kept once.
    if (std::find(reasons.begin(), reasons.end(), *outcome.reason) == reasons.end()) {
      reasons.push_back(*outcome.reason);
    }
  }
  if (prevInvalid) tolerances.record(Tolerance::prevInvalid);

  Repair::Input repair;
  repair.bytes = bytes;
  repair.headerOffset = header.base;
  repair.version = header.version;
  repair.trailingBytes = input.trailingBytes;
  repair.reasons = reasons;
  repair.sawEncrypt = sawEncrypt;
  repair.passwords = passwords;
  repair.limits = limits;
  return Repair::rebuild(repair, fuel, tolerances);
}

}  // namespace calverin::pdfreader
