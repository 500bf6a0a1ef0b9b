#pragma once
// A page's words read as lines, the way a screen reader reads the page: words join the last line
// while their vertical middles stay within half the taller height and they do not start left of
// it; a word under one of the covering boxes is read as "redacted" and the word.
#include "Review/Views/Viewer/ViewerModel.h"

#include <QString>

#include <vector>

namespace calverin::app {

struct ReadingLine {
  QString text;
  detect::Rect bounds;  // normalised
  bool operator==(const ReadingLine&) const = default;
};

std::vector<ReadingLine> readingLines(const std::vector<ViewerWord>& words, const std::vector<detect::Rect>& covering);

}  // namespace calverin::app
