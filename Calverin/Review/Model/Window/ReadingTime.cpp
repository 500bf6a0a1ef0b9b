/*
 * Words durations through ICU and derives the reading view's estimate and preparation texts from
 * clock values passed in by the caller. Nothing here reads the clock, so results depend on the
 * arguments and the locale. The public duration functions split their total into two units and
 * share one formatter, which returns an empty string when ICU reports an error.
 */
#include "Review/Model/Window/ReadingTime.h"

#include <QCoreApplication>
#include <QLocale>

#include <unicode/measfmt.h>
#include <unicode/measunit.h>
#include <unicode/measure.h>
#include <unicode/unistr.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace calverin::app::ReadingTime {

namespace {

QString tr(const char* text) { return QCoreApplication::translate("ReviewWindow", text); }

// Units of value zero are left out; nothing at all reads as zero of the smallest unit.
QString duration(std::int64_t big, std::int64_t small, bool hours, const QString& locale) {
  const QString name = locale.isEmpty() ? QLocale().name() : locale;
  UErrorCode status = U_ZERO_ERROR;
  // Making a format loads the locale's data: the reading view asks every second, so one is kept
  // per locale.
  thread_local std::map<std::string, std::unique_ptr<icu::MeasureFormat>> formats;
  // The lookup adds an empty entry for a new locale. If making the format fails, the entry stays
  // null and the next call tries again. The cache belongs to one thread, so it needs no lock.
  auto& kept = formats[name.toStdString()];
  if (kept == nullptr) {
    const icu::Locale icuLocale(name.toStdString().c_str());
    auto made = std::make_unique<icu::MeasureFormat>(icuLocale, UMEASFMT_WIDTH_WIDE, status);
    if (U_FAILURE(status)) return {};
    kept = std::move(made);
  }
  const icu::MeasureFormat& format = *kept;
  std::vector<icu::Measure> measures;
  const auto add = [&](std::int64_t value, icu::MeasureUnit* unit) {
    // The measure takes ownership of the unit, so the pointer is not deleted here.
    measures.emplace_back(icu::Formattable(static_cast<int64_t>(value)), unit, status);
  };
  // 120 minutes arrive as 2 and 0 and read as hours alone; 0 minutes arrive as 0 and 0 and keep
  // the smaller unit, so the list is never empty.
  if (big > 0) add(big, hours ? icu::MeasureUnit::createHour(status) : icu::MeasureUnit::createMinute(status));
  if (small > 0 || big == 0)
    add(small, hours ? icu::MeasureUnit::createMinute(status) : icu::MeasureUnit::createSecond(status));
  if (U_FAILURE(status)) return {};
  icu::UnicodeString out;
  icu::FieldPosition position;
  format.formatMeasures(measures.data(), static_cast<int32_t>(measures.size()), out, position, status);
  if (U_FAILURE(status)) return {};
  // ICU and Qt both store UTF-16, so the buffer is copied without conversion, by length because it
  // need not be null-terminated.
  return QString(reinterpret_cast<const QChar*>(out.getBuffer()), out.length());
}

}  // namespace

QString hoursAndMinutes(std::int64_t minutes, const QString& locale) {
  minutes = std::max<std::int64_t>(minutes, 0);
  return duration(minutes / 60, minutes % 60, true, locale);
}

QString minutesAndSeconds(std::int64_t seconds, const QString& locale) {
  seconds = std::max<std::int64_t>(seconds, 0);
  return duration(seconds / 60, seconds % 60, false, locale);
}

std::optional<QString> timeLeftText(std::optional<Clock::time_point> timedFrom, Clock::time_point now,
                                    std::int64_t page, std::int64_t total, const QString& locale) {
  if (!timedFrom) return std::nullopt;
  // No estimate before page 5, when few pages have been timed, nor on the last page. This also
  // keeps the divisor below at 3 or more.
  if (page < 5 || page >= total) return std::nullopt;
  const double elapsed = std::chrono::duration<double>(now - *timedFrom).count();
  const double perPage = elapsed / static_cast<double>(page - 2);
  // The current page counts as still to be read. On page 6 of 20 after 40 seconds, 4 pages took 10
  // seconds each; 15 remain, so 150 seconds are left, rounded up to 3 minutes.
  const double left = perPage * static_cast<double>(total - page + 1);
  if (left >= 60.0) {
    const auto minutes = static_cast<std::int64_t>(std::ceil(left / 60.0));
    return tr("About %1 left").arg(hoursAndMinutes(minutes, locale));
  }
  return tr("Less than a minute left");
}

bool startsTiming(std::optional<Clock::time_point> timedFrom, std::int64_t newPage) noexcept {
  // Once a start time is set this stays false, so later page changes don't move the start.
  return !timedFrom && newPage >= 2;
}

bool showsPreparingNote(bool needed, std::optional<Clock::time_point> preparingSince, Clock::time_point now) noexcept {
  if (!needed || !preparingSince) return false;
  return now - *preparingSince >= std::chrono::seconds(2);
}

QString elapsedText(Clock::time_point start, Clock::time_point now, const QString& locale) {
  const double seconds = std::chrono::duration<double>(now - start).count();
  // Rounds to the nearest second, so 1.5 seconds reads as 2.
  const auto whole = static_cast<std::int64_t>(std::round(seconds));
  return minutesAndSeconds(std::max<std::int64_t>(whole, 0), locale);
}

QString preparingSentence(const QString& elapsed) {
  return tr("Preparing the language model for this computer, %1 so far. The first time takes a few minutes; after "
            "that it takes seconds.")
      .arg(elapsed);
}

}  // namespace calverin::app::ReadingTime
