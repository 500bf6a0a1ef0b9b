/*
 * Builds the export dialog once around a FinishSheetModel and then keeps the widgets equal to that
 * model. A control's handler passes the new value to the model; the model's changed signal runs
 * refresh, which writes texts, values and visibility back while refreshing_ keeps those writes
 * from counting as edits. The consequence rows, number conflicts, Woo pickers and project list
 * depend on the model's content, so refresh has them rebuilt only when that content differs.
 * Closing goes through done, which hands over the draft and then clears the passphrases; exportNow
 * therefore takes its plan before it closes the sheet.
 */
#include "Review/Views/Finish/FinishSheet.h"

#include <calverin/kit/Audit/OutputFolder.h>

#include <algorithm>

#include <QButtonGroup>
#include <QCheckBox>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QScrollBar>
#include <QCoreApplication>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "Common/Views/Design/DesignSystem.h"
#include "Common/Views/Design/ViewPieces.h"
#include "Review/Views/Finish/FinishSymbols.h"

namespace calverin::app {

namespace {

namespace fs = std::filesystem;
using kit::ProductionExport::PrivilegeLogColumn;
using kit::ProductionExport::PrivilegeLogStyle;

// Free functions have no class tr(), so the translation context is named here. A text without a
// translation comes back as it was passed in.
QString finishSheetTr(const char* text) { return QCoreApplication::translate("FinishSheet", text); }

// Replaces the widget's whole style sheet, so a tinted widget can carry no other rule of its own.
// Refresh relies on this when it turns a line from secondary ink to danger and back.
void tint(QWidget* widget, const ColorToken& token) {
  widget->setStyleSheet(QStringLiteral("color: %1;").arg(DesignSystem::resolve(token).name()));
}

QLabel* wrappingLabel(QWidget* parent, const QString& name = {}) {
  auto* label = new QLabel(parent);
  label->setWordWrap(true);
  // Plain text keeps Qt from guessing at rich text: a file name or message with "<b>" in it is
  // shown as written.
  label->setTextFormat(Qt::PlainText);
  if (!name.isEmpty()) label->setObjectName(name);
  return label;
}

// A labelled control on one line; the label names the control for assistive technology.
QWidget* labelled(const QString& title, QWidget* control, QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* label = new QLabel(title, row);
  label->setBuddy(control);
  control->setAccessibleName(title);
  // The label has to stay the first item of the row: rebuildWoo finds it again with itemAt(0) to
  // change its text.
  layout->addWidget(label);
  // Adding the control makes the row its parent. Callers hide the returned row to hide title and
  // control together, and rebuildWoo gets from a picker to its row through parentWidget().
  layout->addWidget(control, 1);
  return row;
}

QPushButton* linkButton(const QString& title, QWidget* parent) {
  auto* button = new QPushButton(title, parent);
  button->setFlat(true);
  button->setCursor(Qt::PointingHandCursor);
  button->setStyleSheet(QStringLiteral("QPushButton { color: %1; text-align: left; border: none; padding: 0; }")
                            .arg(DesignSystem::resolve(DesignSystem::accent()).name()));
  return button;
}

// Shows the model's text in a field unless the person is in it. Equal text is left alone too,
// since setText would move the cursor to the end and drop the undo history.
void setTextKeepingEdits(QLineEdit* edit, const QString& text) {
  // What the person is typing stays as typed; the model may have refused it.
  if (edit->hasFocus() || edit->text() == text) return;
  edit->setText(text);
}

// Draws the danger border around a field whose text was not accepted; an empty style sheet brings
// the normal look back. The text itself is not touched.
void markRefused(QLineEdit* edit, bool refused) {
  edit->setStyleSheet(refused ? QStringLiteral("QLineEdit { border: 1px solid %1; }")
                                    .arg(DesignSystem::resolve(DesignSystem::danger()).name())
                              : QString());
}

QString compressionTitle(kit::PDFImageCompression compression) {
  switch (compression) {
    case kit::PDFImageCompression::lossless:
      return finishSheetTr("Lossless");
    case kit::PDFImageCompression::bilevel:
      return finishSheetTr("Black and white (1-bit)");
    case kit::PDFImageCompression::compact:
      return finishSheetTr("Compact (JPEG)");
  }
  // Reached only by a value outside the three above; its title is empty.
  return {};
}

// Selects by item data, not by position, so items can be added or moved without touching refresh.
// Data that no item has gives index -1, which leaves the box without a selection; the change
// handlers ignore negative indexes. The data must be of the kind stored with the items, such as
// int for an enum.
void selectData(QComboBox* combo, const QVariant& data) {
  const int index = combo->findData(data);
  if (index != combo->currentIndex()) combo->setCurrentIndex(index);
}

fs::path exportsName() { return std::string(kit::OutputFolder::defaultName); }

}  // namespace

FinishSheet::FinishSheet(FinishContext context, std::shared_ptr<FinishEnvironment> environment, Callbacks callbacks,
                         QWidget* parent)
    : QDialog(parent),
      model_(std::make_unique<FinishSheetModel>(std::move(context), std::move(environment))),
      callbacks_(std::move(callbacks)) {
  setObjectName(QStringLiteral("finishSheet"));
  setWindowTitle(tr("Export"));
  // Blocks the window the sheet belongs to, not the app's other windows.
  setWindowModality(Qt::WindowModal);
  // Refresh works out the room for the title from the same 620, so the two have to change
  // together.
  setFixedWidth(620);
  setMinimumHeight(480);
  setMaximumHeight(760);
  resize(620, 680);
  // The kept draft goes into the model before any widget exists: build reads the prefix,
  // designation, own size limit and certificates from the model just once, while it makes the
  // fields.
  model_->appear(callbacks_.draft);
  // A project a kept draft chose gives the review its placeholders again.
  if (callbacks_.onProjectChosen && model_->context().pseudonymise)
    callbacks_.onProjectChosen(model_->plan().pseudonymProject);
  // Has to come before the connection and the first refresh below, which use the widgets without
  // testing that they exist.
  build();
  // Every choice of the sheet, also those made later as it changes, lets the wheel scroll it.
  QCoreApplication::instance()->installEventFilter(this);
  connect(model_.get(), &FinishSheetModel::changed, this, &FinishSheet::refresh);
  refresh();
  // Findings nobody decided keep Export off until they are answered: that question has the keys first.
  if (undecidedGroup_ && !model_->plan().undecided && !undecidedGroup_->buttons().isEmpty())
    undecidedGroup_->buttons().constFirst()->setFocus(Qt::OtherFocusReason);
}

// Covers a sheet that is destroyed without having been closed. After done has run, this call does
// nothing.
FinishSheet::~FinishSheet() { keepDraftOnce(); }

void FinishSheet::setContext(FinishContext context) { model_->setContext(std::move(context)); }

// Installed on the application, so it sees the events of every widget and lets all pass except a
// wheel turn over one of this sheet's choices. Without it, scrolling the form with the pointer
// over a combo box would change that box's value unnoticed.
bool FinishSheet::eventFilter(QObject* watched, QEvent* event) {
  // Wheel events also go to QWindow objects, which are no widgets, so the type is tested before
  // the cast below.
  if (event->type() != QEvent::Wheel || scroll_ == nullptr || !watched->isWidgetType()) return false;
  auto* widget = static_cast<QWidget*>(watched);
  const bool choice = qobject_cast<QComboBox*>(widget) != nullptr ||
                      qobject_cast<QAbstractSpinBox*>(widget) != nullptr ||
                      qobject_cast<QAbstractSlider*>(widget) != nullptr;
  // Other windows, such as the new project dialog or the open list of a combo box, keep their own
  // wheel. The form's scroll bar is a QAbstractSlider too: without the last test, the event sent
  // to it below would come back into this filter and be sent again without end.
  if (!choice || widget->window() != this || widget == scroll_->verticalScrollBar()) return false;
  // Passed to the form's scroll bar instead, as if the pointer were over the form.
  QCoreApplication::sendEvent(scroll_->verticalScrollBar(), event);
  // The event stops here, so the choice under the pointer never sees it and keeps its value.
  return true;
}

// Adds a titled box to the end of the form, so sections appear in the order of these calls. It
// needs form_, which buildForm sets. The box is made without a parent and gets one when the form's
// layout takes it.
QGroupBox* FinishSheet::section(const QString& title, const QString& objectName) {
  auto* box = new QGroupBox(title);
  box->setObjectName(objectName);
  box->setAccessibleName(title);
  auto* layout = new QVBoxLayout(box);
  layout->setSpacing(6);
  form_->addWidget(box);
  return box;
}

void FinishSheet::build() {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  // Header, form and bottom bar are stacked in the order they are added to the outer layout. The
  // form must exist before the first section is built.
  buildHeader(outer);
  buildForm(outer);
  // The form's sections, in the order they are read.
  buildThisExport();
  buildOutput();
  buildPages();
  buildStamp();
  buildRecipient();
  buildSignOff();
  buildNotSent();
  // Takes up the height left over when few sections are visible, so that they stay at the top
  // instead of spreading out.
  form_->addStretch();
  // Made last, so Cancel and Export also come last to Tab.
  buildBottomBar(outer);
}

// The title and the counts above the form.
void FinishSheet::buildHeader(QVBoxLayout* outer) {
  auto* header = new QWidget(this);
  auto* headerRow = new QHBoxLayout(header);
  headerRow->setContentsMargins(24, 24, 24, 8);
  title_ = new QLabel(header);
  title_->setObjectName(QStringLiteral("finishTitle"));
  title_->setFont(DesignSystem::font(DesignSystem::titleFont()));
  tint(title_, DesignSystem::ink());
  counts_ = new QLabel(header);
  counts_->setFont(DesignSystem::font(DesignSystem::calloutFont()));
  tint(counts_, DesignSystem::inkTertiary());
  headerRow->addWidget(title_, 1);
  headerRow->addStretch();
  headerRow->addWidget(counts_, 0, Qt::AlignBaseline);
  outer->addWidget(header);
}

// The form scrolls; the bar below it stays.
void FinishSheet::buildForm(QVBoxLayout* outer) {
  auto* scroll = new QScrollArea(this);
  scroll_ = scroll;
  // The content follows the width of the view, so long labels wrap. With the horizontal bar
  // switched off, anything wider would be out of reach.
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* content = new QWidget(scroll);
  form_ = new QVBoxLayout(content);
  form_->setContentsMargins(20, 8, 20, 8);
  form_->setSpacing(12);
  scroll->setWidget(content);
  outer->addWidget(scroll, 1);
}

// This export: rows rebuilt when what they say changes.
void FinishSheet::buildThisExport() {
  thisExport_ = section(tr("This export"), QStringLiteral("thisExport"));
  thisExportFooter_ = wrappingLabel(thisExport_);
  // The footer is the section's only fixed widget. The rows are inserted at index 0 by
  // rebuildThisExport and so end up above it.
  thisExport_->layout()->addWidget(thisExportFooter_);
}

// Output: the folder the files are written to.
void FinishSheet::buildOutput() {
  auto* output = section(tr("Output"), QStringLiteral("output"));
  auto* row = new QWidget(output);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* label = new QLabel(tr("Folder"), row);
  folderText_ = new QLabel(row);
  folderText_->setObjectName(QStringLiteral("folderText"));
  folderText_->setTextFormat(Qt::PlainText);
  folderText_->setMinimumWidth(200);
  folderButton_ = new QPushButton(row);
  folderButton_->setObjectName(QStringLiteral("chooseFolder"));
  // A push button in a dialog becomes the default one when it gets the focus. Switched off here
  // and on the sheet's other buttons, so that Return still means Export.
  folderButton_->setAutoDefault(false);
  connect(folderButton_, &QPushButton::clicked, this, &FinishSheet::chooseFolder);
  layout->addWidget(label);
  layout->addWidget(folderText_, 1);
  layout->addWidget(folderButton_);
  output->layout()->addWidget(row);
  folderCaption_ = wrappingLabel(output, QStringLiteral("folderCaption"));
  output->layout()->addWidget(folderCaption_);
}

// Pages: size limit, page images, tags, archival form and the digits the rules allow.
void FinishSheet::buildPages() {
  auto* pages = section(tr("Pages"), QStringLiteral("pages"));
  sizeLimit_ = new QComboBox(pages);
  for (const auto& target : kit::DeliveryTarget::all()) {
    // The name shown is translated, while the id goes along as item data and is what the model
    // gets.
    sizeLimit_->addItem(QCoreApplication::translate("FinishSheet", target.name.c_str()),
                        QString::fromStdString(target.id));
  }
  // Refresh compares the model's target with this same "custom" to decide whether the megabytes
  // row is visible.
  sizeLimit_->addItem(tr("My own limit"), QStringLiteral("custom"));
  connect(sizeLimit_, &QComboBox::currentIndexChanged, this, [this](int index) {
    // Nearly every handler in this sheet starts this way. While refreshing_ is set, the change
    // comes from refresh writing the model's own value, and passing it on would turn it into an
    // edit. An index below 0 means that no item is selected, so there is no data to read.
    if (refreshing_ || index < 0) return;
    model_->setTargetID(sizeLimit_->itemData(index).toString().toStdString());
  });
  pages->layout()->addWidget(labelled(tr("Size limit"), sizeLimit_, pages));

  megabytes_ = new QLineEdit(pages);
  megabytes_->setObjectName(QStringLiteral("megabytes"));
  // Written only here, not by refresh, so the number is never reformatted while someone types. It
  // uses the person's locale, as the reading below does: 2.5 is shown and read as "2,5" where the
  // comma is the decimal sign.
  megabytes_->setText(QLocale().toString(model_->customMB()));
  connect(megabytes_, &QLineEdit::textChanged, this, [this](const QString& text) {
    if (refreshing_) return;
    bool ok = false;
    const double value = QLocale().toDouble(text, &ok);
    // Text that is no number stops at ok and never reaches the model. A number does reach it, and
    // a false from the model marks the field in the same way.
    markRefused(megabytes_, !(ok && model_->setCustomMB(value)));
  });
  megabytesRow_ = labelled(tr("Megabytes per file"), megabytes_, pages);
  pages->layout()->addWidget(megabytesRow_);

  pageImages_ = new QComboBox(pages);
  for (auto c :
       {kit::PDFImageCompression::lossless, kit::PDFImageCompression::bilevel, kit::PDFImageCompression::compact}) {
    // The enum value is stored as an int and cast back in the handler, so the order of the items
    // is free.
    pageImages_->addItem(compressionTitle(c), static_cast<int>(c));
  }
  pageImages_->setToolTip(
      tr("Black and white is about a third the size and changes the pixels: anything paler "
         "than mid-grey becomes white. The page that is checked is the page that is written."));
  connect(pageImages_, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (refreshing_ || index < 0) return;
    model_->setCompression(static_cast<kit::PDFImageCompression>(pageImages_->itemData(index).toInt()));
  });
  pages->layout()->addWidget(labelled(tr("Page images"), pageImages_, pages));

  tagged_ = new QCheckBox(tr("Tagged PDF for screen readers"), pages);
  tagged_->setToolTip(
      tr("Tagged, aimed at PDF/UA-1: a text layer read from the redacted pages, tags in reading "
         "order, and “Redacted” where each box is. Not yet validated with veraPDF or a screen reader."));
  connect(tagged_, &QCheckBox::toggled, this, [this](bool on) {
    if (refreshing_) return;
    model_->setTagged(on);
  });
  pages->layout()->addWidget(tagged_);
  accessibleTitle_ = new QLineEdit(pages);
  accessibleTitle_->setToolTip(
      tr("The file's only metadata is this title and the PDF/UA identifier, so put nothing "
         "in it you would not send."));
  connect(accessibleTitle_, &QLineEdit::textChanged, this, [this](const QString& t) {
    if (refreshing_) return;
    model_->setAccessibleTitle(t);
  });
  titleRow_ = labelled(tr("Title, read out by screen readers"), accessibleTitle_, pages);
  pages->layout()->addWidget(titleRow_);

  archival_ = new QCheckBox(tr("PDF/A, for court filings and archives"), pages);
  archival_->setToolTip(
      tr("Aimed at PDF/A-2b, which some courts require for filings: a colour profile and a "
         "statement of conformance are added, and nothing from the original. Not yet validated "
         "with veraPDF."));
  connect(archival_, &QCheckBox::toggled, this, [this](bool on) {
    if (refreshing_) return;
    model_->setArchival(on);
  });
  pages->layout()->addWidget(archival_);

  keepDigits_ = new QCheckBox(tr("Keep what FRCP 5.2(a) allows"), pages);
  keepDigits_->setObjectName(QStringLiteral("keepAllowedDigits"));
  keepDigits_->setToolTip(
      tr("The last four digits of SSNs, card and account numbers, and the year of birth. A box "
         "shrinks to the hidden part only when a re-read of the covered page shows exactly the "
         "permitted digits; otherwise the whole value stays covered. A minor's initials are not "
         "handled."));
  connect(keepDigits_, &QCheckBox::toggled, this, [this](bool on) {
    if (refreshing_) return;
    model_->setKeepAllowedDigits(on);
  });
  pages->layout()->addWidget(keepDigits_);

  sizeLine_ = wrappingLabel(pages, QStringLiteral("sizeLine"));
  pages->layout()->addWidget(sizeLine_);
  blackAndWhite_ = linkButton(tr("Use black and white, about a third the size"), pages);
  blackAndWhite_->setAutoDefault(false);
  // Sets the same model value as the page images box above, which then follows in refresh. The
  // button is visible only while the model offers it.
  connect(blackAndWhite_, &QPushButton::clicked, this,
          [this] { model_->setCompression(kit::PDFImageCompression::bilevel); });
  pages->layout()->addWidget(blackAndWhite_);
}

// Production stamp: prefix, first number and designation, with the range and its conflicts.
void FinishSheet::buildStamp() {
  stamp_ = section(tr("Production stamp"), QStringLiteral("productionStamp"));
  // The text is given to the constructor, before the handler is connected, so filling the field in
  // does not count as an edit.
  prefix_ = new QLineEdit(model_->prefix(), stamp_);
  prefix_->setPlaceholderText(tr("SMITH-"));
  connect(prefix_, &QLineEdit::textChanged, this, [this](const QString& t) {
    if (refreshing_) return;
    model_->setPrefix(t);
  });
  stamp_->layout()->addWidget(labelled(tr("Prefix"), prefix_, stamp_));
  start_ = new QLineEdit(stamp_);
  start_->setObjectName(QStringLiteral("firstNumber"));
  connect(start_, &QLineEdit::textChanged, this, [this](const QString& text) {
    if (refreshing_) return;
    QLocale locale;
    // Group separators are refused, not skipped: with an English locale "1,000" is marked as wrong
    // and is not read as 1000. The field is also filled without separators, so what it shows can
    // always be read back.
    locale.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
    bool ok = false;
    const qlonglong value = locale.toLongLong(text.trimmed(), &ok);
    markRefused(start_, !(ok && model_->setStart(value)));
  });
  // Return or leaving the field ends the typing: the border goes and the field shows the number
  // the model holds. Type "12a" and, if the model took 1 and then 12, the last letter was refused
  // and the field returns to 12.
  connect(start_, &QLineEdit::editingFinished, this, [this] {
    markRefused(start_, false);
    start_->setText(QString::number(static_cast<qlonglong>(model_->start())));
  });
  stamp_->layout()->addWidget(labelled(tr("First number"), start_, stamp_));
  designation_ = new QLineEdit(model_->designation(), stamp_);
  designation_->setPlaceholderText(tr("Optional, such as CONFIDENTIAL"));
  designation_->setToolTip(
      tr("Stamped on a line above each number, as a protective order asks. Your words; "
         "nothing is taken from the document."));
  connect(designation_, &QLineEdit::textChanged, this, [this](const QString& t) {
    if (refreshing_) return;
    model_->setDesignation(t);
  });
  stamp_->layout()->addWidget(labelled(tr("Designation"), designation_, stamp_));
  rangeLine_ = wrappingLabel(stamp_, QStringLiteral("stampRange"));
  ledgerLine_ = wrappingLabel(stamp_);
  tint(ledgerLine_, DesignSystem::danger());
  prefixWarning_ = wrappingLabel(stamp_);
  // The words never change, so they are set once; refresh only shows or hides the line.
  prefixWarning_->setText(
      tr("Set the matter's prefix: pages are cited by it, and the numbers continue from one "
         "export to the next."));
  tint(prefixWarning_, DesignSystem::warning());
  conflicts_ = new QWidget(stamp_);
  // The widget owns this layout. It starts empty and rebuildConflicts fills it.
  new QVBoxLayout(conflicts_);
  conflicts_->layout()->setContentsMargins(0, 0, 0, 0);
  // The casts give all entries one type, which a braced list in a range loop needs.
  for (QWidget* w : {static_cast<QWidget*>(rangeLine_), static_cast<QWidget*>(ledgerLine_),
                     static_cast<QWidget*>(prefixWarning_), conflicts_}) {
    stamp_->layout()->addWidget(w);
  }
}

// Goes to the recipient: the job, the package's items with their options, language and paper.
void FinishSheet::buildRecipient() {
  recipient_ = section(model_->recipientHeader(), QStringLiteral("recipient"));
  auto* layout = recipient_->layout();
  job_ = new QComboBox(recipient_);
  // -1 stands for no job. The handler turns it into an empty optional, and refresh selects this
  // item when the plan has no job.
  job_->addItem(tr("Choose the files yourself"), -1);
  for (auto job : kit::allEvidenceJobs()) {
    job_->addItem(QCoreApplication::translate("FinishSheet", std::string(kit::Evidence::title(job)).c_str()),
                  static_cast<int>(job));
  }
  job_->setToolTip(
      tr("A job picks the files the people who receive it expect, and the settings it needs: a "
         "searchable text layer for a production, tagged PDFs for a publication, Dutch for a Woo "
         "decision. You can change any of them after."));
  connect(job_, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (refreshing_ || index < 0) return;
    const int raw = job_->itemData(index).toInt();
    model_->apply(raw < 0 ? std::nullopt : std::optional<kit::EvidenceJob>(static_cast<kit::EvidenceJob>(raw)));
  });
  layout->addWidget(labelled(tr("Made for"), job_, recipient_));

  // Makes a row for something that always goes along: a check mark, not a box, because there is
  // nothing to switch off. Both row and label are returned, since refresh writes the documents
  // text again, while the checksums row keeps its words.
  auto included = [this](const QString& text, const QString& help) {
    auto* row = new QWidget(recipient_);
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    auto* icon = new QLabel(row);
    icon->setPixmap(FinishSymbols::icon(QStringLiteral("checkmark"), DesignSystem::resolve(DesignSystem::inkTertiary()))
                        .pixmap(14, 14));
    auto* label = new QLabel(text, row);
    label->setAccessibleName(text + tr(", always included"));
    if (!help.isEmpty()) row->setToolTip(help);
    rowLayout->addWidget(icon);
    rowLayout->addWidget(label, 1);
    return std::pair{row, label};
  };
  auto [documentsRow, documentsLabel] = included(model_->includedDocumentsText(), {});
  includedDocuments_ = documentsLabel;
  layout->addWidget(documentsRow);

  // One box for each item, in the order of allPackageItems(). Refresh pairs box and item by
  // position, so every item needs its box here, including the report, which is sometimes hidden.
  // The options of an item go directly under its box.
  for (auto item : allPackageItems()) {
    auto* box = new QCheckBox(title(item), recipient_);
    box->setObjectName(QStringLiteral("item.") + QString::fromLatin1(rawValue(item).data()));
    connect(box, &QCheckBox::toggled, this, [this, item](bool on) {
      if (refreshing_) return;
      model_->setItem(item, on);
    });
    itemBoxes_.push_back(box);
    layout->addWidget(box);
    if (item == PackageItem::privilegeLog) {
      layout->addWidget(buildPrivilegeLogOptions());
    } else if (item == PackageItem::loadFile) {
      layout->addWidget(buildLoadFileOptions());
    } else if (item == PackageItem::wooInventory) {
      layout->addWidget(buildWooAssessments());
    }
  }
  auto [checksumsRow, checksumsLabel] = included(tr("A checksums file (SHA-256) for everything above"),
                                                 tr("Anyone can check it with shasum and no other software."));
  (void)checksumsLabel;
  layout->addWidget(checksumsRow);

  language_ = new QComboBox(recipient_);
  // Each language is named in itself, so that its readers recognise it whatever language the app
  // is in; the names are therefore not translated.
  language_->addItem(QStringLiteral("English"), static_cast<int>(kit::EvidenceLanguage::en));
  language_->addItem(QStringLiteral("Nederlands"), static_cast<int>(kit::EvidenceLanguage::nl));
  language_->addItem(QStringLiteral("Français"), static_cast<int>(kit::EvidenceLanguage::fr));
  language_->setToolTip(
      tr("The language of the cover sheet, the report and the logs people read. CSV and "
         "load-file headings stay English for the systems that read them, and the Woo inventory "
         "is Dutch."));
  connect(language_, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (refreshing_ || index < 0) return;
    model_->setLanguage(static_cast<kit::EvidenceLanguage>(language_->itemData(index).toInt()));
  });
  languageRow_ = labelled(tr("Evidence in"), language_, recipient_);
  layout->addWidget(languageRow_);
  paper_ = new QComboBox(recipient_);
  paper_->addItem(QStringLiteral("A4"), static_cast<int>(kit::PaperSize::a4));
  paper_->addItem(QStringLiteral("Letter"), static_cast<int>(kit::PaperSize::letter));
  connect(paper_, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (refreshing_ || index < 0) return;
    model_->setPaper(static_cast<kit::PaperSize>(paper_->itemData(index).toInt()));
  });
  paperRow_ = labelled(tr("Paper"), paper_, recipient_);
  layout->addWidget(paperRow_);
}

// The privilege log's form and columns, under its box.
QWidget* FinishSheet::buildPrivilegeLogOptions() {
  // Refresh hides this whole widget while the privilege log is not ticked. The choices inside stay
  // in the plan, so ticking the log again shows them as they were.
  privilegeOptions_ = new QWidget(recipient_);
  auto* options = new QVBoxLayout(privilegeOptions_);
  options->setContentsMargins(24, 0, 0, 0);
  privilegeStyle_ = new QComboBox(privilegeOptions_);
  privilegeStyle_->addItem(tr("One row per page"), static_cast<int>(PrivilegeLogStyle::itemised));
  privilegeStyle_->addItem(tr("One row per ground"), static_cast<int>(PrivilegeLogStyle::categorical));
  privilegeStyle_->addItem(tr("One row per document, with a topic"), static_cast<int>(PrivilegeLogStyle::topical));
  privilegeStyle_->setToolTip(
      tr("A skeleton for counsel: Calverin fills the citation and the ground, never what "
         "the page says, and leaves date, author, recipients and description to complete."));
  connect(privilegeStyle_, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (refreshing_ || index < 0) return;
    model_->setPrivilegeLogStyle(static_cast<PrivilegeLogStyle>(privilegeStyle_->itemData(index).toInt()));
  });
  options->addWidget(labelled(tr("Privilege log"), privilegeStyle_, privilegeOptions_));
  includeRedacted_ = new QCheckBox(tr("Also list documents redacted in part"), privilegeOptions_);
  includeRedacted_->setToolTip(
      tr("Off by default: where the ground is printed on each redaction, a log of "
         "redacted documents is usually not needed, and the redaction index lists them "
         "anyway."));
  connect(includeRedacted_, &QCheckBox::toggled, this, [this](bool on) {
    if (refreshing_) return;
    model_->setPrivilegeLogIncludesRedacted(on);
  });
  options->addWidget(includeRedacted_);
  columnsRow_ = new QWidget(privilegeOptions_);
  auto* grid = new QGridLayout(columnsRow_);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setVerticalSpacing(4);
  grid->addWidget(new QLabel(tr("Columns"), columnsRow_), 0, 0);
  int n = 0;
  // Refresh ticks these boxes by position from a list of its own. A column added or moved here has
  // to be added or moved there in the same place.
  for (auto column : {PrivilegeLogColumn::id, PrivilegeLogColumn::bates, PrivilegeLogColumn::document,
                      PrivilegeLogColumn::page, PrivilegeLogColumn::date, PrivilegeLogColumn::author,
                      PrivilegeLogColumn::recipients, PrivilegeLogColumn::description, PrivilegeLogColumn::basis,
                      PrivilegeLogColumn::redactedOrWithheld, PrivilegeLogColumn::withheld}) {
    auto* columnBox = new QCheckBox(title(column), columnsRow_);
    connect(columnBox, &QCheckBox::toggled, this, [this, column](bool on) {
      if (refreshing_) return;
      model_->setPrivilegeLogColumn(column, on);
    });
    columnBoxes_.push_back(columnBox);
    // Three boxes to a row, under the heading in row 0: the fifth box has n = 4 and lands in row 1
    // + 4 / 3 = 2, column 4 % 3 = 1. The eleventh, n = 10, is in row 4, column 1.
    grid->addWidget(columnBox, 1 + n / 3, n % 3);
    ++n;
  }
  options->addWidget(columnsRow_);
  return privilegeOptions_;
}

// The load file's field names, under its box.
QWidget* FinishSheet::buildLoadFileOptions() {
  loadFileOptions_ = new QWidget(recipient_);
  auto* options = new QVBoxLayout(loadFileOptions_);
  options->setContentsMargins(24, 0, 0, 0);
  dialect_ = new QComboBox(loadFileOptions_);
  dialect_->addItem(tr("SEC Data Delivery Standards"), static_cast<int>(kit::LoadFile::Dialect::sec));
  dialect_->addItem(tr("BEGBATES and ENDBATES"), static_cast<int>(kit::LoadFile::Dialect::begEnd));
  dialect_->addItem(tr("As Calverin 1.0 wrote them"), static_cast<int>(kit::LoadFile::Dialect::classic));
  dialect_->setToolTip(
      tr("The SEC's field names, with a SHA-256 and a text file for each document. The second "
         "uses the names many review platforms use. The third is 1.0's seven fields, for a "
         "platform set up for them."));
  connect(dialect_, &QComboBox::currentIndexChanged, this, [this](int index) {
    // The dialect is stored even though its box is visible only with the load file ticked, so the
    // choice outlasts unticking.
    if (refreshing_ || index < 0) return;
    model_->setLoadFileDialect(static_cast<kit::LoadFile::Dialect>(dialect_->itemData(index).toInt()));
  });
  options->addWidget(labelled(tr("Fields"), dialect_, loadFileOptions_));
  return loadFileOptions_;
}

// The Woo inventory's assessments, folded away under its box.
QWidget* FinishSheet::buildWooAssessments() {
  wooGroup_ = new QGroupBox(recipient_);
  auto* woo = new QVBoxLayout(wooGroup_);
  woo->setContentsMargins(24, 0, 0, 0);
  auto* disclosure = new QToolButton(wooGroup_);
  disclosure->setText(tr("Assessments only you can make"));
  disclosure->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  disclosure->setArrowType(Qt::RightArrow);
  disclosure->setCheckable(true);
  disclosure->setToolTip(
      tr("Openbaar, deels openbaar and niet openbaar follow from what you redacted. Reeds "
         "openbaar and buiten reikwijdte do not, so set them here; their grounds are left "
         "empty."));
  // Left empty here: there is one picker for each output document, and rebuildWoo makes them once
  // it knows the names.
  wooRows_ = new QWidget(wooGroup_);
  new QVBoxLayout(wooRows_);
  wooRows_->layout()->setContentsMargins(0, 0, 0, 0);
  wooRows_->setVisible(false);
  // Folding hides the pickers and nothing more. An assessment already made stays in the plan.
  connect(disclosure, &QToolButton::toggled, this, [this, disclosure](bool open) {
    disclosure->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
    wooRows_->setVisible(open);
  });
  woo->addWidget(disclosure);
  woo->addWidget(wooRows_);
  wooGroup_->setFlat(true);
  return wooGroup_;
}

// Sign-off: names in the report and the certificate that signs it.
void FinishSheet::buildSignOff() {
  signOff_ = section(tr("Sign-off, in the report"), QStringLiteral("signOff"));
  // The four name fields differ only in their words and in the setter they call, so the setter
  // comes in as a member pointer. The field is returned so that refresh can fill it.
  auto field = [this](const QString& title, const QString& placeholder, void (FinishSheetModel::*set)(const QString&)) {
    auto* edit = new QLineEdit(signOff_);
    edit->setPlaceholderText(placeholder);
    connect(edit, &QLineEdit::textChanged, this, [this, set](const QString& t) {
      if (refreshing_) return;
      (model_.get()->*set)(t);
    });
    signOff_->layout()->addWidget(labelled(title, edit, signOff_));
    return edit;
  };
  reviewer_ = field(tr("Reviewed by"), tr("Name, optional"), &FinishSheetModel::setReviewer);
  approver_ = field(tr("Approved by"), tr("Name, optional"), &FinishSheetModel::setApprover);
  disclosedTo_ = field(tr("Disclosed to"), tr("Recipient, optional"), &FinishSheetModel::setDisclosedTo);
  reference_ = field(tr("Reference"), tr("Case or request number, optional"), &FinishSheetModel::setReference);
  signer_ = new QComboBox(signOff_);
  signer_->addItem(tr("No certificate"), -1);
  // The item data is the certificate's position in identities(), and the model is given that
  // position. The list is read once, so the positions must keep their meaning while the sheet is
  // open.
  for (std::size_t i = 0; i < model_->identities().size(); ++i) {
    signer_->addItem(QString::fromStdString(model_->identities()[i].first), static_cast<int>(i));
  }
  signer_->setToolTip(
      tr("The PDF report is signed inside, where a PDF reader shows it, and a .p7s signature is "
         "written beside each report file, which anyone can check with openssl cms -verify, without "
         "Calverin."));
  connect(signer_, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (refreshing_ || index < 0) return;
    const int raw = signer_->itemData(index).toInt();
    model_->setIdentityIndex(raw < 0 ? std::nullopt : std::optional<int>(raw));
  });
  signerRow_ = labelled(tr("Sign the report with"), signer_, signOff_);
  signOff_->layout()->addWidget(signerRow_);
  auto* footer = wrappingLabel(signOff_);
  footer->setText(
      tr("Your own words, signed into the report; nothing is taken from the document. A name is not "
         "proof of who it was; a signature with that person's own certificate is."));
  tint(footer, DesignSystem::inkSecondary());
  signOff_->layout()->addWidget(footer);
}

// Not sent: the report kept back, where placeholders come from and the key's passphrase.
void FinishSheet::buildNotSent() {
  notSent_ = section(model_->notSentHeader(), QStringLiteral("notSent"));
  // The report has two boxes, this one and one among the recipient's items, and both switch the
  // same item in the model. Refresh shows one of them: this one when the report is kept back, the
  // other when it is sent.
  notSentReport_ = new QCheckBox(title(PackageItem::report), notSent_);
  connect(notSentReport_, &QCheckBox::toggled, this, [this](bool on) {
    if (refreshing_) return;
    model_->setItem(PackageItem::report, on);
  });
  notSent_->layout()->addWidget(notSentReport_);
  dontSend_ = new QCheckBox(tr("Don't send the report"), notSent_);
  dontSend_->setObjectName(QStringLiteral("dontSendReport"));
  connect(dontSend_, &QCheckBox::toggled, this, [this](bool on) {
    if (refreshing_) return;
    // The box says "don't send" and the model stores the opposite, so the value is turned round
    // here and again in refresh.
    model_->setReportToRecipient(!on);
  });
  notSent_->layout()->addWidget(dontSend_);
  project_ = new QComboBox(notSent_);
  project_->setObjectName(QStringLiteral("placeholderSource"));
  project_->setToolTip(
      tr("From an Office project, a person has the placeholder the project's Office files already "
         "use, and people new to the project are added to it."));
  connect(project_, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (refreshing_ || index < 0) return;
    const int raw = project_->itemData(index).toInt();
    // "New Project…" is a command in the list and not a value, so it is handled before anything
    // reaches the model. The model gets a project only once a name has been accepted.
    if (raw == newProjectItem) {
      askProjectName();
      return;
    }
    // The item data is an index into projectList_. -1, for numbering within this export, and any
    // index past the end both give no project.
    model_->setPseudonymProject(raw < 0 || static_cast<std::size_t>(raw) >= projectList_.size()
                                    ? std::nullopt
                                    : std::optional<std::string>(projectList_[static_cast<std::size_t>(raw)]));
    // Called after the model has the choice, because the value passed on is read from the plan.
    if (callbacks_.onProjectChosen) callbacks_.onProjectChosen(model_->plan().pseudonymProject);
  });
  projectRow_ = labelled(tr("Placeholders"), project_, notSent_);
  notSent_->layout()->addWidget(projectRow_);
  passphrase_ = new QLineEdit(notSent_);
  passphrase_->setObjectName(QStringLiteral("passphrase"));
  passphrase_->setEchoMode(QLineEdit::Password);
  // Refresh never writes to this field or to the repeat below; both hold only what is typed until
  // done clears them.
  connect(passphrase_, &QLineEdit::textChanged, this, [this](const QString& t) {
    if (refreshing_) return;
    model_->setPassphrase(t);
  });
  passphraseRow_ = labelled(tr("Pseudonym key passphrase"), passphrase_, notSent_);
  notSent_->layout()->addWidget(passphraseRow_);
  repeat_ = new QLineEdit(notSent_);
  repeat_->setObjectName(QStringLiteral("repeatPassphrase"));
  repeat_->setEchoMode(QLineEdit::Password);
  connect(repeat_, &QLineEdit::textChanged, this, [this](const QString& t) {
    if (refreshing_) return;
    model_->setConfirmation(t);
  });
  repeatRow_ = labelled(tr("Repeat passphrase"), repeat_, notSent_);
  notSent_->layout()->addWidget(repeatRow_);
  notSentFooter_ = wrappingLabel(notSent_, QStringLiteral("notSentFooter"));
  notSent_->layout()->addWidget(notSentFooter_);
}

// The summary and the buttons below the form.
void FinishSheet::buildBottomBar(QVBoxLayout* outer) {
  outer->addWidget(new Rule(Qt::Horizontal, this));
  auto* bar = new QWidget(this);
  auto* barRow = new QHBoxLayout(bar);
  barRow->setContentsMargins(24, 16, 24, 16);
  barRow->setSpacing(12);
  summary_ = wrappingLabel(bar, QStringLiteral("summary"));
  summary_->setFont(DesignSystem::font(DesignSystem::calloutFont()));
  tint(summary_, DesignSystem::inkSecondary());
  barRow->addWidget(summary_, 1);
  barRow->addSpacing(12);
  cancel_ = new QPushButton(tr("Cancel"), bar);
  cancel_->setAutoDefault(false);
  // Goes through reject, as Escape does, so either way the cancel callback runs.
  connect(cancel_, &QPushButton::clicked, this, &FinishSheet::reject);
  barRow->addWidget(cancel_);
  export_ = new QPushButton(bar);
  export_->setObjectName(QStringLiteral("exportButton"));
  // Return anywhere in the sheet presses this button, unless the focused control uses the key
  // itself or the button is disabled.
  export_->setDefault(true);
  connect(export_, &QPushButton::clicked, this, &FinishSheet::exportNow);
  barRow->addWidget(export_);
  outer->addWidget(bar);
}

// Makes the rows of the first section from the model's consequences. Refresh calls it every time,
// but the rows are replaced only when their words differ from last time, so an unrelated edit
// elsewhere does not disturb them.
void FinishSheet::rebuildThisExport() {
  const auto rows = model_->consequenceRows();
  QStringList signature;
  for (const auto& row : rows) signature << QString::number(static_cast<int>(row.kind)) + row.text;
  // These texts stand on the controls inside the rows, not in the rows' own text, so they are
  // compared as well. Whether a control is ticked is left out: refresh sets that on the existing
  // widgets.
  signature << model_->undecidedText() << model_->confirmationTitle()
            << FinishSheetModel::handleOptionLabel(model_->context().consequences.mode);
  // The second test makes the first call build the rows even if the new signature equals the empty
  // one.
  if (signature == thisExportSignature_ && thisExportRows_) return;
  thisExportSignature_ = signature;
  // The rows are made anew: a control of theirs that had the keyboard gets it back below.
  QString focused;
  // The old widgets are about to go, so the object name is remembered; the new control with that
  // name gets the focus at the end.
  if (QWidget* f = focusWidget(); f && thisExportRows_ && thisExportRows_->isAncestorOf(f)) focused = f->objectName();
  if (thisExportRows_) {
    // This can run inside a signal from one of the old rows, such as the confirmation box being
    // toggled, so they are deleted later, from the event loop. Hiding them now keeps old and new
    // rows from showing together until then.
    thisExportRows_->hide();
    thisExportRows_->deleteLater();
  }
  thisExportRows_ = new QWidget(thisExport_);
  auto* layout = new QVBoxLayout(thisExportRows_);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(6);
  // Both pointers belong to the old rows. They are cleared because the new rows may lack either
  // control, and refresh takes null to mean that it is not there.
  undecidedGroup_ = nullptr;
  confirmation_ = nullptr;
  for (const auto& row : rows) {
    switch (row.kind) {
      case FinishSheetModel::ConsequenceRow::Kind::undecidedBlock: {
        auto* block = new QWidget(thisExportRows_);
        auto* column = new QVBoxLayout(block);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(4);
        auto* text = new QLabel(model_->undecidedText(), block);
        text->setFont(DesignSystem::font(DesignSystem::bodyMediumFont()));
        column->addWidget(text);
        undecidedGroup_ = new QButtonGroup(block);
        undecidedGroup_->setExclusive(true);
        auto* handle =
            new QRadioButton(FinishSheetModel::handleOptionLabel(model_->context().consequences.mode), block);
        handle->setObjectName(QStringLiteral("undecidedHandle"));
        auto* leave = new QRadioButton(tr("Leave them visible"), block);
        leave->setObjectName(QStringLiteral("undecidedLeave"));
        // The policy's value is the button's id, which is what the handler passes on and what
        // refresh compares with the plan.
        undecidedGroup_->addButton(handle, static_cast<int>(kit::UndecidedPolicy::handle));
        undecidedGroup_->addButton(leave, static_cast<int>(kit::UndecidedPolicy::leaveVisible));
        // Set before the signal is connected, so showing the earlier answer is not taken for a new
        // one. With no answer yet, both buttons stay off.
        if (const auto choice = model_->plan().undecided) {
          (*choice == kit::UndecidedPolicy::handle ? handle : leave)->setChecked(true);
        }
        // Toggled, not clicked: assistive technology toggles without a click.
        connect(undecidedGroup_, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
          // Changing from one answer to the other toggles two buttons; only the one switched on
          // carries the new answer.
          if (refreshing_ || !checked) return;
          // Rebuilding deletes the buttons: let the click finish first.
          QMetaObject::invokeMethod(
              this, [this, id] { model_->setUndecided(static_cast<kit::UndecidedPolicy>(id)); }, Qt::QueuedConnection);
        });
        column->addWidget(handle);
        column->addWidget(leave);
        if (callbacks_.onReview) {
          auto* review = linkButton(tr("Review Them"), block);
          review->setAutoDefault(false);
          connect(review, &QPushButton::clicked, this, [this] {
            // Copied before the sheet closes: reject runs the cancel callback, and after that
            // nothing of the sheet is read. The review therefore opens with the sheet already
            // closed and its draft handed over.
            auto onReview = callbacks_.onReview;
            reject();
            onReview();
          });
          column->addWidget(review);
        }
        layout->addWidget(block);
        break;
      }
      case FinishSheetModel::ConsequenceRow::Kind::text: {
        auto* line = new QWidget(thisExportRows_);
        auto* lineLayout = new QHBoxLayout(line);
        lineLayout->setContentsMargins(0, 0, 0, 0);
        auto* icon = new QLabel(line);
        const auto& color = row.attention ? DesignSystem::warning() : DesignSystem::inkTertiary();
        icon->setPixmap(FinishSymbols::icon(row.attention ? QStringLiteral("exclamationmark.triangle")
                                                          : QStringLiteral("arrow.turn.down.right"),
                                            DesignSystem::resolve(color))
                            .pixmap(14, 14));
        auto* text = wrappingLabel(line);
        text->setText(row.text);
        tint(text, DesignSystem::ink());
        lineLayout->addWidget(icon, 0, Qt::AlignTop);
        lineLayout->addWidget(text, 1);
        layout->addWidget(line);
        break;
      }
      case FinishSheetModel::ConsequenceRow::Kind::confirmation: {
        confirmation_ = new QCheckBox(model_->confirmationTitle(), thisExportRows_);
        confirmation_->setObjectName(QStringLiteral("meansToLeaveVisible"));
        confirmation_->setChecked(model_->meansToLeaveVisible());
        connect(confirmation_, &QCheckBox::toggled, this, [this](bool on) {
          if (refreshing_) return;
          model_->setMeansToLeaveVisible(on);
        });
        layout->addWidget(confirmation_);
        break;
      }
    }
  }
  // Index 0 puts the rows above the footer, which stays in the layout through every rebuild.
  static_cast<QVBoxLayout*>(thisExport_->layout())->insertWidget(0, thisExportRows_);
  // Made after the rest of the form, the rows would come last to Tab, after Export; they are the
  // first section on screen, so they come first.
  QWidget* previous = folderButton_->previousInFocusChain();
  for (QWidget* w : thisExportRows_->findChildren<QWidget*>()) {
    // Labels and plain containers take no Tab focus and are passed over.
    if (!(w->focusPolicy() & Qt::TabFocus)) continue;
    // Each control goes behind the one before it, starting from whatever came before the folder
    // button. Two controls A and B thus give: previous, A, B, folder button.
    QWidget::setTabOrder(previous, w);
    previous = w;
    // Matches by name, so a control gets the focus back only if it has an object name and is still
    // among the new rows.
    if (!focused.isEmpty() && w->objectName() == focused) w->setFocus(Qt::OtherFocusReason);
  }
}

// Replaces the conflict lines when a text or button title differs. With no conflicts at the start
// the empty lists are equal, and nothing is made.
void FinishSheet::rebuildConflicts() {
  const auto rows = model_->conflictRows();
  QStringList signature;
  for (const auto& row : rows) signature << row.text << row.buttonTitle;
  if (signature == conflictSignature_) return;
  conflictSignature_ = signature;
  auto* layout = conflicts_->layout();
  // takeAt gives up the item but not its widget, so both are dealt with here: the widget is hidden
  // and deleted later, the item at once. Taking index 0 each time ends when the layout is empty.
  while (auto* item = layout->takeAt(0)) {
    if (auto* w = item->widget()) {
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
  for (const auto& row : rows) {
    auto* line = new QWidget(conflicts_);
    auto* lineLayout = new QHBoxLayout(line);
    lineLayout->setContentsMargins(0, 0, 0, 0);
    lineLayout->setSpacing(8);
    auto* text = wrappingLabel(line);
    text->setText(row.text);
    tint(text, DesignSystem::warning());
    auto* button = linkButton(row.buttonTitle, line);
    button->setAutoDefault(false);
    // Queued, because continuing the numbering can remove the very line this button is in; the
    // click is over before the model changes.
    connect(button, &QPushButton::clicked, this, [this] {
      QMetaObject::invokeMethod(
          this, [this] { model_->continueNumbering(); }, Qt::QueuedConnection);
    });
    lineLayout->addWidget(text, 1, Qt::AlignVCenter);
    lineLayout->addWidget(button, 0, Qt::AlignVCenter);
    layout->addWidget(line);
  }
}

void FinishSheet::rebuildWoo() {
  const auto& names = model_->context().outputNames;
  // New pickers are made only when the number of documents changes. With the same number the old
  // ones stay, and the loop below gives them the current names and values.
  if (wooPickers_.size() != names.size()) {
    for (auto* picker : wooPickers_) {
      // The parent is the row made by labelled, so the title goes together with its picker.
      picker->parentWidget()->hide();
      picker->parentWidget()->deleteLater();
    }
    wooPickers_.clear();
    for (std::size_t i = 0; i < names.size(); ++i) {
      auto* picker = new QComboBox(wooRows_);
      // -1 means no assessment by hand; the handler then gives the model an empty optional for
      // this document.
      picker->addItem(tr("From the redactions"), -1);
      picker->addItem(QStringLiteral("Reeds openbaar"), static_cast<int>(kit::WooAssessment::reedsOpenbaar));
      picker->addItem(QStringLiteral("Buiten reikwijdte"), static_cast<int>(kit::WooAssessment::buitenReikwijdte));
      // The document's position is the key of its assessment in the plan. It is captured by value,
      // since each picker needs its own.
      const auto position = static_cast<std::int64_t>(i);
      connect(picker, &QComboBox::currentIndexChanged, this, [this, picker, position](int index) {
        if (refreshing_ || index < 0) return;
        const int raw = picker->itemData(index).toInt();
        model_->setWooAssessment(
            position, raw < 0 ? std::nullopt : std::optional<kit::WooAssessment>(static_cast<kit::WooAssessment>(raw)));
      });
      wooRows_->layout()->addWidget(labelled(QString::fromStdString(names[i]), picker, wooRows_));
      wooPickers_.push_back(picker);
    }
  }
  for (std::size_t i = 0; i < wooPickers_.size(); ++i) {
    auto* picker = wooPickers_[i];
    static_cast<QLabel*>(picker->parentWidget()->layout()->itemAt(0)->widget())
        ->setText(QString::fromStdString(names[i]));
    const auto& map = model_->plan().wooAssessments;
    const auto it = map.find(static_cast<std::int64_t>(i));
    // A document without an entry shows the first item. An entry with key 1 is shown by the second
    // picker.
    selectData(picker, it == map.end() ? -1 : static_cast<int>(it->second));
  }
}

// Fills the list of placeholder sources and selects the plan's project. Callers must have
// refreshing_ set: clearing and refilling the box moves its selection, and the handler would
// otherwise take that for the person's choice.
void FinishSheet::rebuildProjects() {
  const bool pseudonymise = model_->context().pseudonymise;
  const auto choices = pseudonymise ? model_->projectChoices() : std::vector<FinishSheetModel::ProjectChoice>{};
  // The count is tested too, because an empty list of choices equals the initial one, and the
  // fixed items would then never be added.
  if (choices != projectChoices_ || project_->count() == 0) {
    projectChoices_ = choices;
    projectList_.clear();
    project_->clear();
    project_->addItem(tr("Numbered for this export"), -1);
    for (std::size_t i = 0; i < choices.size(); ++i) {
      const QString name = QString::fromStdString(choices[i].name);
      project_->addItem(
          choices[i].stored ? tr("From Office project “%1”").arg(name) : tr("Into new Office project “%1”").arg(name),
          static_cast<int>(i));
      // Filled in step with the items, so an item's data finds its name here. With projects A and
      // B the box has: data -1, 0 for A, 1 for B, a separator, then the new project command. Data
      // and position differ, which is why the handler reads the data.
      projectList_.push_back(choices[i].name);
    }
    // A first project is named here as well as in the Office Files window.
    project_->insertSeparator(project_->count());
    project_->addItem(tr("New Project…"), newProjectItem);
  }
  // Stays at -1, the first item, when the plan has no project or its name is not in the list.
  int selected = -1;
  if (const auto& chosen = model_->plan().pseudonymProject) {
    const auto it = std::find(projectList_.begin(), projectList_.end(), *chosen);
    if (it != projectList_.end()) selected = static_cast<int>(it - projectList_.begin());
  }
  selectData(project_, selected);
  projectRow_->setVisible(pseudonymise);
}

// Asks for a project name in a dialog of its own and returns at once; the answer arrives through
// the dialog's buttons. Cancelling leaves the plan's earlier choice in force.
void FinishSheet::askProjectName() {
  // The picker goes back to what is chosen until a name is given.
  refreshing_ = true;
  rebuildProjects();
  refreshing_ = false;
  // One such dialog at a time: if it is already open, it is brought to the front with what was
  // typed in it.
  if (auto* open = findChild<QDialog*>(QStringLiteral("newProject"))) {
    open->raise();
    return;
  }
  auto* dialog = new QDialog(this);
  dialog->setObjectName(QStringLiteral("newProject"));
  // Deleted once closed, so the search above finds only a dialog that is still in use.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowModality(Qt::WindowModal);
  dialog->setWindowTitle(tr("New project"));
  auto* layout = new QVBoxLayout(dialog);
  auto* heading = new QLabel(tr("New project"), dialog);
  heading->setFont(DesignSystem::font(DesignSystem::titleFont()));
  layout->addWidget(heading);
  auto* hint = new QLabel(tr("The values this export pseudonymises join the project, so its Office files and later "
                             "exports give each person the same placeholder. Use a name that says what the files "
                             "are about, not who is in them: the name is stored unencrypted."),
                          dialog);
  hint->setWordWrap(true);
  layout->addWidget(hint);
  auto* name = new QLineEdit(dialog);
  name->setObjectName(QStringLiteral("name"));
  name->setPlaceholderText(tr("Name"));
  name->setAccessibleName(tr("Name"));
  layout->addWidget(name);
  auto* problem = new QLabel(dialog);
  problem->setObjectName(QStringLiteral("problem"));
  problem->setWordWrap(true);
  tint(problem, DesignSystem::danger());
  problem->hide();
  layout->addWidget(problem);
  auto* buttons = new QDialogButtonBox(dialog);
  auto* create = buttons->addButton(tr("Create"), QDialogButtonBox::AcceptRole);
  create->setDefault(true);
  buttons->addButton(tr("Cancel"), QDialogButtonBox::RejectRole);
  layout->addWidget(buttons);
  // Connected to this check instead of the dialog's accept: when the model gives a reason against
  // the name, the dialog stays open and shows it, and the person can try again.
  connect(buttons, &QDialogButtonBox::accepted, dialog, [this, dialog, name, problem] {
    if (const auto reason = model_->nameNewProject(name->text())) {
      problem->setText(*reason);
      problem->show();
      return;
    }
    if (callbacks_.onProjectChosen) callbacks_.onProjectChosen(model_->plan().pseudonymProject);
    dialog->accept();
  });
  connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  dialog->resize(420, dialog->sizeHint().height());
  dialog->open();
}

// Writes the model's whole state into the widgets, and is run at the start and on each change. The
// rebuilding methods are called from inside, so that their signals fall under the same flag.
void FinishSheet::refresh() {
  // A change signalled while the widgets are being written does not start a second pass inside the
  // first.
  if (refreshing_) return;
  refreshing_ = true;
  const auto& m = *model_;
  const auto& plan = m.plan();
  const auto& ctx = m.context();

  // One line each: the title loses its middle, a long folder path its head.
  counts_->setText(m.headerCounts());
  // The room is the sheet's width less the two 24-pixel margins, a further 12 and the counts.
  // Counts 200 pixels wide leave 360 for the title; very wide ones still leave it 80.
  const int titleRoom = 620 - 48 - 12 - counts_->sizeHint().width();
  title_->setText(title_->fontMetrics().elidedText(m.headerTitle(), Qt::ElideMiddle, std::max(titleRoom, 80)));
  // Screen readers get the whole title, not the shortened one on screen.
  title_->setAccessibleName(m.headerTitle());

  thisExport_->setVisible(m.showsThisExport());
  // Runs before the two tests below, since it can replace or remove the undecided group and the
  // confirmation box they look at.
  rebuildThisExport();
  if (undecidedGroup_) {
    // Nothing is chosen until the person chooses.
    const auto choice = plan.undecided;
    // An exclusive group does not let its checked button be switched off, so the state with no
    // answer could not be shown. Exclusivity is lifted while the buttons are set and comes back
    // right after.
    undecidedGroup_->setExclusive(false);
    for (auto* button : undecidedGroup_->buttons()) {
      button->setChecked(choice && undecidedGroup_->id(button) == static_cast<int>(*choice));
    }
    undecidedGroup_->setExclusive(true);
  }
  if (confirmation_) confirmation_->setChecked(m.meansToLeaveVisible());
  const auto footer = m.leftVisibleFooter();
  thisExportFooter_->setVisible(footer.has_value());
  thisExportFooter_->setText(footer.value_or(QString()));

  // The end of the path names the folder, so the beginning is cut. The tooltip and the accessible
  // name keep the full path.
  folderText_->setText(folderText_->fontMetrics().elidedText(m.folderText(), Qt::ElideLeft, 360));
  folderText_->setToolTip(m.folderText());
  folderText_->setAccessibleName(m.folderText());
  tint(folderText_, plan.folder ? DesignSystem::ink() : DesignSystem::inkSecondary());
  folderButton_->setText(m.folderButtonTitle());
  folderCaption_->setText(m.folderCaption());
  tint(folderCaption_, m.folderProblem() ? DesignSystem::danger() : DesignSystem::inkSecondary());

  selectData(sizeLimit_, QString::fromStdString(m.targetID()));
  sizeLimit_->setToolTip(m.targetHelp());
  megabytesRow_->setVisible(m.targetID() == "custom");
  selectData(pageImages_, static_cast<int>(m.compression()));
  tagged_->setChecked(m.isTagged());
  titleRow_->setVisible(m.isTagged());
  // A title that was never set is shown as an empty field.
  setTextKeepingEdits(accessibleTitle_, QString::fromStdString(plan.accessibleTitle.value_or(std::string())));
  archival_->setChecked(plan.archival);
  keepDigits_->setVisible(m.showsKeepAllowedDigits());
  keepDigits_->setChecked(plan.keepAllowedDigits);
  sizeLine_->setText(m.sizeSummary());
  // A count of 0 or 1 keeps the quiet colour; from 2 on the line is tinted as a warning.
  tint(sizeLine_, m.volumeCount() < 2 ? DesignSystem::inkSecondary() : DesignSystem::warning());
  blackAndWhite_->setVisible(m.offersBlackAndWhite());

  stamp_->setVisible(m.showsStamp());
  setTextKeepingEdits(prefix_, m.prefix());
  setTextKeepingEdits(start_, QString::number(static_cast<qlonglong>(m.start())));
  setTextKeepingEdits(designation_, m.designation());
  const auto range = m.stampRange();
  // Without a range the line is hidden and its old text stays in it; the text is written again
  // before it is next shown.
  rangeLine_->setVisible(range.has_value());
  if (range) rangeLine_->setText(tr("This export: %1").arg(*range));
  ledgerLine_->setVisible(m.ledgerProblem().has_value());
  ledgerLine_->setText(m.ledgerProblem().value_or(QString()));
  prefixWarning_->setVisible(m.prefixMissing());
  rebuildConflicts();

  selectData(job_, plan.job ? static_cast<int>(*plan.job) : -1);
  includedDocuments_->setText(m.includedDocumentsText());
  for (std::size_t i = 0; i < itemBoxes_.size(); ++i) {
    // Relies on buildRecipient having added the boxes in this same order.
    const auto item = allPackageItems()[i];
    itemBoxes_[i]->setChecked(plan.items.contains(item));
    // The recipient's report box gives way to its twin under Not sent when the report is kept
    // back. The other items are always visible.
    itemBoxes_[i]->setVisible(item != PackageItem::report || plan.reportToRecipient);
  }
  privilegeOptions_->setVisible(plan.items.contains(PackageItem::privilegeLog));
  selectData(privilegeStyle_, static_cast<int>(plan.privilegeLogStyle));
  // A log by ground has no use for this choice, so the box is hidden; its value stays in the plan.
  // The columns below are offered for the itemised form only.
  includeRedacted_->setVisible(plan.privilegeLogStyle != PrivilegeLogStyle::categorical);
  includeRedacted_->setChecked(plan.privilegeLogIncludesRedacted);
  columnsRow_->setVisible(plan.privilegeLogStyle == PrivilegeLogStyle::itemised);
  {
    std::size_t i = 0;
    // Same columns in the same order as in buildPrivilegeLogOptions, because the boxes are found
    // by position alone.
    for (auto column : {PrivilegeLogColumn::id, PrivilegeLogColumn::bates, PrivilegeLogColumn::document,
                        PrivilegeLogColumn::page, PrivilegeLogColumn::date, PrivilegeLogColumn::author,
                        PrivilegeLogColumn::recipients, PrivilegeLogColumn::description, PrivilegeLogColumn::basis,
                        PrivilegeLogColumn::redactedOrWithheld, PrivilegeLogColumn::withheld}) {
      columnBoxes_[i++]->setChecked(plan.privilegeLogColumns.contains(column));
    }
  }
  loadFileOptions_->setVisible(plan.items.contains(PackageItem::loadFile));
  selectData(dialect_, static_cast<int>(plan.loadFileDialect));
  wooGroup_->setVisible(plan.items.contains(PackageItem::wooInventory));
  rebuildWoo();
  // Language and paper are offered as soon as any item is chosen; with none, both rows go.
  languageRow_->setVisible(!plan.items.empty());
  paperRow_->setVisible(!plan.items.empty());
  selectData(language_, static_cast<int>(m.shownLanguage()));
  selectData(paper_, static_cast<int>(m.shownPaper()));

  signOff_->setVisible(m.showsSignOff());
  setTextKeepingEdits(reviewer_, QString::fromStdString(plan.reviewer));
  setTextKeepingEdits(approver_, QString::fromStdString(plan.approver));
  setTextKeepingEdits(disclosedTo_, QString::fromStdString(plan.disclosedTo));
  setTextKeepingEdits(reference_, QString::fromStdString(plan.reference));
  // With no certificates to choose from, the row would offer only "No certificate", so it is left
  // out.
  signerRow_->setVisible(!m.identities().empty());
  selectData(signer_, m.identityIndex() ? *m.identityIndex() : -1);

  notSentReport_->setVisible(!plan.reportToRecipient);
  notSentReport_->setChecked(plan.items.contains(PackageItem::report));
  dontSend_->setChecked(!plan.reportToRecipient);
  dontSend_->setToolTip(m.dontSendHelp());
  rebuildProjects();
  passphraseRow_->setVisible(ctx.pseudonymise);
  repeatRow_->setVisible(ctx.pseudonymise);
  const auto notSent = m.notSentFooter();
  notSentFooter_->setVisible(notSent.has_value());
  notSentFooter_->setText(notSent.value_or(QString()));
  tint(notSentFooter_, m.passphraseProblem() ? DesignSystem::danger() : DesignSystem::inkSecondary());

  summary_->setText(m.summary());
  export_->setText(m.exportTitle());
  export_->setEnabled(m.canExport());
  // Cleared last, after every write above. Until then the handlers treat each change as the
  // sheet's own.
  refreshing_ = false;
}

// Gets a folder from the callback when one is given, otherwise from a dialog, and passes it to the
// model. Cancelling either leaves the earlier folder as it was.
void FinishSheet::chooseFolder() {
  std::optional<fs::path> chosen;
  if (callbacks_.chooseFolder) {
    chosen = callbacks_.chooseFolder(model_->context());
  } else {
    QFileDialog panel(this);
    panel.setFileMode(QFileDialog::Directory);
    panel.setOption(QFileDialog::ShowDirsOnly, true);
    panel.setAcceptMode(QFileDialog::AcceptOpen);
    panel.setLabelText(QFileDialog::Accept, tr("Choose"));
    panel.setWindowTitle(
        tr("“%1” is created inside the folder you choose.").arg(QString::fromStdString(exportsName().string())));
    // Only sets where the dialog opens; the folder counts as chosen once the dialog is accepted.
    if (const auto& suggested = model_->context().suggestedFolder) {
      panel.setDirectory(QString::fromStdString(suggested->string()));
    }
    if (panel.exec() == QDialog::Accepted && !panel.selectedFiles().isEmpty()) {
      chosen = fs::path(panel.selectedFiles().front().toStdString());
    } else {
      return;
    }
  }
  if (chosen) model_->setFolder(chosen);
}

void FinishSheet::exportNow() {
  // Asks the model again and does not rely on the button being disabled.
  if (!model_->canExport()) return;
  // With no folder yet, Export asks for one and goes on by itself. If the panel is cancelled, the
  // folder has a problem or the model no longer allows the export, the sheet stays open and
  // nothing is exported.
  if (!model_->plan().folder) {
    chooseFolder();
    if (!model_->plan().folder || model_->folderProblem() || !model_->canExport()) return;
  }
  // Taken before accept, which runs done and so empties the passphrases in the model; a plan made
  // afterwards would come from a model without them.
  const FinishPlan plan = model_->exportPlan();
  // Copied along with the plan, so that nothing of the sheet is needed once it has closed. The
  // export thus starts after the draft has been handed over.
  auto onExport = callbacks_.onExport;
  accept();
  if (onExport) onExport(plan);
}

// Escape, the Cancel button and closing the window all end here. QDialog::reject runs done first,
// so the draft is handed over before the cancel callback, which is copied beforehand for use after
// the close.
void FinishSheet::reject() {
  auto onCancel = callbacks_.onCancel;
  QDialog::reject();
  if (onCancel) onCancel();
}

void FinishSheet::keepDraftOnce() {
  if (closed_) return;
  // Set before the callback runs, so that a callback which closes or destroys the sheet does not
  // hand the draft over twice.
  closed_ = true;
  if (callbacks_.keepDraft) callbacks_.keepDraft(model_->disappear());
}

// Accepting and rejecting both pass through here. The draft is taken first, while the model still
// has everything that was entered, and the passphrases are cleared after it.
void FinishSheet::done(int result) {
  keepDraftOnce();
  // The typed passphrases go with the sheet.
  if (passphrase_) passphrase_->clear();
  if (repeat_) repeat_->clear();
  // The model is cleared directly as well: clearing a field that is already empty signals nothing,
  // and its handler passes nothing on during a refresh.
  model_->setPassphrase(QString());
  model_->setConfirmation(QString());
  QDialog::done(result);
}

}  // namespace calverin::app
