// The review window's rules that need no widget: layouts, page-field and sheet input, zoom steps,
// banner precedence, titles, toolbar enabling and the reading view's time texts.
#include "Review/Model/Window/Mnemonics.h"
#include "Review/Model/Window/PageNavigation.h"
#include "Review/Model/Window/ReadingTime.h"
#include "Review/Model/Window/ToolbarItems.h"
#include "Review/Model/Window/ViewMode.h"
#include "Review/Model/Window/WindowContent.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace calverin::app;
namespace nav = calverin::app::PageNavigation;
using Pages = std::vector<std::int64_t>;

// Several tests below run a table of cases through one plain function and print the input with a
// failure, so the row that broke can be told from the message.
TEST(ViewModeTest, VisiblePagesAroundTheCurrentPage) {
  struct Case {
    ViewMode mode;
    std::int64_t current, count;
    Pages expected;
  };
  // Without pages no mode shows any. A current page out of range is brought back into it: -3
  // becomes 0, and 12 of 5 becomes 4. Two-up pairs an even index with the odd one after it, so 4
  // and 5 both give {4, 5}; 9 of 9 becomes 8, which has no partner and stands alone.
  const std::vector<Case> cases = {
      {ViewMode::single, 0, 0, {}},
      {ViewMode::twoUp, 0, 0, {}},
      {ViewMode::continuous, 0, 0, {}},
      {ViewMode::twoUpContinuous, 3, 0, {}},
      {ViewMode::twoUp, 4, 10, {4, 5}},
      {ViewMode::twoUp, 5, 10, {4, 5}},
      {ViewMode::twoUp, 9, 9, {8}},
      {ViewMode::single, -3, 5, {0}},
      {ViewMode::single, 12, 5, {4}},
      {ViewMode::continuous, 1, 3, {0, 1, 2}},
      {ViewMode::twoUpContinuous, 0, 3, {0, 1, 2}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(visiblePages(c.mode, c.current, c.count), c.expected)
        << rawValue(c.mode) << " current " << c.current << " of " << c.count;
  }
}

TEST(ViewModeTest, StoredValuesAndTable) {
  EXPECT_EQ(viewModeFromRaw("twoUp"), ViewMode::twoUp);
  // A stored value that is unknown or empty falls back to continuous instead of failing, so old or
  // damaged settings still open.
  EXPECT_EQ(viewModeFromRaw("sideways"), ViewMode::continuous);
  EXPECT_EQ(viewModeFromRaw(""), ViewMode::continuous);
  EXPECT_EQ(suggestionDisplayFromRaw("hidden"), SuggestionDisplay::hidden);
  // Stored names are matched with their case; "HIDDEN" is as unknown as any other word and gives
  // the fallback.
  EXPECT_EQ(suggestionDisplayFromRaw("HIDDEN"), SuggestionDisplay::all);
  // Each mode has to come back from its own stored name. One whose name was not read back would
  // turn into continuous here and fail.
  for (const ViewMode mode : allViewModes) EXPECT_EQ(viewModeFromRaw(rawValue(mode)), mode);
  EXPECT_EQ(columns(ViewMode::twoUpContinuous), 2);
  EXPECT_EQ(columns(ViewMode::single), 1);
  EXPECT_TRUE(isContinuous(ViewMode::twoUpContinuous));
  EXPECT_FALSE(isContinuous(ViewMode::twoUp));
  EXPECT_EQ(title(ViewMode::twoUpContinuous), "Two Pages, Continuous");
  EXPECT_EQ(title(SuggestionDisplay::hidden), "Decided Redactions Only");
}

TEST(ViewModeTest, WhichFindingsAreDrawn) {
  // Only the traits named are set; the rest keep their defaults. An empty FindingLook is thus a
  // finding nobody has decided.
  const FindingLook visible{.decidedVisible = true};
  const FindingLook selectedVisible{.selected = true, .decidedVisible = true};
  const FindingLook undecidedLow{.belowConfidenceFloor = true};
  const FindingLook unreadLow{.belowConfidenceFloor = true, .unreadText = true};
  const FindingLook redact{.decidedRedact = true};
  const FindingLook wholeUnread{.selected = true, .wholeUnreadPage = true};
  EXPECT_TRUE(isDrawn(SuggestionDisplay::all, false, visible));
  // A finding left visible needs no more review, so this display drops it.
  EXPECT_FALSE(isDrawn(SuggestionDisplay::toReview, false, visible));
  // Selection brings back a finding the display would leave out, so what is being worked on stays
  // in sight.
  EXPECT_TRUE(isDrawn(SuggestionDisplay::hidden, false, selectedVisible));
  EXPECT_TRUE(isDrawn(SuggestionDisplay::hidden, false, redact));
  EXPECT_FALSE(isDrawn(SuggestionDisplay::hidden, true, FindingLook{}));
  // The second argument lets findings below the confidence floor be drawn. It is the only
  // difference between this check and the next.
  EXPECT_FALSE(isDrawn(SuggestionDisplay::all, false, undecidedLow));
  EXPECT_TRUE(isDrawn(SuggestionDisplay::all, true, undecidedLow));
  // Text that could not be read is drawn although it is below the floor and the floor is in force.
  EXPECT_TRUE(isDrawn(SuggestionDisplay::toReview, false, unreadLow));
  // The one trait that beats selection: a finding that stands for a whole unread page gets no
  // mark, even with everything else shown.
  EXPECT_FALSE(isDrawn(SuggestionDisplay::all, true, wholeUnread));
}

TEST(PageNavigationTest, TypedPageInTheBar) {
  struct Case {
    const char* typed;
    std::int64_t count;
    std::optional<std::int64_t> page;
  };
  // Users type pages from 1 and the result counts from 0, so " 7" gives 6. A whole number outside
  // the document goes to the nearest page: 999 of 12 gives 11, and -3 gives 0. Anything else gives
  // no page, as does an empty document. At the 64-bit limits a number that fits is still clamped,
  // which has to happen before 1 is taken from the smallest one; a number that does not fit is
  // refused. Only the digits 0 to 9 count.
  const std::vector<Case> cases = {
      {" 7\t", 12, 6},
      {"+5", 12, 4},
      {"0", 12, 0},
      {"-3", 12, 0},
      {"999", 12, 11},
      {"7a", 12, {}},
      {"+", 12, {}},
      {"-", 12, {}},
      {"", 12, {}},
      {"   ", 12, {}},
      {"5.0", 12, {}},
      {"1 2", 12, {}},
      {"3", 0, {}},
      {"+-3", 12, {}},
      {"99999999999999999999", 12, {}},
      {"9223372036854775807", 12, 11},
      {"-9223372036854775808", 12, 0},
      {"9223372036854775808", 12, {}},
      {"٣", 12, {}},
  };
  // fromUtf8 is needed for the row with a digit from another script.
  for (const auto& c : cases) EXPECT_EQ(nav::typedPage(QString::fromUtf8(c.typed), c.count), c.page) << c.typed;
}

TEST(PageNavigationTest, GoToPageSheetTarget) {
  struct Case {
    const char* typed;
    std::int64_t count;
    std::optional<std::int64_t> target;
  };
  // Stricter than the bar: a page outside the document gives no target and is not moved to the
  // nearest, so 11 of 10 is refused while 10 gives 9. A count of 0 is treated like one page, so
  // "1" is accepted and "2" is not.
  const std::vector<Case> cases = {
      {"10", 10, 9},    {"11", 10, {}},  {"0", 10, {}}, {" 4 ", 10, 3}, {"+2", 10, 1},  {"5.0", 10, {}},
      {"five", 10, {}}, {"1 2", 10, {}}, {"1", 0, 0},   {"2", 0, {}},   {"-1", 10, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(nav::sheetTarget(QString::fromUtf8(c.typed), c.count), c.target) << c.typed;
}

TEST(PageNavigationTest, ZoomStepsFromTheShownScale) {
  struct Case {
    double shown, in, out;
  };
  // Stepping starts from the scale shown, which need not be a step itself: 1.05 goes in to 1.1 and
  // out to 1.0. A scale just short of a step counts as that step, so 1.0995 goes in to 1.25 and
  // out to 1.0. Beyond the ends both directions lead to the nearest end, as 20 gives 8.
  const std::vector<Case> cases = {
      {1.0, 1.1, 0.9}, {1.0995, 1.25, 1.0}, {1.05, 1.1, 1.0}, {0.62, 0.67, 0.5},
      {8.0, 8.0, 6.0}, {0.25, 0.33, 0.25},  {20.0, 8.0, 8.0}, {0.1, 0.25, 0.25},
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(nav::zoomInStep(c.shown), c.in) << c.shown;
    EXPECT_DOUBLE_EQ(nav::zoomOutStep(c.shown), c.out) << c.shown;
  }
  // These four fix how near counts as being at the end: 0.001 away is there already, 0.002 away
  // still leaves a step to take.
  EXPECT_FALSE(nav::canZoomIn(7.999));
  EXPECT_TRUE(nav::canZoomIn(7.998));
  EXPECT_FALSE(nav::canZoomOut(0.251));
  EXPECT_TRUE(nav::canZoomOut(0.252));
  EXPECT_EQ(nav::zoomSteps.size(), 17u);
}

TEST(PageNavigationTest, PercentTitles) {
  EXPECT_EQ(nav::percentTitle(1.256), "126%");
  EXPECT_EQ(nav::percentTitle(0.333), "33%");
  // Half a percent rounds up: 12.5 becomes 13.
  EXPECT_EQ(nav::percentTitle(0.125), "13%");
  QStringList presets;
  for (const double p : nav::zoomPresets) presets << nav::presetTitle(p);
  EXPECT_EQ(presets, (QStringList{"50%", "75%", "100%", "125%", "150%", "200%", "300%", "400%"}));
}

TEST(WindowContentTest, PhaseDecidesTheContent) {
  EXPECT_EQ(contentFor(Phase::empty()), WindowContent::start);
  EXPECT_EQ(contentFor(Phase::analysing(1, 3)), WindowContent::reading);
  EXPECT_EQ(contentFor(Phase::failed("x")), WindowContent::failure);
  EXPECT_EQ(contentFor(Phase::reviewing()), WindowContent::review);
  // An export keeps the review on screen; only reading, failure and an empty window replace it.
  EXPECT_EQ(contentFor(Phase::exporting(2, 5)), WindowContent::review);
}

TEST(WindowContentTest, TextSizeSteps) {
  // Step 0 is the normal size. Larger controls come with the larger text at step 1 and not with
  // the smaller text at -1.
  EXPECT_EQ(textSizeFor(-1).category, TextSizeCategory::small);
  EXPECT_FALSE(textSizeFor(-1).largeControls);
  EXPECT_EQ(textSizeFor(0).category, TextSizeCategory::large);
  EXPECT_EQ(textSizeFor(1).category, TextSizeCategory::extraLarge);
  EXPECT_TRUE(textSizeFor(1).largeControls);
  EXPECT_EQ(textSizeFor(5).category, TextSizeCategory::extraExtraLarge);
}

TEST(WindowContentTest, BannerPrecedence) {
  // All flags start raised and are lowered one by one, from the most pressing to the least. After
  // each, the next in rank has to show, so the whole order is proved and not just single pairs.
  BannerFlags all{true, true, true, true, true, true, true, true};
  EXPECT_EQ(chooseBanner(all), BannerKind::withheld);
  // The strip goes under the banner only while another banner has the first place. Once it is the
  // banner itself, as three lines on, it must not appear twice.
  EXPECT_TRUE(outcomeStripUnderBanner(all));
  all.withheld = false;
  EXPECT_EQ(chooseBanner(all), BannerKind::outcomeStrip);
  EXPECT_FALSE(outcomeStripUnderBanner(all));
  all.failedVerification = false;
  EXPECT_EQ(chooseBanner(all), BannerKind::notWritten);
  all.exportProblem = false;
  EXPECT_EQ(chooseBanner(all), BannerKind::notSaved);
  all.saveProblem = false;
  EXPECT_EQ(chooseBanner(all), BannerKind::earlierReview);
  all.resumeOffer = false;
  EXPECT_EQ(chooseBanner(all), BannerKind::exported);
  all.exportSuccess = false;
  EXPECT_EQ(chooseBanner(all), BannerKind::droppedSet);
  all.droppedSetNotice = false;
  EXPECT_EQ(chooseBanner(all), BannerKind::batchReview);
  all.batchReview = false;
  EXPECT_EQ(chooseBanner(all), BannerKind::none);
  BannerFlags one;
  one.saveProblem = true;
  // The key has one place per flag in an order of its own: saveProblem comes last here although it
  // outranks several others above.
  EXPECT_EQ(one.key(), (std::array<bool, 8>{false, false, false, false, false, false, false, true}));
}

TEST(WindowContentTest, BannerTexts) {
  using namespace BannerText;
  EXPECT_EQ(exportedTitle(1, "Out"), "Exported to Out");
  EXPECT_EQ(exportedTitle(3, "Out"), "Exported in 3 volumes to Out");
  EXPECT_EQ(exportedMessage(4, std::nullopt), "Every one of the 4 pages passed its check after it was written.");
  EXPECT_EQ(exportedMessage(4, std::string("Two left out.")),
            "Every one of the 4 pages passed its check after it was written. Two left out.");
  EXPECT_EQ(exportedMessage(1, std::nullopt), "The page passed its check after it was written.");
  EXPECT_EQ(earlierReviewMessage(1, "today"),
            QString::fromUtf8("1 decision saved today. The saved record holds no text from the document — only which "
                              "boxes you decided about, and where they were."));
  // Cut short on purpose, since only the plural and the start of the date text matter here; the
  // rest is checked above.
  EXPECT_EQ(earlierReviewMessage(3, "today").left(22), "3 decisions saved toda");
  EXPECT_EQ(withheldAction(1, 3), WithheldAction::showPlace);
  EXPECT_EQ(withheldAction(2, 3), WithheldAction::showNextPlace);
  // A count of zero and no count at all are different cases: with zero the action leads to the
  // page, without one there is nothing to offer.
  EXPECT_EQ(withheldAction(0, 0), WithheldAction::goToPage);
  EXPECT_EQ(withheldAction(0, std::nullopt), WithheldAction::none);
  // The page is passed counting from 0 and shown counting from 1.
  EXPECT_EQ(withheldActionTitle(WithheldAction::goToPage, 0), "Go to Page 1");
  EXPECT_TRUE(withheldMessage("Calverin Exports", std::nullopt, std::nullopt).endsWith("discards this attempt."));
}

TEST(WindowContentTest, TitlesFollowThePhase) {
  using namespace WindowTitles;
  EXPECT_EQ(title(""), "Calverin");
  EXPECT_EQ(subtitle(Phase::empty(), 0, 0, 0), "");
  EXPECT_EQ(subtitle(Phase::failed("no"), 0, 0, 0), "");
  // While reading, the numbers come from the phase, and the page, count and findings passed along
  // are not used.
  EXPECT_EQ(subtitle(Phase::analysing(3, 9), 0, 0, 0), "Reading page 3 of 9");
  EXPECT_EQ(subtitle(Phase::reviewing(), 0, 12, 3), "Page 1 of 12 · 3 to review");
  EXPECT_EQ(subtitle(Phase::reviewing(), 0, 12, 0), "Page 1 of 12 · every finding decided");
  // While exporting it is the other way round: the page on screen is named (index 4, so page 5),
  // not the 7 pages written so far.
  EXPECT_EQ(subtitle(Phase::exporting(7, 12), 4, 12, 2), "Page 5 of 12 · 2 to review");
  EXPECT_EQ(joined("a.pdf", "Page 1 of 2 · every finding decided"), "a.pdf — Page 1 of 2 · every finding decided");
  // Without a subtitle the dash goes too.
  EXPECT_EQ(joined("Calverin", ""), "Calverin");
}

TEST(ToolbarTest, DefaultItemsAndEnabling) {
  using namespace ReviewToolbarItems;
  EXPECT_EQ(all().size(), 12u);
  EXPECT_EQ(defaultIdentifiers(), (QStringList{"sidebar", "view", "redactionLook", "tools", "handling", "markPages",
                                               "export", "workbench", "settings"}));
  // A stored arrangement keeps its order but loses names that are not known, and a name given
  // twice stays only at its first place.
  EXPECT_EQ(arrangement(QStringList{"settings", "bogus", "profile", "settings"}), (QStringList{"settings", "profile"}));
  // While pages are being written, what would change the result is locked, and looking around and
  // choosing tools are not.
  const State exporting{Phase::exporting(1, 4), false, true};
  EXPECT_FALSE(isEnabled("handling", exporting));
  EXPECT_FALSE(isEnabled("profile", exporting));
  EXPECT_TRUE(isEnabled("view", exporting));
  EXPECT_TRUE(isEnabled("tools", exporting));
  // The second value says that more is still being read. That alone locks the profile, although
  // the phase is already reviewing.
  const State analysingMore{Phase::reviewing(), true, true};
  EXPECT_FALSE(isEnabled("profile", analysingMore));
  EXPECT_TRUE(isEnabled("markPages", analysingMore));
  const State empty{Phase::empty(), false, true};
  // Without a document there is nothing for these to act on; the settings are the exception.
  for (const auto& id : {"view", "redactionLook", "tools", "handling", "export", "markPages"})
    EXPECT_FALSE(isEnabled(id, empty)) << id;
  EXPECT_TRUE(isEnabled("settings", empty));
  EXPECT_EQ(workbenchTooltip(true), "Hide the workbench (⌃⌘I)");
  EXPECT_EQ(workbenchTooltip(false), "Show the workbench (⌃⌘I)");
}

TEST(ToolbarTest, ExportControl) {
  const auto zero = exportControl(Phase::exporting(0, 0), false);
  EXPECT_EQ(zero.kind, ExportControl::Kind::progress);
  // With nothing to write the indicator still gets a total of 1, so it has a range to fill, while
  // the text keeps the true zeros.
  EXPECT_EQ(zero.indicatorTotal, 1);
  EXPECT_EQ(zero.text, "Writing 0 of 0");
  // In a batch the way back takes the place of the progress, even during an export.
  EXPECT_EQ(exportControl(Phase::exporting(2, 5), true).kind, ExportControl::Kind::returnToBatch);
  EXPECT_TRUE(exportControl(Phase::reviewing(), false).enabled);
  EXPECT_FALSE(exportControl(Phase::failed("x"), false).enabled);
  EXPECT_FALSE(exportControl(Phase::analysing(1, 2), false).enabled);
}

TEST(StartScreenTest, RowsAndProfileLine) {
  // The first argument adds one row.
  EXPECT_EQ(startRows(true, false).size(), 5u);
  EXPECT_EQ(startRows(false, false).size(), 4u);
  const auto rows = startRows(true, true);
  EXPECT_EQ(rows.front().title, "Open a Document…");
  EXPECT_TRUE(rows.front().prominent);
  // Only the first row is set apart, so the eye has a single place to start.
  for (std::size_t i = 1; i < rows.size(); ++i) EXPECT_FALSE(rows[i].prominent);
  EXPECT_EQ(
      profileLine("Standard", std::string("NL")),
      "Profile: Standard · BSN with its 11-check. Woo grounds such as 5.1.2e in the bar, and the inventory list.");
  // Country codes are matched with their case, and a code without a line of its own adds nothing,
  // just like no code.
  EXPECT_EQ(profileLine("Standard", std::string("nl")), "Profile: Standard");
  EXPECT_EQ(profileLine("Mine", std::string("XX")), "Profile: Mine");
  EXPECT_EQ(profileLine("Mine", std::nullopt), "Profile: Mine");
}

TEST(ReadingTimeTest, EstimateOfTheTimeLeft) {
  using namespace ReadingTime;
  // A fixed start to which seconds are added. No real clock is read, so the results do not depend
  // on how fast the test runs.
  const Clock::time_point t0{};
  const auto at = [&](double s) {
    return t0 + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s));
  };
  EXPECT_FALSE(timeLeftText(std::nullopt, at(60), 5, 10, "en_US"));
  // Too few pages have been read by then for an estimate.
  for (int page = 1; page <= 4; ++page) EXPECT_FALSE(timeLeftText(t0, at(60), page, 10, "en_US")) << page;
  // Timing starts at page 2, so on reaching page 5 three pages have taken 60 s, or 20 s each.
  // Pages 5 to 10 are six more, which makes 120 s. The inputs below turn this round: 61 / 6 × 3 is
  // the time for three pages that leaves 61 s.
  EXPECT_EQ(timeLeftText(t0, at(60), 5, 10, "en_US"), QString("About 2 minutes left"));
  // On the last page no estimate is given.
  EXPECT_FALSE(timeLeftText(t0, at(60), 10, 10, "en_US"));
  // 61 s left: raised to two minutes. 59 s: under a minute.
  EXPECT_EQ(timeLeftText(t0, at(61.0 / 6.0 * 3.0), 5, 10, "en_US"), QString("About 2 minutes left"));
  EXPECT_EQ(timeLeftText(t0, at(59.0 / 6.0 * 3.0), 5, 10, "en_US"), QString("Less than a minute left"));
  // 125 minutes: hours and minutes, no seconds.
  EXPECT_EQ(hoursAndMinutes(125, "en_US"), "2 hours, 5 minutes");
  // A part that is zero is left out.
  EXPECT_EQ(hoursAndMinutes(120, "en_US"), "2 hours");
  // Each locale keeps its own wording however they alternate.
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(hoursAndMinutes(125, "de_DE"), QString::fromUtf8("2 Stunden, 5 Minuten")) << round;
    EXPECT_EQ(minutesAndSeconds(61, "en_US"), "1 minute, 1 second") << round;
  }
  // Timing starts once, at page 2. The first page does not count towards the pace, and a start
  // already set is kept.
  EXPECT_TRUE(startsTiming(std::nullopt, 2));
  EXPECT_FALSE(startsTiming(std::nullopt, 1));
  EXPECT_FALSE(startsTiming(t0, 3));
}

TEST(ReadingTimeTest, PreparingNote) {
  using namespace ReadingTime;
  const Clock::time_point t0{};
  const auto at = [&](double s) {
    return t0 + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s));
  };
  // The note waits until two full seconds have passed, so a short preparation does not flash it
  // up.
  EXPECT_FALSE(showsPreparingNote(true, t0, at(1.9)));
  EXPECT_TRUE(showsPreparingNote(true, t0, at(2.0)));
  EXPECT_FALSE(showsPreparingNote(false, t0, at(30)));
  EXPECT_FALSE(showsPreparingNote(true, std::nullopt, at(30)));
  // Seconds are rounded to the nearest whole one, and a half goes up: 65.4 gives 65, and 2.5
  // further down gives 3.
  EXPECT_EQ(elapsedText(t0, at(65.4), "en_US"), "1 minute, 5 seconds");
  EXPECT_EQ(elapsedText(t0, at(120), "en_US"), "2 minutes");
  // Minutes run on past 60 here and are not turned into hours, unlike in hoursAndMinutes().
  EXPECT_EQ(elapsedText(t0, at(4500), "en_US"), "75 minutes");
  // A time before the start gives zero, not a negative time.
  EXPECT_EQ(elapsedText(at(5), t0, "en_US"), "0 seconds");
  EXPECT_EQ(elapsedText(t0, at(2.5), "en_US"), "3 seconds");
  EXPECT_TRUE(
      preparingSentence("3 seconds").startsWith("Preparing the language model for this computer, 3 seconds so far."));
}

TEST(MnemonicsTest, EveryTitleOfALevelGetsItsOwnLetter) {
  struct Case {
    std::vector<QString> titles;
    std::vector<QString> marked;
  };
  // In the Go menu, F belongs to "First Page", so "Forward" takes its o. "Previous Finding to
  // Review" finds P, F and R gone and takes the small t of "to". "Next Finding" has no word start
  // left and takes e, so "Previous Finding" passes over r and e to v. The empty titles are kept,
  // which keeps every title at its place in the list.
  const Case cases[] = {
      // The Go menu: a capitalised word's start first, then any word's start, then any letter.
      {{"Previous Page", "Next Page", "First Page", "Last Page", "Go to Page…", "", "Back", "Forward", "",
        "Next Finding to Review", "Previous Finding to Review", "Next Finding", "Previous Finding"},
       {"&Previous Page", "&Next Page", "&First Page", "&Last Page", "&Go to Page…", "", "&Back", "F&orward", "",
        "Next Finding to &Review", "Previous Finding &to Review", "N&ext Finding", "Pre&vious Finding"}},
      // A letter a title already marks is kept and taken by nobody else.
      {{"Open", "&Other"}, {"O&pen", "&Other"}},
      // A lone "&" is shown as written; a doubled one stays doubled.
      {{"Salt & Pepper", "R&&D"}, {"&Salt && Pepper", "&R&&D"}},
      // Nothing free (a letter counts once, whatever its case): no letter, the title as it is.
      {{"Aa", "Aa"}, {"&Aa", "Aa"}},
      {{"…", ""}, {"…", ""}},
  };
  for (const Case& c : cases) {
    const auto marked = withMnemonics(c.titles);
    // Titles and results are matched by position, so the sizes have to agree before the loop reads
    // both lists.
    ASSERT_EQ(marked.size(), c.marked.size());
    for (std::size_t i = 0; i < marked.size(); ++i) EXPECT_EQ(marked[i], c.marked[i]) << c.titles[i].toStdString();
  }
  // What is shown: the title without its mark, a doubled "&" as one.
  EXPECT_EQ(withoutMnemonic("N&ext Finding"), "Next Finding");
  // A single "&" is a mark and goes; a doubled one stands for the character itself and leaves one
  // behind.
  EXPECT_EQ(withoutMnemonic("&Salt && Pepper"), "Salt & Pepper");
  EXPECT_EQ(withoutMnemonic("&Go"), "Go");
}
