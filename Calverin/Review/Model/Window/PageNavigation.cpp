/*
 * Turns typed text into page indexes and a shown scale into the next zoom step or a percentage.
 * Both page readers share one strict number parser and differ in what they do with a number
 * outside the document: one clamps it, the other refuses it. The functions keep no state.
 */
#include "Review/Model/Window/PageNavigation.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace calverin::app::PageNavigation {

namespace {

QString trimmed(const QString& text) {
  qsizetype first = 0;
  qsizetype last = text.size();
  const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
  while (first < last && blank(text[first])) ++first;
  while (last > first && blank(text[last - 1])) --last;
  return text.mid(first, last - first);
}

}  // namespace

std::optional<std::int64_t> wholeNumber(const QString& text) {
  const QString rest = trimmed(text);
  qsizetype i = 0;
  bool negative = false;
  if (i < rest.size() && (rest[i] == u'+' || rest[i] == u'-')) {
    negative = rest[i] == u'-';
    ++i;
  }
  if (i == rest.size()) return std::nullopt;
  // Accumulated as a negative number so the most negative value fits.
  std::int64_t value = 0;
  constexpr std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
  for (; i < rest.size(); ++i) {
    const char16_t c = rest[i].unicode();
    // Only the ASCII digits pass; digits of other scripts are refused.
    if (c < u'0' || c > u'9') return std::nullopt;
    const int digit = c - u'0';
    // Tests before multiplying, since signed overflow is undefined. After 922337203685477580 a
    // further 8 still fits as a negative number, but a 9 is refused.
    if (value < (lowest + digit) / 10) return std::nullopt;
    value = value * 10 - digit;
  }
  if (!negative) {
    // The lowest value has no positive counterpart in 64 bits, so negating it would overflow.
    if (value == lowest) return std::nullopt;
    return -value;
  }
  return value;
}

std::optional<std::int64_t> typedPage(const QString& text, std::int64_t pageCount) {
  const auto number = wholeNumber(text);
  if (!number || pageCount < 1) return std::nullopt;
  // In a document of 10 pages, "0" gives index 0 and "99" gives index 9.
  return std::clamp<std::int64_t>(*number, 1, pageCount) - 1;
}

std::optional<std::int64_t> sheetTarget(const QString& text, std::int64_t pageCount) {
  const auto number = wholeNumber(text);
  if (!number || *number < 1 || *number > std::max<std::int64_t>(pageCount, 1)) return std::nullopt;
  return *number - 1;
}

// The margin keeps a scale a hair below a step from counting as a separate stop: 0.9995 goes to
// 1.1, not to 1.0.
double zoomInStep(double displayScale) noexcept {
  for (const double step : zoomSteps)
    if (step > displayScale + 0.001) return step;
  return maximumZoom;
}

double zoomOutStep(double displayScale) noexcept {
  for (auto it = zoomSteps.rbegin(); it != zoomSteps.rend(); ++it)
    if (*it < displayScale - 0.001) return *it;
  return minimumZoom;
}

// These bounds lie the same 0.001 inside the zoom limits, so a scale that is nearly at a limit
// counts as there.
bool canZoomIn(double displayScale) noexcept { return displayScale < 7.999; }
bool canZoomOut(double displayScale) noexcept { return displayScale > 0.251; }

double clampZoom(double scale) noexcept { return std::clamp(scale, minimumZoom, maximumZoom); }

QString percentTitle(double scale) {
  const double percent = std::round(scale * 100.0);  // std::round goes away from zero at halves
  return QString::number(static_cast<qlonglong>(percent)) + QLatin1Char('%');
}

QString presetTitle(double preset) {
  // A small allowance keeps 0.29 × 100 = 28.999… from reading as 28.
  return QString::number(static_cast<qlonglong>(std::trunc(preset * 100.0 + 1e-9))) + QLatin1Char('%');
}

}  // namespace calverin::app::PageNavigation
