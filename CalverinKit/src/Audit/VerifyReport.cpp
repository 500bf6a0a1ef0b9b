/*
 * Checks a delivered file against its redaction report and explains the outcome in plain
 * sentences. check() hashes the bytes, picks the report's record for them, runs the container
 * check for the recorded format, renders every recorded unit to look for text under its regions,
 * and then judges the signature. The findings gather in one Result, from which passed() and
 * summary() are derived on demand. Failures to hash, open or render become findings in that Result
 * rather than errors for the caller.
 */
#include <calverin/kit/Audit/VerifyReport.h>

#include <algorithm>
#include <limits>

#include <calverin/kit/Intake/LoadedDocument.h>
#include <calverin/kit/Writers/ImageWriter.h>
#include <calverin/kit/Writers/MinimalPDFWriter.h>
#include <calverin/platform/Crypto.h>

namespace calverin::kit::VerifyReport {

namespace {

// Only exactly 1 takes the singular: 1 gives "1 page", while 0 gives "0 pages".
std::string plural(std::int64_t n, const char* word) { return std::to_string(n) + " " + word + (n == 1 ? "" : "s"); }

// Tries the given ID, then the file's digest, then falls back to the first record, so an ID the
// report does not hold still ends in a record. The result is null only for a report without
// documents, and it points into the report, which must outlive it.
const DocumentRecord* chooseRecord(const RedactionReportV3& report, const std::optional<std::string>& documentID,
                                   const std::string& digest) {
  if (report.documents.empty()) return nullptr;
  if (documentID)
    for (const auto& d : report.documents)
      if (d.documentID == *documentID) return &d;
  for (const auto& d : report.documents)
    if (d.outputSHA256 == digest) return &d;
  // With no match the later checks still have a record to work from, and the digest comparison in
  // check() reports the mismatch.
  return &report.documents.front();
}

std::vector<std::uint8_t> copyOf(std::span<const std::uint8_t> bytes) { return {bytes.begin(), bytes.end()}; }

}  // namespace

// Units that were not run are left out here and counted by unitsNotRun(), so zero failures alone
// does not mean every page was checked.
std::int64_t Result::failedUnits() const noexcept {
  return std::count_if(verification.begin(), verification.end(),
                       [](const VerificationRecord& r) { return r.outcome.kind == VerificationOutcome::Kind::failed; });
}

std::int64_t Result::unitsNotRun() const noexcept {
  return std::count_if(verification.begin(), verification.end(),
                       [](const VerificationRecord& r) { return r.outcome.kind == VerificationOutcome::Kind::notRun; });
}

// An unsigned report leaves signatureValid unset, which compares unequal to true and so cannot
// pass. The emptiness test is needed because all_of is true for an empty list, which would let a
// file pass with no page re-read.
bool Result::passed() const noexcept {
  return hashMatches && signatureValid == true && signerTrusted && container.allowlistPassed && !verification.empty() &&
         std::all_of(verification.begin(), verification.end(),
                     [](const VerificationRecord& r) { return r.outcome.isPassed(); });
}

std::vector<std::string> Result::summary() const {
  std::vector<std::string> lines;
  lines.push_back(hashMatches ? "This is the file the report describes."
                              : "This file does not match the report. Either it was changed after the report was made, "
                                "or the report belongs to a different file.");
  // The first test asks whether there is a signature result at all, the second what that result
  // is. Swapping them would dereference an empty optional for an unsigned report.
  if (!signatureValid)
    lines.push_back("The report is not signed, so there is nothing to check it against.");
  else if (!*signatureValid)
    lines.push_back("The report's signature does not check out. It has been altered.");
  else if (signerTrusted)
    lines.push_back("The report has not been altered since it was signed.");
  else
    lines.push_back(
        "The report has not been altered since it was signed, but the key that signed it is not one this "
        "computer knows.");
  lines.push_back(container.explanation());
  // Returns early because both counts below would be 0 for an empty list, and the reader would be
  // told that nothing readable remains.
  if (verification.empty()) {
    lines.push_back("The pages could not be re-read, so the redactions were not re-checked.");
    return lines;
  }
  const std::int64_t failed = failedUnits(), notRun = unitsNotRun();
  if (failed >= 1)
    lines.push_back(plural(failed, "page") + " still " + (failed == 1 ? "has" : "have") +
                    " readable text where a redaction was recorded.");
  // The all-clear needs both counts at zero. With 2 failed and 1 not run, the lines are "2 pages
  // still have..." and "1 page could not be re-read, so its...".
  if (failed == 0 && notRun == 0)
    lines.push_back("Nothing readable remains where the report says a redaction was applied.");
  if (notRun >= 1)
    lines.push_back(plural(notRun, "page") + " could not be re-read, so " + (notRun == 1 ? "its" : "their") +
                    " redactions were not re-checked.");
  return lines;
}

std::vector<std::pair<std::string, std::string>> Result::disclosureLines() const {
  std::vector<std::pair<std::string, std::string>> lines;
  if (!disclosure) return lines;
  if (disclosure->disclosedTo) lines.emplace_back("Disclosed to", *disclosure->disclosedTo);
  if (disclosure->reference) lines.emplace_back("Reference", *disclosure->reference);
  return lines;
}

// Every unit of the chosen record adds exactly one entry to the verification list, in the record's
// order, whether it was checked or not.
Result check(std::span<const std::uint8_t> file, const RedactionReportV3& report,
             std::optional<std::span<const std::uint8_t>> reportData, const std::optional<std::string>& documentID,
             const PDFRasteriser& rasteriser, const VerificationPass& pass,
             std::span<const std::array<std::uint8_t, 32>> trustedKeys) {
  Result result;
  result.disclosure = report.disclosure;
  result.job = report.job;
  // Stays empty when hashing throws, and the comparison below then refuses a match whatever the
  // record holds.
  std::string digest;
  try {
    // The prefix is part of the recorded value, and the two are compared as whole strings.
    digest = "sha256:" + platform::hexEncode(platform::crypto::sha256(file));
  } catch (...) {}
  const DocumentRecord* record = chooseRecord(report, documentID, digest);
  result.hashMatches = record && !digest.empty() && record->outputSHA256 == digest;

  // The container check of the delivered bytes, by the recorded format.
  const std::string format = record ? record->outputContainer.format : "pdf";
  // The page count to expect comes from the record, not from the file, so the container check can
  // notice missing or added pages.
  const auto expectedPages = record ? static_cast<std::int64_t>(record->units.size()) : 0;
  if (format == "png" || format == "tiff") {
    // The count is capped before the narrowing cast, so a very large number of units cannot wrap
    // to a negative int.
    result.container =
        ImageWriter::check(file, format == "png" ? ImageOutputFormat::png : ImageOutputFormat::tiff,
                           static_cast<int>(std::min<std::int64_t>(expectedPages, std::numeric_limits<int>::max())))
            .container;
  } else {
    // One unit with searchable text is enough for the whole file to be checked as searchable.
    const bool searchable = record && std::any_of(record->units.begin(), record->units.end(),
                                                  [](const UnitRecord& u) { return u.searchableText.has_value(); });
    result.container = MinimalPDFWriter::archivalProblems(file, expectedPages, searchable,
                                                          record && record->outputContainer.tagged == true,
                                                          record && record->outputContainer.archival == true);
  }

  // Without a record or units the verification list stays empty, which passed() treats as a
  // failure and summary() reports as pages not re-read.
  if (record && !record->units.empty()) {
    std::optional<LoadedDocument> opened;
    try {
      const char* type = format == "png" ? "public.png" : format == "tiff" ? "public.tiff" : "com.adobe.pdf";
      opened = LoadedDocument::load(copyOf(file), "delivered", std::string(type), rasteriser, std::nullopt,
                                    std::numeric_limits<std::int64_t>::max());
    } catch (...) {
      // A file that cannot be opened does not end the check: each unit below finds no document and
      // is recorded as not run.
      opened.reset();
    }
    for (const UnitRecord& unit : record->units) {
      const auto& languages = unit.verification.recognitionLanguages;
      std::vector<ApprovedRegion> regions;
      bool boundsReadable = true;
      for (const auto& r : unit.detection.approvedRegions) {
        // Fewer than four numbers would be read past the end when the rectangle is built. The loop
        // goes on to the next region, and the flag then rules out the whole unit.
        if (r.bounds.size() < 4) {
          boundsReadable = false;
          continue;
        }
        regions.emplace_back(r.id, r.category, detect::Rect{r.bounds[0], r.bounds[1], r.bounds[2], r.bounds[3]},
                             r.reasonCode, r.source, r.label ? r.label : r.reasonCode, std::nullopt, std::nullopt);
      }
      // Counts every approved region, including those skipped above for their bounds.
      const auto count = static_cast<std::int64_t>(unit.detection.approvedRegions.size());
      // A region without a box cannot be checked, so the page is not counted as checked.
      if (!boundsReadable) {
        result.verification.emplace_back(VerificationOutcome::notRun("the report's region bounds cannot be read"),
                                         languages, count);
        continue;
      }
      std::optional<platform::Image> raster;
      // A unit without a page index is looked up as page 0. An index outside the opened document
      // leaves the raster empty, and the unit is recorded as not run.
      const std::int64_t index = unit.unit.pageIndex.value_or(0);
      try {
        if (opened && index >= 0 && index < opened->pageCount) raster = opened->image(index).first;
      } catch (...) {
        raster.reset();
      }
      if (!raster) {
        result.verification.emplace_back(VerificationOutcome::notRun("page could not be rendered"), languages, count);
        continue;
      }
      result.verification.push_back(pass.verify(*raster, regions, languages));
    }
  }

  if (report.signature) {
    const auto trust = report.signatureTrust(trustedKeys, reportData);
    // A sound signature from an unknown key gives valid true and trusted false, which summary()
    // words differently from a broken one. For an unsigned report this block is skipped and
    // signatureValid stays unset.
    result.signatureValid = trust != RedactionReportV3::SignatureTrust::invalid;
    result.signerTrusted = trust == RedactionReportV3::SignatureTrust::trusted;
  }
  return result;
}

}  // namespace calverin::kit::VerifyReport
