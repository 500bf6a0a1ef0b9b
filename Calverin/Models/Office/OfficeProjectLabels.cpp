#include "Models/Office/OfficeProjectLabels.h"

#include <QPointer>
#include <QThread>

#include "Models/Office/ReziModel.h"
#include "duzadezi/Suggest/Suggestions.h"

namespace calverin::app::OfficeProjectLabels {

kit::Pseudonyms assignLabels(const std::vector<kit::EntityIndex::Entity>& entities, const std::string& project,
                             ReziModel* rezi, const duzadezi::MappingStore& store) {
  duzadezi::Mapping mapping = store.load(project);
  // Values labelled earlier in this call are seen by later ones through the one mapping.
  const kit::Pseudonyms labels(
      entities, [](const kit::EntityIndex::Entity&) { return true; }, {},
      [&mapping](detect::PIICategory category, const std::vector<std::string>& variants) -> std::optional<std::string> {
        const auto type = duzadezi::Suggestions::type(category);
        if (!type) return std::nullopt;
        return mapping.add(*type, variants);
      });
  store.save(mapping, project);
  if (rezi) {
    // The Office model lives on the main thread; a batch labels on its worker.
    if (QThread::currentThread() == rezi->thread()) {
      rezi->reloadProject(project);
    } else {
      QPointer<ReziModel> model(rezi);
      QMetaObject::invokeMethod(
          rezi,
          [model, project] {
            if (model) model->reloadProject(project);
          },
          Qt::QueuedConnection);
    }
  }
  return labels;
}

}  // namespace calverin::app::OfficeProjectLabels
