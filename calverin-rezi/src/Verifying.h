#pragma once
// The verify operations this process hands to the export, run in this
// process. Without the output verifier in the build every output fails check
// V-0, so nothing is ever delivered as verified without having been verified.

#include "duzadezi/Export.h"

namespace calverin::rezi {

bool verifierIsBuilt() noexcept;

duzadezi::Verification verifyCleanOutput(const std::filesystem::path& output, const duzadezi::Export::Bytes& source,
                                         const duzadezi::CleanChoices& choices);
// The same with the source as the export already holds it.
duzadezi::Export::Verified verifyCleanOutputOf(const std::filesystem::path& output,
                                               const duzadezi::Export::Source& source,
                                               const duzadezi::CleanChoices& choices);

}  // namespace calverin::rezi
