#pragma once
// The user's choices of how pages are laid out and which findings they draw. Stored as per-user
// settings by their raw values; an unknown stored value reads as the default.
#include <QString>

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace calverin::app {

enum class ViewMode { continuous, single, twoUp, twoUpContinuous };
enum class SuggestionDisplay { all, toReview, hidden };

inline constexpr std::array<ViewMode, 4> allViewModes{ViewMode::continuous, ViewMode::single, ViewMode::twoUp,
                                                      ViewMode::twoUpContinuous};
inline constexpr std::array<SuggestionDisplay, 3> allSuggestionDisplays{
    SuggestionDisplay::all, SuggestionDisplay::toReview, SuggestionDisplay::hidden};

inline constexpr const char* viewModeSetting = "viewMode";
inline constexpr const char* suggestionDisplaySetting = "suggestionDisplay";

std::string_view rawValue(ViewMode mode) noexcept;
std::string_view rawValue(SuggestionDisplay display) noexcept;
ViewMode viewModeFromRaw(std::string_view raw) noexcept;
SuggestionDisplay suggestionDisplayFromRaw(std::string_view raw) noexcept;

QString title(ViewMode mode);
QString title(SuggestionDisplay display);
// The name of the symbol a layout is shown with in pickers and menus.
QString symbolName(ViewMode mode);
int columns(ViewMode mode) noexcept;
bool isContinuous(ViewMode mode) noexcept;
// The page indices shown together around `current`.
std::vector<std::int64_t> visiblePages(ViewMode mode, std::int64_t current, std::int64_t count);

// Whether the page draws a finding under the display choice.
struct FindingLook {
  bool selected = false;
  bool decidedRedact = false;
  bool decidedVisible = false;
  bool belowConfidenceFloor = false;
  bool unreadText = false;
  bool wholeUnreadPage = false;
};
bool isDrawn(SuggestionDisplay display, bool showLowConfidence, const FindingLook& finding) noexcept;

}  // namespace calverin::app
