#pragma once
// What an export needs from the app around the review model: the producer record and report
// signing (the app's identity), the app's wording of errors and evidence, the stores it writes
// to, and the production itself. The app supplies its own; tests pass fakes.
#include <chrono>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include <QPointer>
#include <QString>

#include <calverin/kit/Records/RedactionReport.h>
#include <calverin/kit/Evidence/EvidenceText.h>
#include <calverin/kit/Intake/DocumentAnalyser.h>
#include <calverin/kit/Intake/LoadedDocument.h>
#include <calverin/kit/Pipeline/DocumentPipeline.h>
#include <calverin/kit/Pipeline/PseudonymKey.h>
#include <calverin/kit/Pipeline/ReviewedDocument.h>
#include <calverin/kit/Review/Pseudonyms.h>
#include <calverin/kit/Profiles/RedactionProfile.h>
#include <calverin/kit/Review/EntityIndex.h>
#include <calverin/kit/Review/SealedStore.h>

#include "duzadezi/Pseudonymize.h"
#include "Review/Model/Finish/FinishPlan.h"

namespace calverin::app {

// One production of the reviewed document, as the export hands it to the pipeline.
struct ProductionRequest {
  std::optional<FinishPlan> plan;
  kit::RedactionProfile profile;
  std::shared_ptr<const kit::DocumentAnalyser> analyser;
  std::shared_ptr<const kit::LoadedDocument> document;
  kit::ReviewedDocument reviewed;
  // Renders a unit as the review shows it; none: the document's own pages.
  kit::DocumentPipeline::IndexedRaster raster;
  std::optional<std::int64_t> limit;
  std::string documentID;
  // The folder the outputs go to: a written PDF waits there, unnamed, until it takes its name.
  std::optional<std::filesystem::path> spoolFolder;
};

// The window that keeps the pseudonymisation projects (Office files): where they are, and how it
// comes to show a project that an export has just added values to. That window stands above the
// review, so the app hands it in.
class ProjectHost {
public:
  virtual ~ProjectHost() = default;
  virtual duzadezi::MappingStore store() const = 0;
  // `mapping` has been saved as `project` into `store`. May be called from any thread.
  virtual void saved(const duzadezi::MappingStore& store, const std::string& project,
                     const duzadezi::Mapping& mapping) = 0;
  // Runs `change` (an export's load, labelling and save of a project) in order with the host's own
  // saves of projects, so neither side writes over what the other just saved, and returns once it
  // has run; what it throws passes on. May be called from any thread.
  virtual void inOrder(const std::function<void()>& change) { change(); }
  // Whether `count` values may be added to `project`; asked before anything is added.
  virtual bool mayAdd(const std::string& /*project*/, std::size_t /*count*/) { return true; }
};

// The person did not let an export add its values to a project: nothing was added or exported.
class ProjectAdditionRefused : public std::runtime_error {
public:
  explicit ProjectAdditionRefused(const std::string& project);
};

// Loads the project (its errors pass on, nothing changed), labels the entities in order through the
// project's mapping, so values labelled earlier are seen by later ones, and saves it once; where
// values were added, only when `mayAdd` agrees to their number (else ProjectAdditionRefused).
// Only an entity someone decided to hide (`approved` true, by a person or by their rule) may join
// the project, whichever export hands it over; the others take the placeholder of a value the
// project already knows, else one numbered past the project's that the project never hears of.
// A spelling's trailing full stop (or other sentence punctuation) is left off.
struct ProjectLabels {
  kit::Pseudonyms labels;
  duzadezi::Mapping mapping;
  std::size_t added = 0;  // values new to the project or given a new spelling
};
ProjectLabels labelThroughProject(const std::vector<kit::EntityIndex::Entity>& entities, const std::string& project,
                                  const duzadezi::MappingStore& store,
                                  const std::function<bool(std::size_t added)>& mayAdd = {});
// The same labels over a project's mapping as it stands, which is never saved: what the review
// shows while a project is chosen, so the export's placeholders are the ones it showed.
ProjectLabels labelOverMapping(const std::vector<kit::EntityIndex::Entity>& entities, duzadezi::Mapping mapping);

// The labels an export took from a project for its values: they join the project only once an
// output that carries them is delivered, so an export that is refused, stopped or fails leaves
// the project as it was.
struct ProjectJoin {
  std::string project;
  std::vector<kit::EntityIndex::Entity> entities;
  kit::Pseudonyms labels;
};
// What joining changed, so that an output that could not be written after all takes it back.
struct ProjectJoined {
  std::string project;
  duzadezi::Mapping before;
  duzadezi::Mapping after;
  bool created = false;  // the project had no file before
};

// The project changed since the export took its labels, so that its values would now be given
// other placeholders than the output carries: nothing joins it.
class ProjectChangedMeanwhile : public std::runtime_error {
public:
  explicit ProjectChangedMeanwhile(const std::string& project);
};

class ExportServices {
public:
  using Progress = std::function<void(std::int64_t done)>;
  virtual ~ExportServices() = default;

  // The app's producer record and the signature of a report (the organisation's key when one is
  // deployed, else this computer's own). signReport throws when no signature can be made.
  virtual kit::ToolRecord producer() const = 0;
  virtual kit::RedactionReportV3 signReport(const kit::RedactionReportV3& report) = 0;
  // Whether a report signReport gave was signed with a key the keyring could not keep.
  virtual bool signedWithOneTimeKey(const kit::RedactionReportV3& /*signedReport*/) const { return false; }

  // One user-facing sentence for an error; the error's own description unless the app words it.
  virtual QString message(const std::exception& error) const;
  // A check problem reworded for the person; the problem itself unless the app words it.
  virtual QString checkProblem(const QString& problem) const;
  // The wording of evidence documents in a language; English unless the app has a catalogue.
  virtual kit::EvidenceText evidenceText(kit::EvidenceLanguage language) const;
  // The app's version as written into audit records.
  virtual std::string appVersion() const;
  // The language of the app's first preferred localisation ("en" when none) and the region of
  // the current locale (empty when none): the suggestions of evidence language and paper.
  virtual std::string preferredLanguage() const;
  virtual std::string localeRegion() const;

  // Where the Bates ledger and pseudonym keys are kept.
  virtual kit::SealedStore::Environment ledgerEnvironment() const;
  virtual kit::PseudonymKeyStore keyStore() const;

  // The placeholders of an Office pseudonymisation project for the labelled values, from the
  // project store; values the project lacks are numbered after its own, and nothing is saved yet
  // (joinProject saves them once an output is delivered). Throws when the project's mapping
  // cannot be opened, and ProjectAdditionRefused when the project host, asked how many values
  // would be added, does not agree. May be called off the main thread (the batch labels on its
  // worker). Only values someone decided will join the project (labelOverMapping); what an export
  // proposed and nobody decided never does.
  virtual kit::Pseudonyms projectLabels(const std::vector<kit::EntityIndex::Entity>& entities,
                                        const std::string& project);
  // The values of a delivered output join the project, in order with the project host's own saves,
  // and the host is told. None when the project needed nothing new. Throws when the project cannot
  // be opened or saved, and ProjectChangedMeanwhile when it would now label the values otherwise.
  virtual std::optional<ProjectJoined> joinProject(const ProjectJoin& join);
  // Takes back what joinProject added, unless the project changed again since.
  virtual void leaveProject(const ProjectJoined& joined);
  // Where the projects are: the project host's store when one is set, else the standard store.
  virtual duzadezi::MappingStore mappingStore() const;
  // The app's Office window, which shows a project a PDF export added values to.
  void setProjectHost(std::shared_ptr<ProjectHost> host) { projects_ = std::move(host); }

  // Builds the pipeline for the plan and profile and produces one verified output per volume.
  // Throws the pipeline's errors, and platform::CancellationError when stopped.
  virtual std::vector<kit::DocumentPipeline::Output> produce(ProductionRequest request, const Progress& progress,
                                                             std::stop_token stop);

  virtual std::chrono::system_clock::time_point now() const { return std::chrono::system_clock::now(); }

private:
  std::shared_ptr<ProjectHost> projects_;
};

}  // namespace calverin::app
