/*
 * Keeps a column of notices in step with the batch model. A model signal leads to refresh, which
 * matches the bars in the layout against the model's messages by the id stored on each bar, then
 * places the unread offer below them. A button calls the model and leaves its bar alone; the bar
 * changes at the next refresh. A message bar on its way out is marked "leaving" and stays in the
 * layout until it is deleted, so code that walks the layout has to skip it.
 */
#include "Batch/Views/Messages.h"

#include <map>
#include <set>

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QVBoxLayout>

#include "Batch/Views/NoticeBar.h"
#include "Common/Model/Plural.h"

namespace calverin::app {

namespace {

// The property that ties a bar to its message. The unread offer has none, and refresh recognises
// it by the empty id.
constexpr const char* kMessageID = "messageID";

// A notice moves in from the top edge as it fades in, and out the same way; not with reduce motion.
void animate(NoticeBar* bar, bool in, std::function<void()> then = {}) {
  // With reduce motion the callback runs before animate returns, so callers must have set the
  // bar's state beforehand.
  if (DesignSystem::reduceMotion()) {
    if (then) then();
    return;
  }
  bar->setProperty("animating", true);
  // A minimum height would win over the animated maximum and keep the bar from closing to 0.
  bar->setMinimumHeight(0);
  auto* fade = new QGraphicsOpacityEffect(bar);
  bar->setGraphicsEffect(fade);
  const auto& ease = DesignSystem::easeSlow();
  auto* group = new QParallelAnimationGroup(bar);
  auto* opacity = new QPropertyAnimation(fade, "opacity", group);
  opacity->setDuration(ease.milliseconds());
  opacity->setStartValue(in ? 0.0 : 1.0);
  opacity->setEndValue(in ? 1.0 : 0.0);
  opacity->setEasingCurve(QEasingCurve::OutCubic);
  auto* height = new QPropertyAnimation(bar, "maximumHeight", group);
  height->setDuration(ease.milliseconds());
  // A bar whose text wraps can be taller than its hint, so the larger counts: hint 40 and height
  // 56 give 56.
  const int full = std::max(bar->sizeHint().height(), bar->height());
  height->setStartValue(in ? 0 : full);
  height->setEndValue(in ? full : 0);
  height->setEasingCurve(QEasingCurve::OutCubic);
  QObject::connect(group, &QAbstractAnimation::finished, bar, [bar, in, then] {
    bar->setProperty("animating", false);
    if (in) {
      // Lifts the cap so the bar can grow again when its text wraps, and drops the effect, which
      // the bar owns and deletes. A leaving bar keeps its height of 0.
      bar->setMaximumHeight(QWIDGETSIZE_MAX);
      bar->setGraphicsEffect(nullptr);
      if (bar->layout()) bar->layout()->invalidate();
    }
    if (then) then();
  });
  group->start(QAbstractAnimation::DeleteWhenStopped);
}

}  // namespace

QString Messages::unreadText(long long count) {
  return Plural::format(tr("{0, plural, one {# document was not read, so it is not in the export.} "
                           "other {# documents were not read, so they are not in the export.}}"),
                        {count});
}

Messages::Messages(BatchModel& model, QWidget* parent) : QWidget(parent), model_(model) {
  stack_ = new QVBoxLayout(this);
  stack_->setContentsMargins(0, 0, 0, 0);
  stack_->setSpacing(0);
  // Maximum lets the stack shrink but not grow past its hint, so spare height goes elsewhere in
  // the window.
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  for (auto signal : {&BatchModel::messagesChanged, &BatchModel::phaseChanged, &BatchModel::documentsChanged}) {
    connect(&model_, signal, this, &Messages::refresh);
  }
  refresh();
}

QList<NoticeBar*> Messages::notices() const {
  QList<NoticeBar*> out;
  for (int i = 0; i < stack_->count(); ++i) {
    auto* bar = qobject_cast<NoticeBar*>(stack_->itemAt(i)->widget());
    if (bar && !bar->property("leaving").toBool()) out << bar;
  }
  return out;
}

void Messages::refresh() {
  // Message notices by id: those gone leave, new ones come in, the rest stay as they are.
  std::map<QString, NoticeBar*> present;
  NoticeBar* unread = nullptr;
  for (int i = 0; i < stack_->count(); ++i) {
    auto* bar = qobject_cast<NoticeBar*>(stack_->itemAt(i)->widget());
    if (!bar || bar->property("leaving").toBool()) continue;
    const QString id = bar->property(kMessageID).toString();
    if (id.isEmpty()) {
      unread = bar;
    } else {
      present[id] = bar;
    }
  }
  std::set<QString> wanted;
  for (const auto& m : model_.messages()) wanted.insert(QString::fromStdString(m.id.toString()));
  for (auto& [id, bar] : present) {
    if (wanted.contains(id)) continue;
    // Set before animating: later refreshes then pass this bar by instead of starting its exit
    // again. If its id is posted once more meanwhile, a new bar is built.
    bar->setProperty("leaving", true);
    animate(bar, false, [bar] {
      bar->hide();
      // Deferred, because this can run inside the bar's own animation signal or the click on its
      // Dismiss button.
      bar->deleteLater();
    });
  }
  int at = 0;
  for (const auto& m : model_.messages()) {
    const QString id = QString::fromStdString(m.id.toString());
    NoticeBar* bar = nullptr;
    if (const auto found = present.find(id); found != present.end()) {
      bar = found->second;
      // Only takes the bar out of the layout; it is put back below at the next position, which
      // gives the bars the model's order.
      stack_->removeWidget(bar);
    } else {
      bar = new NoticeBar(m.text, m.isProblem ? DesignSystem::warning() : DesignSystem::inkTertiary(), this);
      bar->setProperty(kMessageID, id);
      // Copied into the handler, since the click comes long after this loop's message reference
      // has ended.
      const platform::Uuid messageID = m.id;
      bar->addAction(tr("Dismiss"), [this, messageID] { model_.dismissMessage(messageID); });
      animate(bar, true);
    }
    // Leaving notices keep their place until they are gone.
    while (at < stack_->count() && stack_->itemAt(at)->widget() &&
           stack_->itemAt(at)->widget()->property("leaving").toBool()) {
      ++at;
    }
    stack_->insertWidget(at++, bar);
  }
  // The offer for documents left unread: no transition and no Dismiss; it goes when none waits.
  const auto count = model_.unreadCount();
  if (count < 1) {
    if (unread) {
      unread->hide();
      unread->deleteLater();
      stack_->removeWidget(unread);
    }
  } else {
    const QString text = unreadText(count);
    // The text is fixed when the bar is built, so a changed count needs a new bar: going from 3 to
    // 2 replaces it, while a second refresh at 2 keeps it.
    if (unread && unread->textLabel()->text() != text) {
      unread->hide();
      unread->deleteLater();
      stack_->removeWidget(unread);
      unread = nullptr;
    }
    if (!unread) {
      unread = new NoticeBar(text, DesignSystem::warning(), this);
      unread->addAction(tr("Read Them"), [this] { model_.readUnread(); });
      unread->addAction(tr("Remove Them"), [this] { model_.removeUnread(); });
    } else {
      stack_->removeWidget(unread);
    }
    // Added at the end each time, so the offer stays below messages that came in since.
    stack_->addWidget(unread);
  }
}

}  // namespace calverin::app
