/*
 * Checks cleaned outputs with the verifier, or fails them when it is not built in. Either way the
 * caller gets a Verification back, so a check that could not run counts as a failed output.
 */
#include "Verifying.h"

// The verifier joins the build as its own step; until then every output fails
// V-0 and is not delivered as verified (CALVERIN_REZI_WITHOUT_VERIFIER builds
// that form on purpose, to test it).
#if __has_include("duzadezi/Export.h") && !defined(CALVERIN_REZI_WITHOUT_VERIFIER)
#include "duzadezi/Export.h"
// Tested by the functions below, which keep the same signatures in both builds, so callers need no
// conditions of their own.
#define CALVERIN_REZI_HAS_VERIFIER 1
#endif

namespace calverin::rezi {

bool verifierIsBuilt() noexcept {
#ifdef CALVERIN_REZI_HAS_VERIFIER
  return true;
#else
  return false;
#endif
}

duzadezi::Verification verifyCleanOutput(const std::filesystem::path& output, const duzadezi::Export::Bytes& source,
                                         const duzadezi::CleanChoices& choices) {
#ifdef CALVERIN_REZI_HAS_VERIFIER
  try {
    return duzadezi::Verifier::verifyClean(output, source, choices);
  } catch (...) {
    // Catches everything: an exception let through would end the whole run, whereas a V-0 failure
    // concerns this output alone.
    return duzadezi::Verification::failed("V-0", "the verification could not be carried out");
  }
#else
  (void)output;
  (void)source;
  (void)choices;
  return duzadezi::Verification::failed("V-0",
                                        "the output verifier is not part of this build, so the output "
                                        "could not be verified");
#endif
}

// Takes the export's Source, and is the form clean hands to the export, from several workers at
// once. The second member of the result stays empty when the verifier gave none.
duzadezi::Export::Verified verifyCleanOutputOf(const std::filesystem::path& output,
                                               const duzadezi::Export::Source& source,
                                               const duzadezi::CleanChoices& choices) {
#ifdef CALVERIN_REZI_HAS_VERIFIER
  try {
    return duzadezi::Verifier::verifyClean(output, source, choices);
  } catch (...) {
    return {duzadezi::Verification::failed("V-0", "the verification could not be carried out"), std::nullopt};
  }
#else
  // Goes through the other form so that the message for a build without the verifier is written
  // once.
  return {verifyCleanOutput(output, source.bytes, choices), std::nullopt};
#endif
}

}  // namespace calverin::rezi
