#pragma once
// What the review window shows, decided from the review's state: the content for a phase, the
// text size of a step, the one banner on top, the title and subtitle, and the tool strip.
#include "Review/Model/ReviewTypes.h"

#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace calverin::app {

enum class WindowContent { start, reading, failure, review };
WindowContent contentFor(const Phase& phase) noexcept;
// Review and export keep the review layout, toolbar and page bar on screen.
bool showsDocument(const Phase& phase) noexcept;

enum class TextSizeCategory { small, large, extraLarge, extraExtraLarge };
struct TextSize {
  TextSizeCategory category = TextSizeCategory::large;
  bool largeControls = false;
  // The factor the window's font is scaled by.
  double fontScale = 1.0;
  friend bool operator==(const TextSize&, const TextSize&) = default;
};
TextSize textSizeFor(std::int64_t step) noexcept;

// The banner area shows the first of these that holds.
enum class BannerKind {
  none,
  withheld,
  outcomeStrip,
  notWritten,
  notSaved,
  earlierReview,
  exported,
  droppedSet,
  batchReview
};
struct BannerFlags {
  bool batchReview = false;
  bool droppedSetNotice = false;
  bool exportProblem = false;
  bool exportSuccess = false;
  bool resumeOffer = false;
  bool withheld = false;
  bool failedVerification = false;
  bool saveProblem = false;
  // In the order the banner animation is keyed to.
  std::array<bool, 8> key() const noexcept {
    return {batchReview, droppedSetNotice, exportProblem,      exportSuccess,
            resumeOffer, withheld,         failedVerification, saveProblem};
  }
  friend bool operator==(const BannerFlags&, const BannerFlags&) = default;
};
BannerKind chooseBanner(const BannerFlags& flags) noexcept;
// The withheld banner carries the failed page's outcome strip under it.
bool outcomeStripUnderBanner(const BannerFlags& flags) noexcept;

namespace BannerText {
QString exportedTitle(std::size_t fileCount, const QString& folderName);
// `oneTimeKey`: the report was signed with a key the keyring could not keep, which is said too.
QString exportedMessage(std::int64_t pages, const std::optional<std::string>& leftOut, bool oneTimeKey = false);
QString notWrittenMessage(const QString& problem);
QString earlierReviewMessage(std::int64_t decisions, const QString& savedAt);
QString batchReviewTitle(const QString& documentName);
// The first button of the withheld banner: "Show Place", "Show Next Place", "Go to Page N" or none.
enum class WithheldAction { none, showPlace, showNextPlace, goToPage };
WithheldAction withheldAction(std::size_t failedRegionFindings, std::optional<std::int64_t> failedPage) noexcept;
QString withheldActionTitle(WithheldAction action, std::optional<std::int64_t> failedPage);
// `toDecide`: places the check read outside every box that the review never showed; the message
// then says how to decide them in the review.
QString withheldMessage(const QString& exportFolderName, const std::optional<QString>& refusalSummary,
                        const std::optional<std::string>& leftOut, std::size_t toDecide = 0);
// The withheld banner's button that lists those places in the review as findings to decide.
QString decideInReviewTitle();
QString keepMessage(const QString& needsAttentionName, const QString& exportFolderName,
                    const std::optional<std::string>& leftOut);
}  // namespace BannerText

namespace WindowTitles {
QString title(const QString& documentName);
QString subtitle(const Phase& phase, std::int64_t currentIndex, std::int64_t unitCount, std::int64_t toReview);
// Linux has no title-bar subtitle: the two joined.
QString joined(const QString& title, const QString& subtitle);
}  // namespace WindowTitles

// The tool strip's sentence; empty while the Select tool is on.
QString toolStripMessage(Tool tool);

}  // namespace calverin::app
