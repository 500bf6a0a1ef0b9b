/*
 * Connects the Office files model to the desktop. OfficeFiles owns the model and the panels,
 * clipboard and announcer it hands to it, and acts as its router, so the model calls back through
 * these interfaces. Files come in through addFiles(), and those for the review window leave
 * through the function given to the constructor. Paths are std::filesystem paths on the model's
 * side and QString on Qt's, converted at this border.
 */
#include "Office/Views/OfficeFiles.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QLabel>
#include <QMimeData>

#include "Common/Views/Wording/Localized.h"
#include "Office/Model/OfficePreview.h"

namespace calverin::app {

namespace {

QString filesWords(const QString& english) { return Localized::Catalog::current().freeText(english); }

QString toQt(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

std::filesystem::path fromQt(const QString& path) { return std::filesystem::path(path.toStdString()); }

// Builds the form Qt's file dialogs expect, a name and then the patterns in brackets with spaces
// between: "Office files (*.docx *.docm ...)". Both dialogs that open Office files use it, so a
// new extension is added once.
QString officeFilter() {
  QStringList patterns;
  for (const char* extension :
       {"docx", "docm", "dotx", "xlsx", "xlsm", "xltx", "odt", "ods", "pages", "numbers", "key"}) {
    patterns << QStringLiteral("*.") + QString::fromLatin1(extension);
  }
  return filesWords(QStringLiteral("Office files")) + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) +
         QStringLiteral(")");
}

}  // namespace

std::vector<OfficePanels::Path> OfficePanels::chooseOfficeFiles() {
  // Cancelling gives an empty list, so the caller gets an empty vector and no separate sign of it.
  const QStringList chosen = QFileDialog::getOpenFileNames(
      QApplication::activeWindow(), filesWords(QStringLiteral("Add Files")), QString(), officeFilter());
  std::vector<Path> files;
  for (const QString& file : chosen) files.push_back(fromQt(file));
  return files;
}

std::optional<OfficePanels::Path> OfficePanels::chooseFolder(const Path& startIn, const std::string& message) {
  QFileDialog panel(QApplication::activeWindow(), QString::fromStdString(message), toQt(startIn));
  panel.setFileMode(QFileDialog::Directory);
  panel.setOption(QFileDialog::ShowDirsOnly, true);
  panel.setLabelText(QFileDialog::Accept, filesWords(QStringLiteral("Export Here")));
  // Cancelling and an empty selection both end as nullopt, so front() below has an element to
  // read.
  if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty()) return std::nullopt;
  return fromQt(panel.selectedFiles().front());
}

std::optional<OfficePanels::Path> OfficePanels::chooseReturnedFile(const std::string& prompt,
                                                                   const std::string& message) {
  QFileDialog panel(QApplication::activeWindow(), QString::fromStdString(message));
  panel.setFileMode(QFileDialog::ExistingFile);
  panel.setNameFilter(officeFilter());
  panel.setLabelText(QFileDialog::Accept, QString::fromStdString(prompt));
  if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty()) return std::nullopt;
  return fromQt(panel.selectedFiles().front());
}

std::optional<OfficePanels::Path> OfficePanels::chooseSaveLocation(const std::string& name,
                                                                   const std::string& message) {
  // The name is only a suggestion that the user can change in the dialog.
  const QString chosen = QFileDialog::getSaveFileName(QApplication::activeWindow(), QString::fromStdString(message),
                                                      QString::fromStdString(name));
  if (chosen.isEmpty()) return std::nullopt;
  return fromQt(chosen);
}

void OfficeClipboard::setText(const std::string& text) {
  QApplication::clipboard()->setText(QString::fromStdString(text));
}

void OfficeClipboard::setSecretText(const QString& text) {
  auto* data = new QMimeData;
  data->setText(text);
  // The hint has to travel in the same mime data as the text, which is why the plain setText() of
  // the clipboard is not used here.
  data->setData(QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret"));
  QApplication::clipboard()->clear();
  // The clipboard takes ownership of data, so it must not be deleted or changed after this.
  QApplication::clipboard()->setMimeData(data);
}

void LiveAnnouncer::announce(const QString& text) {
  // The label belongs to a window that may close first. The QPointer is then null and the
  // announcement is dropped.
  if (!label_) return;
  // The text is set before the event goes out, so that a screen reader asking the label finds the
  // new words.
  label_->setText(text);
  QAccessibleEvent event(label_, QAccessible::Alert);
  QAccessible::updateAccessibility(&event);
}

OfficeFiles::OfficeFiles(std::function<void(const QStringList&)> toReview,
                         std::function<std::optional<detect::EngineConfiguration>()> reviewConfiguration)
    : toReview_(std::move(toReview)),
      reviewConfiguration_(std::move(reviewConfiguration)),
      model_(std::make_unique<ReziModel>()) {
  // The model gets plain pointers to members. They are declared before model_ and so are destroyed
  // after it, which keeps them valid for as long as the model lives; model_ must stay the last of
  // them in the class.
  model_->setPanels(&panels_);
  model_->setClipboard(&clipboard_);
  model_->setAnnouncer(&announcer_);
  model_->setRouter(this);
  // An app that was killed while it showed an Office file's pages left a copy of it behind.
  OfficePreview::removeLeftovers();
}

OfficeFiles::~OfficeFiles() = default;

void OfficeFiles::addFiles(const QStringList& paths) {
  std::vector<ReziModel::Path> files;
  for (const QString& path : paths) files.push_back(fromQt(path));
  // An empty list is not passed on to the model.
  if (!files.empty()) model_->addFiles(files);
}

std::optional<detect::EngineConfiguration> OfficeFiles::reviewConfiguration() const {
  // The function is optional in the constructor; without it the answer is no configuration, and
  // calling an empty one would throw.
  return reviewConfiguration_ ? reviewConfiguration_() : std::nullopt;
}

void OfficeFiles::openInReview(const std::vector<ReziModel::Path>& files) {
  QStringList paths;
  for (const auto& file : files) paths << toQt(file);
  // Without a review function, or without files, the request ends here.
  if (toReview_ && !paths.isEmpty()) toReview_(paths);
}

}  // namespace calverin::app
