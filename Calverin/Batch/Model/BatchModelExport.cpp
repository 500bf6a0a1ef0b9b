// The batch export: checks before anything is written, pseudonyms settled on the session, each
// document produced from the bytes that were reviewed and written by the kit's batch export on
// the shared pool, then the key file, the signed report, the Bates record and the evidence
// package back on the main thread. A stop deletes what the run wrote and says what was left.
#include <algorithm>
#include <fstream>
#include <iterator>
#include <system_error>

#include <QDateTime>
#include <QLocale>

#include <calverin/kit/Audit/OutputFolder.h>
#include <calverin/kit/Evidence/ProductionExport.h>
#include <calverin/kit/Intake/LoadedDocument.h>
#include <calverin/kit/Pipeline/ReviewedDocument.h>
#include <calverin/kit/Review/DocumentResume.h>
#include <calverin/pdfsyntax/Limits.h>
#include <calverin/platform/Executor.h>
#include <calverin/platform/Text.h>

#include "Batch/Model/BatchModel.h"
#include "Review/Model/Finish/EvidenceWording.h"

namespace calverin::app {

namespace fs = std::filesystem;
using kit::BatchDocumentState;

namespace {

// Lets the shared evidence code read a batch through its model. The folder and the written
// document IDs are looked up on each call, so the answers follow the model's latest export: after
// a stopped run the folder is empty.
class BatchEvidence final : public ModelEvidence<BatchModel> {
public:
  using ModelEvidence::ModelEvidence;
  std::string baseName() const override { return "batch"; }
  std::optional<fs::path> evidenceFolder() const override { return model_.exportsFolder(); }
  std::vector<std::string> documentIDs(std::int64_t forInput) const override { return model_.writtenOutput(forInput); }
  const ExportServices& exportServices() const override { return model_.exportServices(); }
};

// A view and not a copy: it points into the secure buffer, so it must not be used once
// wipePassphrase has cleared that buffer.
std::string_view passphraseText(const platform::SecureBytes& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Thrown on the pool when an Office project's labels cannot be had; the export ends there.
struct ProjectLabelsFailed {
  // The original exception, kept so that the main thread can show its own message. The wrapper is
  // not a std::exception; rethrown itself, it would only get the general "could not be completed"
  // text.
  std::exception_ptr error;
};

}  // namespace

// BatchEvidence is local to this file, so the evidence source is built here and handed out through
// its base type. It works on the model it is given and must not outlive it.
void wireEvidence(BatchModel& model, std::unique_ptr<EvidenceSource>& evidence) {
  evidence = std::make_unique<BatchEvidence>(model);
}

// What one export carries from step to step, held by shared pointer. The main thread fills in the
// start, the pool step adds pseudonyms, project and result, and the main thread reads those only
// after the pool step has ended.
struct BatchModel::ExportRun {
  std::vector<kit::BatchDocument> inputs;
  fs::path exportsFolder;
  bool madeExportsFolder = false;  // this run made it, so a stop takes it away again when empty
  // The model's change counter once the queued work has run. finishExport compares it with the
  // counter at the end: 12 here and 14 there means the values changed while the export ran.
  std::int64_t changesAtStart = 0;
  // Whether the chosen profile pseudonymises, fixed at the start so that labels, key file and
  // report all follow the same answer.
  bool inPlay = false;
  std::shared_ptr<kit::BatchSession> session;
  std::optional<kit::Pseudonyms> pseudonyms;
  // The project the labels came from, which their values join once a file carrying them is written.
  std::optional<ProjectJoin> project;
  std::optional<kit::ProductionStamp> stamp;
  kit::BatchExport::Result result;
  // Ends the tracked work. Each way out of the run calls it, after the passphrase is wiped; a path
  // that left it out would leave the work unfinished for runTracked.
  Done finished;
};

void BatchModel::setExportProblem(std::optional<QString> problem) {
  store(exportProblem_, std::move(problem), &BatchModel::exportProblemChanged);
}

// Adds to a problem already shown, where setExportProblem replaces it: "A" followed by "B" reads
// "A B".
void BatchModel::appendExportProblem(const QString& text) {
  setExportProblem(exportProblem_ ? *exportProblem_ + QStringLiteral(" ") + text : text);
}

void BatchModel::wipePassphrase() { keyPassphrase_.clear(); }

// ---- Producing one document

std::map<int, std::vector<kit::ApprovedRegion>> BatchModel::approvals(
    const kit::EntityIndex& index, const std::string& documentID, const std::optional<std::string>& reasonCode,
    const std::map<std::string, std::string>& valueReasonCodes, const kit::Pseudonyms* pseudonyms,
    kit::UndecidedPolicy undecided) {
  return index.approvedRegions(documentID, reasonCode.value_or(std::string()), valueReasonCodes, pseudonyms, undecided);
}

// Runs on the pool and takes its settings from `in` and not from the model's fields, which belong
// to the main thread. `pagesBefore` is the page count ahead of this document in the run and drives
// the Bates numbering.
std::vector<kit::BatchExport::Item> BatchModel::produce(const ProducerInputs& in, const kit::BatchDocument& document,
                                                        std::int64_t pagesBefore, std::stop_token stop) {
  // Read again by the kit, once: what is produced is exactly the bytes that were read and decided.
  const auto stored = in.session->hash(document.id);
  // Without a stored hash there is nothing to compare the file with, so it is refused just like a
  // file whose bytes differ.
  if (!stored) throw ChangedSinceRead();
  auto reloaded = kit::reloadReviewed(document.url, document.name, *stored, in.profile.rasteriser());
  if (!reloaded) throw ChangedSinceRead();
  const kit::LoadedDocument& loaded = *reloaded;

  const auto analyses = in.session->analyses(document.id).value_or(std::vector<kit::UnitAnalysis>{});
  auto regions = approvals(in.index, document.id, in.reasonCode, in.valueReasonCodes,
                           in.pseudonyms ? &*in.pseudonyms : nullptr, in.undecided);
  const auto review = in.pageReviews.find(document.id);
  // A page review is laid over the batch's own boxes here, before the reviewed document is built,
  // so that boxes changed page by page reach the output together with the value decisions.
  if (review != in.pageReviews.end()) regions = kit::BatchExport::mergeCarried(regions, review->second.approvals);

  // Each page is checked in the directions its text was read in: turned or slanted text reads as
  // nothing upright, so a value left on it would pass unseen.
  auto reviewed = kit::ReviewedDocument::fromAnalyses(loaded.pageCount, analyses, std::move(regions));
  // Pages the reviewer has looked at are added to the set fromAnalyses made; nothing already in it
  // is taken out.
  if (review != in.pageReviews.end())
    reviewed.viewed.insert(review->second.viewed.begin(), review->second.viewed.end());
  reviewed.stamp = in.stamp;
  reviewed.stampOffset = pagesBefore;
  kit::ProductionPlan plan;
  plan.documentID = document.id;
  plan.volumeLimit = in.volumeLimit;
  plan.stop = stop;
  auto outputs = kit::produceReviewed(*in.pipeline, loaded, reviewed, plan);
  std::int64_t pages = 0;
  // Pages are summed over all volumes, so a document split in two, with 4 and 3 pages, counts as 7
  // and gets one label range. This has to come before the outputs are moved into the items below.
  for (const auto& o : outputs) pages += static_cast<std::int64_t>(o.record.units.size());
  std::optional<std::string> bates;
  // With 10 pages before this document and 3 in it, the range is asked for at offset 10 with
  // length 3. A document without pages gets no label, since there is no first or last number to
  // name.
  if (in.stamp && pages >= 1) bates = in.stamp->labelRange(pagesBefore, pages);
  std::string ext = "pdf";
  if (loaded.outputFormat == kit::DocumentFormat::png) ext = "png";
  if (loaded.outputFormat == kit::DocumentFormat::tiff) ext = "tiff";
  const auto now = in.now ? in.now() : std::chrono::system_clock::now();
  // One path component whatever the naming template, the input's name or the label hold.
  const std::string name =
      kit::DocumentPipeline::safeFileName(in.profile.outputFileName(document.name, ext, now, bates));
  const auto names = kit::DocumentPipeline::volumeFileNames(name, static_cast<std::int64_t>(outputs.size()));
  std::vector<kit::BatchExport::Item> items;
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    // Should there be fewer volume names than outputs, the unsplit name stands in, so the index
    // never runs past the list. Each name is made safe again after the volume naming has worked on
    // it.
    items.push_back({std::move(outputs[i]), kit::DocumentPipeline::safeFileName(i < names.size() ? names[i] : name)});
  }
  return items;
}

// ---- The export run

void BatchModel::exportPlan(FinishPlan plan, Done done) {
  // A second export during a busy phase, or one without a folder, ends here before any state is
  // touched. The secrets in this copy of the plan are cleared and `done` still runs, so the caller
  // is not left waiting.
  if (phase_.isBusy() || !plan.folder) {
    plan.passphrase.clear();
    plan.confirmation.clear();
    if (done) done();
    return;
  }
  plan.searchable = true;  // a batch export always asks for searchable output
  // Kept apart from the plan because finishExport drops the plan: the stamp stays readable after a
  // finished export, and only a stopped one clears it.
  store(exportStamp_, plan.stamp, &BatchModel::exportStampChanged);
  // Must come before the clear below, which empties the plan's own copy.
  keyPassphrase_ = plan.passphrase;
  // The model keeps the passphrase in one place only, wiped when the run ends.
  plan.passphrase.clear();
  plan.confirmation.clear();
  plan_ = std::move(plan);
  emit planChanged();
  runTracked([this](std::stop_token stop, Done finished) { exportBody(stop, std::move(finished)); }, std::move(done));
}

void BatchModel::exportBody(std::stop_token stop, Done finished) {
  store(outcomes_, {}, &BatchModel::outcomesChanged);
  if (!session_) {
    wipePassphrase();
    return finished();
  }
  auto run = std::make_shared<ExportRun>();
  run->finished = std::move(finished);
  run->session = session_;
  // Decisions still in the queue run first, so the document list and the reason codes are read
  // after them and not halfway through.
  waitUntilIdle([this, run, stop] {
    const auto reasonCode = reasonCode_;
    const auto valueCodes = valueReasonCodes_;
    const auto reviews = pageReviews_;
    for (const auto& d : run->session->documents()) {
      // Only reviewable documents enter the run. The others get no outcome from it and do not
      // count in the progress total.
      if (d.state.kind == BatchDocumentState::Kind::reviewable) run->inputs.push_back(d);
    }
    run->exportsFolder = *plan_->folder / std::string(kit::OutputFolder::defaultName);
    // What the last export left is cleared before the checks, so a run that fails early cannot be
    // taken for the earlier one, with its report and key file still showing.
    setExportProblem(std::nullopt);
    lastReportSignedOnce_ = false;
    store(lastReport_, std::optional<kit::RedactionReportV3>(), &BatchModel::lastReportChanged);
    store(keyWritten_, std::optional<Path>(), &BatchModel::keyWrittenChanged);
    store(keyFile_, std::optional<std::vector<std::uint8_t>>(), &BatchModel::keyFileChanged);
    try {
      std::vector<Path> urls;
      for (const auto& d : run->inputs) urls.push_back(d.url);
      // Checked against the input files while nothing has been created yet; a refusal arrives as
      // an exception and ends the run below.
      kit::OutputFolder::check(run->exportsFolder, urls);
      // Gathers the codes from all three places they can be set: for the whole batch, for single
      // values, and on boxes from page reviews.
      std::vector<std::optional<std::string>> codes;
      if (reasonCode) codes.push_back(reasonCode);
      for (const auto& [value, code] : valueCodes) codes.emplace_back(code);
      for (const auto& [document, review] : reviews) {
        for (const auto& [page, regions] : review.approvals) {
          for (const auto& r : regions) {
            if (r.reasonCode) codes.push_back(r.reasonCode);
          }
        }
      }
      // The result is not used; the call is made for its exception. A set and codes that cannot be
      // recorded together stop the export here, before any file exists, and not when the report is
      // built at the end.
      kit::ReasonCodeSet::reportRecord(reasonCodeSet_ ? &*reasonCodeSet_ : nullptr, codes);
      std::error_code absent;
      // Asked before the folder is created, as afterwards the answer would always be yes.
      // symlink_status does not follow links, so a link whose target is missing counts as already
      // there and a stop will not remove it.
      run->madeExportsFolder = !fs::exists(fs::symlink_status(run->exportsFolder, absent));
      fs::create_directories(run->exportsFolder);
    } catch (const std::exception& error) {
      // The phase has not turned to exporting yet, so there is none to restore: the message is
      // set, the passphrase wiped and the work ended.
      setExportProblem(env_.services->message(error));
      wipePassphrase();
      return run->finished();
    }
    store(exportsFolder_, std::optional<Path>(run->exportsFolder), &BatchModel::exportsFolderChanged);
    store(outcomes_, {}, &BatchModel::outcomesChanged);
    const int n = static_cast<int>(run->inputs.size());
    // From here the model is busy and exportPlan turns further exports away. The second wait lets
    // steps queued before this point finish before the values are taken.
    setPhase(Phase::exporting(0, n));

    waitUntilIdle([this, run, stop, reasonCode, valueCodes, reviews, n] {
      // Read after the wait, so the steps that have just run belong to this export and are not
      // reported as changes made since.
      run->changesAtStart = changes_;
      run->inPlay = isPseudonymising(chosenProfile_);
      run->stamp = exportStamp_;
      // Copies are taken here on the main thread, because the pool step must not read the model's
      // fields while the window may change them.
      const auto profile = chosenProfile_;
      const FinishPlan plan = *plan_;
      const auto services = env_.services;
      const auto makePipeline = env_.makePipeline;
      auto session = run->session;
      Scheduler* scheduler = env_.scheduler;
      std::weak_ptr<int> alive = alive_;
      auto inputs = std::make_shared<ProducerInputs>();
      inputs->profile = profile;
      inputs->session = session;
      inputs->volumeLimit = plan.target.limit;
      inputs->reasonCode = reasonCode;
      inputs->valueReasonCodes = valueCodes;
      // A plan that says nothing about undecided values falls back to `handle`.
      inputs->undecided = plan.undecided.value_or(kit::UndecidedPolicy::handle);
      inputs->pageReviews = reviews;
      inputs->stamp = run->stamp;
      inputs->now = [services] { return services->now(); };
      // At most one of these three is set by the pool step; all three empty means the run
      // completed.
      auto error = std::make_shared<std::exception_ptr>();
      auto notDeleted = std::make_shared<std::optional<std::vector<Path>>>();
      auto projectFailed = std::make_shared<std::exception_ptr>();

      background(
          [this, run, inputs, plan, services, makePipeline, session, scheduler, alive, stop, error, notDeleted,
           projectFailed, n] {
            try {
              // Settle the pseudonyms on the session first.
              if (run->inPlay && plan.pseudonymProject) {
                const auto index = session->entities();
                std::vector<kit::EntityIndex::Entity> kept;
                for (const auto& input : index.pseudonymInputs()) {
                  // Only values the profile has an action for under its pseudonymise setting are
                  // sent for labels; the rest would take up project labels they never use.
                  if (session->categoryAction(input, inputs->profile.pseudonymise)) kept.push_back(input);
                }
                // Each value carries its decision: the project labels decide, as for a review's
                // export, which of them may join it.
                try {
                  auto labels = services->projectLabels(kept, *plan.pseudonymProject);
                  // The session gets its copy first, since the next line moves the labels away.
                  // Nothing joins the project yet: finishExport does that once a file has been
                  // written.
                  session->setPseudonyms(labels);
                  run->project = ProjectJoin{*plan.pseudonymProject, std::move(kept), std::move(labels)};
                } catch (...) {
                  throw ProjectLabelsFailed{std::current_exception()};
                }
              } else if (run->inPlay) {
                session->assignPseudonyms(inputs->profile.pseudonymise);
              } else {
                // Labels left on the session by an earlier pseudonymising export are removed, so
                // they do not carry over into this one.
                session->clearPseudonyms();
              }
              // Read only after the labels are settled, so the index and the pseudonyms describe
              // the same state of the session.
              inputs->index = session->entities();
              run->pseudonyms = session->pseudonyms();
              // Left unset when the profile does not pseudonymise; produce then passes a null
              // pointer on to approvals.
              if (run->inPlay) inputs->pseudonyms = run->pseudonyms;

              std::optional<kit::DocumentPipeline> pipeline;
              if (makePipeline) {
                pipeline.emplace(makePipeline(inputs->profile, plan));
              } else {
                const auto analyser = inputs->profile.makeAnalyser();
                pipeline.emplace(inputs->profile.makePipeline(analyser, plan.searchable, plan.compression,
                                                              plan.keepAllowedDigits, plan.accessibleTitle));
                pipeline->archival = plan.archival;
              }
              // Each written PDF waits in the folder it goes to, not in the system's temporary one.
              pipeline->spoolFolder = run->exportsFolder;
              // Shared as const from here on, so all settings, the spool folder included, must be
              // made before this line.
              inputs->pipeline = std::make_shared<kit::DocumentPipeline>(std::move(*pipeline));
              const auto producer = [inputs](const kit::BatchDocument& d, std::int64_t before, std::stop_token s) {
                return BatchModel::produce(*inputs, d, before, s);
              };
              const auto progress = [this, scheduler, alive, n](int done) {
                // Called on the pool, so the count is posted to the main thread. There it is
                // dropped if the model is gone or the phase has moved on; a late "4 of 5" would
                // otherwise appear after the run has ended.
                scheduler->post([this, alive, done, n] {
                  if (alive.lock() && phase_.is(Phase::Kind::exporting)) showExportProgress(done, n);
                });
              };
              run->result = kit::BatchExport::run(run->inputs, run->exportsFolder, producer, progress, stop);
            } catch (const kit::BatchExport::Stopped& stopped) {
              *notDeleted = stopped.notDeleted();
            } catch (const platform::CancellationError&) {
              *notDeleted = std::vector<Path>{};
            } catch (const ProjectLabelsFailed& failed) {
              *projectFailed = failed.error;
            } catch (...) {
              *error = std::current_exception();
            }
          },
          [this, run, error, notDeleted, projectFailed] {
            // Tests whether a list is present, not whether it has entries: a cancellation leaves
            // an empty list, which still means stopped, with nothing left behind.
            if (*notDeleted) return exportStopped(run, **notDeleted);
            if (*projectFailed || *error) {
              try {
                // Rethrown on the main thread so that the handlers below can pick the wording by
                // exception type.
                std::rethrow_exception(*projectFailed ? *projectFailed : *error);
              } catch (const std::exception& e) {
                setExportProblem(env_.services->message(e));
              } catch (...) {
                setExportProblem(tr("The export could not be completed."));
              }
              wipePassphrase();
              setPhase(Phase::reviewing());
              return run->finished();
            }
            finishExport(run);
          });
    });
  });
}

// Completes a run on the main thread, in an order the steps depend on: the key file comes before
// the report that records it, and the report before the evidence package. A failure in one step is
// shown as a problem and the later steps still run.
void BatchModel::finishExport(const std::shared_ptr<ExportRun>& run) {
  const auto& result = run->result;
  store(outcomes_, result.outcomes, &BatchModel::outcomesChanged);
  store(files_, result.files, &BatchModel::filesChanged);
  std::vector<std::string> ids;
  for (const auto& d : run->inputs) ids.push_back(d.id);
  // Kept in input order, because writtenOutput finds a document by its position in this list.
  store(lastInputs_, std::move(ids), &BatchModel::lastInputsChanged);
  store(changedSinceExport_, changes_ != run->changesAtStart, &BatchModel::changedSinceExportChanged);

  // The project learns its new values only when a file that carries them was written.
  const bool delivered = std::any_of(result.outcomes.begin(), result.outcomes.end(),
                                     [](const auto& outcome) { return !outcome.second.files.empty(); });
  if (run->project && delivered) {
    try {
      env_.services->joinProject(*run->project);
    } catch (const std::exception& e) {
      appendExportProblem(tr("The values were not added to the project: ") + env_.services->message(e));
    }
  }

  // The pseudonym key file. A passphrase that is too short is said, never silently dropped.
  if (run->inPlay && run->pseudonyms && !keyPassphrase_.empty()) {
    // Counts characters as a reader sees them, not bytes: an "é" is one, though UTF-8 stores it in
    // two or more bytes.
    const auto characters = platform::text::graphemeCount(passphraseText(keyPassphrase_));
    if (characters < static_cast<std::size_t>(kit::PseudonymKey::minimumPassphraseLength)) {
      setExportProblem(tr("The pseudonym key was not written: its passphrase needs at least %1 characters.")
                           .arg(kit::PseudonymKey::minimumPassphraseLength));
    } else {
      try {
        auto sealed =
            kit::PseudonymKey::seal(run->pseudonyms->assignments, result.places, passphraseText(keyPassphrase_));
        const std::string name =
            env_.keyFileName ? env_.keyFileName()
                             : keyFileNameFor(QLocale().toString(QDateTime::currentDateTime(), QLocale::ShortFormat));
        const fs::path saved = env_.services->keyStore().save(sealed, name);
        // Set only after the save has succeeded, as the report below takes its presence to mean
        // that a key was written.
        store(keyWritten_, std::optional<Path>(saved), &BatchModel::keyWrittenChanged);
        store(keyFile_,
              std::optional<std::vector<std::uint8_t>>(std::vector<std::uint8_t>(sealed.begin(), sealed.end())),
              &BatchModel::keyFileChanged);
      } catch (const std::exception& e) {
        setExportProblem(tr("The pseudonym key was not written: ") + QString::fromUtf8(e.what()));
      }
    }
  }
  // The key file was the last use of the passphrase, so it goes before the report is built; that
  // needs only the sealed bytes and whether they were saved.
  wipePassphrase();

  // With no document records there is no report. lastReport_ then stays empty from the start of
  // the run, and the evidence package is skipped too.
  if (!result.documents.empty()) {
    try {
      kit::BatchExport::ReportInputs inputs;
      inputs.generatedAt = env_.services->now();
      inputs.tool = env_.services->producer();
      inputs.profile = chosenProfile_;
      inputs.reasonCodeSet = reasonCodeSet_ ? &*reasonCodeSet_ : nullptr;
      // The batch domain is recorded only for a pseudonymising run; otherwise the report gets
      // none.
      recordKeyAndPlan(inputs, run->inPlay ? std::optional(kit::PseudonymisationRecord::Domain::batch) : std::nullopt,
                       keyWritten_.has_value(), keyFile_, plan_);
      auto report = env_.services->signReport(result.makeReport(inputs));
      // Set before the report is stored, since this flag has no signal of its own and listeners
      // read it when lastReportChanged arrives.
      lastReportSignedOnce_ = env_.services->signedWithOneTimeKey(report);
      store(lastReport_, std::optional<kit::RedactionReportV3>(std::move(report)), &BatchModel::lastReportChanged);
    } catch (const std::exception& e) {
      setExportProblem(tr("The report was not built: ") + QString::fromUtf8(e.what()));
    }
  }

  // Pages of all documents together, volumes included: records of 3 and 5 units are entered as 8
  // pages.
  std::int64_t pageCount = 0;
  for (const auto& record : result.documents) pageCount += static_cast<std::int64_t>(record.units.size());
  if (auto message = recordBatesUse(run->stamp, pageCount, env_.services->ledgerEnvironment(), env_.services->now())) {
    appendExportProblem(*message);
  }

  if (plan_ && lastReport_) {
    std::vector<Path> urls;
    // Goes through the inputs and not the outcomes map, so the files are listed in document order
    // instead of by ID. Documents that were not written are left out.
    for (const auto& d : run->inputs) {
      const auto o = outcomes_.find(d.id);
      if (o != outcomes_.end() && o->second.kind == kit::BatchExport::Outcome::Kind::written) {
        urls.insert(urls.end(), o->second.files.begin(), o->second.files.end());
      }
    }
    if (auto message = writePackage(*evidence_, *plan_, urls)) appendExportProblem(*message);
  }
  // Dropped only now, because the report and the package both read it.
  plan_.reset();
  emit planChanged();
  setDocuments(run->session->documents());
  // The phase leaves exporting before `finished` runs, so whatever follows the tracked work finds
  // the model ready for a new export.
  setPhase(Phase::reviewing());
  run->finished();
}

// The end of a run that was stopped. Folder, files, plan and stamp are all cleared, so nothing in
// the model points to output that was deleted.
void BatchModel::exportStopped(const std::shared_ptr<ExportRun>& run, std::vector<Path> notDeleted) {
  if (run->madeExportsFolder) {
    // "Nothing of it was kept" includes the folder it made; fs::remove takes only an empty one.
    std::error_code ignored;
    // The error code form does not throw: if files that could not be deleted still lie in the
    // folder, it stays and the message below names them.
    fs::remove(run->exportsFolder, ignored);
  }
  store(exportsFolder_, std::optional<Path>(), &BatchModel::exportsFolderChanged);
  store(files_, {}, &BatchModel::filesChanged);
  wipePassphrase();
  plan_.reset();
  emit planChanged();
  store(exportStamp_, std::optional<kit::ProductionStamp>(), &BatchModel::exportStampChanged);
  if (notDeleted.empty()) {
    post(tr("The export was stopped. Nothing of it was kept."), false);
  } else {
    // Only a stop that really removed everything may say so; otherwise name what is left.
    QStringList left;
    for (const auto& file : notDeleted) left << QString::fromStdString(file.string());
    post(tr("The export was stopped, but these files of it could not be deleted: %1")
             .arg(left.join(QStringLiteral(", "))),
         true);
  }
  setDocuments(run->session->documents());
  setPhase(Phase::reviewing());
  run->finished();
}

// ---- Written files

std::optional<std::map<std::string, std::string>> BatchModel::writtenFiles() const {
  // Maps document IDs to paths relative to the exports folder. It is all or nothing: one file
  // without a relative path gives no map at all, not one with a gap.
  if (!exportsFolder_) return std::nullopt;
  std::map<std::string, std::string> out;
  for (const auto& [id, url] : files_) {
    auto relative = kit::ProductionExport::relativePath(url, *exportsFolder_);
    if (!relative) return std::nullopt;
    out[id] = *relative;
  }
  return out;
}

std::vector<std::string> BatchModel::writtenOutput(std::int64_t at) const {
  // `at` is a position in the last export's inputs: with three inputs, 0 to 2 are valid and
  // anything else gives an empty list.
  if (at < 0 || at >= static_cast<std::int64_t>(lastInputs_.size())) return {};
  const auto outcome = outcomes_.find(lastInputs_[static_cast<std::size_t>(at)]);
  if (outcome == outcomes_.end() || outcome->second.kind != kit::BatchExport::Outcome::Kind::written) return {};
  std::vector<std::string> ids;
  for (const auto& [id, url] : files_) {
    // The outcome holds paths and files_ links IDs to paths, so the two are matched by path. An
    // input written as several volumes gives one ID for each entry in files_ that points to one of
    // them.
    if (std::find(outcome->second.files.begin(), outcome->second.files.end(), url) != outcome->second.files.end()) {
      ids.push_back(id);
    }
  }
  std::sort(ids.begin(), ids.end());
  return ids;
}

}  // namespace calverin::app
