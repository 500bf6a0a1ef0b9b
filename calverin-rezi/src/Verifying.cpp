#include "Verifying.h"

namespace calverin::rezi {

duzadezi::Verification verifyCleanOutput(const std::filesystem::path&, const duzadezi::Export::Bytes&,
                                         const duzadezi::CleanChoices&)
{
    return duzadezi::Verification::failed("V-0", "the output verifier is not part of this build, so the output "
                                                 "could not be verified");
}

} // namespace calverin::rezi
