#pragma once
// The verify operations this process hands to the export. Until the output
// verifier is part of the build, every output fails check V-0, so nothing is
// ever delivered as verified without having been verified.

#include "duzadezi/Export/Export.h"

namespace calverin::rezi {

duzadezi::Verification verifyCleanOutput(const std::filesystem::path& output, const duzadezi::Export::Bytes& source,
                                         const duzadezi::CleanChoices& choices);

} // namespace calverin::rezi
