// The review model's export: the finish sheet's context and what exporting now would leave
// visible, the boxes an export fills, the export run (production on the shared pool, everything
// else on the main thread), its completion with audit records, key, signed report and Bates
// record, and the review as a source of evidence.
#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>
#include <unordered_set>

#include <unistd.h>

#include <QCoreApplication>
#include <QPointer>

#include <calverin/detect/Models/CategoryGroup.h>
#include <calverin/kit/Evidence/AuditSidecar.h>
#include <calverin/kit/Audit/OutputFolder.h>
#include <calverin/kit/Evidence/ProductionExport.h>
#include <calverin/kit/Review/HidingRule.h>
#include <calverin/kit/Review/Confidence.h>
#include <calverin/platform/Executor.h>
#include <calverin/platform/FileWriter.h>
#include <calverin/platform/SpooledBytes.h>
#include <calverin/platform/Text.h>

#include "Review/Model/Finish/EvidenceWording.h"
#include "Review/Model/ReviewModel.h"
#include "Review/Model/ReviewModelVerification.h"

namespace calverin::app {

namespace {

namespace fs = std::filesystem;
using kit::DocumentPipeline;

// Until the app hands over its identity, reports cannot be signed and so nothing is written.
class NoIdentityServices final : public ExportServices {
public:
  kit::ToolRecord producer() const override { return {"Calverin", appVersion(), "", ""}; }
  kit::RedactionReportV3 signReport(const kit::RedactionReportV3&) override {
    throw std::runtime_error("No report-signing key is available.");
  }
};

class ReviewEvidence final : public ModelEvidence<ReviewModel> {
public:
  using ModelEvidence::ModelEvidence;
  // Only the last extension goes: "letter.final.pdf" gives "letter.final".
  std::string baseName() const override {
    return fs::path(model_.documentName().toStdString()).replace_extension().filename().string();
  }
  std::optional<fs::path> evidenceFolder() const override { return model_.evidenceFolder(); }
  // An interactive review has a single input, number 0, so other numbers get an empty list, as
  // does a review with no report yet. One input can still yield several ids, because an export may
  // be split into volumes and each volume is a document of its own in the report.
  std::vector<std::string> documentIDs(std::int64_t forInput) const override {
    std::vector<std::string> out;
    if (forInput != 0 || !model_.lastReport()) return out;
    for (const auto& d : model_.lastReport()->documents) out.push_back(d.documentID);
    return out;
  }
  const ExportServices& exportServices() const override { return *model_.exportServices(); }
};

// An absent or empty first sentence returns the added one alone, so the joined text never starts
// with a stray space.
QString joinedProblem(const std::optional<QString>& present, const QString& added) {
  return present && !present->isEmpty() ? *present + QStringLiteral(" ") + added : added;
}

// Only a view over the bytes, so no second copy of the passphrase is made here. The SecureBytes
// must outlive the returned view and stay unchanged while it is used.
std::string_view passphraseText(const platform::SecureBytes& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

// What one export fixed at its start, shared by the worker and the tasks it posts back.
// performExport fills it before the work is submitted and the later steps only read it, so a
// change to the plan or the decisions meanwhile does not alter what this run believes it is
// writing.
struct ReviewModel::ExportRun {
  // Compared with exportGeneration_ to tell whether this is still the latest run; an older run may
  // not clear the running flag or move the progress.
  std::uint64_t generation = 0;
  fs::path exportsFolder;
  std::int64_t pageCount = 0;
  // Empty when no value takes a placeholder. Later steps read that emptiness as "not
  // pseudonymised": no key is sealed and the report carries no pseudonymisation domain.
  std::optional<kit::Pseudonyms> pseudonyms;
  // The project the labels came from, which their values join once an output is delivered.
  std::optional<ProjectJoin> project;
  std::optional<kit::ReasonCodeSetRecord> reasonCodes;
  UndecidedPolicy undecided = UndecidedPolicy::handle;
  std::stop_token stop;
};

// ---- State

void ReviewModel::wireExportState() {
  // A non-null default goes in before anything else, because sentence, exportFileName and the
  // evidence object dereference this pointer without a check. setExportServices falls back to the
  // same default when it is handed null.
  exportServices_ = std::make_shared<NoIdentityServices>();
  evidence_ = std::make_unique<ReviewEvidence>(*this);
  // A different document (or none) ends the last export's story and the kept sheet draft.
  connect(this, &ReviewModel::documentChanged, this, [this] {
    cancelExport();
    setFinishDraft(std::nullopt);
    verification_.clear();
    shownRefusedPlace_.reset();
    emit verificationChanged();
    store(container_, std::optional<kit::ContainerRecord>(), &ReviewModel::containerChanged);
    setLastReport(std::nullopt);
    setLastExportURLs({});
    withheldExport_.reset();
    if (withheld_) setWithheld(std::nullopt);
  });
  // A withheld export dropped by any path takes its outputs and passphrase with it.
  connect(this, &ReviewModel::withheldChanged, this, [this] {
    if (!withheld_) withheldExport_.reset();
  });
}

void ReviewModel::setExportServices(std::shared_ptr<ExportServices> services) {
  exportServices_ = services ? std::move(services) : std::make_shared<NoIdentityServices>();
}

void ReviewModel::setFinishDraft(std::optional<FinishDraft> draft) {
  // Never keeps a passphrase, whatever the caller hands in.
  if (draft) {
    draft->plan.passphrase.clear();
    draft->plan.confirmation.clear();
  }
  finishDraft_ = std::move(draft);
  emit finishDraftChanged();
}

void ReviewModel::setExportRunning(bool running) { store(exportRunning_, running, &ReviewModel::isExportingChanged); }

void ReviewModel::setKeyPassphrase(platform::SecureBytes passphrase) {
  // Worked out before the move, which overwrites the old value the comparison needs. The signal
  // goes out only after the new passphrase is in place, so a listener reads the new one.
  const bool changed = !keyPassphrase_.equals(passphrase.view()) || keyPassphrase_.size() != passphrase.size();
  keyPassphrase_ = std::move(passphrase);
  if (changed) emit keyPassphraseChanged();
}

void ReviewModel::setLastReport(std::optional<kit::RedactionReportV3> report) {
  store(lastReport_, std::move(report), &ReviewModel::lastReportChanged);
}

void ReviewModel::setLastExportURLs(std::vector<fs::path> urls) {
  store(lastExportURLs_, std::move(urls), &ReviewModel::lastExportURLsChanged);
}

QString ReviewModel::sentence(const std::exception& error) const { return exportServices_->message(error); }

// ---- Consequences

ExportConsequences ReviewModel::exportConsequences() const {
  // Gathers everything the finish sheet warns about in one pass over the pages, then a second pass
  // counts what would be hidden under each answer to the undecided question. Nothing in the review
  // is changed.
  ExportConsequences c;
  std::map<PIICategory, std::int64_t> undecidedHigh, visibleHigh, byRule;
  for (const auto& unit : units_) {
    for (const auto& box : unit->recognitionUnreadBoxes()) {
      if (!unit->isSettled(box)) ++c.unreadLinesToLookAt;
    }
    c.notReadByTextModel += static_cast<std::int64_t>(unit->textModelUnreadBoxes().size());
    // Either source of text is enough: a page counts here only when it has neither words nor a
    // text layer.
    if (unit->words().empty() && unit->textLayer().empty()) ++c.pagesWithoutText;
    for (const auto& d : unit->detections()) {
      // These findings stay out of the undecided, rejected and by-rule counts below; unread places
      // are counted above from the unread boxes instead.
      if (d.category() == PIICategory::unreadText) continue;
      switch (unit->decision(d.id())) {
        case Decision::approved:
          break;
        case Decision::undecided:
          // An undecided finding below the confidence floor is counted apart. It enters neither
          // the undecided total nor the high-severity table, even when its category is a
          // high-severity one.
          if (kit::Confidence::tier(d) == kit::Confidence::Tier::belowFloor) {
            ++c.belowFloorVisible;
          } else {
            ++c.undecided;
            if (detect::isHighSeverity(d.category())) ++undecidedHigh[d.category()];
          }
          break;
        case Decision::rejected: {
          // The origin only sorts rejected findings by who left them visible; severity is counted
          // whatever the origin. With three rejected high-severity findings of one category, one
          // by the reviewer and two by a category rule, changedToLeave gains 1, byRule 2 and
          // visibleHigh 3. A rejected finding with no recorded origin reaches visibleHigh alone.
          const auto origin = unit->origins().find(d.id());
          if (origin != unit->origins().end()) {
            switch (origin->second) {
              case DecisionOrigin::reviewer:
              case DecisionOrigin::value:
              case DecisionOrigin::find:
              case DecisionOrigin::pageRange:
                ++c.changedToLeave;
                break;
              case DecisionOrigin::categoryRule:
                ++byRule[d.category()];
                break;
              default:
                break;
            }
          }
          if (detect::isHighSeverity(d.category())) ++visibleHigh[d.category()];
          break;
        }
      }
    }
  }
  // Counted for both answers to the undecided question: the sheet shows the one the plan takes.
  for (const auto policy : {UndecidedPolicy::handle, UndecidedPolicy::leaveVisible}) {
    // Findings and placeholders are counted differently: a value pseudonymised in five places adds
    // five to the pseudonymised count but needs only one assignment, so the placeholder count
    // grows by one.
    const bool left = policy == UndecidedPolicy::leaveVisible;
    for (const auto& unit : units_) {
      for (const auto& d : unit->detectionsActedOn(policy)) {
        // A finding that belongs to no known value cannot take a label, so it counts as redacted
        // even in a pseudonymising review.
        const auto value = entities_.byDetection.find(d.id());
        if (value != entities_.byDetection.end() && handling(value->second) == kit::Handling::pseudonymise) {
          ++(left ? c.pseudonymisedWhenLeft : c.pseudonymised);
        } else {
          ++(left ? c.redactedWhenLeft : c.redacted);
        }
      }
    }
    (left ? c.placeholdersWhenLeft : c.placeholders) =
        static_cast<std::int64_t>(exportPseudonyms(policy).assignments.size());
  }
  c.mode = handling_.mode;
  c.secondLookDone = secondLookDone_;
  // Applies only to access-request profiles, and one entry in the never-redact list is enough to
  // clear it.
  c.requesterNameMissing = chosenProfile_.isAccessRequest() && rules_.neverRedact.empty();

  auto list = [](const std::map<PIICategory, std::int64_t>& table) {
    std::vector<CategoryCount> out;
    for (const auto& [category, count] : table) out.push_back({category, categoryLabel(category), count});
    return out;
  };
  // Larger counts first; equal counts by list order, then by the category's raw value.
  auto byCount = [](const CategoryCount& a, const CategoryCount& b) {
    if (a.count != b.count) return a.count > b.count;
    if (detect::listRank(a.category) != detect::listRank(b.category))
      return detect::listRank(a.category) < detect::listRank(b.category);
    return detect::rawValue(a.category) < detect::rawValue(b.category);
  };
  // Used for the by-rule list, where the counts play no part in the order, so a category keeps its
  // place among the others as its count changes.
  auto byOrder = [](const CategoryCount& a, const CategoryCount& b) {
    if (detect::listRank(a.category) != detect::listRank(b.category))
      return detect::listRank(a.category) < detect::listRank(b.category);
    return detect::rawValue(a.category) < detect::rawValue(b.category);
  };
  c.undecidedHighSeverity = list(undecidedHigh);
  std::sort(c.undecidedHighSeverity.begin(), c.undecidedHighSeverity.end(), byCount);
  c.highSeverityVisible = list(visibleHigh);
  std::sort(c.highSeverityVisible.begin(), c.highSeverityVisible.end(), byCount);
  c.leftVisibleByRule = list(byRule);
  std::sort(c.leftVisibleByRule.begin(), c.leftVisibleByRule.end(), byOrder);
  return c;
}

// Looks only at recorded decisions. An undecided finding is not counted, although an export that
// leaves the undecided visible would show it too.
std::int64_t ReviewModel::leftVisibleCount(PIICategory category) const {
  std::int64_t n = 0;
  for (const auto& unit : units_) {
    for (const auto& d : unit->detections()) {
      if (d.category() != category) continue;
      const auto decision = unit->decisions().find(d.id());
      if (decision != unit->decisions().end() && decision->second == Decision::rejected) ++n;
    }
  }
  return n;
}

// ---- Regions

kit::ApprovedRegion ReviewModel::approvedRegion(const DetectionResult& finding, const ReviewUnit& unit,
                                                const std::optional<kit::Pseudonyms>& pseudonyms) const {
  // A code set on the finding itself wins over the review's default. With neither, the region
  // carries no code, which is allowed.
  std::optional<std::string> reasonCode;
  if (auto own = unit.reasonCodes().find(finding.id()); own != unit.reasonCodes().end()) {
    reasonCode = own->second;
  } else {
    reasonCode = defaultReasonCode_;
  }
  std::optional<DecisionOrigin> decided;
  // A decision without a recorded origin is taken as the reviewer's own. An undecided finding
  // leaves this empty, so hidingOrigin has to name the origin from the detector and the review
  // coverage.
  if (const auto decision = unit.decisions().find(finding.id());
      decision != unit.decisions().end() && decision->second != Decision::undecided) {
    const auto origin = unit.origins().find(finding.id());
    decided = origin != unit.origins().end() ? origin->second : DecisionOrigin::reviewer;
  }
  const std::optional<DecisionOrigin> decidedBy =
      kit::hidingOrigin(finding.detectorID(), decided, std::nullopt, kit::ExportCoverage::review);
  std::optional<std::string> pseudonym;
  if (pseudonyms) {
    // A finding linked to no value keeps an empty pseudonym and is hidden without a placeholder.
    const auto value = entities_.byDetection.find(finding.id());
    if (value != entities_.byDetection.end()) pseudonym = pseudonyms->label(value->second);
  }
  // The box is the one every export makes for a finding: the value kept folded for the check that
  // it no longer reads there, never drawn nor recorded; only a placeholder is drawn, and it is
  // what the check expects back.
  return kit::ApprovedRegion::hiding(finding, {decidedBy, reasonCode, std::move(pseudonym), std::nullopt});
}

std::vector<kit::ApprovedRegion> ReviewModel::approvedRegions(const ReviewUnit& unit, UndecidedPolicy undecided,
                                                              const std::optional<kit::Pseudonyms>& pseudonyms) const {
  std::vector<kit::ApprovedRegion> out;
  for (const auto& d : unit.detectionsActedOn(undecided)) out.push_back(approvedRegion(d, unit, pseudonyms));
  return out;
}

std::map<std::int64_t, std::vector<kit::ApprovedRegion>> ReviewModel::approvedRegions(
    UndecidedPolicy undecided, const std::optional<kit::Pseudonyms>& pseudonyms) const {
  std::map<std::int64_t, std::vector<kit::ApprovedRegion>> out;
  // Pages with nothing to hide still get an entry, an empty list. The map is ordered by page
  // index, so walking it yields the boxes in page order.
  for (const auto& unit : units_) out[unit->index()] = approvedRegions(*unit, undecided, pseudonyms);
  return out;
}

bool ReviewModel::usesReasonCodes() const {
  for (const auto& unit : units_) {
    // Asked with the handling policy because the sheet needs an answer before the undecided
    // question is settled. A default code alone is not enough: at least one finding must be acted
    // on for it to apply to.
    for (const auto& d : unit->detectionsActedOn(UndecidedPolicy::handle)) {
      if (unit->reasonCodes().contains(d.id()) || defaultReasonCode_) return true;
    }
  }
  return false;
}

// Returns the boxes from a per-page cache and draws them again only when something they depend on
// has changed. The reference points into that cache, and a later call for the same page may
// overwrite what it shows, so callers should not hold on to it.
const std::vector<kit::ApprovedRegion>& ReviewModel::writtenBoxes(const ReviewUnit& unit) const {
  const bool keep = plan_ && plan_->keepAllowedDigits;
  const double step = chosenProfile_.boxWidthStep.value_or(DocumentPipeline::defaultBoxWidthStep);
  auto& kept = writtenBoxes_[unit.id()];
  // The page's revision does not cover the default code, the kept digits or the width step, which
  // are settings of the whole review, so each is compared by itself. Any further input given to
  // drawnRegions must join this test, or the page would go on showing old boxes.
  if (kept.revision == unit.stateRevision() && kept.defaultReasonCode == defaultReasonCode_ &&
      kept.keepAllowedDigits == keep && kept.step == step)
    return kept.boxes;
  // Drawn without pseudonyms and with the undecided findings handled, whatever the plan says, so
  // neither the policy nor the labels need to be part of the cache key.
  const auto regions = approvedRegions(unit, UndecidedPolicy::handle, std::nullopt);
  kept = {unit.stateRevision(), defaultReasonCode_, keep, step,
          DocumentPipeline::drawnRegions(regions, unit.wordBounds(), keep, static_cast<int>(unit.pixelSize().width),
                                         static_cast<int>(unit.pixelSize().height), step)};
  return kept.boxes;
}

kit::Pseudonyms ReviewModel::exportPseudonyms(UndecidedPolicy undecided) const {
  // Only values handled by pseudonymising and with at least one finding acted on take a label
  // and a number. Outside hybrid mode every value shares the mode's handling, so a redacting
  // review has nothing to label: skip the walk over every finding.
  if (handling_.mode == kit::HandlingMode::redact) return {};
  // The numbers are those of an export that handles the undecided findings, which is what the
  // workbench shows while the review goes on; an export that leaves them visible writes the same
  // number for each value it pseudonymises, and leaves out the others'.
  std::unordered_set<platform::Uuid> actedOn;
  // The part of actedOn that is still hidden when the undecided are left visible. It stays empty
  // under the handling policy, which returns before reading it.
  std::unordered_set<platform::Uuid> decidedOn;
  for (const auto& unit : units_)
    for (const auto& d : unit->detections()) {  // no copies of findings: this runs after decisions
      const Decision decision = unit->decision(d.id());
      if (!ReviewUnit::isActedOn(d, decision, UndecidedPolicy::handle)) continue;
      actedOn.insert(d.id());
      if (undecided != UndecidedPolicy::handle && ReviewUnit::isActedOn(d, decision, undecided))
        decidedOn.insert(d.id());
    }
  // Both conditions are needed: the value must be handled by pseudonymising, and at least one of
  // its occurrences must be acted on. A value whose findings were all rejected takes no number.
  const auto qualifies = [&](const kit::EntityIndex::Entity& entity) {
    if (valueHandling(entity) != kit::Handling::pseudonymise) return false;
    return std::any_of(entity.occurrences.begin(), entity.occurrences.end(),
                       [&](const auto& o) { return actedOn.contains(o.detectionID); });
  };
  kit::Pseudonyms labels(entities_.entities, qualifies, placeholderNames_, nullptr);
  if (undecided == UndecidedPolicy::handle) return labels;
  // Labels are taken out after numbering, never renumbered. If values A, B and C hold numbers 1, 2
  // and 3 and every acted-on finding of B is undecided, leaving the undecided visible drops B and
  // keeps 1 and 3, so C reads the same in the export as on the workbench.
  std::set<std::string> written;
  for (const auto& entity : entities_.entities) {
    const auto label = labels.labels.find(entity.id);
    if (label == labels.labels.end()) continue;
    if (std::any_of(entity.occurrences.begin(), entity.occurrences.end(),
                    [&](const auto& o) { return decidedOn.contains(o.detectionID); })) {
      written.insert(label->second);
    } else {
      labels.labels.erase(label);
    }
  }
  // Assignments are matched by label text, so one stays as long as at least one value still
  // written uses that label.
  std::erase_if(labels.assignments, [&](const kit::Pseudonyms::Assignment& a) { return !written.contains(a.label); });
  return labels;
}

// Anything other than PNG or TIFF is written as PDF, and so is the name worked out while no
// document is open.
std::string ReviewModel::outputExtension() const {
  if (!document_) return "pdf";
  switch (document_->outputFormat) {
    case kit::DocumentFormat::png:
      return "png";
    case kit::DocumentFormat::tiff:
      return "tiff";
    default:
      return "pdf";
  }
}

// The finish sheet passes no Bates range; finishProduction passes the range stamped on the pages.
// The shown name and the written one can therefore differ when the profile's name uses it.
std::string ReviewModel::exportFileName(const std::optional<std::string>& bates) const {
  return chosenProfile_.outputFileName(documentName_.toStdString(), outputExtension(), exportServices_->now(), bates);
}

// ---- Finish context

FinishContext ReviewModel::makeFinishContext() const {
  FinishContext c;
  c.title = documentName_;
  c.outputNames = {exportFileName(std::nullopt)};
  c.pageCount = static_cast<std::int64_t>(units_.size());
  if (documentURL_ && documentURL_->isLocalFile()) {
    const fs::path input = documentURL_->toLocalFile().toStdString();
    c.inputs = {input};
  }
  // The folder chosen for the last export is offered first, then the one holding the original: for
  // /home/a/letter.pdf that is /home/a. A document that is not a local file, with no earlier
  // choice, gets no suggestion.
  if (exportFolder_) {
    c.suggestedFolder = exportFolder_;
  } else if (!c.inputs.empty()) {
    c.suggestedFolder = c.inputs.front().parent_path();
  }
  c.useProfile(chosenProfile_);
  // One value group with a placeholder is enough to offer the pseudonym options.
  c.pseudonymise = std::any_of(valueGroups_.begin(), valueGroups_.end(),
                               [](const ValueGroup& g) { return g.placeholder.has_value(); });
  c.reasonCodes = usesReasonCodes();
  c.batch = false;
  c.consequences = exportConsequences();
  return c;
}

// ---- The export run

void ReviewModel::cancelExport() { exportStop_.request_stop(); }

void ReviewModel::exportPlan(FinishPlan plan) {
  if (exportRunning_) cancelExport();
  runExport(std::move(plan));
}

// Records the plan's choices on the model and checks that the destination can be used before any
// production begins. A refused destination ends here with a problem to show, the phase untouched.
void ReviewModel::runExport(FinishPlan plan) {
  if (!plan.folder) return;
  const fs::path folder = *plan.folder;
  store(exportFolder_, std::optional<fs::path>(folder), &ReviewModel::exportFolderChanged);
  store(exportStamp_, plan.stamp, &ReviewModel::exportStampChanged);
  // The stamp and the passphrase are read out of the plan before it is moved into plan_ below;
  // after the move the parameter must not be relied on.
  setKeyPassphrase(plan.passphrase);
  plan_ = std::move(plan);
  emit planChanged();
  const fs::path exportsFolder = folder / std::string(kit::OutputFolder::defaultName);
  try {
    if (documentURL_ && documentURL_->isLocalFile()) {
      const std::vector<fs::path> inputs{fs::path(documentURL_->toLocalFile().toStdString())};
      // The copies go into the chosen folder's "Calverin Exports", which may not be where the
      // original lies, so a redacted copy never sits beside its original; the original's own
      // folder will do, as the finish sheet offers it. A missing folder holds no input.
      kit::OutputFolder::check(exportsFolder, inputs);
    }
    // The exports folder is made only when there is something to write, so a stopped or failed
    // run leaves the chosen folder as it was; here it must at least be possible to make it.
    if (!fs::is_directory(exportsFolder)) {
      // Climbs to the nearest folder that exists, since that is where the first missing one would
      // be made. For /a/b/c with only /a on disk, /a is tested. It must be a directory that can be
      // both written to and entered, as creating an entry needs both rights.
      fs::path existing = folder;
      while (!existing.empty() && !fs::exists(existing)) existing = existing.parent_path();
      if (existing.empty() || !fs::is_directory(existing) || ::access(existing.c_str(), W_OK | X_OK) != 0) {
        throw fs::filesystem_error("cannot create the folder", exportsFolder,
                                   std::make_error_code(std::errc::permission_denied));
      }
    }
  } catch (const std::exception& error) {
    // Forgetting the refused folder makes the next finish sheet fall back to the original's own
    // folder instead of offering the same one again.
    store(exportFolder_, std::optional<fs::path>(), &ReviewModel::exportFolderChanged);
    setExportProblem(sentence(error));
    return;
  }
  performExport(exportsFolder);
}

// Sets up a run on the calling thread and hands production to the pool. Everything read from the
// model is copied into the run or the request first, so the worker never has to touch the review.
void ReviewModel::performExport(const fs::path& exportsFolder) {
  // Without a document, a session and at least one page in review, nothing happens: no file is
  // swept and the phase stays as it is.
  if (!document_ || !session_ || !phase_.is(Phase::Kind::reviewing) || units_.empty()) return;
  // What an export stopped for good (the app killed) left in this folder, or above it where the
  // output waited while this folder was not made yet.
  platform::sweepPendingFiles(exportsFolder);
  const fs::path spoolFolder = platform::SpoolWriter::folderFor(exportsFolder);
  if (spoolFolder != exportsFolder) platform::sweepPendingFiles(spoolFolder);
  const std::int64_t pages = static_cast<std::int64_t>(units_.size());
  // The last export's outcome is cleared before the new one starts. Clearing the withheld state
  // also drops the outputs held with it, so they can no longer be kept once another export begins.
  setExportProblem(std::nullopt);
  setExportSuccess(std::nullopt);
  setWithheld(std::nullopt);
  setTextSelection(std::nullopt);
  setPhase(Phase::exporting(0, pages));

  // A stop source stays stopped once asked, so each run needs a new one; reusing the old would
  // cancel this run at once after an earlier stop.
  exportStop_ = std::stop_source();
  auto run = std::make_shared<ExportRun>();
  run->generation = ++exportGeneration_;
  run->exportsFolder = exportsFolder;
  run->pageCount = pages;
  run->stop = exportStop_.get_token();
  setExportRunning(true);

  ProductionRequest request;
  // The phase is already exporting, so a throw while preparing must go through exportFailed, which
  // brings the review back and clears the running flag.
  try {
    // A plan without an answer to the undecided question handles those findings, so missing input
    // hides more rather than less.
    const UndecidedPolicy policy = plan_ && plan_->undecided ? *plan_->undecided : UndecidedPolicy::handle;
    run->undecided = policy;
    kit::Pseudonyms pseudonyms = exportPseudonyms(policy);
    if (!pseudonyms.labels.empty()) run->pseudonyms = std::move(pseudonyms);
    if (run->pseudonyms && plan_ && plan_->pseudonymProject) {
      // The review shows the project's placeholders from now on, as the export takes them.
      setPlaceholderProject(plan_->pseudonymProject);
      auto entities = projectEntities(*run->pseudonyms);
      // The project's labels replace the review's own, so this has to come before the regions are
      // built or the boxes would carry the wrong placeholders. The project itself is not joined
      // yet: finishProduction or keepWithheldOutputs does that once there is something to deliver.
      run->pseudonyms = exportServices_->projectLabels(entities, *plan_->pseudonymProject);
      run->project = ProjectJoin{*plan_->pseudonymProject, std::move(entities), *run->pseudonyms};
    }
    const auto regions = approvedRegions(policy, run->pseudonyms);
    std::vector<std::optional<std::string>> codes;
    for (const auto& [index, list] : regions) {
      // Boxes without a code are listed too, as empty entries, so the report record is built from
      // every box and not just the coded ones.
      for (const auto& r : list) codes.push_back(r.reasonCode);
    }
    run->reasonCodes = kit::ReasonCodeSet::reportRecord(reasonCodeSet_ ? &*reasonCodeSet_ : nullptr, codes);

    // Every page of the document in order; a page the review holds no unit for hides nothing. The
    // review hands over what each page found and read and what its decisions hide; the kit makes
    // the boxes, spreads each value decided for every occurrence to wherever else it stands, and
    // gives each page its checks, as for every other export.
    const std::int64_t count = document_->pageCount;
    std::vector<kit::ReviewedDocument::PageDecisions> pages;
    std::set<std::int64_t> viewed;
    for (const auto& unit : units_) {
      const std::int64_t i = unit->index();
      // A unit whose index lies outside the document is passed over, so no decision is handed over
      // for a page that does not exist.
      if (i < 0 || i >= count) continue;
      kit::ReviewedDocument::PageDecisions page;
      page.page = unit->handedOver();
      for (const auto& d : unit->detectionsActedOn(policy))
        page.hidden.emplace(d.id().toString(), approvedRegion(d, *unit, run->pseudonyms).hidingOf());
      if (policy == UndecidedPolicy::leaveVisible) {
        // The difference between the two policies is what this choice leaves showing: with 12
        // findings acted on when the undecided are handled and 9 when they are not, 3 are recorded
        // as left visible.
        page.undecidedLeftVisible =
            static_cast<std::int64_t>(unit->detectionsActedOn(UndecidedPolicy::handle).size()) -
            static_cast<std::int64_t>(unit->detectionsActedOn(UndecidedPolicy::leaveVisible).size());
      }
      if (unit->viewed()) viewed.insert(i);
      pages.push_back(std::move(page));
    }
    auto& reviewed = request.reviewed;
    reviewed = kit::ReviewedDocument::decided(count, std::move(pages));
    reviewed.viewed = std::move(viewed);
    reviewed.stamp = exportStamp_;
    // The callback holds its own copy of the session handle and not the model, because it is
    // called from production, away from the thread the model lives on.
    auto session = session_;
    request.raster = [session](std::int64_t index) {
      auto [image, dpi] = session->render(index);
      return kit::RasterPage{std::move(image), dpi};
    };
    request.plan = plan_;
    request.profile = chosenProfile_;
    request.analyser = analyser_;
    request.document = document_;
    request.limit = plan_ ? plan_->target.limit : std::nullopt;
    // Drawn anew for each run, so two exports of the same document carry different ids.
    request.documentID = platform::Uuid::random().toString();
    request.spoolFolder = exportsFolder;
  } catch (...) {
    exportFailed(run, std::current_exception());
    return;
  }

  // Production runs on the shared pool; its progress and its end come back as posted tasks.
  QPointer<ReviewModel> self(this);
  // Taken out now so that the worker need not reach through the model for it. The model pointer is
  // captured as well, but only looked at inside the posted tasks.
  Scheduler* scheduler = env_.scheduler;
  auto services = exportServices_;
  // The lambda is mutable so that the request can be moved out of it into produce.
  platform::ThreadPool::shared().submit([self, scheduler, services, run, request = std::move(request)]() mutable {
    const auto progress = [self, scheduler, run](std::int64_t done) {
      scheduler->post([self, run, done] {
        // A progress task may arrive after its run has ended or been followed by another; without
        // these tests it would put the review back into the exporting phase or show the wrong
        // count.
        if (self && self->exportGeneration_ == run->generation && self->phase_.is(Phase::Kind::exporting)) {
          self->setPhase(Phase::exporting(done, run->pageCount));
        }
      });
    };
    try {
      auto outputs = services->produce(std::move(request), progress, run->stop);
      scheduler->post([self, run, outputs = std::move(outputs)]() mutable {
        if (self) self->finishProduction(run, std::move(outputs));
      });
    } catch (...) {
      // The exception travels as a pointer so that its type survives the change of thread;
      // exportFailed rethrows it to tell a stop from a failure.
      scheduler->post([self, run, error = std::current_exception()] {
        if (self) self->exportFailed(run, error);
      });
    }
  });
}

// The common way out for a run that failed or was stopped; either way the review goes back to the
// reviewing phase with its decisions as they were.
void ReviewModel::exportFailed(const std::shared_ptr<ExportRun>& run, std::exception_ptr error) {
  if (run->generation == exportGeneration_) setExportRunning(false);
  // A requested stop wins over whatever error came back, because work cut short can fail in other
  // ways than with CancellationError. Such an error is then not shown as a problem.
  bool stopped = run->stop.stop_requested();
  QString problem;
  try {
    std::rethrow_exception(error);
  } catch (const platform::CancellationError&) {
    stopped = true;
  } catch (const std::exception& e) {
    problem = sentence(e);
  } catch (...) {
    problem = tr("The export failed.");
  }
  if (stopped) {
    setPhase(Phase::reviewing());
    announce(tr("Export stopped. Nothing was written."));
    return;
  }
  setExportProblem(problem);
  setPhase(Phase::reviewing());
}

// Nothing is written until every output has passed its check, the stop has been looked at and the
// project has been joined. Each step that can throw has its own handler, because what has to be
// undone differs: a failed join has changed no files, while a failed write must also take the
// values back out of the project.
void ReviewModel::finishProduction(const std::shared_ptr<ExportRun>& run,
                                   std::vector<DocumentPipeline::Output> outputs) {
  // Verification display, position by position over every output's units.
  verification_.clear();
  shownRefusedPlace_.reset();
  // Runs on across the volumes and does not start again at each: volumes of 3 and 2 units fill
  // positions 0 to 4.
  std::int64_t position = 0;
  for (const auto& output : outputs) {
    for (const auto& unit : output.record.units) verification_[position++] = verification::shownCheck(unit);
  }
  emit verificationChanged();
  // A container that failed its allowlist is shown in preference to one that passed; if all
  // passed, the first volume's stands for the set. With no outputs it stays empty.
  std::optional<kit::ContainerRecord> container;
  for (const auto& output : outputs) {
    if (!output.record.outputContainer.allowlistPassed) {
      container = output.record.outputContainer;
      break;
    }
  }
  if (!container && !outputs.empty()) container = outputs.front().record.outputContainer;
  store(container_, container, &ReviewModel::containerChanged);

  // Names: one component each, inside the exports folder, never over an existing file.
  std::vector<std::string> names;
  std::vector<fs::path> destinations;
  try {
    // The label range covers the whole document, from its first page, so all volumes share one
    // base name and volumeFileNames tells them apart.
    const auto bates = exportStamp_ ? exportStamp_->labelRange(0, run->pageCount) : std::nullopt;
    names = DocumentPipeline::volumeFileNames(exportFileName(bates), static_cast<std::int64_t>(outputs.size()));
    for (auto& name : names) {
      name = DocumentPipeline::safeFileName(name);
      const fs::path destination = kit::OutputFolder::freeURL(name, run->exportsFolder);
      // A name that would still lead into another folder fails the whole export here, before any
      // file exists.
      if (destination.parent_path() != run->exportsFolder) throw std::runtime_error("The output name is not usable.");
      destinations.push_back(destination);
    }
  } catch (...) {
    exportFailed(run, std::current_exception());
    return;
  }

  // One failing volume holds back the entire set, including those that passed, so a partial
  // document is never delivered by this path.
  if (auto problem = withheldProblem(outputs, names)) {
    if (run->generation == exportGeneration_) setExportRunning(false);
    std::vector<QUrl> intended;
    for (const auto& d : destinations) intended.push_back(QUrl::fromLocalFile(QString::fromStdString(d.string())));
    const QString reworded = exportServices_->checkProblem(*problem);
    Withheld held;
    held.intended = std::move(intended);
    held.problem = problem->toStdString();
    // Holds all that keepWithheldOutputs needs to finish later without producing again. The
    // passphrase is copied in before the model's own is cleared below, and the record is in place
    // before setWithheld announces the state, so a listener finds it ready.
    withheldExport_ = WithheldExport{outputs,      destinations,   run->reasonCodes, run->pseudonyms,
                                     run->project, keyPassphrase_, run->undecided};
    setWithheld(std::move(held));
    setKeyPassphrase({});
    setLastReport(std::nullopt);
    setLastExportURLs({});
    setPhase(Phase::reviewing());
    announce(tr("Not written: %1").arg(reworded));
    return;
  }

  // The last look at the stop before anything lasting happens. A stop asked for after this point
  // does not hold back the files.
  if (run->stop.stop_requested()) {
    exportFailed(run, std::make_exception_ptr(platform::CancellationError()));
    return;
  }
  std::vector<fs::path> written;
  std::optional<ProjectJoined> joined;
  try {
    // Joined before writing, so that a project that cannot take the values ends the export with no
    // file on disk that uses its placeholders.
    if (run->project) joined = exportServices_->joinProject(*run->project);
  } catch (...) {
    exportFailed(run, std::current_exception());
    return;
  }
  try {
    fs::create_directories(run->exportsFolder);
    // The names chosen above, or the next free ones should they have been taken meanwhile; the
    // volumes take them as one set.
    std::vector<platform::SpooledBytes> volumes;
    for (const auto& output : outputs) volumes.push_back(output.data);
    written =
        kit::OutputFolder::writeFreeSet(std::span<const platform::SpooledBytes>(volumes), names, run->exportsFolder);
  } catch (...) {
    leaveProject(joined);
    exportFailed(run, std::current_exception());
    return;
  }
  if (joined) reloadPlaceholderProject();
  try {
    // The written paths serve as both the outputs and the intended names here. The two differ only
    // for withheld outputs, which are kept under another name while the key is still named after
    // the intended one.
    finishExport(outputs, written, written, run->reasonCodes, run->pseudonyms, keyPassphrase_, {});
  } catch (...) {
    exportFailed(run, std::current_exception());
    return;
  }
  if (run->generation == exportGeneration_) setExportRunning(false);
  setPhase(Phase::reviewing());
  takeWrittenDefaults(run->undecided);
  ExportSuccess success;
  for (const auto& w : written) success.urls.push_back(QUrl::fromLocalFile(QString::fromStdString(w.string())));
  success.pages = run->pageCount;
  // Reads the report finishExport has just stored, so it must come after it.
  success.oneTimeKey = lastReport_ && exportServices_->signedWithOneTimeKey(*lastReport_);
  setExportSuccess(std::move(success));
  // Set after takeWrittenDefaults, whose new decisions are already part of the written file and so
  // are no unexported change.
  setHasUnexportedChanges(false);
  announce(tr("Exported. Every page passed its check."));
}

// ---- Completion

std::optional<fs::path> ReviewModel::writeAuditSidecar(const DocumentPipeline::Output& output, const fs::path& beside) {
  // A failed sidecar does not fail the export. The empty result tells finishExport to name the
  // output whose record is missing.
  try {
    return kit::AuditSidecar::write(output.record, beside, exportServices_->appVersion(), exportServices_->now());
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// The steps shared by a normal export and by withheld outputs that are kept; the files are already
// on disk. The order matters: the key is written before the report, which states whether there is
// one, and the report is stored before the package, which reads it through the evidence object.
void ReviewModel::finishExport(const std::vector<DocumentPipeline::Output>& outputs, const std::vector<fs::path>& urls,
                               const std::vector<fs::path>& intended,
                               const std::optional<kit::ReasonCodeSetRecord>& reasonCodes,
                               const std::optional<kit::Pseudonyms>& pseudonyms,
                               const platform::SecureBytes& keyPassphrase,
                               const std::vector<kit::KeptAnywayRecord>& keptAnyway) {
  setLastExportURLs(urls);
  std::vector<fs::path> sidecars;
  std::vector<QString> sidecarProblems;
  for (std::size_t i = 0; i < outputs.size() && i < urls.size(); ++i) {
    if (auto sidecar = writeAuditSidecar(outputs[i], urls[i])) {
      sidecars.push_back(*sidecar);
    } else {
      sidecarProblems.push_back(
          tr("The audit record beside %1 was not written.").arg(QString::fromStdString(urls[i].filename().string())));
    }
  }
  // Puts back the passphrase a withheld export carried. In a normal export the argument is the
  // member itself, which works because setKeyPassphrase takes its own copy before replacing the
  // old value. writePseudonymKey reads the member and then clears it.
  setKeyPassphrase(keyPassphrase);
  if (!intended.empty()) {
    std::vector<kit::PseudonymKey::Place> places;
    // Places from every volume go into one key, since the volumes share one set of placeholders.
    for (const auto& o : outputs) places.insert(places.end(), o.places.begin(), o.places.end());
    writePseudonymKey(pseudonyms, places, intended.front());
  }
  std::int64_t pageCount = 0;
  for (const auto& o : outputs) pageCount += static_cast<std::int64_t>(o.record.units.size());
  std::optional<kit::RedactionReportV3> report;
  try {
    report = makeReport(outputs, reasonCodes, pseudonyms.has_value(),
                        keptAnyway.empty() ? std::nullopt : std::optional(keptAnyway));
  } catch (...) {
    // The stamped outputs are on disk whatever became of the report: their numbers are used.
    recordBatesUse(exportStamp_, pageCount, exportServices_->ledgerEnvironment(), exportServices_->now());
    throw;
  }
  setLastReport(std::move(report));

  // Problems are added to one another and never replaced: the Bates record first, then each
  // missing sidecar, then the package. With none, the empty value clears the problem shown.
  auto problem = recordBatesUse(exportStamp_, pageCount, exportServices_->ledgerEnvironment(), exportServices_->now());
  for (const auto& p : sidecarProblems) problem = joinedProblem(problem, p);
  setExportProblem(problem);

  if (plan_) {
    // A copy, so withholding the report from the recipient applies to this package only and the
    // stored plan keeps the person's choice.
    FinishPlan plan = *plan_;
    // Outputs kept after a failed check still get the evidence the person ticked, which says they
    // were kept and why; the signed report, which names the failure, stays with the sender.
    if (!keptAnyway.empty()) plan.reportToRecipient = false;
    std::vector<fs::path> files = urls;
    files.insert(files.end(), sidecars.begin(), sidecars.end());
    if (auto packageProblem = writePackage(plan, files))
      setExportProblem(joinedProblem(exportProblem_, *packageProblem));
  }
}

void ReviewModel::writePseudonymKey(const std::optional<kit::Pseudonyms>& pseudonyms,
                                    const std::vector<kit::PseudonymKey::Place>& places, const fs::path& namedAfter) {
  // The last key's results go first. makeReport reads these fields, and a key left over from an
  // earlier export would otherwise be named in this report.
  store(keyWritten_, std::optional<fs::path>(), &ReviewModel::keyWrittenChanged);
  store(keyFile_, std::optional<std::vector<std::uint8_t>>(), &ReviewModel::keyFileChanged);
  store(keyProblem_, std::optional<QString>(), &ReviewModel::keyProblemChanged);
  // No placeholders or no passphrase means no key was asked for, so this is passed over without a
  // problem.
  if (pseudonyms && !keyPassphrase_.empty()) {
    // Counted in characters as a person sees them and not in bytes: four accented letters count as
    // 4 even where each takes two bytes.
    const auto characters = platform::text::graphemeCount(passphraseText(keyPassphrase_));
    if (characters < static_cast<std::size_t>(kit::PseudonymKey::minimumPassphraseLength)) {
      // Said rather than dropped: the person typed a passphrase and expects a key.
      store(keyProblem_,
            std::optional<QString>(tr("Use at least %1 characters, or leave both blank to write no key.")
                                       .arg(kit::PseudonymKey::minimumPassphraseLength)),
            &ReviewModel::keyProblemChanged);
    } else {
      try {
        auto sealed = kit::PseudonymKey::seal(pseudonyms->assignments, places, passphraseText(keyPassphrase_));
        const std::string name = namedAfter.filename().replace_extension().string();
        const fs::path saved = exportServices_->keyStore().save(sealed, name);
        store(keyWritten_, std::optional<fs::path>(saved), &ReviewModel::keyWrittenChanged);
        store(keyFile_,
              std::optional<std::vector<std::uint8_t>>(std::vector<std::uint8_t>(sealed.begin(), sealed.end())),
              &ReviewModel::keyFileChanged);
      } catch (const std::exception& error) {
        // A key that cannot be sealed or saved is reported by itself and does not stop the export;
        // the report is then made without a written key.
        store(keyProblem_,
              std::optional<QString>(tr("The pseudonym key was not written: %1").arg(QString::fromUtf8(error.what()))),
              &ReviewModel::keyProblemChanged);
      }
    }
  }
  // Reached whether a key was written, refused or not wanted, so the passphrase does not stay on
  // the model after this step.
  setKeyPassphrase({});
}

kit::RedactionReportV3 ReviewModel::makeReport(const std::vector<DocumentPipeline::Output>& outputs,
                                               const std::optional<kit::ReasonCodeSetRecord>& reasonCodes,
                                               bool pseudonymised,
                                               const std::optional<std::vector<kit::KeptAnywayRecord>>& keptAnyway) {
  kit::RedactionReportV3 r;
  r.generatedAt = exportServices_->now();
  r.tool = exportServices_->producer();
  // Unattended use is recorded as allowed only when it was also acknowledged; a profile that
  // allows it without an acknowledgement is reported as not allowing it.
  kit::ProfileRecord profile{chosenProfile_.id, chosenProfile_.name, chosenProfile_.version,
                             chosenProfile_.acknowledgedUnattendedOn ? chosenProfile_.allowUnattended : false};
  r.profile = profile;
  for (const auto& o : outputs) r.documents.push_back(o.record);
  // Built from the documents already in the report, so they have to be added first.
  r.review = kit::ReviewRecord::interactive(r.documents);
  r.reasonCodeSet = reasonCodes;
  std::vector<std::optional<std::vector<kit::GuaranteeRecord>>> lists;
  for (const auto& o : outputs) lists.emplace_back(o.guarantees);
  r.guarantees = kit::GuaranteeRecord::merged(lists);
  r.keptAnyway = keptAnyway;
  recordKeyAndPlan(r, pseudonymised ? std::optional(kit::PseudonymisationRecord::Domain::document) : std::nullopt,
                   keyWritten_.has_value(), keyFile_, plan_);
  // Signing comes last, because the signature has to cover the assembled report with everything
  // filled in above.
  return exportServices_->signReport(kit::RedactionReportV3::assembled(std::move(r)));
}

// Returns the first failure only; an empty result means every output passed. A single output gives
// the bare problem, while among several the text starts with the file's name: if the second of
// three fails, the third is not looked at.
std::optional<QString> ReviewModel::withheldProblem(const std::vector<DocumentPipeline::Output>& outputs,
                                                    const std::vector<std::string>& names) const {
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    const auto problem = outputs[i].record.problems();
    if (!problem) continue;
    const QString text = QString::fromStdString(*problem);
    if (outputs.size() == 1) return text;
    const QString name = i < names.size() ? QString::fromStdString(names[i]) : QString();
    return name + QStringLiteral(": ") + exportServices_->checkProblem(text);
  }
  return std::nullopt;
}

void ReviewModel::keepWithheldOutputs() {
  if (!withheld_ || !withheldExport_) return;
  // A copy, because withheldExport_ is dropped whenever the withheld state is cleared, and these
  // outputs are needed until the last step.
  const WithheldExport held = *withheldExport_;
  std::vector<fs::path> urls;
  std::vector<kit::KeptAnywayRecord> kept;
  // What is kept is delivered all the same, and carries the project's placeholders.
  std::optional<ProjectJoined> joined;
  try {
    if (held.project) joined = exportServices_->joinProject(*held.project);
    for (std::size_t i = 0; i < held.outputs.size() && i < held.intended.size(); ++i) {
      urls.push_back(kit::OutputFolder::needsAttentionURL(held.outputs[i].data, held.intended[i]));
      // Only outputs that failed get a record of being kept anyway. The volumes of the set that
      // passed are delivered beside them without one.
      if (auto problem = held.outputs[i].record.problems()) {
        kept.push_back({held.outputs[i].record.documentID, exportServices_->now(), *problem});
      }
    }
  } catch (const std::exception& error) {
    // The project is left only when no output was delivered. Once one is out it carries the
    // project's placeholders, and taking the values back would leave those without their entry.
    if (urls.empty()) leaveProject(joined);
    setExportProblem(sentence(error));
    return;
  }
  if (joined) reloadPlaceholderProject();
  try {
    finishExport(held.outputs, urls, held.intended, held.reasonCodes, held.pseudonyms, held.keyPassphrase, kept);
  } catch (const std::exception& error) {
    setExportProblem(sentence(error));
    return;
  }
  // Cleared only after finishExport succeeds, so after a failure the outputs are still held. The
  // change signal then drops them together with their passphrase.
  setWithheld(std::nullopt);
  takeWrittenDefaults(held.undecided);
}

void ReviewModel::leaveProject(const std::optional<ProjectJoined>& joined) {
  if (!joined) return;
  try {
    exportServices_->leaveProject(*joined);
  } catch (const std::exception&) {
    // The export's own failure is what the person is told; the project keeps the values then.
  }
}

void ReviewModel::reloadPlaceholderProject() {
  // The project as the delivered export left it.
  const auto project = placeholderProject_;
  placeholderProject_.reset();
  setPlaceholderProject(project);
}

void ReviewModel::takeWrittenDefaults(UndecidedPolicy undecided) {
  // What the written file hid of the findings nobody decided, the review now shows as hidden:
  // the counts, marks and values say what the file holds.
  if (undecided != UndecidedPolicy::handle) return;
  std::vector<platform::Uuid> decided;
  std::set<std::int64_t> pages;
  for (const auto& unit : units_) {
    for (const auto& finding : unit->undecidedFindings()) {
      if (unit->isLocked(finding.id())) continue;
      // The origin marks these as the export's default and not as something the reviewer decided.
      // Locked findings are passed over, as in the reviewer's own decisions.
      unit->setDecision(Decision::approved, finding.id(), DecisionOrigin::undecidedDefault);
      decided.push_back(finding.id());
      pages.insert(unit->index());
    }
  }
  if (decided.empty()) return;
  // Refreshed once for the whole batch after the loop. The set of pages holds each index once,
  // however many findings on that page changed.
  refreshAfterDecisions(decided);
  refreshMatchCoverage(pages);
  scheduleAutosave();
}

// ---- Evidence

std::optional<fs::path> ReviewModel::evidenceFolder() const {
  if (!exportFolder_) return std::nullopt;
  return *exportFolder_ / std::string(kit::OutputFolder::defaultName);
}

std::optional<std::map<std::string, std::string>> ReviewModel::writtenFiles() const {
  const auto folder = evidenceFolder();
  // Documents and files are paired by position, so lists of different lengths cannot be matched
  // and give no answer at all.
  if (!lastReport_ || !folder || lastReport_->documents.size() != lastExportURLs_.size()) return std::nullopt;
  std::map<std::string, std::string> out;
  for (std::size_t i = 0; i < lastExportURLs_.size(); ++i) {
    auto relative = kit::ProductionExport::relativePath(lastExportURLs_[i], *folder);
    // One file outside the evidence folder voids the whole map, so a caller gets either every file
    // or nothing, never a partial list.
    if (!relative) return std::nullopt;
    out[lastReport_->documents[i].documentID] = *relative;
  }
  return out;
}

EvidenceSource& ReviewModel::evidence() { return *evidence_; }

std::optional<QString> ReviewModel::writePackage(const FinishPlan& plan, const std::vector<fs::path>& outputs) {
  // The app:: prefix is needed: inside this class the bare name finds this member first and hides
  // the free function.
  return app::writePackage(*evidence_, plan, outputs);
}

}  // namespace calverin::app
