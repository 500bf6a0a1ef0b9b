/*
 * Turns the two display choices into stored strings, titles and symbols, and applies them to pages
 * and findings. Reading a stored string back compares it with rawValue for each listed choice, so
 * both directions share one spelling. The layout choice decides through visiblePages which page
 * indices are up together, and the finding choice decides through isDrawn what is painted on them.
 * The functions depend on their arguments alone, apart from the installed translation.
 */
#include "Review/Model/Window/ViewMode.h"

#include <QCoreApplication>

#include <algorithm>

namespace calverin::app {

// These spellings end up in users' settings: change one and a choice saved under the old spelling
// reads back as the default.
std::string_view rawValue(ViewMode mode) noexcept {
  switch (mode) {
    case ViewMode::continuous:
      return "continuous";
    case ViewMode::single:
      return "single";
    case ViewMode::twoUp:
      return "twoUp";
    case ViewMode::twoUpContinuous:
      return "twoUpContinuous";
  }
  return "continuous";
}

std::string_view rawValue(SuggestionDisplay display) noexcept {
  switch (display) {
    case SuggestionDisplay::all:
      return "all";
    case SuggestionDisplay::toReview:
      return "toReview";
    case SuggestionDisplay::hidden:
      return "hidden";
  }
  return "all";
}

// The match is exact and case-sensitive, so "Single" gives continuous. A new mode must also be
// added to allViewModes, or its stored value is never recognised.
ViewMode viewModeFromRaw(std::string_view raw) noexcept {
  for (const ViewMode mode : allViewModes)
    if (rawValue(mode) == raw) return mode;
  return ViewMode::continuous;
}

SuggestionDisplay suggestionDisplayFromRaw(std::string_view raw) noexcept {
  for (const SuggestionDisplay display : allSuggestionDisplays)
    if (rawValue(display) == raw) return display;
  return SuggestionDisplay::all;
}

// The last argument is a note for the translator and is not shown.
QString title(ViewMode mode) {
  switch (mode) {
    case ViewMode::continuous:
      return QCoreApplication::translate("ViewMode", "Continuous Scroll", "A page layout");
    case ViewMode::single:
      return QCoreApplication::translate("ViewMode", "Single Page", "A page layout");
    case ViewMode::twoUp:
      return QCoreApplication::translate("ViewMode", "Two Pages", "A page layout");
    case ViewMode::twoUpContinuous:
      return QCoreApplication::translate("ViewMode", "Two Pages, Continuous", "A page layout");
  }
  return {};
}

QString title(SuggestionDisplay display) {
  switch (display) {
    case SuggestionDisplay::all:
      return QCoreApplication::translate("SuggestionDisplay", "All Findings", "Which findings the page shows");
    case SuggestionDisplay::toReview:
      return QCoreApplication::translate("SuggestionDisplay", "Findings Still to Decide",
                                         "Which findings the page shows");
    case SuggestionDisplay::hidden:
      return QCoreApplication::translate("SuggestionDisplay", "Decided Redactions Only",
                                         "Which findings the page shows");
  }
  return {};
}

QString symbolName(ViewMode mode) {
  switch (mode) {
    case ViewMode::continuous:
      return QStringLiteral("rectangle.split.1x2");
    case ViewMode::single:
      return QStringLiteral("rectangle.portrait");
    case ViewMode::twoUp:
      return QStringLiteral("rectangle.split.2x1");
    case ViewMode::twoUpContinuous:
      return QStringLiteral("rectangle.split.2x2");
  }
  return {};
}

int columns(ViewMode mode) noexcept { return mode == ViewMode::twoUp || mode == ViewMode::twoUpContinuous ? 2 : 1; }

bool isContinuous(ViewMode mode) noexcept { return mode == ViewMode::continuous || mode == ViewMode::twoUpContinuous; }

// Page indices count from 0. The result is in ascending order and empty for a document without
// pages.
std::vector<std::int64_t> visiblePages(ViewMode mode, std::int64_t current, std::int64_t count) {
  std::vector<std::int64_t> pages;
  // This must come before the clamp, whose upper bound count - 1 would otherwise fall below its
  // lower bound of 0.
  if (count <= 0) return pages;
  const std::int64_t clamped = std::clamp<std::int64_t>(current, 0, count - 1);
  switch (mode) {
    case ViewMode::single:
      pages.push_back(clamped);
      break;
    case ViewMode::twoUp: {
      // Pairs start at even indices, so either page of a pair gives the same spread. With 5 pages,
      // current 3 gives 3 - 1 = 2 and shows 2 and 3; current 4 shows 4 alone, as there is no page
      // 5.
      const std::int64_t first = clamped - clamped % 2;
      pages.push_back(first);
      if (first + 1 < count) pages.push_back(first + 1);
      break;
    }
    // Both scrolling layouts list the whole document, and current plays no part.
    case ViewMode::continuous:
    case ViewMode::twoUpContinuous:
      for (std::int64_t i = 0; i < count; ++i) pages.push_back(i);
      break;
  }
  return pages;
}

// The order of the tests is the rule: the first that applies decides. A finding for a wholly
// unread page is not drawn even when selected, while a selected or redacted one is drawn even
// under the hidden choice.
bool isDrawn(SuggestionDisplay display, bool showLowConfidence, const FindingLook& finding) noexcept {
  if (finding.wholeUnreadPage) return false;
  if (finding.selected || finding.decidedRedact) return true;
  // Something left visible is settled, so neither "to review" nor "hidden" shows it.
  if (finding.decidedVisible) return display == SuggestionDisplay::all;
  if (display == SuggestionDisplay::hidden) return false;
  // Unread text is drawn before confidence is considered, so the low-confidence switch cannot hide
  // it while it awaits a decision.
  if (finding.unreadText) return true;
  return showLowConfidence || !finding.belowConfidenceFloor;
}

}  // namespace calverin::app
