#pragma once
// Joining a page's blocks into one text line by line, keeping form columns apart unless the
// left one is a label that ends in a colon.
#include <string>
#include <vector>

#include <calverin/detect/Models/Rect.h>
#include <calverin/detect/Models/TextBlock.h>

namespace calverin::detect {

class ColumnGap {
public:
  ColumnGap() = delete;
  // A gap wider than this many average character widths can be a gutter.
  static constexpr int characters = 3;

  static bool isGutter(const Rect& left, const Rect& right, const std::string& leftText, const std::string& rightText);
  static bool isLabel(const std::string& text);
};

enum class BlockField { text, normalisedText };

// The blocks' chosen field joined with a space or a line feed between neighbours.
std::string lineAwareJoin(const std::vector<TextBlock>& blocks, BlockField field);

}  // namespace calverin::detect
