/*
 * Maps the review's state to what its window shows and says. The phase picks the main content and
 * the subtitle, while a set of flags picks a single banner by fixed priority. The BannerText
 * functions then build that banner's sentences from values the caller passes in, adding optional
 * parts one after another. Nothing here reads the model or keeps state, so the caller must pass
 * flags and values that belong to the same moment.
 */
#include "Review/Model/Window/WindowContent.h"

#include <QCoreApplication>

#include "Common/Model/Plural.h"
#include "Common/Model/SigningNotice.h"

namespace calverin::app {

namespace {
QString windowTr(const char* text) { return QCoreApplication::translate("ReviewWindow", text); }
}  // namespace

// Exporting shares the review content, so the pages stay up while files are written. The empty
// phase, and any value outside the enumerators, falls through to the start screen.
WindowContent contentFor(const Phase& phase) noexcept {
  switch (phase.kind) {
    case Phase::Kind::reviewing:
    case Phase::Kind::exporting:
      return WindowContent::review;
    case Phase::Kind::analysing:
      return WindowContent::reading;
    case Phase::Kind::failed:
      return WindowContent::failure;
    case Phase::Kind::empty:
      break;
  }
  return WindowContent::start;
}

bool showsDocument(const Phase& phase) noexcept { return contentFor(phase) == WindowContent::review; }

// Steps outside the scale are held at its ends: -3 gives 0.9 like -1, and 5 gives 1.3 like 2.
// Large controls begin at step 1.
TextSize textSizeFor(std::int64_t step) noexcept {
  if (step < 0) return {TextSizeCategory::small, false, 0.9};
  if (step == 0) return {TextSizeCategory::large, false, 1.0};
  if (step == 1) return {TextSizeCategory::extraLarge, true, 1.15};
  return {TextSizeCategory::extraExtraLarge, true, 1.3};
}

// Several flags can hold at once, and the order of these tests settles which banner wins: an
// export that was stopped or failed comes before a save problem, and a success shows only when
// none of the earlier flags is set. This order differs from that of BannerFlags::key().
BannerKind chooseBanner(const BannerFlags& f) noexcept {
  if (f.withheld) return BannerKind::withheld;
  if (f.failedVerification) return BannerKind::outcomeStrip;
  if (f.exportProblem) return BannerKind::notWritten;
  if (f.saveProblem) return BannerKind::notSaved;
  if (f.resumeOffer) return BannerKind::earlierReview;
  if (f.exportSuccess) return BannerKind::exported;
  if (f.droppedSetNotice) return BannerKind::droppedSet;
  if (f.batchReview) return BannerKind::batchReview;
  return BannerKind::none;
}

// When both flags hold, chooseBanner returns withheld and the strip would be lost, so it is placed
// beneath. A failed verification alone makes the strip the banner itself, and this returns false.
bool outcomeStripUnderBanner(const BannerFlags& f) noexcept { return f.withheld && f.failedVerification; }

namespace BannerText {

QString exportedTitle(std::size_t fileCount, const QString& folderName) {
  // Zero or one file takes the plain sentence; from two on the files are called volumes, such as
  // "Exported in 3 volumes to Out".
  if (fileCount < 2) return windowTr("Exported to %1").arg(folderName);
  return Plural::format(windowTr("{0, plural, one {Exported in # volume to {1}} other {Exported in # volumes to {1}}}"),
                        {static_cast<long long>(fileCount), folderName});
}

QString exportedMessage(std::int64_t pages, const std::optional<std::string>& leftOut, bool oneTimeKey) {
  // The sentence states that every page passed its check, so call this only for an export where
  // that is true.
  QString text = Plural::format(windowTr("{0, plural, =1 {The page passed its check after it was written.} "
                                         "other {Every one of the # pages passed its check after it was written.}}"),
                                {static_cast<long long>(pages)});
  if (leftOut) text += QLatin1Char(' ') + QString::fromStdString(*leftOut);
  if (oneTimeKey) text += QLatin1Char(' ') + oneTimeKeyNotice();
  return text;
}

// The problem is placed in front of a full sentence, so it has to bring its own closing full stop.
QString notWrittenMessage(const QString& problem) {
  return windowTr("%1 Your review is unchanged; try again.").arg(problem);
}

QString earlierReviewMessage(std::int64_t decisions, const QString& savedAt) {
  const QString saved =
      Plural::format(windowTr("{0, plural, one {# decision saved {1}.} other {# decisions saved {1}.}}"),
                     {static_cast<long long>(decisions), savedAt});
  return saved + QLatin1Char(' ') +
         windowTr(
             "The saved record holds no text from the document — only which boxes you decided about, and where "
             "they were.");
}

QString batchReviewTitle(const QString& documentName) {
  return windowTr("Reviewing %1 page by page, for the batch").arg(documentName);
}

// Places found beat a page number, as they lead closer to the problem. Two findings with page 4
// give showNextPlace; none with page 4 gives goToPage; none without a page gives no button.
WithheldAction withheldAction(std::size_t failedRegionFindings, std::optional<std::int64_t> failedPage) noexcept {
  if (failedRegionFindings == 1) return WithheldAction::showPlace;
  if (failedRegionFindings >= 2) return WithheldAction::showNextPlace;
  if (failedPage) return WithheldAction::goToPage;
  return WithheldAction::none;
}

QString withheldActionTitle(WithheldAction action, std::optional<std::int64_t> failedPage) {
  switch (action) {
    case WithheldAction::showPlace:
      return windowTr("Show Place");
    case WithheldAction::showNextPlace:
      return windowTr("Show Next Place");
    case WithheldAction::goToPage:
      // The page is a 0-based index, so 4 reads "Go to Page 5". Pass the same failedPage that
      // withheldAction was given: without one the title would name page 1.
      return windowTr("Go to Page %1").arg(static_cast<qlonglong>(failedPage.value_or(0) + 1));
    case WithheldAction::none:
      break;
  }
  return {};
}

QString decideInReviewTitle() { return windowTr("Decide in Review"); }

// The parts have a fixed order: what happened, why, what to decide, what was left out. The folder
// name is filled in before the rest is appended, so a "%1" inside a later part is left as it
// stands.
QString withheldMessage(const QString& exportFolderName, const std::optional<QString>& refusalSummary,
                        const std::optional<std::string>& leftOut, std::size_t toDecide) {
  QString text = QCoreApplication::translate(
                     "SAFETY",
                     "Nothing was saved to %1. Adjust the redactions and export again. Any change to the "
                     "review discards this attempt.",
                     "SAFETY — why an output was withheld: nothing was saved to the output folder (%1 is its name, "
                     "Calverin Exports). Then what to do.")
                     .arg(exportFolderName);
  // An empty summary is skipped so that it does not leave a stray space.
  if (refusalSummary && !refusalSummary->isEmpty()) text += QLatin1Char(' ') + *refusalSummary;
  if (toDecide > 0) {
    // The button's title is taken from decideInReviewTitle(), so the sentence quotes the same
    // words the button shows.
    text += QLatin1Char(' ') +
            Plural::format(windowTr("{0, plural, one {“{1}” lists the place outside every box as a finding: redact it "
                                    "or leave it visible, then export again.} other {“{1}” lists the # places "
                                    "outside every box as findings: redact them or leave them visible, then export "
                                    "again.}}"),
                           {static_cast<long long>(toDecide), decideInReviewTitle()});
  }
  if (leftOut) text += QLatin1Char(' ') + QString::fromStdString(*leftOut);
  return text;
}

QString keepMessage(const QString& needsAttentionName, const QString& exportFolderName,
                    const std::optional<std::string>& leftOut) {
  // Both names go into one arg() call, which replaces them in a single pass; a "%2" within the
  // first name is therefore not filled with the second.
  QString text = windowTr(
                     "It is written to a “%1” folder inside %2, not beside the files that passed. The signed report "
                     "records that you kept it and why.")
                     .arg(needsAttentionName, exportFolderName);
  if (leftOut) text += QLatin1Char(' ') + QString::fromStdString(*leftOut);
  return text;
}

}  // namespace BannerText

namespace WindowTitles {

QString title(const QString& documentName) {
  return documentName.isEmpty() ? QStringLiteral("Calverin") : documentName;
}

// During analysis the phase's page is shown as it is, whereas currentIndex counts from 0 and gets
// 1 added: index 2 of 12 with 4 open findings reads "Page 3 of 12 · 4 to review". The failed and
// empty phases have no subtitle, and joined() then leaves out the dash.
QString subtitle(const Phase& phase, std::int64_t currentIndex, std::int64_t unitCount, std::int64_t toReview) {
  switch (phase.kind) {
    case Phase::Kind::analysing:
      return windowTr("Reading page %1 of %2")
          .arg(static_cast<qlonglong>(phase.page))
          .arg(static_cast<qlonglong>(phase.of));
    case Phase::Kind::reviewing:
    case Phase::Kind::exporting:
      if (toReview > 0) {
        return windowTr("Page %1 of %2 · %3 to review")
            .arg(static_cast<qlonglong>(currentIndex + 1))
            .arg(static_cast<qlonglong>(unitCount))
            .arg(static_cast<qlonglong>(toReview));
      }
      return windowTr("Page %1 of %2 · every finding decided")
          .arg(static_cast<qlonglong>(currentIndex + 1))
          .arg(static_cast<qlonglong>(unitCount));
    case Phase::Kind::failed:
    case Phase::Kind::empty:
      break;
  }
  return {};
}

QString joined(const QString& title, const QString& subtitle) {
  return subtitle.isEmpty() ? title : title + QStringLiteral(" — ") + subtitle;
}

}  // namespace WindowTitles

QString toolStripMessage(Tool tool) {
  switch (tool) {
    case Tool::markText:
      return windowTr("Select Text is on: click or drag over text, then choose what to do with it. Press Esc to stop.");
    case Tool::markArea:
      return windowTr("Mark Area is on: drag a box to redact it. Press Esc to stop.");
    case Tool::select:
      break;
  }
  return {};
}

}  // namespace calverin::app
