#include "Office/Model/OfficeProjectLabels.h"

#include <QPointer>
#include <QThread>

#include "duzadezi/Suggest/Suggestions.h"
#include "Office/Model/ReziModel.h"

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
    // What was saved is shown at once only when the model shows that same store's project.
    const auto show = [directory = store.directory(), service = store.service()](
                          ReziModel& model, const std::string& project, const duzadezi::Mapping& mapping) {
      if (model.store().directory() == directory && model.store().service() == service)
        model.takeSavedMapping(project, mapping);
      model.reloadProject(project);
    };
    if (QThread::currentThread() == rezi->thread()) {
      show(*rezi, project, mapping);
    } else {
      QPointer<ReziModel> model(rezi);
      QMetaObject::invokeMethod(
          rezi,
          [model, project, mapping, show] {
            if (model) show(*model, project, mapping);
          },
          Qt::QueuedConnection);
    }
  }
  return labels;
}

}  // namespace calverin::app::OfficeProjectLabels
