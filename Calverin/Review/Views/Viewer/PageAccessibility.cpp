/*
 * Presents the page canvas to assistive technology as a tree. The canvas's children are one text
 * group per loaded page, followed by the shown marks; each group holds one element per reading
 * line. Elements are created when first asked for and registered with QAccessible, and whoever
 * created them keeps the handle and deletes them through it. Actions go to the canvas's model,
 * whose findings in turn shape the lines. Qt reaches the tree through the factory at the end,
 * which has to be installed before it first asks about a canvas.
 */
#include "Review/Views/Viewer/PageAccessibility.h"

#include "Review/Views/Viewer/PageCanvasView.h"
#include "Review/Views/Viewer/ReadingLines.h"

#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QPointer>

#include <algorithm>
#include <map>
#include <optional>

namespace calverin::app {

namespace {

// The translated text is also the action's identifier: actionNames() hands it out and doAction()
// compares against it, so both must use these functions.
QString redactAction() { return QCoreApplication::translate("PageAccessibility", "Redact"); }
QString leaveAction() { return QCoreApplication::translate("PageAccessibility", "Leave visible"); }
QString redactLineAction() { return QCoreApplication::translate("PageAccessibility", "Redact this line"); }

// Screen coordinates of a normalised rectangle of a page.
QRect onScreen(PageCanvasView* canvas, int page, const detect::Rect& r) {
  // Goes from page fractions to sheet, scene, viewport and screen coordinates in turn, so
  // scrolling and zoom are included. A page without a sheet gives an empty rectangle.
  const PageSheet* sheet = canvas != nullptr ? canvas->sheet(page) : nullptr;
  if (sheet == nullptr) return {};
  const QRect inView = canvas->mapFromScene(sheet->mapRectToScene(sheet->viewRect(r))).boundingRect();
  return QRect(canvas->viewport()->mapToGlobal(inView.topLeft()), inView.size());
}

// The parts of an accessible that has no widget of its own.
class Element : public QAccessibleInterface {
public:
  explicit Element(PageCanvasView* canvas) : canvas_(canvas) {}
  // With no QObject behind it, Qt cannot find or remove the element by object; that is why its
  // creator registers it and keeps the handle.
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return canvas_ ? canvas_->window()->windowHandle() : nullptr; }
  QVector<QPair<QAccessibleInterface*, QAccessible::Relation>> relations(QAccessible::Relation) const override {
    return {};
  }
  QAccessibleInterface* focusChild() const override { return nullptr; }
  void setText(QAccessible::Text, const QString&) override {}

protected:
  // Clears itself when the canvas is destroyed, so an element that a client still holds can test
  // it before use.
  QPointer<PageCanvasView> canvas_;
};

// One line of a page as read; its action boxes exactly the line.
class LineAccessible : public Element, public QAccessibleActionInterface {
public:
  // The group is not owned. It deletes its lines in clear(), including from its destructor, so the
  // pointer is good for as long as the line exists.
  LineAccessible(PageCanvasView* canvas, QAccessibleInterface* group, int page, ReadingLine line)
      : Element(canvas), group_(group), page_(page), line_(std::move(line)) {}
  bool isValid() const override { return true; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QAccessibleInterface* parent() const override { return group_; }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QString text(QAccessible::Text t) const override { return t == QAccessible::Name ? line_.text : QString(); }
  QRect rect() const override { return onScreen(canvas_.data(), page_, line_.bounds); }
  QAccessible::Role role() const override { return QAccessible::StaticText; }
  QAccessible::State state() const override {
    QAccessible::State state;
    state.readOnly = true;
    return state;
  }
  void* interface_cast(QAccessible::InterfaceType type) override {
    // The cast matters: with two base classes the action part lies at another address than the
    // object, and a void pointer carries no type to correct it.
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
  }
  QStringList actionNames() const override { return {redactLineAction()}; }
  QString localizedActionName(const QString& name) const override { return name; }
  QString localizedActionDescription(const QString& name) const override { return name; }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }
  void doAction(const QString& name) override {
    // A page that went takes nothing, and nothing else is asked.
    if (name != redactLineAction() || !canvas_ || canvas_->model() == nullptr) return;
    // A new box can change the lines as read, and the group then replaces this element on its next
    // refresh, so no member is used after the call.
    canvas_->model()->markArea(page_, line_.bounds);
  }
  const ReadingLine& line() const { return line_; }

private:
  QAccessibleInterface* group_;
  int page_;
  ReadingLine line_;
};

// A page's text as read: one line element per reading line, covered by the page's approved boxes.
class PageTextAccessible : public Element {
public:
  PageTextAccessible(PageCanvasView* canvas, int page) : Element(canvas), page_(page) {}
  ~PageTextAccessible() override { clear(); }

  // Depends on the sheet and not only on the canvas, because a page's sheet can be gone while the
  // canvas lives on.
  bool isValid() const override { return canvas_ && canvas_->sheet(page_) != nullptr; }
  QAccessibleInterface* childAt(int x, int y) const override {
    refresh();
    for (const auto& [line, handle] : lines_) {
      if (line->rect().contains(x, y)) return line;
    }
    return nullptr;
  }
  QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(canvas_.data()); }
  QAccessibleInterface* child(int index) const override {
    refresh();
    return index >= 0 && index < static_cast<int>(lines_.size()) ? lines_[static_cast<std::size_t>(index)].first
                                                                 : nullptr;
  }
  int childCount() const override {
    refresh();
    return static_cast<int>(lines_.size());
  }
  // Does not refresh, since that could delete the very child being asked about. The pointer is
  // only compared, so a stale one simply gives -1.
  int indexOfChild(const QAccessibleInterface* child) const override {
    for (std::size_t i = 0; i < lines_.size(); ++i) {
      if (lines_[i].first == child) return static_cast<int>(i);
    }
    return -1;
  }
  QString text(QAccessible::Text t) const override {
    if (t != QAccessible::Name) return {};
    return QCoreApplication::translate("PageAccessibility", "Page %1, the text as read").arg(page_ + 1);
  }
  // The unit rectangle in page fractions is the whole page.
  QRect rect() const override { return onScreen(canvas_.data(), page_, {0, 0, 1, 1}); }
  QAccessible::Role role() const override { return QAccessible::Grouping; }
  QAccessible::State state() const override { return {}; }
  int page() const { return page_; }

private:
  // Words are read once; the covering boxes follow the decisions.
  void refresh() const {
    ViewerModel* model = canvas_ ? canvas_->model() : nullptr;
    // Without a model there is no text to offer, so the lines go too; the group itself stays
    // registered.
    if (model == nullptr) {
      clear();
      return;
    }
    if (!words_) words_ = model->pageWords(page_);
    std::vector<detect::Rect> covering;
    for (const ViewerFinding& f : model->findings(page_)) {
      // Only approved findings cover text. Undecided and rejected ones leave the line readable as
      // it is.
      if (f.decision == kit::Decision::approved) covering.push_back(f.detection.bounds());
    }
    std::vector<ReadingLine> lines = readingLines(*words_, covering);
    // Unchanged lines keep their elements, so pointers and handles held by a screen reader stay
    // good across repeated queries. The size test comes first and keeps the index within both
    // lists. One changed line out of 40 replaces all 40.
    bool same = lines.size() == lines_.size();
    for (std::size_t i = 0; same && i < lines.size(); ++i) same = lines[i] == lines_[i].first->line();
    if (same) return;
    clear();
    for (ReadingLine& line : lines) {
      // The accessibility queries are const but a parent pointer is not, hence the cast.
      // Registering hands ownership to QAccessible, so the element must not be deleted directly.
      auto* element = new LineAccessible(canvas_.data(), const_cast<PageTextAccessible*>(this), page_, std::move(line));
      lines_.emplace_back(element, QAccessible::registerAccessibleInterface(element));
    }
  }
  // Deleting by handle also destroys the element, so the list is emptied at once to leave no
  // dangling pointers.
  void clear() const {
    for (const auto& [line, handle] : lines_) QAccessible::deleteAccessibleInterface(handle);
    lines_.clear();
  }

  int page_;
  // Mutable, like the lines below, because both are filled from const queries.
  mutable std::optional<std::vector<ViewerWord>> words_;
  mutable std::vector<std::pair<LineAccessible*, QAccessible::Id>> lines_;
};

class MarkAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
  // Keeps the page and the finding's id rather than a pointer to the drawn item, and looks both up
  // on each query. The element therefore stays usable when the sheet rebuilds its marks.
  MarkAccessible(PageCanvasView* canvas, int page, platform::Uuid id) : canvas_(canvas), page_(page), id_(id) {}

  // Checks the sheet, not the finding. A mark that has left its page answers with an empty
  // rectangle, and doAction() ignores it.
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
      case QAccessible::Name:
        return record.label;
      // Value and description give the same text, so clients that read only one of them miss
      // nothing.
      case QAccessible::Value:
      case QAccessible::Description:
        return record.value;
      default:
        return {};
    }
  }
  void setText(QAccessible::Text, const QString&) override {}

  QRect rect() const override {
    const PageSheet* s = sheet();
    if (s == nullptr || !canvas_) return {};
    const MarkItem* item = s->markItem(id_);
    if (item == nullptr) return {};
    // The item's own coordinates start at its corner, so only the size of the frame is taken; its
    // position comes in through the mapping to the scene.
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
    // Selected is not focused: with the keys in another control or window, a screen reader that
    // read this mark as focused would announce it over the control that has them.
    state.focused = state.selected && canvas_ && canvas_->hasFocus();
    state.invisible = s == nullptr;
    return state;
  }
  void* interface_cast(QAccessible::InterfaceType type) override {
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
  }

  // The press name is Qt's standard one, which platform bridges recognise; the other two are this
  // view's own texts.
  QStringList actionNames() const override { return {pressAction(), redactAction(), leaveAction()}; }
  QString localizedActionName(const QString& name) const override { return name; }
  QString localizedActionDescription(const QString& name) const override { return name; }
  void doAction(const QString& name) override {
    PageSheet* s = sheet();
    if (s == nullptr || s->accessibility(id_).label.isEmpty()) return;  // the finding left the page
    ViewerModel* model = s->model();
    // Pressing selects the mark and then toggles its decision. The two named actions set a fixed
    // decision and leave the selection alone, so repeating them asks for the same result.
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
  // Looked up afresh each time and null when the canvas or the page's sheet is gone, so callers
  // test the result.
  PageSheet* sheet() const { return canvas_ ? canvas_->sheet(page_) : nullptr; }
  QPointer<PageCanvasView> canvas_;
  int page_;
  platform::Uuid id_;
};

class CanvasAccessible : public QAccessibleWidget {
public:
  explicit CanvasAccessible(PageCanvasView* canvas) : QAccessibleWidget(canvas, QAccessible::Canvas) {}
  ~CanvasAccessible() override {
    // The marks and page groups were registered here, so they are deleted here; each group removes
    // its own lines as it goes.
    for (auto& [id, entry] : children_) QAccessible::deleteAccessibleInterface(entry.second);
    for (auto& [page, entry] : pages_) QAccessible::deleteAccessibleInterface(entry.second);
  }

  // The text of every page whose marks are loaded, then the marks in page order.
  int childCount() const override { return static_cast<int>(loadedPages().size() + canvas()->shownMarks().size()); }
  QAccessibleInterface* child(int index) const override {
    // Indices run through the page texts and then the marks. With 2 loaded pages and 3 marks, 0
    // and 1 are texts and 2 to 4 are marks, so index 3 becomes marks[1]. A negative index passes
    // the first test by and is refused by the second.
    const std::vector<int> pages = loadedPages();
    if (index >= 0 && index < static_cast<int>(pages.size())) return pageText(pages[static_cast<std::size_t>(index)]);
    index -= static_cast<int>(pages.size());
    const auto marks = canvas()->shownMarks();
    if (index < 0 || index >= static_cast<int>(marks.size())) return nullptr;
    const auto& [sheet, id] = marks[static_cast<std::size_t>(index)];
    // Elements are cached by finding id, so asking again returns the same pointer and handle even
    // if the mark's index has moved.
    auto it = children_.find(id);
    if (it == children_.end() || it->second.first->id() != id) {
      auto* mark = new MarkAccessible(canvas(), sheet->page(), id);
      const QAccessible::Id handle = QAccessible::registerAccessibleInterface(mark);
      it = children_.insert_or_assign(id, std::make_pair(mark, handle)).first;
    }
    return it->second.first;
  }
  // Pages are matched by number and marks by id, so the answer follows the current order. Anything
  // else, including a line inside a page group or a null pointer, fails both casts and gives -1.
  int indexOfChild(const QAccessibleInterface* child) const override {
    const std::vector<int> pages = loadedPages();
    if (const auto* text = dynamic_cast<const PageTextAccessible*>(child)) {
      const auto at = std::find(pages.begin(), pages.end(), text->page());
      return at == pages.end() ? -1 : static_cast<int>(at - pages.begin());
    }
    const auto* mark = dynamic_cast<const MarkAccessible*>(child);
    if (mark == nullptr) return -1;
    const auto marks = canvas()->shownMarks();
    for (std::size_t i = 0; i < marks.size(); ++i) {
      if (marks[i].second == mark->id()) return static_cast<int>(pages.size() + i);
    }
    return -1;
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    // A mark answers before the text under it.
    for (int i = childCount() - 1; i >= 0; --i) {
      QAccessibleInterface* c = child(i);
      if (c != nullptr && c->rect().contains(x, y)) return c;
    }
    return nullptr;
  }
  // Reports the selected mark whether or not the canvas has the keyboard; the mark's own state
  // adds that test. A selection that is not among the shown marks gives null.
  QAccessibleInterface* focusChild() const override {
    const ViewerModel* model = canvas()->model();
    if (model == nullptr || !model->selection()) return nullptr;
    const auto marks = canvas()->shownMarks();
    for (std::size_t i = 0; i < marks.size(); ++i) {
      if (marks[i].second == *model->selection()) return child(static_cast<int>(loadedPages().size() + i));
    }
    return nullptr;
  }

private:
  // The cast holds because the constructor accepts nothing but a PageCanvasView.
  PageCanvasView* canvas() const { return static_cast<PageCanvasView*>(widget()); }
  // The position in this list is the child index of a page's text, and its length is the offset of
  // the first mark. When a third page loads, the first mark moves from index 2 to 3, so indices
  // must not be kept between calls.
  std::vector<int> loadedPages() const {
    std::vector<int> pages;
    for (const PageSheet* sheet : canvas()->sheets()) {
      if (sheet->marksLoaded()) pages.push_back(sheet->page());
    }
    return pages;
  }
  // Creates the group on first request and returns the same one afterwards, which also keeps the
  // words it has read.
  QAccessibleInterface* pageText(int page) const {
    auto it = pages_.find(page);
    if (it == pages_.end()) {
      auto* text = new PageTextAccessible(canvas(), page);
      it = pages_.emplace(page, std::make_pair(text, QAccessible::registerAccessibleInterface(text))).first;
    }
    return it->second.first;
  }
  // Both caches pair the element with its handle: the pointer answers queries, the handle is
  // needed for deletion. They are mutable because child() is const.
  mutable std::map<platform::Uuid, std::pair<MarkAccessible*, QAccessible::Id>> children_;
  mutable std::map<int, std::pair<PageTextAccessible*, QAccessible::Id>> pages_;
};

QAccessibleInterface* factory(const QString& className, QObject* object) {
  // Qt passes the class name from the meta-object, so the text must carry the full namespace and
  // change with any renaming; the cast below relies on the match. Returning null lets Qt try other
  // factories.
  if (className == QLatin1String("calverin::app::PageCanvasView") && object != nullptr && object->isWidgetType()) {
    return new CanvasAccessible(static_cast<PageCanvasView*>(object));
  }
  return nullptr;
}

}  // namespace

void installPageAccessibility() {
  // The static initialiser runs once, so calling this function again does not register the factory
  // a second time.
  static const bool installed = [] {
    QAccessible::installFactory(factory);
    return true;
  }();
  (void)installed;
}

}  // namespace calverin::app
