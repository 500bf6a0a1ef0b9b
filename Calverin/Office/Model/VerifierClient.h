#pragma once
// The app's side of verifying an Office output in a separate process. Each call starts one
// calverin-verifier from the app's own installation, sends it one request, waits for one answer
// and reaps it. It never throws: whatever keeps a usable answer from arriving is a failed
// verification with a fixed wording, so an output that was not verified counts as failed.
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <vector>

#include <sys/types.h>

#include "duzadezi/Model/Verification.h"
#include "duzadezi/Model/CleanChoices.h"
#include "duzadezi/Report.h"

namespace duzadezi {
class Mapping;
}

namespace calverin::app::VerifierClient {

using Bytes = std::vector<std::uint8_t>;

struct Options {
  // Where the helper is: the installed one beside the running executable unless a test names
  // another. Never taken from PATH, a setting or the environment.
  std::optional<std::filesystem::path> helper;
  std::chrono::milliseconds deadline = std::chrono::minutes(10);
  // Called with the helper's pid once its answer is in and before it is reaped (tests look at
  // the running helper through it).
  std::function<void(pid_t)> onAnswer;
};

// <directory of /proc/self/exe>/../libexec/calverin/calverin-verifier.
std::filesystem::path installedHelper();

duzadezi::Verification verifyClean(const std::filesystem::path& output, const Bytes& source,
                                   const duzadezi::CleanChoices& choices, std::stop_token stop = {},
                                   const Options& options = {}) noexcept;

duzadezi::Verification verifyPseudonymized(const std::filesystem::path& output, const duzadezi::Mapping& mapping,
                                           const duzadezi::CleanChoices& choices, std::stop_token stop = {},
                                           const Options& options = {}) noexcept;

// A received Office file re-read against its report in the helper, so the untrusted package is
// parsed only in the confined process. Exactly one of the two is set: the helper's check, or
// the failed verification (with the same fixed wording) that says why there is none.
struct ReportCheck {
  std::optional<duzadezi::Report::Check> check;
  std::optional<duzadezi::Verification> failure;
};
ReportCheck checkReport(const std::filesystem::path& output, const Bytes& reportJSON, std::stop_token stop = {},
                        const Options& options = {}) noexcept;

}  // namespace calverin::app::VerifierClient
