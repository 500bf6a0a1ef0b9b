#include "Review/Model/Finish/ExportServices.h"

#include <filesystem>
#include <stdexcept>

#include <QCoreApplication>
#include <QLocale>

#include <calverin/kit/Review/DocumentSession.h>
#include <calverin/platform/Executor.h>
#include <calverin/platform/Version.h>

#include "duzadezi/Suggest/Suggestions.h"
#include "Review/Model/Finish/EvidenceWording.h"

namespace calverin::app {

namespace {

// A spelling as it joins a project: without the spaces around it and without the punctuation a
// sentence left at its end ("Utrecht." is "Utrecht"), unless less than two characters would stay.
std::string projectSpelling(const std::string& spelling) {
  const QString text = QString::fromStdString(spelling).trimmed();
  qsizetype end = text.size();
  static const QString sentence = QStringLiteral(".,;:!?\u2026\u3001\u3002\uFF01\uFF0C\uFF0E\uFF1A\uFF1B\uFF1F");
  while (end > 0 && (sentence.contains(text.at(end - 1)) || text.at(end - 1).isSpace())) --end;
  return (end >= 2 ? text.left(end) : text).toStdString();
}

std::string folded(const std::string& text) { return QString::fromStdString(text).toCaseFolded().toStdString(); }

}  // namespace

ProjectAdditionRefused::ProjectAdditionRefused(const std::string& project)
    : std::runtime_error(
          QCoreApplication::translate("ExportServices",
                                      "Nothing was exported: the values were not added to the project \u201c%1\u201d. "
                                      "Choose \u201cNumbered for this export\u201d to export without the project.")
              .arg(QString::fromStdString(project))
              .toStdString()) {}

ProjectChangedMeanwhile::ProjectChangedMeanwhile(const std::string& project)
    : std::runtime_error(QCoreApplication::translate("ExportServices",
                                                     "Nothing was exported: the project \u201c%1\u201d changed while "
                                                     "the export ran. Export again to take its placeholders as they "
                                                     "are now.")
                             .arg(QString::fromStdString(project))
                             .toStdString()) {}

ProjectLabels labelThroughProject(const std::vector<kit::EntityIndex::Entity>& entities, const std::string& project,
                                  const duzadezi::MappingStore& store,
                                  const std::function<bool(std::size_t added)>& mayAdd) {
  ProjectLabels labelled = labelOverMapping(entities, store.load(project));
  if (labelled.added > 0 && mayAdd && !mayAdd(labelled.added)) throw ProjectAdditionRefused(project);
  store.save(labelled.mapping, project);
  return labelled;
}

ProjectLabels labelOverMapping(const std::vector<kit::EntityIndex::Entity>& entities, duzadezi::Mapping mapping) {
  const duzadezi::Mapping before = mapping;
  // Labels for values that may not join: numbered past everything the project and this call hand
  // out, on a copy the project never sees.
  duzadezi::Mapping aside = mapping;
  // The labeller hears an entity's category and variants, not the entity: the variants it will
  // hear (the label, then the other spellings in order) tell which entities may join.
  std::set<std::pair<detect::PIICategory, std::vector<std::string>>> joining;
  for (const auto& entity : entities) {
    if (entity.approved != true) continue;
    std::vector<std::string> variants{entity.label};
    for (const auto& spelling : entity.spellings)
      if (spelling != entity.label) variants.push_back(spelling);
    joining.insert({entity.category, std::move(variants)});
  }
  // Values labelled earlier in this call are seen by later ones through the one mapping.
  kit::Pseudonyms labels(
      entities, [](const kit::EntityIndex::Entity&) { return true; }, {},
      [&](detect::PIICategory category, const std::vector<std::string>& variants) -> std::optional<std::string> {
        const auto type = duzadezi::Suggestions::type(category);
        if (!type) return std::nullopt;
        std::vector<std::string> cleaned;
        std::set<std::string> seen;
        for (const auto& variant : variants) {
          std::string spelling = projectSpelling(variant);
          if (!spelling.empty() && seen.insert(folded(spelling)).second) cleaned.push_back(std::move(spelling));
        }
        const std::string upper = QString::fromStdString(*type).toUpper().toStdString();
        // A spelling the project holds already keeps its value's placeholder. Under another type
        // (a street the detector took for a person) it joins nothing: one spelling under two
        // values would leave the project inconsistent.
        std::optional<std::string> known;
        std::string knownSpelling;
        bool sameType = false;
        for (const auto& entity : mapping.entities) {
          for (const auto& variant : entity.variants) {
            if (!seen.contains(folded(projectSpelling(variant)))) continue;
            if (!known || (!sameType && entity.type == upper)) {
              known = entity.placeholder;
              knownSpelling = variant;
              sameType = entity.type == upper;
            }
          }
        }
        if (joining.contains({category, variants}) && (!known || sameType)) {
          // The spelling the project holds leads, so the value joins it even where the two
          // differ only by a full stop.
          std::vector<std::string> adding = cleaned;
          if (known) adding.insert(adding.begin(), knownSpelling);
          const std::string placeholder = mapping.add(*type, adding);
          aside.add(*type, adding);
          return placeholder;
        }
        if (known) return known;
        return aside.add(*type, cleaned);
      });
  std::size_t added = 0;
  for (std::size_t i = 0; i < mapping.entities.size(); ++i)
    if (i >= before.entities.size() || !(mapping.entities[i] == before.entities[i])) ++added;
  return {std::move(labels), std::move(mapping), added};
}

QString ExportServices::message(const std::exception& error) const { return QString::fromUtf8(error.what()); }

QString ExportServices::checkProblem(const QString& problem) const { return problem; }

kit::EvidenceText ExportServices::evidenceText(kit::EvidenceLanguage language) const {
  return localizedEvidenceText(language, [](std::string_view) { return std::optional<EvidenceCatalogue>(); });
}

std::string ExportServices::appVersion() const { return std::string(platform::versionString()); }

std::string ExportServices::preferredLanguage() const {
  const QStringList languages = QLocale().uiLanguages();
  return languages.isEmpty() ? std::string("en") : languages.front().left(2).toLower().toStdString();
}

std::string ExportServices::localeRegion() const {
  const QString name = QLocale().name();  // "en_GB"; "C" has no region
  const auto underscore = name.indexOf(QLatin1Char('_'));
  return underscore < 0 ? std::string() : name.mid(underscore + 1).toStdString();
}

kit::SealedStore::Environment ExportServices::ledgerEnvironment() const {
  return kit::SealedStore::Environment::system();
}

kit::PseudonymKeyStore ExportServices::keyStore() const { return kit::PseudonymKeyStore::standard(); }

kit::Pseudonyms ExportServices::projectLabels(const std::vector<kit::EntityIndex::Entity>& entities,
                                              const std::string& project) {
  const duzadezi::MappingStore store = mappingStore();
  std::optional<duzadezi::Mapping> mapping;
  // A project named in the finish sheet and never saved yet starts empty.
  const auto read = [&] { mapping = store.loadOrCreate(project); };
  if (projects_)
    projects_->inOrder(read);
  else
    read();
  if (!mapping) throw std::runtime_error("The project could not be opened.");
  ProjectLabels labelled = labelOverMapping(entities, std::move(*mapping));
  // Asked outside the host's order, which its own saves would otherwise wait on.
  if (labelled.added > 0 && projects_ && !projects_->mayAdd(project, labelled.added))
    throw ProjectAdditionRefused(project);
  return std::move(labelled.labels);
}

std::optional<ProjectJoined> ExportServices::joinProject(const ProjectJoin& join) {
  const duzadezi::MappingStore store = mappingStore();
  std::optional<ProjectJoined> joined;
  const std::shared_ptr<ProjectHost> host = projects_;
  const auto change = [&] {
    std::error_code error;
    const bool created = !std::filesystem::exists(store.fileFor(join.project), error) && !error;
    duzadezi::Mapping current = store.loadOrCreate(join.project);
    ProjectLabels labelled = labelOverMapping(join.entities, current);
    if (labelled.labels.labels != join.labels.labels) throw ProjectChangedMeanwhile(join.project);
    if (labelled.mapping == current) return;
    store.save(labelled.mapping, join.project);
    if (host) host->saved(store, join.project, labelled.mapping);
    joined = ProjectJoined{join.project, std::move(current), std::move(labelled.mapping), created};
  };
  if (host)
    host->inOrder(change);
  else
    change();
  return joined;
}

void ExportServices::leaveProject(const ProjectJoined& joined) {
  const duzadezi::MappingStore store = mappingStore();
  const std::shared_ptr<ProjectHost> host = projects_;
  const auto change = [&] {
    if (!(store.load(joined.project) == joined.after)) return;
    // A project this export created goes again with its key, as if never named.
    if (joined.created)
      store.forget(joined.project);
    else
      store.save(joined.before, joined.project);
    if (host) host->saved(store, joined.project, joined.before);
  };
  if (host)
    host->inOrder(change);
  else
    change();
}

duzadezi::MappingStore ExportServices::mappingStore() const {
  return projects_ ? projects_->store() : duzadezi::MappingStore::standard();
}

std::vector<kit::DocumentPipeline::Output> ExportServices::produce(ProductionRequest request, const Progress& progress,
                                                                   std::stop_token stop) {
  if (!request.document) throw kit::WorkingDocumentError();
  if (!request.analyser) throw std::runtime_error("The document has not been read yet.");
  const FinishPlan plan = request.plan.value_or(FinishPlan{});
  const bool hasPlan = request.plan.has_value();
  kit::DocumentPipeline pipeline = request.profile.makePipeline(
      *request.analyser, hasPlan ? plan.searchable : std::nullopt, hasPlan ? plan.compression : std::nullopt,
      hasPlan && plan.keepAllowedDigits, hasPlan ? plan.accessibleTitle : std::nullopt);
  pipeline.archival = hasPlan && plan.archival;
  pipeline.spoolFolder = request.spoolFolder;
  kit::ProductionPlan production;
  production.documentID = request.documentID;
  production.volumeLimit = request.limit;
  production.raster = std::move(request.raster);
  production.progress = [&progress](std::int64_t done, std::int64_t) {
    if (progress) progress(done);
  };
  production.stop = stop;
  return kit::produceReviewed(pipeline, *request.document, request.reviewed, production);
}

}  // namespace calverin::app
