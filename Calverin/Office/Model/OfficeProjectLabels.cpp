#include "Office/Model/OfficeProjectLabels.h"

#include <QPointer>
#include <QThread>

#include "Office/Model/ReziModel.h"

namespace calverin::app::OfficeProjectLabels {

namespace {

// The Office model lives on the main thread; a batch labels on its worker.
// What was saved is shown at once only when the model shows that same store's project.
void showSaved(ReziModel* rezi, const duzadezi::MappingStore& store, const std::string& project,
               const duzadezi::Mapping& mapping) {
  if (!rezi) return;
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

class OfficeHost final : public ProjectHost {
public:
  explicit OfficeHost(ReziModel& rezi) : rezi_(&rezi) {}
  duzadezi::MappingStore store() const override {
    if (const ReziModel* rezi = rezi_.data()) return rezi->store();
    return duzadezi::MappingStore::standard();
  }
  void saved(const duzadezi::MappingStore& store, const std::string& project,
             const duzadezi::Mapping& mapping) override {
    showSaved(rezi_.data(), store, project, mapping);
  }

private:
  QPointer<ReziModel> rezi_;
};

}  // namespace

kit::Pseudonyms assignLabels(const std::vector<kit::EntityIndex::Entity>& entities, const std::string& project,
                             ReziModel* rezi, const duzadezi::MappingStore& store) {
  ProjectLabels labelled = labelThroughProject(entities, project, store);
  showSaved(rezi, store, project, labelled.mapping);
  return std::move(labelled.labels);
}

std::shared_ptr<ProjectHost> host(ReziModel& rezi) { return std::make_shared<OfficeHost>(rezi); }

}  // namespace calverin::app::OfficeProjectLabels
