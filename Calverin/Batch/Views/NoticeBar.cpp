#include "Batch/Views/NoticeBar.h"

#include <functional>

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "Batch/Views/BatchPieces.h"
#include "Common/Views/Design/ViewPieces.h"

namespace calverin::app {

NoticeBar::NoticeBar(const QString& text, const ColorToken& tint, QWidget* parent)
    : QWidget(parent), tint_(DesignSystem::resolve(tint)) {
  setObjectName(QStringLiteral("notice"));
  auto* row = panelBarRow(this, Qt::BottomEdge, 8, 8);
  auto* notice = new Notice(text, tint, this);
  text_ = notice->textLabel();
  // A notice can name files and values: its text is never read as markup.
  text_->setTextFormat(Qt::PlainText);
  text_->setText(text);
  row->addWidget(notice, 1, Qt::AlignTop);
  row->addStretch(0);
  actions_ = new QHBoxLayout;
  actions_->setSpacing(8);
  row->addLayout(actions_);
  row->setAlignment(actions_, Qt::AlignTop);
  batch::fitHeightToWidth(this);
}

QPushButton* NoticeBar::addAction(const QString& title, std::function<void()> action) {
  auto* button = batch::pushButton(title, this, std::move(action));
  // Several notices may each have a Dismiss: the name says which one it closes.
  button->setAccessibleDescription(text_->text());
  actions_->addWidget(button, 0, Qt::AlignVCenter);
  return button;
}

QList<QPushButton*> NoticeBar::actions() const {
  QList<QPushButton*> out;
  for (int i = 0; i < actions_->count(); ++i) {
    if (auto* b = qobject_cast<QPushButton*>(actions_->itemAt(i)->widget())) out << b;
  }
  return out;
}

}  // namespace calverin::app
