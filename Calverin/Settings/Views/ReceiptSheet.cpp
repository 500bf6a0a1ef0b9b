/*
 * Builds the whole sheet for one receipt in the constructor, then signs and writes files when the
 * save button is pressed. save() takes a path from the chooser and a key from the key source,
 * hands both to ReceiptFiles with the evidence wording and the paper size, and records the outcome
 * in problem_ and notice_. showProblem() copies those two into labels that stay hidden while there
 * is nothing to say. Chooser and key source are replaceable functions, so save() can run without a
 * file dialog or this computer's identity.
 */
#include "Settings/Views/ReceiptSheet.h"

#include "Common/Views/Design/DesignSystem.h"
#include "Common/Views/Wording/Localized.h"
#include "Settings/Model/StoredSettings.h"
#include "Settings/Views/SettingsForm.h"

#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QStandardPaths>
#include <QStyle>
#include <QVBoxLayout>

#include "calverin/kit/Evidence/EvidenceContext.h"

namespace calverin::app {

namespace {

// The first interface language cut to two lower-case letters, so "de-DE" gives "de"; an empty list
// gives "en".
std::string firstLanguageCode() {
  const QStringList languages = QLocale().uiLanguages();
  if (languages.isEmpty()) return "en";
  return languages.first().left(2).toLower().toStdString();
}

}  // namespace

// The kit picks the evidence language from the interface language. English, or a language without
// a catalogue, gets no lookup function; any other gets one that reads that language's catalogue,
// which need not be the one the interface is currently using.
kit::EvidenceText ReceiptSheet::evidenceText() {
  const kit::EvidenceLanguage language = kit::suggestedEvidenceLanguage(std::nullopt, firstLanguageCode());
  auto catalog = Localized::Catalog::forLanguage(QString::fromUtf8(kit::rawValue(language).data()));
  if (!catalog || catalog->isEnglish()) return kit::EvidenceText(language, nullptr, nullptr);
  // The function holds its own copy of the catalogue, because the local one is gone once this
  // method returns.
  return kit::EvidenceText(
      language,
      [catalog = *catalog](std::string_view key) -> std::optional<std::string> {
        // A string_view need not end in a null byte, so the length is passed along.
        const QString found = catalog.lookup(QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size())));
        // An empty result means the key has no translation and is reported as nullopt, not as
        // blank text.
        if (found.isEmpty()) return std::nullopt;
        return found.toStdString();
      },
      nullptr);
}

// Only the territory of the current locale is passed on, as a code such as "US"; the kit maps it
// to a paper size.
kit::PaperSize ReceiptSheet::paperSize() {
  const QString region = QLocale::territoryToCode(QLocale().territory());
  return kit::suggestedPaperSize(std::nullopt, region.toStdString());
}

QString ReceiptSheet::partLabel(kit::DeletionReceipt::Item::Part part) {
  // The kit's label is the English text and the catalogue key.
  const QString english = QString::fromUtf8(kit::title(part).data());
  const QString translated = Localized::Catalog::current().lookup(english);
  // Without a translation the English label is shown, so a gap in the catalogue does not leave a
  // row unnamed.
  return translated.isEmpty() ? english : translated;
}

ReceiptSheet::ReceiptSheet(kit::DeletionReceipt receipt, int step, QWidget* parent)
    : QDialog(parent), receipt_(std::move(receipt)) {
  setWindowTitle(tr("Deletion receipt"));
  setModal(true);
  setFixedWidth(440);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(12);

  // Read from receipt_, since the parameter was moved from above. This one flag picks the symbol,
  // its spoken name, the headline, its colour and the statement, which keeps them in agreement.
  const bool all = receipt_.allDeleted();
  auto* headline = new QWidget(this);
  auto* headlineRow = new QHBoxLayout(headline);
  headlineRow->setContentsMargins(0, 0, 0, 0);
  auto* symbol = new QLabel(headline);
  const QFont titleFont = DesignSystem::font(DesignSystem::titleFont(), step);
  // The symbol is as tall as a line of the title font, so it grows with the text-size step.
  const int symbolSize = QFontMetrics(titleFont).height();
  symbol->setPixmap(style()
                        ->standardIcon(all ? QStyle::SP_DialogApplyButton : QStyle::SP_MessageBoxWarning)
                        .pixmap(symbolSize, symbolSize));
  // The label holds only a picture, so screen readers depend on this name.
  symbol->setAccessibleName(all ? tr("Done") : tr("Warning"));
  auto* title = makeNote(all ? tr("Deleted") : tr("Not everything was deleted"),
                         all ? DesignSystem::success() : DesignSystem::warning(), DesignSystem::titleFont(), step);
  title->setObjectName(QStringLiteral("receiptTitle"));
  headlineRow->addWidget(symbol);
  headlineRow->addWidget(title, 1);
  column->addWidget(headline);

  const kit::EvidenceText text = evidenceText();
  const auto statement =
      all ? kit::EvidenceText::Statement::deletionComplete : kit::EvidenceText::Statement::deletionIncomplete;
  auto* statementLabel = makeNote(QString::fromStdString(text.statement(statement)), DesignSystem::ink(),
                                  DesignSystem::bodyFont(), step, this);
  statementLabel->setObjectName(QStringLiteral("receiptStatement"));
  column->addWidget(statementLabel);

  // A receipt without items shows just the headline and the statement, with no empty form between
  // them and the buttons.
  if (!receipt_.items.empty()) {
    auto* rows = new QFormLayout;
    rows->setLabelAlignment(Qt::AlignLeft);
    for (const auto& item : receipt_.items) {
      auto* value =
          makeNote(item.deleted ? tr("Deleted") : tr("Not deleted"),
                   item.deleted ? DesignSystem::ink() : DesignSystem::warning(), DesignSystem::bodyFont(), step, this);
      value->setObjectName(QStringLiteral("receiptValue"));
      auto* label = makeNote(partLabel(item.part), DesignSystem::ink(), DesignSystem::bodyFont(), step, this);
      // Read on its own the value would be only "Deleted" or "Not deleted"; the name puts the
      // part's label and a colon in front.
      value->setAccessibleName(label->text() + QStringLiteral(": ") + value->text());
      rows->addRow(label, value);
    }
    column->addLayout(rows);
  }

  // Both message labels are placed now and hidden; showProblem() fills and reveals them after a
  // save.
  noticeLabel_ = makeNote(QString(), DesignSystem::warning(), DesignSystem::calloutFont(), step, this);
  noticeLabel_->setObjectName(QStringLiteral("receiptNotice"));
  noticeLabel_->hide();
  column->addWidget(noticeLabel_);
  problemLabel_ = makeNote(QString(), DesignSystem::danger(), DesignSystem::bodyFont(), step, this);
  problemLabel_->setObjectName(QStringLiteral("receiptProblem"));
  problemLabel_->hide();
  column->addWidget(problemLabel_);

  auto* buttons = new QHBoxLayout;
  auto* saveButton = new QPushButton(tr("Save Receipt…"), this);
  saveButton->setObjectName(QStringLiteral("saveReceipt"));
  // Buttons in a QDialog are auto-default unless told otherwise, so a focused save button would
  // take over Enter. With this off, Done stays the default.
  saveButton->setAutoDefault(false);
  auto* done = new QPushButton(tr("Done"), this);
  done->setObjectName(QStringLiteral("receiptDone"));
  done->setDefault(true);
  buttons->addWidget(saveButton);
  buttons->addStretch(1);
  buttons->addWidget(done);
  column->addLayout(buttons);
  connect(saveButton, &QPushButton::clicked, this, &ReceiptSheet::save);
  connect(done, &QPushButton::clicked, this, &QDialog::accept);

  // The default chooser proposes the name inside the Documents folder. The dialog returns an empty
  // string on cancel, which becomes nullopt here.
  chooser_ = [this](const QString& proposed) -> std::optional<std::filesystem::path> {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString chosen = QFileDialog::getSaveFileName(
        this, tr("Written twice: a signed JSON file and a page to keep."), folder + QLatin1Char('/') + proposed);
    if (chosen.isEmpty()) return std::nullopt;
    return std::filesystem::path(chosen.toStdString());
  };
  // The key is fetched when a receipt is saved, not when the sheet opens.
  keys_ = [] { return Identity::shared().signingKey(); };
}

void ReceiptSheet::save() {
  // An empty chooser function counts as a cancel. Cancelling returns before anything is touched,
  // so messages from an earlier attempt stay as they were.
  const auto chosen = chooser_ ? chooser_(ReceiptFiles::proposedName(receipt_)) : std::nullopt;
  if (!chosen) return;
  try {
    // This computer's own key, never an organisation's: the receipt speaks for this computer.
    const Identity::SigningKey key = keys_();
    ReceiptFiles::save(receipt_, *chosen, key.privateKey.view(), evidenceText(), paperSize());
    // Reached only after the save has returned without throwing; a failure in fetching the key or
    // in writing goes to the catch below instead.
    problem_.reset();
    // A key that could not be stored is no failure: the files are already written, so this sets
    // the notice and leaves the problem empty.
    if (!key.stored) {
      notice_ =
          tr("The keyring could not keep this computer's signing key, so this receipt was signed with a "
             "one-time key. Its signature holds, but no later receipt will share its key.");
    } else {
      notice_.reset();
    }
  } catch (const std::exception& error) {
    problem_ = tr("The receipt was not saved: ") + QString::fromUtf8(error.what());
  }
  showProblem();
}

void ReceiptSheet::showProblem() {
  problemLabel_->setText(problem_.value_or(QString()));
  problemLabel_->setVisible(problem_.has_value());
  noticeLabel_->setText(notice_.value_or(QString()));
  noticeLabel_->setVisible(notice_.has_value());
  // Showing or hiding a wrapped label changes the height needed, so the sheet is fitted again.
  adjustSize();
}

}  // namespace calverin::app
