#pragma once
// Verification of a pseudonymised Office output on its own: a sound package,
// nothing left that the answers remove, no real value of the project left,
// and one entity behind each placeholder.

#include "duzadezi/Model/Verification.h"
#include "duzadezi/Model/CleanChoices.h"
#include "duzadezi/Package/OfficePackage.h"

#include <filesystem>

namespace duzadezi {
class Mapping;
}

namespace duzadezi::Verifier {

// Checks V-6, V-2, V-7 and V-8 in that order; never throws.
Verification verifyPseudonymized(const OfficePackage::Bytes& outputData, const Mapping& mapping,
                                 const CleanChoices& choices);

// Reads the output back from disk first; an unreadable file fails V-6.
Verification verifyPseudonymized(const std::filesystem::path& output, const Mapping& mapping,
                                 const CleanChoices& choices);

}  // namespace duzadezi::Verifier
