#pragma once
// The page bar's and the go-to-page sheet's arithmetic: reading a typed page number, the zoom
// steps and presets, and the texts the percentage menu shows.
#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace calverin::app::PageNavigation {

inline constexpr std::array<double, 17> zoomSteps{0.25, 0.33, 0.5, 0.67, 0.75, 0.9, 1.0, 1.1, 1.25,
                                                  1.5,  1.75, 2.0, 2.5,  3.0,  4.0, 6.0, 8.0};
inline constexpr std::array<double, 8> zoomPresets{0.5, 0.75, 1.0, 1.25, 1.5, 2.0, 3.0, 4.0};
inline constexpr double minimumZoom = 0.25;
inline constexpr double maximumZoom = 8.0;

// A whole number: an optional single sign and decimal digits, nothing else, inside 64 bits.
// Spaces and tabs around it are removed first.
std::optional<std::int64_t> wholeNumber(const QString& text);

// The page bar: the 0-based page a typed text goes to (clamped to the document), or none when the
// text is not a whole number or the document has no pages.
std::optional<std::int64_t> typedPage(const QString& text, std::int64_t pageCount);

// The go-to-page sheet: the 0-based page named, or none when it is not a page of the document
// (a document counts as at least one page).
std::optional<std::int64_t> sheetTarget(const QString& text, std::int64_t pageCount);

// The next step from the scale actually shown.
double zoomInStep(double displayScale) noexcept;
double zoomOutStep(double displayScale) noexcept;
bool canZoomIn(double displayScale) noexcept;
bool canZoomOut(double displayScale) noexcept;
double clampZoom(double scale) noexcept;

// "126%": the scale in percent, halves away from zero.
QString percentTitle(double scale);
// "75%": a preset cut to whole percent.
QString presetTitle(double preset);

}  // namespace calverin::app::PageNavigation
