#pragma once
// The time texts of the reading view: the estimate of the time left and the running time of the
// language model's preparation. Durations are worded by ICU in the user's language.
#include <QString>

#include <chrono>
#include <cstdint>
#include <optional>

namespace calverin::app::ReadingTime {

using Clock = std::chrono::steady_clock;

// "2 hours, 5 minutes": only hours and minutes, full unit names, zero units left out.
QString hoursAndMinutes(std::int64_t minutes, const QString& locale = {});
// "1 minute, 5 seconds": only minutes and seconds, so an hour and a quarter is 75 minutes.
QString minutesAndSeconds(std::int64_t seconds, const QString& locale = {});

// The estimate shown under "Reading page n of m", or none. `timedFrom` is when page 2 began.
std::optional<QString> timeLeftText(std::optional<Clock::time_point> timedFrom, Clock::time_point now,
                                    std::int64_t page, std::int64_t total, const QString& locale = {});
// Whether the reading view starts timing at this page change.
bool startsTiming(std::optional<Clock::time_point> timedFrom, std::int64_t newPage) noexcept;

// The preparing note: shown only for readings with the fuzzy tier, after two seconds.
bool showsPreparingNote(bool needed, std::optional<Clock::time_point> preparingSince, Clock::time_point now) noexcept;
QString elapsedText(Clock::time_point start, Clock::time_point now, const QString& locale = {});
QString preparingSentence(const QString& elapsed);

}  // namespace calverin::app::ReadingTime
