#pragma once
// A line the text model did not read: such a finding is never indexed, handled, hidden or counted.
// Private to the review code; the document analysis owns the public form of this test.
#include <string_view>

#include <calverin/detect/Models/DetectionResult.h>

namespace calverin::kit::review {

inline bool notReadByTextModel(const detect::DetectionResult& detection) noexcept {
  constexpr std::string_view suffix = "TextModel.unread_text";
  return detection.category() == detect::PIICategory::unreadText && detection.detectorID().ends_with(suffix);
}

}  // namespace calverin::kit::review
