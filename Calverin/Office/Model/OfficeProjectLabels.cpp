/*
 * Labels a batch's entities through a project's mapping and brings the Office model up to date
 * with what was saved. Labelling may run on a worker while the model belongs to its own thread, so
 * work that touches the model is either run directly there or posted to it. The host object does
 * the same for exports and falls back to the standard store and a direct call once the model is
 * gone.
 */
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
    // Both directory and service must match, otherwise a project of the same name in another store
    // would show this mapping. The reload below runs either way.
    if (model.store().directory() == directory && model.store().service() == service)
      model.takeSavedMapping(project, mapping);
    model.reloadProject(project);
  };
  if (QThread::currentThread() == rezi->thread()) {
    show(*rezi, project, mapping);
  } else {
    QPointer<ReziModel> model(rezi);
    // The lambda holds copies of project and mapping, as it may run after the caller has returned
    // and its own are gone.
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
  OfficeHost(ReziModel& rezi, AskToAdd ask) : rezi_(&rezi), ask_(std::move(ask)) {}
  duzadezi::MappingStore store() const override {
    if (const ReziModel* rezi = rezi_.data()) return rezi->store();
    return duzadezi::MappingStore::standard();
  }
  void saved(const duzadezi::MappingStore& store, const std::string& project,
             const duzadezi::Mapping& mapping) override {
    showSaved(rezi_.data(), store, project, mapping);
  }
  void inOrder(const std::function<void()>& change) override {
    // Only the model's thread may look at the pointer; from elsewhere the model checks itself.
    if (ReziModel* rezi = rezi_.data())
      rezi->withinStoreQueue(change);
    else
      change();
  }
  bool mayAdd(const std::string& project, std::size_t count) override {
    if (!ask_) return true;
    ReziModel* rezi = rezi_.data();
    if (!rezi || QThread::currentThread() == rezi->thread()) return ask_(project, count);
    bool agreed = false;
    // Blocks the worker until the answer is in, so the captured references stay valid. On the
    // model's own thread this would deadlock, hence the direct call above.
    QMetaObject::invokeMethod(
        rezi, [&] { agreed = ask_(project, count); }, Qt::BlockingQueuedConnection);
    return agreed;
  }

private:
  QPointer<ReziModel> rezi_;
  AskToAdd ask_;
};

}  // namespace

kit::Pseudonyms assignLabels(const std::vector<kit::EntityIndex::Entity>& entities, const std::string& project,
                             ReziModel* rezi, const duzadezi::MappingStore& store) {
  ProjectLabels labelled = labelThroughProject(entities, project, store);
  showSaved(rezi, store, project, labelled.mapping);
  return std::move(labelled.labels);
}

std::shared_ptr<ProjectHost> host(ReziModel& rezi, AskToAdd ask) {
  return std::make_shared<OfficeHost>(rezi, std::move(ask));
}

}  // namespace calverin::app::OfficeProjectLabels
