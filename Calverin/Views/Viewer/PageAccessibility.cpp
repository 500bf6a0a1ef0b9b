/*
 * Lets assistive technology see the page canvas as a container with one button per shown mark. A
 * factory registered with Qt answers for the canvas widget, and the resulting interface makes its
 * children on demand from the canvas's shownMarks(). Each child keeps only a page number and a
 * finding id and looks up the sheet on every call. Actions performed on a child go to the viewer
 * model, the same path that the keyboard uses.
 */
#include "Viewer/PageAccessibility.h"

#include "Viewer/PageCanvasView.h"

#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QPointer>

#include <map>

namespace calverin::app {

namespace {

// These translated strings serve as the action names themselves. actionNames() lists them and
// doAction() compares against them, so both must go through these functions.
QString redactAction() { return QCoreApplication::translate("PageAccessibility", "Redact"); }
QString leaveAction() { return QCoreApplication::translate("PageAccessibility", "Leave visible"); }

// One finding as a button. It holds no pointer to its sheet, because the canvas deletes and
// remakes all sheets when the pages change; a kept pointer would dangle. There is no QObject
// behind it, so Qt cannot find or free it through an object.
class MarkAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
  MarkAccessible(PageCanvasView* canvas, int page, platform::Uuid id) : canvas_(canvas), page_(page), id_(id) {}

  // Tests only that the canvas and the page exist. A finding that has left the page is handled
  // further on: rect() returns an empty rectangle and doAction() does nothing.
  bool isValid() const override { return canvas_ && sheet() != nullptr; }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return canvas_ ? canvas_->window()->windowHandle() : nullptr; }
  QVector<QPair<QAccessibleInterface*, QAccessible::Relation>> relations(QAccessible::Relation) const override {
    return {};
  }
  QAccessibleInterface* focusChild() const override { return nullptr; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(canvas_.data()); }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }

  QString text(QAccessible::Text t) const override {
    const PageSheet* s = sheet();
    if (s == nullptr) return {};
    const auto record = s->accessibility(id_);
    switch (t) {
      case QAccessible::Name: return record.label;
      case QAccessible::Value:
      case QAccessible::Description: return record.value;
      default: return {};
    }
  }
  void setText(QAccessible::Text, const QString&) override {}

  QRect rect() const override {
    const PageSheet* s = sheet();
    if (s == nullptr || !canvas_) return {};
    const MarkItem* item = s->markItem(id_);
    if (item == nullptr) return {};
    // Goes from item to scene, scene to viewport and viewport to screen, since Qt expects screen
    // coordinates here. The scene and viewport steps include the current zoom and scroll position,
    // so the result must not be cached.
    const QRectF scene = item->mapRectToScene(QRectF(QPointF(0, 0), item->frame().size()));
    const QRect inView = canvas_->mapFromScene(scene).boundingRect();
    return QRect(canvas_->viewport()->mapToGlobal(inView.topLeft()), inView.size());
  }
  QAccessible::Role role() const override { return QAccessible::Button; }
  QAccessible::State state() const override {
    QAccessible::State state;
    state.focusable = true;
    state.selectable = true;
    const PageSheet* s = sheet();
    state.selected = s != nullptr && s->accessibility(id_).isSelected;
    // Marks are not widgets and cannot hold keyboard focus, so the selected one is reported as
    // focused.
    state.focused = state.selected;
    state.invisible = s == nullptr;
    return state;
  }
  // Qt reaches the action methods only through this cast; without it the button would offer no
  // actions.
  void* interface_cast(QAccessible::InterfaceType type) override {
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
  }

  QStringList actionNames() const override { return {pressAction(), redactAction(), leaveAction()}; }
  QString localizedActionName(const QString& name) const override { return name; }
  QString localizedActionDescription(const QString& name) const override { return name; }
  void doAction(const QString& name) override {
    PageSheet* s = sheet();
    if (s == nullptr || s->accessibility(id_).label.isEmpty()) return;  // the finding left the page
    ViewerModel* model = s->model();
    // Pressing selects the mark first and then flips its decision. The two named actions set a
    // fixed decision instead, so repeating them does not flip it back, and they leave the
    // selection alone.
    if (name == pressAction()) {
      model->setSelection(id_);
      model->toggleDecision(id_);
    } else if (name == redactAction()) {
      model->decide(id_, kit::Decision::approved);
    } else if (name == leaveAction()) {
      model->decide(id_, kit::Decision::rejected);
    }
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

  const platform::Uuid& id() const { return id_; }

private:
  PageSheet* sheet() const { return canvas_ ? canvas_->sheet(page_) : nullptr; }
  QPointer<PageCanvasView> canvas_;
  int page_;
  platform::Uuid id_;
};

class CanvasAccessible : public QAccessibleWidget {
public:
  explicit CanvasAccessible(PageCanvasView* canvas) : QAccessibleWidget(canvas, QAccessible::Canvas) {}
  ~CanvasAccessible() override {
    // Registration gave these interfaces to Qt's cache, so they are removed and freed through
    // their handles, not with delete.
    for (auto& [id, entry] : children_) QAccessible::deleteAccessibleInterface(entry.second);
  }

  int childCount() const override { return static_cast<int>(canvas()->shownMarks().size()); }
  QAccessibleInterface* child(int index) const override {
    const auto marks = canvas()->shownMarks();
    if (index < 0 || index >= static_cast<int>(marks.size())) return nullptr;
    const auto& [sheet, id] = marks[static_cast<std::size_t>(index)];
    // Children are cached by finding id, not by index, so a client gets the same object for a
    // finding even when marks before it come or go.
    auto it = children_.find(id);
    if (it == children_.end() || it->second.first->id() != id) {
      auto* mark = new MarkAccessible(canvas(), sheet->page(), id);
      const QAccessible::Id handle = QAccessible::registerAccessibleInterface(mark);
      it = children_.insert_or_assign(id, std::make_pair(mark, handle)).first;
    }
    return it->second.first;
  }
  // The position is searched for afresh, as it shifts when further pages load their marks. An
  // interface of another kind fails the cast and gives -1.
  int indexOfChild(const QAccessibleInterface* child) const override {
    const auto* mark = dynamic_cast<const MarkAccessible*>(child);
    if (mark == nullptr) return -1;
    const auto marks = canvas()->shownMarks();
    for (std::size_t i = 0; i < marks.size(); ++i) {
      if (marks[i].second == mark->id()) return static_cast<int>(i);
    }
    return -1;
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    for (int i = 0; i < childCount(); ++i) {
      QAccessibleInterface* c = child(i);
      // Both the point and the rectangle are in screen coordinates. Where marks overlap, the first
      // in page order wins.
      if (c != nullptr && c->rect().contains(x, y)) return c;
    }
    return nullptr;
  }
  QAccessibleInterface* focusChild() const override {
    const ViewerModel* model = canvas()->model();
    if (model == nullptr || !model->selection()) return nullptr;
    const auto marks = canvas()->shownMarks();
    for (std::size_t i = 0; i < marks.size(); ++i) {
      // A selected finding whose mark is not among the shown ones gives no focus child.
      if (marks[i].second == *model->selection()) return child(static_cast<int>(i));
    }
    return nullptr;
  }

private:
  PageCanvasView* canvas() const { return static_cast<PageCanvasView*>(widget()); }
  mutable std::map<platform::Uuid, std::pair<MarkAccessible*, QAccessible::Id>> children_;
};

QAccessibleInterface* factory(const QString& className, QObject* object) {
  // Qt passes the class name with its namespaces, and the cast below relies on this match.
  // Renaming or moving the class without changing the string would silently drop the canvas's
  // children. Null leaves other objects to other factories.
  if (className == QLatin1String("calverin::app::PageCanvasView") && object != nullptr && object->isWidgetType()) {
    return new CanvasAccessible(static_cast<PageCanvasView*>(object));
  }
  return nullptr;
}

}  // namespace

void installPageAccessibility() {
  // Every canvas constructor calls this; the static initialiser runs once, so the factory is not
  // registered again.
  static const bool installed = [] {
    QAccessible::installFactory(factory);
    return true;
  }();
  (void)installed;
}

}  // namespace calverin::app
