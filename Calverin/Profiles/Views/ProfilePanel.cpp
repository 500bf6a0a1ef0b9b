/*
 * Shows the list of profiles beside an editor form and keeps both in step with the store. A change
 * made in the form goes through edit, which copies the model's draft, alters the copy and hands it
 * back; in the other direction, store signals call refresh or refreshSelection to fill the widgets
 * again. Both directions share refreshing_, which is up while widgets are being filled so that the
 * signals they emit are not taken for edits. The widgets must exist before the first refresh, so
 * the constructor builds, connects and then refreshes.
 */
#include "Profiles/Views/ProfilePanel.h"

#include <chrono>

#include <QAction>
#include <unordered_map>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <calverin/kit/Profiles/Presets.h>

#include "Common/Views/Design/ViewPieces.h"
#include "Common/Views/Wording/Localized.h"

namespace calverin::app {
using kit::RedactionProfile;
namespace E = ProfileEditing;

namespace {

// The order here is the order in the combo box. The values are doubles because refreshEditor
// compares them with the profile's dpi for exact equality.
constexpr double kResolutions[] = {150, 200, 300, 400, 600};

// Adds a heading and an empty box to `into` and returns the box without a layout; the caller must
// install one, as the build methods do by passing the box to a layout's constructor. Adding it to
// `into` also gives the box its parent and so its owner.
QWidget* section(const QString& header, QVBoxLayout* into) {
  into->addWidget(inkLabel(header, DesignSystem::bodySemiboldFont(), DesignSystem::ink()));
  auto* box = new QWidget;
  box->setAutoFillBackground(true);
  into->addWidget(box);
  return box;
}

// Takes the first of the locale's interface languages, so a list of "de-DE", "de" gives "de-DE";
// an empty list gives "en". The result only decides how language names are worded, not which
// languages are recognised.
std::string interfaceLanguage() {
  const QStringList languages = QLocale().uiLanguages();
  return languages.isEmpty() ? std::string("en") : languages.front().toStdString();
}

}  // namespace

// Builds a dialog whose only outcome is accepted or rejected: it changes no profile itself. The
// caller reads the result of exec and stores the permission.
UnattendedAcknowledgement::UnattendedAcknowledgement(QWidget* parent) : QDialog(parent) {
  setWindowModality(Qt::WindowModal);
  setWindowTitle(tr("Redacting without review"));
  auto* layout = new QVBoxLayout(this);
  layout->setSpacing(12);
  layout->setContentsMargins(16, 16, 16, 16);
  setFixedWidth(520);
  layout->addWidget(inkLabel(tr("Redacting without review"), DesignSystem::titleFont(), DesignSystem::ink()));
  //: SAFETY — the unattended-mode acknowledgement: what detection misses, what the verification pass checks and
  //: does not check, and what happens with nobody looking. Every limit must be kept.
  layout->addWidget(inkLabel(
      Localized::safety(QStringLiteral("UnattendedAcknowledgement.body"),
                        QStringLiteral("Calverin's detection is best-effort. It misses things — names, addresses and "
                                       "non-Latin text most of all — and the verification pass only checks the regions "
                                       "that were redacted, not the ones that were missed.\n\nWith this on, documents "
                                       "are redacted and written with nobody looking at them. Anything that fails "
                                       "verification is not delivered, and every report records that the output was "
                                       "unattended. What no machine can catch is what was never found.")),
      DesignSystem::bodyFont(), DesignSystem::inkSecondary()));
  confirm_ = new QCheckBox(Localized::safety(QStringLiteral("UnattendedAcknowledgement.confirm"),
                                             QStringLiteral("I understand that nobody will review these documents.")));
  confirm_->setFont(DesignSystem::font(DesignSystem::bodyMediumFont()));
  layout->addWidget(confirm_);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  buttons->addStretch();
  auto* cancel = new QPushButton(tr("Cancel"));
  allow_ = new QPushButton(tr("Allow"));
  allow_->setDefault(true);
  // Starts disabled to match the unticked box. The toggled connection below then carries each
  // change of the box over, so unticking it takes Allow away again.
  allow_->setEnabled(false);
  buttons->addWidget(cancel);
  buttons->addWidget(allow_);
  layout->addLayout(buttons);
  connect(confirm_, &QCheckBox::toggled, allow_, &QPushButton::setEnabled);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(allow_, &QPushButton::clicked, this, &QDialog::accept);
}

// Sets up the two questions the panel can ask, builds both columns, and connects to the store
// last, because the refresh handlers use the list, the stacked pages and the editor's controls
// without checking that they exist.
ProfilePanel::ProfilePanel(ProfileStore& store, QWidget* parent) : QWidget(parent), store_(store), model_(store) {
  setAccessibleName(tr("Profiles"));
  // deleteWithConfirmation asks through this and deletes only when it returns true.
  confirmDelete_ = [this](const QString& title, const QString& message) {
    return askDestructive(this, title, message, tr("Delete"), tr("Cancel"));
  };
  // Blocks until the dialog is closed. Closing it without pressing Allow counts as a refusal,
  // since only Accepted gives true.
  acknowledge_ = [this] {
    UnattendedAcknowledgement sheet(this);
    return sheet.exec() == QDialog::Accepted;
  };

  auto* listColumn = new QWidget;
  buildList(listColumn);
  detail_ = new QStackedWidget;
  auto* empty = new QWidget;
  auto* emptyLayout = new QVBoxLayout(empty);
  emptyLayout->addStretch();
  auto* emptyTitle = inkLabel(tr("No profile selected"), DesignSystem::titleFont(), DesignSystem::ink());
  emptyTitle->setAlignment(Qt::AlignCenter);
  auto* emptyText = inkLabel(tr("Choose a profile, or make one with the plus button."), DesignSystem::bodyFont(),
                             DesignSystem::inkSecondary());
  emptyText->setAlignment(Qt::AlignCenter);
  emptyLayout->addWidget(emptyTitle);
  emptyLayout->addWidget(emptyText);
  emptyLayout->addStretch();
  // The empty page must be added first: refreshEditor picks pages by number, 0 for this one and 1
  // for the editor.
  detail_->addWidget(empty);
  buildEditor();
  detail_->addWidget(editorPage_);

  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  listColumn->setFixedWidth(220);
  layout->addWidget(listColumn);
  layout->addWidget(new Rule(Qt::Vertical));
  layout->addWidget(detail_, 1);

  // Each of these can alter what a row shows, which rows exist or which buttons apply, so they
  // lead to a full refresh that rebuilds the list.
  for (auto signal : {&ProfileStore::profilesChanged, &ProfileStore::draftsChanged, &ProfileStore::problemChanged,
                      &ProfileStore::noticesChanged, &ProfileStore::managedChanged}) {
    connect(&store_, signal, this, &ProfilePanel::refresh);
  }
  // Choosing another profile changes no row: only the selection, the editor and the bar follow.
  connect(&store_, &ProfileStore::editingChanged, this, &ProfilePanel::refreshSelection);
  model_.ensureSelection();
  refresh();
}

// The selection is checked again on each showing. No widget is filled here; that is left to the
// handlers connected to the store's signals.
void ProfilePanel::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  model_.ensureSelection();
}

// Builds the left column: the list, the organisation's notices and the add and remove bar. The
// rows and notice texts stay empty until refreshList fills them.
void ProfilePanel::buildList(QWidget* column) {
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(inkLabel(tr("Profiles"), DesignSystem::bodySemiboldFont(), DesignSystem::ink()));
  list_ = new QListWidget;
  list_->setAccessibleName(tr("Profiles"));
  layout->addWidget(list_, 1);
  noticesHeader_ = inkLabel(tr("From your organisation"), DesignSystem::bodySemiboldFont(), DesignSystem::ink());
  notices_ = inkLabel({}, DesignSystem::calloutFont(), DesignSystem::warning());
  layout->addWidget(noticesHeader_);
  layout->addWidget(notices_);
  layout->addWidget(new Rule);

  auto* barRow = new QHBoxLayout;
  add_ = new QToolButton;
  add_->setText(QStringLiteral("+"));
  add_->setAutoRaise(true);
  // Splits the button in two: pressing the plus makes a blank profile at once, and the arrow
  // beside it opens the menu.
  add_->setPopupMode(QToolButton::MenuButtonPopup);
  add_->setAccessibleName(tr("Add a profile"));
  auto* menu = new QMenu(add_);
  menu->addAction(tr("New Profile"), this, [this] { model_.newProfile(); });
  // Created without a text because its title depends on the selection; the aboutToShow handler
  // below fills it in just before the menu can be seen.
  QAction* duplicate = menu->addAction(QString(), this, [this] { model_.duplicateSelection(); });
  menu->addSeparator();
  QMenu* presets = menu->addMenu(tr("New from Preset"));
  for (const RedactionProfile& preset : kit::Presets::all()) {
    // The preset is captured by value, since the action can be triggered long after the loop
    // variable has gone.
    presets->addAction(ProfileStore::displayName(preset), this, [this, preset] { model_.newProfile(preset); });
  }
  // Asking the model on each opening saves every change of selection from having to update the
  // menu. With nothing selected the action is greyed out.
  connect(menu, &QMenu::aboutToShow, this, [this, duplicate] {
    duplicate->setText(model_.duplicateTitle());
    duplicate->setEnabled(model_.selected().has_value());
  });
  add_->setMenu(menu);
  connect(add_, &QToolButton::clicked, this, [this] { model_.newProfile(); });
  remove_ = new QToolButton;
  remove_->setText(QStringLiteral("−"));
  remove_->setAutoRaise(true);
  remove_->setAccessibleName(tr("Delete the selected profile"));
  connect(remove_, &QToolButton::clicked, this, &ProfilePanel::deleteWithConfirmation);
  barRow->addWidget(add_);
  barRow->addWidget(remove_);
  barRow->addStretch();
  layout->addLayout(barRow);

  connect(list_, &QListWidget::currentRowChanged, this, [this](int row) {
    // Filling the list moves the current row too, and that must not select anything. A row of -1
    // means no current row, for which item() would return null.
    if (refreshing_ || row < 0) return;
    // The id travels with the row as user data, so selecting does not depend on the list and the
    // store being in the same order.
    model_.select(list_->item(row)->data(Qt::UserRole).toString().toStdString());
  });
  // WidgetShortcut limits the key to the list having the focus. With a wider context, pressing
  // Delete in a text field of the editor could ask to delete the whole profile.
  auto* deleteKey = new QShortcut(QKeySequence::Delete, list_, nullptr, nullptr, Qt::WidgetShortcut);
  connect(deleteKey, &QShortcut::activated, this, &ProfilePanel::deleteWithConfirmation);
}

// Shared by the minus button and the Delete key. The model can turn the request down before any
// question is asked, and the title and message are read only after it has agreed.
void ProfilePanel::deleteWithConfirmation() {
  if (!model_.requestDelete()) return;
  if (confirmDelete_(model_.deleteTitle(), model_.deleteMessage())) model_.deleteSelection();
}

// The one way from a form control to the draft. The guard matters because setChecked and setValue
// emit the same signals as the user's own changes. A profile with version 1200, for example, is
// shown as 999 by the spin box, and without the guard merely displaying it would write 999 into
// the draft. The change works on a copy, so the model receives one finished draft.
void ProfilePanel::edit(const std::function<void(RedactionProfile&)>& change) {
  if (refreshing_) return;
  RedactionProfile draft = model_.draft();
  change(draft);
  model_.setDraft(draft);
}

// Builds the editor page once; later selections only refill it. The form scrolls, while the save
// bar is added to the page below the scroll area and so stays in view however long the form is.
void ProfilePanel::buildEditor() {
  editorPage_ = new QWidget;
  auto* pageLayout = new QVBoxLayout(editorPage_);
  pageLayout->setContentsMargins(0, 0, 0, 0);
  pageLayout->setSpacing(0);
  auto* scroll = framelessScroll();
  auto* form = new QWidget;
  auto* column = columnOn(form, {16, 12, 16, 12});
  // Kept outside settings_, so that disabling settings_ for a managed profile does not grey out
  // the notice that explains it.
  managedNotice_ =
      new Notice(tr("Deployed by your organisation, so it cannot be changed here; duplicate it to make your own."),
                 DesignSystem::inkTertiary());
  column->addWidget(managedNotice_);
  settings_ = new QWidget;
  auto* settingsColumn = new QVBoxLayout(settings_);
  settingsColumn->setContentsMargins(0, 0, 0, 0);
  column->addWidget(settings_);
  column->addStretch();
  scroll->setWidget(form);
  pageLayout->addWidget(scroll, 1);

  // The sections appear in the order of these calls.
  buildOutputSection(settingsColumn);
  buildAllowedSection(settingsColumn);
  buildReadingSection(settingsColumn);
  buildStampSection(settingsColumn);
  buildRulesSection(settingsColumn);
  buildSaveBar(pageLayout);
}

// Output: name, version, resolution, compression, box widths and output naming.
void ProfilePanel::buildOutputSection(QVBoxLayout* settingsColumn) {
  auto* output = new QFormLayout(section(tr("Output"), settingsColumn));
  name_ = new QLineEdit;
  name_->setAccessibleName(tr("Name"));
  output->addRow(tr("Name"), name_);
  // textEdited fires for typing but not for setText, so refilling the field does not come back as
  // an edit. The other text fields that write to the draft use it too.
  connect(name_, &QLineEdit::textEdited, this,
          [this](const QString& text) { edit([&](RedactionProfile& p) { p.name = text.toStdString(); }); });
  version_ = new QSpinBox;
  version_->setRange(1, 999);
  version_->setAccessibleName(tr("Version"));
  output->addRow(tr("Version"), version_);
  // valueChanged also fires when refreshEditor sets the value, so this connection depends on the
  // guard in edit.
  connect(version_, &QSpinBox::valueChanged, this,
          [this](int value) { edit([&](RedactionProfile& p) { p.version = value; }); });
  dpi_ = new QComboBox;
  dpi_->setAccessibleName(tr("Resolution"));
  // The label is a whole number for reading, the item data is the exact double: 150.0 is shown as
  // "150 DPI" and stored as 150.0.
  for (double dpi : kResolutions) dpi_->addItem(tr("%1 DPI").arg(static_cast<int>(dpi)), dpi);
  output->addRow(tr("Resolution"), dpi_);
  // activated reports only a choice made by the user, not setCurrentIndex, which refreshEditor
  // calls.
  connect(dpi_, &QComboBox::activated, this,
          [this](int index) { edit([&](RedactionProfile& p) { p.dpi = dpi_->itemData(index).toDouble(); }); });
  compression_ = new QComboBox;
  compression_->setAccessibleName(tr("Compression"));
  // The enum value is kept as item data and cast back on a choice, so these items can be reordered
  // without changing what is stored.
  compression_->addItem(tr("Lossless"), static_cast<int>(kit::PDFImageCompression::lossless));
  compression_->addItem(tr("Compact (JPEG)"), static_cast<int>(kit::PDFImageCompression::compact));
  compression_->addItem(tr("Black and white (1-bit)"), static_cast<int>(kit::PDFImageCompression::bilevel));
  output->addRow(tr("Compression"), compression_);
  connect(compression_, &QComboBox::activated, this, [this](int index) {
    edit([&](RedactionProfile& p) {
      p.compression = static_cast<kit::PDFImageCompression>(compression_->itemData(index).toInt());
    });
  });
  boxWidths_ = new QComboBox;
  boxWidths_->setAccessibleName(tr("Box widths"));
  // Here the position carries the meaning: index 0 stores no step and index 1 stores 0.15, so
  // these two items must keep their order, here and in refreshEditor.
  boxWidths_->addItem(tr("Small steps, about five characters"));
  boxWidths_->addItem(tr("Wide steps, 15% of the page"));
  output->addRow(tr("Box widths"), boxWidths_);
  connect(boxWidths_, &QComboBox::activated, this, [this](int index) {
    edit([&](RedactionProfile& p) { p.boxWidthStep = index == 1 ? std::optional<double>(0.15) : std::nullopt; });
  });
  naming_ = new QLineEdit;
  // Only a hint in the empty field; it is not written to the profile, whose outputNaming stays
  // empty.
  naming_->setPlaceholderText(QStringLiteral("{name}"));
  naming_->setFont(DesignSystem::font(DesignSystem::monoCalloutFont()));
  naming_->setAccessibleName(tr("Output naming"));
  output->addRow(tr("Output naming"), naming_);
  connect(naming_, &QLineEdit::textEdited, this,
          [this](const QString& text) { edit([&](RedactionProfile& p) { p.outputNaming = text.toStdString(); }); });
}

// What this profile is allowed to do: the input hash, how documents start, unattended use.
void ProfilePanel::buildAllowedSection(QVBoxLayout* settingsColumn) {
  auto* allowed = new QVBoxLayout(section(tr("What this profile is allowed to do"), settingsColumn));
  inputHash_ = new QCheckBox(tr("Record the input hash"));
  allowed->addWidget(inputHash_);
  allowed->addWidget(
      secondaryLabel(tr("Ties the report to the original file, which also lets anyone holding both confirm "
                        "a guess about the unredacted document.")));
  connect(inputHash_, &QCheckBox::toggled, this,
          [this](bool on) { edit([&](RedactionProfile& p) { p.recordInputHash = on; }); });
  auto* startRow = new QFormLayout;
  startAs_ = new QComboBox;
  startAs_->setAccessibleName(tr("New documents start as"));
  // Index 1 is read as pseudonymise being on, so the order of these two items matters.
  startAs_->addItem(tr("Redact"));
  startAs_->addItem(tr("Pseudonymise"));
  startRow->addRow(tr("New documents start as"), startAs_);
  allowed->addLayout(startRow);
  allowed->addWidget(
      secondaryLabel(tr("Pseudonymise replaces each value with a placeholder, (PERSON-1), the same for the "
                        "same value in every document. The review's switch changes it per document.")));
  connect(startAs_, &QComboBox::activated, this,
          [this](int index) { edit([&](RedactionProfile& p) { p.pseudonymise = index == 1; }); });
  unattended_ = new QCheckBox(tr("Allow unattended use"));
  allowed->addWidget(unattended_);
  unattendedDescription_ = secondaryLabel({});
  allowed->addWidget(unattendedDescription_);
  // Toggled, not clicked: a screen reader's toggle action must go through the same acknowledgement.
  connect(unattended_, &QCheckBox::toggled, this, [this](bool on) {
    // The guard in edit would come too late here: without this one, selecting a profile that
    // already allows unattended use would tick the box and open the acknowledgement.
    if (refreshing_) return;
    if (on) {
      {
        // Without the blocker, unticking would emit toggled(false), run this handler again and
        // record unattended use as switched off before the question was even asked. The tick comes
        // back when refreshEditor finds the permission in the profile.
        const QSignalBlocker quiet(unattended_);
        unattended_->setChecked(false);  // stays off until "Allow"
      }
      askForAcknowledgement();
    } else {
      // Switching off asks nothing and takes effect on the draft at once.
      edit([](RedactionProfile& p) { E::switchUnattendedOff(p); });
    }
  });
}

// Reading: the recognition languages.
void ProfilePanel::buildReadingSection(QVBoxLayout* settingsColumn) {
  auto* reading = new QVBoxLayout(section(tr("Reading"), settingsColumn));
  auto* languagesRow = new QFormLayout;
  languages_ = new QToolButton;
  languages_->setPopupMode(QToolButton::InstantPopup);
  languages_->setAccessibleName(tr("Recognition languages"));
  // Starts empty and is filled by refreshLanguages each time it is about to open, so its ticks
  // match the draft at that moment.
  languages_->setMenu(new QMenu(languages_));
  connect(languages_->menu(), &QMenu::aboutToShow, this, &ProfilePanel::refreshLanguages);
  languagesRow->addRow(tr("Languages"), languages_);
  reading->addLayout(languagesRow);
  reading->addWidget(inkLabel(tr("Text recognition reads only the languages installed on this computer. Asking for "
                                 "a language it cannot read is not an error — those lines are reported as unread "
                                 "rather than passed over in silence."),
                              DesignSystem::calloutFont(), DesignSystem::inkTertiary()));
}

// Production stamp: on or off, and its prefix, start, digits and corner.
void ProfilePanel::buildStampSection(QVBoxLayout* settingsColumn) {
  auto* stampSection = new QVBoxLayout(section(tr("Production stamp"), settingsColumn));
  stamp_ = new QCheckBox(tr("Stamp a production number on every page"));
  stampSection->addWidget(stamp_);
  stampSection->addWidget(
      secondaryLabel(tr("A Bates number, drawn into the page image after the redactions; in a batch "
                        "the sequence runs on across documents.")));
  // Unticking drops the whole stamp, including its prefix, start, digits and corner. Ticking again
  // begins from the default stamp rather than from the earlier values.
  connect(stamp_, &QCheckBox::toggled, this, [this](bool on) {
    edit([&](RedactionProfile& p) { p.productionStamp = on ? std::optional(E::defaultStamp()) : std::nullopt; });
  });
  // One widget holds all the stamp's rows, so refreshEditor can show or hide them together.
  stampFields_ = new QWidget;
  auto* stampForm = new QFormLayout(stampFields_);
  stampPrefix_ = new QLineEdit;
  stampPrefix_->setAccessibleName(tr("Prefix"));
  stampStart_ = new QLineEdit;
  stampStart_->setAccessibleName(tr("Start at"));
  stampDigits_ = new QLineEdit;
  stampDigits_->setAccessibleName(tr("Digits"));
  stampCorner_ = new QComboBox;
  stampCorner_->setAccessibleName(tr("Position"));
  for (auto corner : {kit::ProductionStamp::Corner::bottomRight, kit::ProductionStamp::Corner::bottomLeft,
                      kit::ProductionStamp::Corner::topRight, kit::ProductionStamp::Corner::topLeft}) {
    // The title is passed with its length, so it need not end in a zero byte. The corner itself is
    // kept as item data, which makes the order of the list free.
    stampCorner_->addItem(Localized::Catalog::current().freeText(QString::fromUtf8(
                              kit::ProductionStamp::title(corner).data(), kit::ProductionStamp::title(corner).size())),
                          static_cast<int>(corner));
  }
  stampExample_ = inkLabel({}, DesignSystem::monoCalloutFont(), DesignSystem::ink());
  stampForm->addRow(tr("Prefix"), stampPrefix_);
  stampForm->addRow(tr("Start at"), stampStart_);
  stampForm->addRow(tr("Digits"), stampDigits_);
  stampForm->addRow(tr("Position"), stampCorner_);
  stampForm->addRow(tr("Example"), stampExample_);
  stampSection->addWidget(stampFields_);
  connect(stampPrefix_, &QLineEdit::textEdited, this, [this](const QString& text) {
    edit([&](RedactionProfile& p) {
      // The stamp is optional, so this and the three handlers below check for it before writing
      // through it.
      if (p.productionStamp) p.productionStamp->prefix = text.toStdString();
    });
  });
  connect(stampStart_, &QLineEdit::textEdited, this, [this](const QString& text) {
    edit([&](RedactionProfile& p) {
      // The raw text is handed on, unlike the prefix, because the profile holds a number. What the
      // user is typing stays in the field, since refreshEditor leaves it alone while it has the
      // focus.
      if (p.productionStamp) E::setStampStart(*p.productionStamp, text);
    });
  });
  connect(stampDigits_, &QLineEdit::textEdited, this, [this](const QString& text) {
    edit([&](RedactionProfile& p) {
      if (p.productionStamp) E::setStampDigits(*p.productionStamp, text);
    });
  });
  connect(stampCorner_, &QComboBox::activated, this, [this](int index) {
    edit([&](RedactionProfile& p) {
      if (p.productionStamp) {
        p.productionStamp->corner = static_cast<kit::ProductionStamp::Corner>(stampCorner_->itemData(index).toInt());
      }
    });
  });
}

// Custom rules: the list, and the label and pattern of a new one.
void ProfilePanel::buildRulesSection(QVBoxLayout* settingsColumn) {
  auto* rules = new QVBoxLayout(section(tr("Custom rules"), settingsColumn));
  // A nested layout for the rule rows alone, so refreshRules can empty and refill it without
  // touching the entry fields below.
  rulesRows_ = new QVBoxLayout;
  rules->addLayout(rulesRows_);
  auto* ruleForm = new QFormLayout;
  ruleLabel_ = new QLineEdit;
  ruleLabel_->setAccessibleName(tr("Label"));
  rulePattern_ = new QLineEdit;
  rulePattern_->setAccessibleName(tr("Regular expression"));
  rulePattern_->setFont(DesignSystem::font(DesignSystem::monoCalloutFont()));
  ruleForm->addRow(tr("Label"), ruleLabel_);
  ruleForm->addRow(tr("Regular expression"), rulePattern_);
  rules->addLayout(ruleForm);
  auto* ruleButtons = new QHBoxLayout;
  ruleProblem_ = inkLabel({}, DesignSystem::calloutFont(), DesignSystem::danger());
  addRule_ = new QPushButton(tr("Add Rule"));
  addRule_->setEnabled(false);
  ruleButtons->addWidget(ruleProblem_, 1);
  ruleButtons->addWidget(addRule_);
  rules->addLayout(ruleButtons);
  rules->addWidget(inkLabel(tr("Matches are treated as certain and highlighted for review like every finding. Test a "
                               "pattern on a document before relying on it."),
                            DesignSystem::calloutFont(), DesignSystem::inkTertiary()));
  // One handler for both the button and Return in the pattern field. It captures only the panel,
  // so each connection can hold its own copy.
  auto addRule = [this] {
    // Return and the button obey the same condition, so no rule is stored without a label.
    if (ruleLabel_->text().isEmpty() || rulePattern_->text().isEmpty()) return;
    // edit returns nothing, so the outcome is carried out of the change through this variable.
    // Empty means no problem was reported.
    std::optional<QString> problem;
    edit([&](RedactionProfile& p) {
      problem = E::addRule(p, ruleLabel_->text().toStdString(), rulePattern_->text().toStdString());
    });
    if (problem) {
      // The label and pattern stay in their fields so that they can be corrected; the first change
      // to either runs fieldsChanged, which clears the message.
      ruleProblem_->setText(*problem);
      return;
    }
    ruleLabel_->clear();
    rulePattern_->clear();
    ruleProblem_->clear();
    addRule_->setEnabled(false);
  };
  // Any change to either field makes the last message out of date. The button needs both fields
  // filled, the same test that addRule makes.
  auto fieldsChanged = [this] {
    ruleProblem_->clear();
    addRule_->setEnabled(!ruleLabel_->text().isEmpty() && !rulePattern_->text().isEmpty());
  };
  connect(ruleLabel_, &QLineEdit::textChanged, this, fieldsChanged);
  connect(rulePattern_, &QLineEdit::textChanged, this, fieldsChanged);
  connect(rulePattern_, &QLineEdit::returnPressed, this, addRule);
  connect(addRule_, &QPushButton::clicked, this, addRule);
}

// The bar of unsaved changes and messages, below the form.
void ProfilePanel::buildSaveBar(QVBoxLayout* pageLayout) {
  // The message, the buttons and the rule above them share this widget, so refreshBar can hide the
  // whole bar at once.
  bar_ = new QWidget;
  auto* barColumn = new QVBoxLayout(bar_);
  barColumn->setContentsMargins(0, 0, 0, 0);
  barColumn->addWidget(new Rule);
  auto* barRow = new QHBoxLayout;
  barRow->setContentsMargins(16, 8, 16, 8);
  barRow->setSpacing(8);
  barMessage_ = secondaryLabel({});
  // Has no text yet, because it is either Revert or Discard; refreshBar decides which.
  revert_ = new QPushButton;
  save_ = new QPushButton(tr("Save"));
  save_->setDefault(true);
  barRow->addWidget(barMessage_, 1);
  barRow->addWidget(revert_);
  barRow->addWidget(save_);
  barColumn->addLayout(barRow);
  pageLayout->addWidget(bar_);
  connect(revert_, &QPushButton::clicked, this, [this] { model_.revertOrDiscard(); });
  connect(save_, &QPushButton::clicked, this, [this] { model_.save(); });
  auto* saveKey = new QShortcut(QKeySequence::Save, this);
  connect(saveKey, &QShortcut::activated, this, [this] {
    // The shortcut can fire with the focus outside the bar, and even when no profile is selected,
    // so it checks that the Save button is on show and enabled. isVisibleTo looks at the widgets
    // between the bar and the panel, so a bar on the hidden editor page does not count.
    if (bar_->isVisibleTo(this) && save_->isVisibleTo(this) && save_->isEnabled()) model_.save();
  });
}

// The model is told that the question is open for exactly as long as acknowledge_ blocks. A
// refusal leaves the draft untouched; an agreement is recorded with the time at which the dialog
// closed, not the time at which the box was ticked.
void ProfilePanel::askForAcknowledgement() {
  model_.setShowingAcknowledgement(true);
  const bool allowed = acknowledge_();
  model_.setShowingAcknowledgement(false);
  if (allowed) edit([](RedactionProfile& p) { E::allowUnattended(p, std::chrono::system_clock::now()); });
}

void ProfilePanel::refresh() {
  // Done before the flag goes up: if the selection changes here and editingChanged leads to
  // refreshSelection, that method lowers refreshing_ on its way out, and the filling below would
  // then run unguarded.
  model_.ensureSelection();
  refreshing_ = true;
  refreshList();
  refreshEditor();
  refreshBar();
  refreshing_ = false;
}

// The lighter refresh for a change of selection. It finds the row by id and leaves the rows as
// they are, then refills the editor and the bar.
void ProfilePanel::refreshSelection() {
  model_.ensureSelection();
  refreshing_ = true;
  int selectedRow = -1;
  const QString editing = QString::fromStdString(store_.editing().value_or(std::string()));
  // With no profile being edited the loop does not run and the row stays -1, which clears the
  // highlight.
  for (int row = 0; store_.editing() && row < list_->count(); ++row) {
    if (list_->item(row)->data(Qt::UserRole).toString() == editing) {
      selectedRow = row;
      break;
    }
  }
  list_->setCurrentRow(selectedRow);
  // Repeated from refreshList, which does not run on this path; the two places must agree on when
  // a profile can be deleted.
  remove_->setEnabled(model_.selected() && !model_.selectionIsProtected());
  remove_->setToolTip(model_.deleteHelp());
  refreshEditor();
  refreshBar();
  refreshing_ = false;
}

// Rebuilds the rows from scratch and then updates the notices and both buttons. Clearing and
// refilling moves the current row, so this must run with refreshing_ up, as it does from refresh.
void ProfilePanel::refreshList() {
  list_->clear();
  int selectedRow = -1;
  // Drafts are few; looking each row's draft up by id keeps a long list linear.
  std::unordered_map<std::string, const RedactionProfile*> drafts;
  // The map only points at the drafts, so they must not change while the rows are being built. If
  // an id occurred twice, emplace would keep the first draft.
  for (const RedactionProfile& d : store_.drafts()) drafts.emplace(d.id, &d);
  for (const RedactionProfile& entry : store_.listed()) {
    const auto draft = drafts.find(entry.id);
    const bool unsaved = draft != drafts.end();
    // A draft takes the place of the saved profile in its row: one saved as "Letters" and renamed
    // "Mail" without saving is listed as "Mail ●".
    const RedactionProfile& shown = unsaved ? *draft->second : entry;
    const bool managed = store_.isManaged(shown);
    QString marks;
    if (unsaved) marks += QStringLiteral(" ●");
    if (managed) marks += QLatin1Char(' ') + tr("(locked)");
    if (shown.allowsUnattendedUse()) marks += QStringLiteral(" ⚠");
    auto* item = new QListWidgetItem(ProfileStore::displayName(shown) + marks + QLatin1Char('\n') +
                                     ProfilePanelModel::rowCaption(shown));
    item->setData(Qt::UserRole, QString::fromStdString(entry.id));
    // The marks are only symbols and a short word, so a screen reader gets the same states from
    // this description.
    item->setData(Qt::AccessibleDescriptionRole, ProfilePanelModel::rowAccessibleValue(unsaved, managed, shown));
    list_->addItem(item);
    // The item was just added, so its row is the count less one: after the third item, row 2.
    if (store_.editing() == entry.id) selectedRow = list_->count() - 1;
  }
  list_->setCurrentRow(selectedRow);
  const bool haveNotices = !store_.managementNotices().isEmpty();
  noticesHeader_->setVisible(haveNotices);
  notices_->setVisible(haveNotices);
  notices_->setText(store_.managementNotices().join(QLatin1Char('\n')));
  // Adding is switched off as a whole, menu included, when the store allows only managed profiles.
  add_->setEnabled(!store_.onlyManaged());
  add_->setToolTip(model_.addHelp());
  remove_->setEnabled(model_.selected() && !model_.selectionIsProtected());
  remove_->setToolTip(model_.deleteHelp());
}

// Copies the selected profile into the controls. It must run with refreshing_ up, because several
// of the setters emit signals that are connected to edit. With nothing selected it shows the empty
// page and leaves the old values in the hidden form.
void ProfilePanel::refreshEditor() {
  const auto selected = model_.selected();
  detail_->setCurrentIndex(selected ? 1 : 0);
  if (!selected) return;
  const RedactionProfile& p = *selected;
  const bool managed = model_.draftIsManaged();
  managedNotice_->setVisible(managed);
  // Disabling the container disables every control inside it, so no section needs a check of its
  // own for managed profiles.
  settings_->setEnabled(!managed);
  // setText moves the cursor to the end, so it is called only when the text differs. Otherwise
  // each key typed in the middle of the name could throw the cursor to the end.
  if (name_->text().toStdString() != p.name) name_->setText(QString::fromStdString(p.name));
  // Clamped as a 64-bit value before the cast, so a very large version becomes 999 instead of
  // being cut to an unrelated int. The limits are those of the spin box.
  version_->setValue(static_cast<int>(std::clamp<std::int64_t>(p.version, 1, 999)));
  // A resolution that is not on the list, 250 for example, leaves the index at -1. The box is then
  // blank, and the profile keeps its 250 until the user picks another.
  int dpiIndex = -1;
  for (int i = 0; i < dpi_->count(); ++i) {
    if (dpi_->itemData(i).toDouble() == p.dpi) dpiIndex = i;
  }
  dpi_->setCurrentIndex(dpiIndex);
  compression_->setCurrentIndex(compression_->findData(static_cast<int>(p.compression)));
  // Any step at all is shown as wide, even one other than 0.15. The stored step changes only when
  // the user chooses an item.
  boxWidths_->setCurrentIndex(p.boxWidthStep ? 1 : 0);
  if (naming_->text().toStdString() != p.outputNaming) naming_->setText(QString::fromStdString(p.outputNaming));
  inputHash_->setChecked(p.recordInputHash);
  startAs_->setCurrentIndex(p.pseudonymise ? 1 : 0);
  unattended_->setChecked(E::unattendedIsOn(p));
  unattendedDescription_->setText(E::unattendedDescription(p));
  const QString summary = E::languageSummary(p, interfaceLanguage());
  languages_->setText(summary);
  languages_->setAccessibleDescription(summary);
  stamp_->setChecked(p.productionStamp.has_value());
  stampFields_->setVisible(p.productionStamp.has_value());
  if (p.productionStamp) {
    const auto& stamp = *p.productionStamp;
    if (stampPrefix_->text().toStdString() != stamp.prefix) stampPrefix_->setText(QString::fromStdString(stamp.prefix));
    // The number is rewritten only when the user is elsewhere, so a half-typed or emptied field is
    // not overwritten with the stored number between two keys.
    if (!stampStart_->hasFocus()) stampStart_->setText(QString::number(stamp.start));
    if (!stampDigits_->hasFocus()) stampDigits_->setText(QString::number(stamp.digits));
    stampCorner_->setCurrentIndex(stampCorner_->findData(static_cast<int>(stamp.corner)));
    // Worked out from the stored stamp, so it shows what the typed start and digits have come to,
    // even while those fields still hold the raw text.
    stampExample_->setText(E::stampExample(stamp));
  }
  refreshRules();
}

// Builds the language menu anew at each opening; clear also deletes the actions the menu owns,
// along with their connections.
void ProfilePanel::refreshLanguages() {
  QMenu* menu = languages_->menu();
  menu->clear();
  // Resetting the override is different from an empty list of languages: the profile then holds no
  // choice of its own.
  menu->addAction(tr("Follow this computer's languages"), this,
                  [this] { edit([](RedactionProfile& p) { p.recognitionLanguageOverride.reset(); }); });
  menu->addSeparator();
  const RedactionProfile p = model_.draft();
  // Without an override the list is empty and no language is ticked.
  const std::vector<std::string> chosen = p.recognitionLanguageOverride.value_or(std::vector<std::string>{});
  for (const std::string& code : E::availableLanguages()) {
    QAction* action = menu->addAction(E::languageDisplayName(code, interfaceLanguage()));
    action->setCheckable(true);
    action->setChecked(std::find(chosen.begin(), chosen.end(), code) != chosen.end());
    // triggered comes only from the user, so the setChecked above does not toggle anything. The
    // code is captured by value because the action outlives the loop.
    connect(action, &QAction::triggered, this,
            [this, code] { edit([&](RedactionProfile& d) { E::toggleLanguage(d, code); }); });
  }
}

// Replaces all rule rows with those of the selected profile. The old rows are cleared before the
// check for a selection, so no profile means no rows.
void ProfilePanel::refreshRules() {
  // Later, not now: a row's own Remove button may be the sender of this refresh.
  while (QLayoutItem* item = rulesRows_->takeAt(0)) {
    if (QWidget* row = item->widget()) {
      // Deletion waits for the event loop, so the row is hidden now; otherwise it could still be
      // drawn together with its replacements.
      row->hide();
      row->deleteLater();
    }
    // takeAt hands over the layout item but not the widget in it, so deleting the item leaves the
    // row for deleteLater.
    delete item;
  }
  const auto selected = model_.selected();
  if (!selected) return;
  for (const auto& rule : selected->customRules) {
    auto* row = new QWidget;
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    auto* text = new QVBoxLayout;
    text->addWidget(new QLabel(QString::fromStdString(rule.label())));
    auto* regex = inkLabel({}, DesignSystem::monoSubheadlineFont(), DesignSystem::inkSecondary());
    regex->setWordWrap(false);
    // Cuts the middle out of a pattern wider than 320 pixels, so its start and end stay readable.
    // Only the label is shortened; removal uses the full pattern.
    regex->setText(regex->fontMetrics().elidedText(QString::fromStdString(rule.regex()), Qt::ElideMiddle, 320));
    text->addWidget(regex);
    rowLayout->addLayout(text, 1);
    auto* remove = new QPushButton(tr("Remove"));
    remove->setAccessibleName(tr("Remove rule %1").arg(QString::fromStdString(rule.label())));
    // Copied because the click comes after `rule` has gone. The pattern is what identifies the
    // rule to removeRule, not its label or position.
    const std::string pattern = rule.regex();
    connect(remove, &QPushButton::clicked, this,
            [this, pattern] { edit([&](RedactionProfile& p) { E::removeRule(p, pattern); }); });
    rowLayout->addWidget(remove);
    rulesRows_->addWidget(row);
    // Shown only after the layout has given it a parent; a widget shown without one would open as
    // a window of its own.
    row->show();
  }
}

// Decides what the bar says and offers. The message and the buttons are set independently: a
// problem without unsaved changes shows its text alone, and a problem with them keeps both
// buttons.
void ProfilePanel::refreshBar() {
  const bool unsaved = model_.hasUnsavedChanges();
  bar_->setVisible(model_.selected() && model_.showsBar());
  // A problem takes the place of the unsaved-changes text, and the ink is set in both branches so
  // that the danger colour does not linger once the problem has gone.
  if (store_.problem()) {
    barMessage_->setText(*store_.problem());
    setInk(barMessage_, DesignSystem::danger());
  } else {
    barMessage_->setText(QStringLiteral("● ") + tr("Unsaved changes"));
    setInk(barMessage_, DesignSystem::inkSecondary());
  }
  revert_->setVisible(unsaved);
  save_->setVisible(unsaved);
  // The same button serves both cases: a profile that was saved before goes back to that state,
  // while one that never was is thrown away.
  revert_->setText(model_.barOffersRevert() ? tr("Revert") : tr("Discard"));
  revert_->setToolTip(model_.barOffersRevert() ? tr("Back to the profile as it was last saved")
                                               : tr("Discard this new profile"));
  save_->setEnabled(!model_.draftIsManaged());
}

}  // namespace calverin::app
