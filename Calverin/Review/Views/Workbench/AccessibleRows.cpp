/*
 * Builds the accessibility tree for list views that paint their own rows. The installed factory
 * gives such a view a list element, which makes row elements when they are asked for and keeps
 * their ids by row number. Rows hold no text of their own: they read the model and the view at
 * each query and pass values and actions to the host. When the host reports a new generation, the
 * kept rows are deleted before the next one is handed out.
 */
#include "Review/Views/Workbench/AccessibleRows.h"

#include <unordered_map>

#include <QAccessibleWidget>
#include <QPointer>

namespace calverin::app {

// The host class is not a QListView itself, so the dynamic cast crosses to the view side of the
// same object. A host that is no list view, or one without a model, reads as empty.
QString AccessibleRowHost::rowValue(int row) const {
  const auto* view = dynamic_cast<const QListView*>(this);
  if (view == nullptr || view->model() == nullptr) return {};
  return view->model()->index(row, 0).data(Qt::AccessibleDescriptionRole).toString();
}

namespace {

AccessibleRowHost* hostOf(QListView* view) { return dynamic_cast<AccessibleRowHost*>(view); }

// One row: a list item when it can be selected, else a heading read as text.
class RowAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
  RowAccessible(QListView* view, int row) : view_(view), row_(row) {}
  // A row element can outlive what it describes: the QPointer turns null when the view is
  // destroyed, and the model can shrink. index() does not check this itself, so callers test
  // isValid() first.
  bool isValid() const override { return view_ && view_->model() && row_ < view_->model()->rowCount(); }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return view_ ? view_->window()->windowHandle() : nullptr; }
  QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(view_); }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QAccessibleInterface* focusChild() const override { return nullptr; }
  QString text(QAccessible::Text t) const override {
    if (!isValid()) return {};
    switch (t) {
      case QAccessible::Name:
        return index().data(Qt::AccessibleTextRole).toString();
      case QAccessible::Description:
        return index().data(Qt::AccessibleDescriptionRole).toString();
      case QAccessible::Value:
        return hostOf(view_)->rowValue(row_);
      default:
        return {};
    }
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override {
    if (!isValid()) return {};
    const QRect r = view_->visualRect(index());
    return QRect(view_->viewport()->mapToGlobal(r.topLeft()), r.size());
  }
  QAccessible::Role role() const override {
    // An invalid row answers ListItem without its flags being read.
    return isValid() && !(index().flags() & Qt::ItemIsSelectable) ? QAccessible::StaticText : QAccessible::ListItem;
  }
  QAccessible::State state() const override {
    QAccessible::State s;
    if (!isValid()) {
      s.invalid = true;
      return s;
    }
    const QModelIndex at = index();
    const bool selectable = at.flags() & Qt::ItemIsSelectable;
    s.selectable = selectable;
    s.focusable = selectable;
    s.selected = view_->selectionModel()->isSelected(at);
    s.focused = view_->hasFocus() && view_->currentIndex() == at;
    // visualRect is in viewport coordinates, so a row scrolled out of the viewport counts as both
    // invisible and offscreen.
    s.invisible = !view_->viewport()->rect().intersects(view_->visualRect(at));
    s.offscreen = s.invisible;
    return s;
  }
  void* interface_cast(QAccessible::InterfaceType type) override {
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
  }
  QStringList actionNames() const override { return isValid() ? hostOf(view_)->rowActionNames(row_) : QStringList(); }
  void doAction(const QString& name) override {
    if (isValid()) hostOf(view_)->doRowAction(row_, name);
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
  QModelIndex index() const { return view_->model()->index(row_, 0); }
  QPointer<QListView> view_;
  int row_;
};

// The list: its rows made on demand and kept until the rows are reset.
class RowListAccessible : public QAccessibleWidget {
public:
  explicit RowListAccessible(QListView* view) : QAccessibleWidget(view, QAccessible::List) {}
  ~RowListAccessible() override { dropChildren(); }
  QListView* view() const { return static_cast<QListView*>(widget()); }
  int childCount() const override { return view()->model() ? view()->model()->rowCount() : 0; }
  QAccessibleInterface* child(int index) const override {
    if (index < 0 || index >= childCount()) return nullptr;
    const auto generation = hostOf(view())->rowsGeneration();
    // After a reset the same number may stand for another row, so the old elements go before the
    // lookup. With 3 remembered and 4 reported, child(0) deletes them all and makes row 0 afresh.
    if (generation_ != generation) {
      dropChildren();
      generation_ = generation;
    }
    const auto it = children_.find(index);
    if (it != children_.end()) return QAccessible::accessibleInterface(it->second);
    auto* row = new RowAccessible(view(), index);
    // Registering hands the row to Qt's accessibility cache, which owns it from here on. The map
    // keeps only the id, and dropChildren deletes the row through it.
    children_[index] = QAccessible::registerAccessibleInterface(row);
    return row;
  }
  // Finds only rows that child() has already made; others give -1.
  int indexOfChild(const QAccessibleInterface* child) const override {
    for (const auto& [index, id] : children_)
      if (QAccessible::accessibleInterface(id) == child) return index;
    return -1;
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    const QModelIndex index = view()->indexAt(view()->viewport()->mapFromGlobal(QPoint(x, y)));
    return index.isValid() ? child(index.row()) : nullptr;
  }
  QAccessibleInterface* focusChild() const override {
    if (!view()->model()) return nullptr;
    const QModelIndex index = view()->currentIndex();
    return index.isValid() && view()->hasFocus() ? child(index.row()) : nullptr;
  }

private:
  void dropChildren() const {
    for (const auto& [index, id] : children_) QAccessible::deleteAccessibleInterface(id);
    children_.clear();
  }
  mutable std::unordered_map<int, QAccessible::Id> children_;
  mutable std::uint64_t generation_ = 0;
};

// Returning null lets Qt go on looking, so list views that are not hosts keep its own interface.
// The host check here is also why the list and its rows can use hostOf without testing for null.
QAccessibleInterface* rowListFactory(const QString& className, QObject* object) {
  // Asked once per class up the chain; answered for the most derived one only.
  if (object == nullptr || !object->isWidgetType() || className != QLatin1String(object->metaObject()->className()))
    return nullptr;
  auto* view = qobject_cast<QListView*>(object);
  return view && hostOf(view) ? new RowListAccessible(view) : nullptr;
}

}  // namespace

void installAccessibleRows() {
  // A static local is initialised once, so calling this again does not install a second factory.
  static const bool installed = [] {
    QAccessible::installFactory(rowListFactory);
    return true;
  }();
  (void)installed;
}

}  // namespace calverin::app
