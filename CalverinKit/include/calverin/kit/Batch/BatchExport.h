#pragma once
// Writing the documents of a reviewed batch, one after another: the batch's producer turns each
// document into finished files, each file gets a free name in the export folder, and outputs
// whose production reports a problem go into "needs-attention" instead. A stop deletes every
// file the run wrote. Also the small values the batch and a page-by-page review exchange, and
// the batch report assembled from a run.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <variant>
#include <vector>

#include <calverin/kit/Records/ApprovedRegion.h>
#include <calverin/kit/Records/RedactionReport.h>
#include <calverin/kit/Batch/BatchSession.h>
#include <calverin/kit/Evidence/ReasonCodeSet.h>
#include <calverin/kit/Pipeline/DocumentPipeline.h>
#include <calverin/kit/Pipeline/PseudonymKey.h>
#include <calverin/kit/Profiles/RedactionProfile.h>
#include <calverin/platform/Executor.h>
#include <calverin/platform/Uuid.h>

namespace calverin::kit::BatchExport {

struct Outcome {
  enum class Kind { written, needsAttention, failed };
  Kind kind = Kind::written;
  std::vector<std::filesystem::path> files;
  // The problem of a needs-attention outcome, the reason of a failed one.
  std::string text;

  static Outcome written(std::vector<std::filesystem::path> files) { return {Kind::written, std::move(files), {}}; }
  static Outcome needsAttention(std::vector<std::filesystem::path> files, std::string problem) {
    return {Kind::needsAttention, std::move(files), std::move(problem)};
  }
  static Outcome failed(std::string reason) { return {Kind::failed, {}, std::move(reason)}; }
  // The files of a written or needs-attention outcome; none for a failed one.
  const std::vector<std::filesystem::path>& urls() const noexcept { return files; }
  friend bool operator==(const Outcome&, const Outcome&) = default;
};

// The report's optional inputs, as the export sheet fills them.
struct ReportInputs {
  ReportTime generatedAt;
  ToolRecord tool;
  RedactionProfile profile;
  const ReasonCodeSet* reasonCodeSet = nullptr;
  std::optional<bool> pseudonymKeyWritten;
  std::optional<PseudonymisationRecord> pseudonymisation;
  std::optional<SignOffRecord> signOff;
  std::optional<DisclosureRecord> disclosure;
  std::optional<std::string> job;
};

struct Result {
  std::map<std::string, Outcome> outcomes;             // by BatchDocument::id
  std::map<std::string, std::filesystem::path> files;  // DocumentRecord::documentID -> file written
  std::vector<DocumentRecord> documents;
  std::vector<GuaranteeRecord> guarantees;
  std::vector<PseudonymKey::Place> places;
  // Files of failed documents that could not be deleted again; empty when nothing was left.
  std::vector<std::filesystem::path> notDeleted;

  int writtenCount() const noexcept;
  // The batch's report, unsigned. Throws ReasonCodeSet::CodeNotInSet when a box's code is not
  // accounted for by the chosen set (or no set was chosen).
  RedactionReportV3 makeReport(const ReportInputs& inputs) const;
};

// A stop: every file the run wrote was deleted, except those listed.
class Stopped : public platform::CancellationError {
public:
  explicit Stopped(std::vector<std::filesystem::path> notDeleted) : notDeleted_(std::move(notDeleted)) {}
  const std::vector<std::filesystem::path>& notDeleted() const noexcept { return notDeleted_; }
  // Nothing of the run is left on disk.
  bool nothingKept() const noexcept { return notDeleted_.empty(); }

private:
  std::vector<std::filesystem::path> notDeleted_;
};

// One finished output of a document and the file name it is to be written under.
struct Item {
  DocumentPipeline::Output output;
  std::string fileName;
};

// Turns one document into its items; receives the pages already produced in this run.
using Producer =
    std::function<std::vector<Item>(const BatchDocument& document, std::int64_t pagesBefore, std::stop_token stop)>;
using Progress = std::function<void(int finished)>;

// Writes the documents in the given order into `folder` (an existing folder). Throws Stopped
// when `stop` is requested, after deleting what it wrote.
Result run(const std::vector<BatchDocument>& documents, const std::filesystem::path& folder, const Producer& produce,
           const Progress& progress, std::stop_token stop = {});

// What a page-by-page review of one batch document brings back.
struct PageReview {
  std::map<int, std::vector<ApprovedRegion>> approvals;
  std::set<int> viewed;
  friend bool operator==(const PageReview&, const PageReview&) = default;
};

// A region carried from a page review into the batch: one of the batch's findings (perhaps
// widened), or a box of its own.
struct Carried {
  struct Finding {
    platform::Uuid id;
    std::optional<detect::Rect> widenedTo;
    friend bool operator==(const Finding&, const Finding&) = default;
  };
  struct Box {
    detect::Rect bounds;
    friend bool operator==(const Box&, const Box&) = default;
  };
  std::variant<Finding, Box> value;
  friend bool operator==(const Carried&, const Carried&) = default;
};

Carried carried(const ApprovedRegion& region, const std::vector<detect::DetectionResult>& detections);
// Whether `a` covers at least 90% of `b`; false for a `b` without area.
bool mostlyCovers(const detect::Rect& a, const detect::Rect& b);
// `held` with the regions of `brought` that no held region of their page already covers.
std::map<int, std::vector<ApprovedRegion>> mergeCarried(const std::map<int, std::vector<ApprovedRegion>>& held,
                                                        const std::map<int, std::vector<ApprovedRegion>>& brought);

}  // namespace calverin::kit::BatchExport
