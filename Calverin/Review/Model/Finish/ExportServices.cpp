#include "Review/Model/Finish/ExportServices.h"

#include <stdexcept>

#include <QLocale>

#include <calverin/kit/Review/DocumentSession.h>
#include <calverin/platform/Executor.h>
#include <calverin/platform/Version.h>

#include "duzadezi/Suggest/Suggestions.h"
#include "Review/Model/Finish/EvidenceWording.h"

namespace calverin::app {

ProjectLabels labelThroughProject(const std::vector<kit::EntityIndex::Entity>& entities, const std::string& project,
                                  const duzadezi::MappingStore& store) {
  duzadezi::Mapping mapping = store.load(project);
  // Values labelled earlier in this call are seen by later ones through the one mapping.
  kit::Pseudonyms labels(
      entities, [](const kit::EntityIndex::Entity&) { return true; }, {},
      [&mapping](detect::PIICategory category, const std::vector<std::string>& variants) -> std::optional<std::string> {
        const auto type = duzadezi::Suggestions::type(category);
        if (!type) return std::nullopt;
        return mapping.add(*type, variants);
      });
  store.save(mapping, project);
  return {std::move(labels), std::move(mapping)};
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
  ProjectLabels labelled = labelThroughProject(entities, project, store);
  if (projects_) projects_->saved(store, project, labelled.mapping);
  return std::move(labelled.labels);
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
