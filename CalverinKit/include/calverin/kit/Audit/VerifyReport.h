#pragma once
// The check of a delivered file against its signed report: is it the file described, is the
// report unaltered and signed by a known key, does the container hold only what it may, and is
// anything readable left where the report says a redaction was applied.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <calverin/kit/Records/RedactionReport.h>
#include <calverin/kit/Pipeline/VerificationPass.h>
#include <calverin/kit/Intake/PDFRasteriser.h>

namespace calverin::kit::VerifyReport {

struct Result {
  bool hashMatches = false;
  // Absent: the report is not signed.
  std::optional<bool> signatureValid;
  // The valid signature was made with a key this installation trusts.
  bool signerTrusted = false;
  ContainerRecord container;
  std::vector<VerificationRecord> verification;
  std::optional<DisclosureRecord> disclosure;
  std::optional<std::string> job;

  std::int64_t failedUnits() const noexcept;
  std::int64_t unitsNotRun() const noexcept;
  // Only for the described file, a report signed by a trusted key, a clean container and at
  // least one re-read page with every page passed.
  bool passed() const noexcept;
  // Four or five lines, in a fixed order.
  std::vector<std::string> summary() const;
  std::vector<std::pair<std::string, std::string>> disclosureLines() const;

  friend bool operator==(const Result&, const Result&) = default;
};

// Never throws. `trustedKeys` are the raw public keys this installation trusts (its own producer
// key, the managed organisation key). Pages are re-read one at a time.
Result check(std::span<const std::uint8_t> file, const RedactionReportV3& report,
             std::optional<std::span<const std::uint8_t>> reportData, const std::optional<std::string>& documentID,
             const PDFRasteriser& rasteriser, const VerificationPass& pass,
             std::span<const std::array<std::uint8_t, 32>> trustedKeys);

}  // namespace calverin::kit::VerifyReport
