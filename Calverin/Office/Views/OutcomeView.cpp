/*
 * Shows what came of cleaning one file: the verification, the kept or withheld output, a report
 * that can be exported, and what was removed. OutcomeView reads the model's item in build(), while
 * ReportSummary holds its own copy of the report and the result of the last export. An export runs
 * in order: choose a place, confirm a replacement, sign, render, write, then refresh to show the
 * result. Dialogs and signing go through the Services functions, so that a test can put others in
 * their place.
 */
#include "Office/Views/OutcomeView.h"

#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QMessageBox>

#include "calverin/platform/Settings.h"
#include "Common/Model/SigningNotice.h"
#include "Common/Views/Design/ViewPieces.h"
#include "Common/Views/Identity/Identity.h"
#include "Common/Views/Wording/Localized.h"
#include "Office/Model/OfficeReport.h"
#include "Office/Views/OfficeWording.h"

namespace calverin::app {

using namespace office;

namespace {

// A local static, created on first use and shared by the setter and standardServices(). Empty
// means that the real services are used.
std::optional<ReportSummary::Services>& testServices() {
  static std::optional<ReportSummary::Services> services;
  return services;
}

}  // namespace

CheckRow::CheckRow(const duzadezi::Verification::Check& check, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("check:") + QString::fromStdString(check.id));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(12);
  auto* id = text(QString::fromStdString(check.id), DesignSystem::monoSubheadlineFont(), DesignSystem::inkTertiary(),
                  this, false);
  // Unwrapped and of fixed width, so that the details of successive rows start at the same place.
  id->setFixedWidth(44);
  row->addWidget(id, 0, Qt::AlignTop);
  // Only the result "failed" takes the danger colour; other results are drawn in the secondary
  // ink.
  detail_ = text(localizedVerifierLine(QString::fromStdString(check.detail)), DesignSystem::calloutFont(),
                 check.result == "failed" ? DesignSystem::danger() : DesignSystem::inkSecondary(), this);
  row->addWidget(detail_, 1);
}

ReportSummary::Services ReportSummary::standardServices() {
  // Looked up at each call, so an override set after a ReportSummary was built still applies to
  // its next export.
  if (testServices()) return *testServices();
  Services services;
  services.chooseLocation =
      [](const QString& name, const QString& message,
         const std::optional<std::filesystem::path>& folder) -> std::optional<std::filesystem::path> {
    // Without a folder the bare name is the start, which leaves the directory to the dialog.
    const QString start = folder ? QString::fromStdString((*folder / name.toStdString()).string()) : name;
    // The dialog's own overwrite question is turned off because the one name chosen here stands
    // for two files; exportSignedReport() asks about both through confirmReplace.
    const QString chosen =
        QFileDialog::getSaveFileName(nullptr, message, start, QString(), nullptr, QFileDialog::DontConfirmOverwrite);
    // A cancelled dialog gives an empty string; as nullopt it ends the export without a message.
    if (chosen.isEmpty()) return std::nullopt;
    return std::filesystem::path(chosen.toStdString());
  };
  services.confirmReplace = [](const ReportPair& pair) {
    QMessageBox ask(QMessageBox::Question, words(QStringLiteral("Replace the report?")),
                    say({QStringLiteral("“%@” or “%@” already exists. Replace them?"),
                         {fileName(pair.json), fileName(pair.pdf)},
                         {}}),
                    QMessageBox::Yes | QMessageBox::No);
    ask.setTextFormat(Qt::PlainText);  // file names as they are named
    // Anything but Yes, closing the box included, leaves the existing files alone.
    return ask.exec() == QMessageBox::Yes;
  };
  services.sign = [](const duzadezi::Report& report) {
    const auto settings = platform::Settings::loadDefault();
    // The key sits behind a callback, so it is fetched only when signedOfficeReport() asks for it.
    // The bytes are copied into a vector that the caller then owns.
    return signedOfficeReport(report, *settings, [] {
      const auto key = Identity::shared().signingKey();
      return std::vector<std::uint8_t>(key.privateKey.data(), key.privateKey.data() + key.privateKey.size());
    });
  };
  services.signedOnce = [](const duzadezi::Report& signedReport) {
    return Identity::shared().signedWithOneTimeKey(signedReport);
  };
  return services;
}

// Passing nullopt brings the real services back.
void ReportSummary::setServicesForTesting(std::optional<Services> services) { testServices() = std::move(services); }

ReportSummary::ReportSummary(duzadezi::Report report, std::optional<QString> outputName, QWidget* parent)
    : Pane(parent), report_(std::move(report)), outputName_(std::move(outputName)) {
  setObjectName(QStringLiteral("reportSummary"));
  // Called here and not in Pane's constructor, where the virtual build() would not yet reach this
  // class.
  refresh();
}

void ReportSummary::build() {
  column()->addWidget(new SectionLabel(words(QStringLiteral("Report")), std::nullopt, false, this));
  auto* body = indented(4);
  const auto row = [&](const QString& label, const QString& value, bool mono) {
    body->addWidget(text(label, DesignSystem::subheadlineSemiboldFont(), DesignSystem::inkTertiary(), this));
    auto* shown = new WrappingValue(value, mono ? DesignSystem::monoSubheadlineFont() : DesignSystem::calloutFont(),
                                    DesignSystem::inkSecondary(), this);
    // The value is a text field of its own, so it carries the label as its name; a screen reader
    // can then tell one hash from the other.
    shown->setAccessibleName(label);
    body->addWidget(shown);
  };
  row(words(QStringLiteral("Created")), QString::fromStdString(report_.generatedAt), false);
  row(words(QStringLiteral("Original")), QString::fromStdString(report_.input.sha256), true);
  // An empty output hash marks a report whose output was not delivered. The flag also picks the
  // font below: monospaced for a hash, the ordinary one for the words that replace it.
  const bool delivered = !report_.output.sha256.empty();
  row(words(QStringLiteral("Written")),
      delivered ? QString::fromStdString(report_.output.sha256) : words(QStringLiteral("not delivered")), delivered);
  row(words(QStringLiteral("Decisions")), QString::fromStdString(decisionSummary(report_, true)), false);
  if (!report_.notExamined.empty()) {
    QStringList lines;
    // The entries share one value, a line for each, in the form "part: reason". Only the reason
    // goes through the translation; the part stays as the report names it.
    for (const auto& entry : report_.notExamined) {
      lines << QString::fromStdString(entry.part) + QStringLiteral(": ") +
                   localizedVerifierLine(QString::fromStdString(entry.reason));
    }
    row(words(QStringLiteral("Not examined")), lines.join(QLatin1Char('\n')), false);
  }
  // Only the exact standard statement has a translated wording. A report that carries another text
  // shows that text, so the screen does not differ from what the report says.
  const QString statement =
      report_.statementText == duzadezi::Report::statement
          ? Localized::safety(QStringLiteral("Report.statement"), QString::fromUtf8(duzadezi::Report::statement))
          : QString::fromStdString(report_.statementText);
  body->addWidget(text(statement, DesignSystem::calloutFont(), DesignSystem::inkTertiary(), this));
  auto* exportButton = button(words(QStringLiteral("Export Signed Report…")), QStringLiteral("exportReport"), this);
  exportButton->setToolTip(words(QStringLiteral("A signed JSON file for Check Document, and a PDF to read")));
  connect(exportButton, &QPushButton::clicked, this, &ReportSummary::exportSignedReport);
  auto* buttonRow = new QHBoxLayout;
  buttonRow->addWidget(exportButton);
  buttonRow->addStretch(1);
  body->addLayout(buttonRow);
  // At most one notice is shown. signedOnce_ may still be set from an earlier export when a later
  // one fails, so the problem is tested first.
  if (problem_) {
    auto* notice = new Notice(*problem_, DesignSystem::danger(), this);
    notice->setObjectName(QStringLiteral("reportProblem"));
    body->addWidget(notice);
  } else if (signedOnce_) {
    auto* notice = new Notice(oneTimeKeyNotice(), DesignSystem::warning(), this);
    notice->setObjectName(QStringLiteral("oneTimeKey"));
    body->addWidget(notice);
  }
}

void ReportSummary::exportSignedReport() {
  // Taken once, so that the steps of one export use the same set of services.
  const Services services = standardServices();
  const QString name = say({QStringLiteral("%@ report"), {reportStem(outputName_)}, {}});
  std::optional<std::filesystem::path> folder;
  // The output's folder is suggested only when a file was delivered there.
  if (report_.output.folder && !report_.output.sha256.empty()) folder = std::filesystem::path(*report_.output.folder);
  const auto chosen = services.chooseLocation(
      name, words(QStringLiteral("The report is written twice: a signed JSON file and a PDF to read.")), folder);
  if (!chosen) return;
  const ReportPair pair = reportPair(*chosen);
  std::error_code ignored;
  // The overloads with an error_code return false instead of throwing, which matters because this
  // test stands outside the try below. One existing file of the two is enough to ask.
  if ((std::filesystem::exists(pair.json, ignored) || std::filesystem::exists(pair.pdf, ignored)) &&
      !services.confirmReplace(pair)) {
    return;
  }
  try {
    // The signed report is the source of both files, and both are made in memory before
    // writeReportPair() runs. A failure in signing or rendering therefore comes before either file
    // is written.
    const duzadezi::Report signedReport = services.sign(report_);
    const auto json = signedReport.canonicalJSON();
    const std::string pdf =
        officeReportPDF(signedReport, outputName_ ? std::optional(outputName_->toStdString()) : std::nullopt);
    writeReportPair(pair, json, pdf);
    // Reached only when nothing above threw; otherwise the message of an earlier failed export
    // would stay on screen.
    problem_.reset();
    // The signedOnce service may be empty, and the flag is then false.
    signedOnce_ = services.signedOnce && services.signedOnce(signedReport);
  } catch (...) {
    problem_ = words(QStringLiteral("The report was not written.")) + QStringLiteral(" ") +
               QString::fromStdString(ReziModel::message(std::current_exception()));
  }
  // Needed after success and failure alike, as build() turns problem_ and signedOnce_ into a
  // notice. The clicked button is among the children replaced here, which works because Pane
  // leaves their deletion to deleteLater().
  refresh();
}

// Returns the column under the heading, so that the caller can go on adding below the checks.
QVBoxLayout* VerifiedFilePane::addVerification(const QString& headline, const duzadezi::Verification& verification) {
  column()->addWidget(new SectionLabel(words(QStringLiteral("Verification")), std::nullopt, false, this));
  auto* body = indented(8);
  auto* notice = new Notice(headline, tintToken(resultTint(verification.result)), this);
  notice->setObjectName(QStringLiteral("headline"));
  body->addWidget(notice);
  for (const auto& check : verification.checks) body->addWidget(new CheckRow(check, this));
  return body;
}

void VerifiedFilePane::addOutputActions(QVBoxLayout* body, const std::optional<std::filesystem::path>& output,
                                        std::function<void()> keep) {
  auto* actions = new QHBoxLayout;
  // No output means that the file was withheld: the person may keep it anyway. Otherwise there is
  // a file to show, and `keep` is not used.
  if (!output) {
    auto* keepButton = button(words(QStringLiteral("Keep Anyway")), QStringLiteral("keepAnyway"), this);
    // The connection owns `keep` from here on. It is called without a test, so a caller that
    // passes no output must pass a callable.
    connect(keepButton, &QPushButton::clicked, this, [keep = std::move(keep)] { keep(); });
    actions->addWidget(keepButton);
  } else {
    auto* show = button(words(QStringLiteral("Show in Folder")), QStringLiteral("showInFolder"), this);
    connect(show, &QPushButton::clicked, this, [url = *output] { revealInFolder(url); });
    actions->addWidget(show);
  }
  actions->addStretch(1);
  body->addLayout(actions);
  // Tested again because this note belongs below the button row, which had to be finished first.
  if (!output) {
    body->addWidget(
        text(Localized::safety(QStringLiteral("OutcomeView.withheld"),
                               QStringLiteral("Nothing was written. Keeping it anyway is recorded in the report.")),
             DesignSystem::calloutFont(), DesignSystem::inkTertiary(), this));
  }
}

OutcomeView::OutcomeView(ReziModel& model, ReziModel::Id id, QWidget* parent)
    : VerifiedFilePane(model, std::move(id), QStringLiteral("outcome"), parent) {
  refresh();
}

void OutcomeView::build() {
  const ReziModel::Item* item = model_.item(id_);
  // The item may be gone or have no outcome; the pane then stays empty.
  if (!item || !item->outcome) return;
  const auto& outcome = *item->outcome;
  auto* body = addVerification(say(cleanHeadline(outcome.verification, outcome.url.has_value())), outcome.verification);
  body->addWidget(text(
      Localized::safety(QStringLiteral("Verification.scope"), QString::fromStdString(duzadezi::Verification::scope)),
      DesignSystem::calloutFont(), DesignSystem::inkTertiary(), this));
  // Captures the pane and not `outcome`, which is a reference that may not outlast this build. The
  // id and the export folder are read at the click, so a folder changed in the meantime is the one
  // used.
  addOutputActions(body, outcome.url, [this] { model_.cleanAndVerify(id_, true, model_.exportFolder()); });
  if (!outcome.convertedFormulas.empty()) {
    // The count is cast because a phrase's arguments are either long long or QString, and %lld
    // expects the former.
    body->addWidget(text(say({QStringLiteral("Formulas now holding their values (%lld)"),
                              {static_cast<long long>(outcome.convertedFormulas.size())},
                              {}}),
                         DesignSystem::subheadlineSemiboldFont(), DesignSystem::inkSecondary(), this));
    auto* cells = text(formulaList(outcome.convertedFormulas, false), DesignSystem::monoSubheadlineFont(),
                       DesignSystem::inkSecondary(), this);
    cells->setObjectName(QStringLiteral("convertedFormulas"));
    body->addWidget(cells);
  }
  // The report is copied into the summary, which then no longer depends on the model's item. A
  // withheld output has no name to pass on.
  column()->addWidget(
      new ReportSummary(outcome.report, outcome.url ? std::optional(fileName(*outcome.url)) : std::nullopt, this));
  column()->addWidget(new SectionLabel(words(QStringLiteral("Removed")), std::nullopt, false, this));
  auto* removed = indented(2);
  for (const RemovedLine& line : removedLines(outcome.report)) {
    auto* row = new QHBoxLayout;
    // The category takes the spare width and may wrap, while the value stays on one line at the
    // right.
    row->addWidget(text(words(line.category), DesignSystem::bodyFont(), DesignSystem::ink(), this), 1);
    auto* value = text(say(line.value), DesignSystem::calloutFont(), DesignSystem::inkSecondary(), this, false);
    value->setObjectName(QStringLiteral("removed:") + line.id);
    row->addWidget(value);
    removed->addLayout(row);
  }
}

}  // namespace calverin::app
