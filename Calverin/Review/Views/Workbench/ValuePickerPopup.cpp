/*
 * Places a value picker next to the selected text and ties its end to the page's focus. The
 * selection's lines are mapped from page fractions to the scene, then to the view, then to the
 * screen, where the popup goes below or above them. The picker deletes itself on closing, and that
 * deletion asks the model for the page focus, so the returned pointer is valid only until the
 * popup closes.
 */
#include "Review/Views/Workbench/ValuePickerPopup.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>

#include <algorithm>
#include <memory>

#include "Review/Model/ReviewModel.h"
#include "Review/Views/Viewer/PageCanvasView.h"
#include "Review/Views/Workbench/ValuePicker.h"

namespace calverin::app {

ValuePicker* openValuePicker(ReviewModel& model, PageCanvasView& canvas) {
  const auto& selection = model.textSelection();
  if (!model.isReviewing() || !selection || selection->lines.empty()) return nullptr;
  const QRectF frame = canvas.pageFrame(static_cast<int>(selection->page));
  if (frame.isNull()) return nullptr;
  // The selection's lines, in page fractions, onto the page's frame in the scene.
  QRectF lines;
  // lines starts as a null rectangle, and uniting with one gives the other, so the first line sets
  // the bounds. On a frame that starts at 100 and is 800 high, a y of 0.25 lands at 100 + 0.25 *
  // 800 = 300.
  for (const auto& line : selection->lines) {
    const auto r = line.standardized();
    lines |= QRectF(frame.left() + r.x * frame.width(), frame.top() + r.y * frame.height(), r.width * frame.width(),
                    r.height * frame.height());
  }
  const QRect onView = canvas.mapFromScene(lines).boundingRect();
  const QPoint below = canvas.viewport()->mapToGlobal(onView.bottomLeft() + QPoint(0, 4));
  const QPoint above = canvas.viewport()->mapToGlobal(onView.topLeft() - QPoint(0, 4));

  // The picker calls its close action after a choice; a click outside closes the popup itself.
  auto self = std::make_shared<QPointer<ValuePicker>>();
  auto* picker = new ValuePicker(
      model,
      [self] {
        if (*self) (*self)->close();
      },
      &canvas);
  *self = picker;
  picker->setAttribute(Qt::WA_DeleteOnClose);
  // The model may be gone when the picker is destroyed, so it is held by a guarded pointer as
  // well.
  QPointer<ReviewModel> m(&model);
  QObject::connect(picker, &QObject::destroyed, &canvas, [m] {
    if (m) m->requestPageFocus();
  });
  // The size has to be settled first, because the placement below reads height() and width().
  picker->adjustSize();
  const QRect screen = (canvas.screen() ? canvas.screen() : QGuiApplication::primaryScreen())->availableGeometry();
  QPoint at = below;
  // Goes above only when the popup does not fit below and does fit above. With a screen bottom of
  // 1000, a start at 900 and a height of 300 it would end at 1200, so it moves up if there is
  // room; otherwise it stays below.
  if (at.y() + picker->height() > screen.bottom() && above.y() - picker->height() >= screen.top())
    at = above - QPoint(0, picker->height());
  // std::clamp needs an upper bound that is not under the lower one. The inner max ensures that
  // when the picker is wider than the screen, and it then starts at the left edge.
  at.setX(std::clamp(at.x(), screen.left(), std::max(screen.left(), screen.right() - picker->width())));
  picker->move(at);
  picker->show();
  return picker;
}

}  // namespace calverin::app
