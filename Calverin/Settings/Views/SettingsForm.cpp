/*
 * Lays out a settings pane as a scrolling column of framed sections. beginSection() points rows_
 * at a new form layout, addRow() and addWide() append to that layout, and setFooter() adds a note
 * to the column beneath it. Calls are therefore made in display order, with finish() last.
 */
#include "Settings/Views/SettingsForm.h"

#include "Common/Views/Design/ViewPieces.h"

#include <QFormLayout>
#include <QFrame>
#include <QVBoxLayout>

namespace calverin::app {

QLabel* makeNote(const QString& text, const ColorToken& ink, const FontToken& font, int step, QWidget* parent) {
  // Plain text: notes show names from outside (watched folders' files, profiles).
  return inkLabel(text, font, ink, parent, LabelLook::selectable, step);
}

SettingsForm::SettingsForm(int step, QWidget* parent) : QScrollArea(parent), step_(step) {
  // Lets the body follow the width of the viewport; without it the body would keep its own size.
  setWidgetResizable(true);
  setFrameShape(QFrame::NoFrame);
  body_ = new QWidget;
  column_ = new QVBoxLayout(body_);
  column_->setContentsMargins(20, 16, 20, 16);
  column_->setSpacing(6);
  setWidget(body_);
}

void SettingsForm::beginSection(const QString& header) {
  // No rows yet means this is the first section, which needs no gap above it.
  if (rows_ != nullptr) column_->addSpacing(14);
  if (!header.isEmpty()) {
    auto* title = makeNote(header, DesignSystem::ink(), DesignSystem::subheadlineSemiboldFont(), step_, body_);
    title->setAccessibleName(header);
    column_->addWidget(title);
  }
  auto* box = new QFrame(body_);
  box->setObjectName(QStringLiteral("settingsSection"));
  box->setFrameShape(QFrame::StyledPanel);
  // A plain frame does not paint its background unless asked, so the surface colour set below
  // depends on this.
  box->setAutoFillBackground(true);
  QPalette palette = box->palette();
  // The colour is resolved once, so a form takes on a new appearance only by being built again.
  palette.setColor(QPalette::Window, DesignSystem::resolve(DesignSystem::surface()));
  box->setPalette(palette);
  rows_ = new QFormLayout(box);
  rows_->setContentsMargins(12, 10, 12, 10);
  rows_->setRowWrapPolicy(QFormLayout::DontWrapRows);
  rows_->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
  rows_->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  column_->addWidget(box);
}

void SettingsForm::addRow(const QString& label, QWidget* content) {
  // A row added before any section opens one without a header.
  if (rows_ == nullptr) beginSection();
  auto* name = makeNote(label, DesignSystem::ink(), DesignSystem::bodyFont(), step_);
  // makeNote() gives selectable text, which a control's label should not be.
  name->setTextInteractionFlags(Qt::NoTextInteraction);
  name->setBuddy(content);
  // A name the caller has already given the control is kept.
  if (content->accessibleName().isEmpty()) content->setAccessibleName(label);
  rows_->addRow(name, content);
}

void SettingsForm::addWide(QWidget* content) {
  if (rows_ == nullptr) beginSection();
  rows_->addRow(content);
}

QLabel* SettingsForm::setFooter(const QString& text) {
  auto* footer = makeNote(text, DesignSystem::inkTertiary(), DesignSystem::calloutFont(), step_, body_);
  // The footer goes into the column, below the frame. rows_ still points at that section, so a row
  // added afterwards would land above the footer.
  column_->addWidget(footer);
  return footer;
}

// The stretch takes up spare height, which keeps the sections at the top of a tall pane.
void SettingsForm::finish() { column_->addStretch(1); }

}  // namespace calverin::app
