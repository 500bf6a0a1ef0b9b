#pragma once
// Finds the tight box of a substring inside a recognised line. Shared, immutable.
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <calverin/detect/Models/Rect.h>

namespace calverin::detect {

// A range of user-perceived characters, [start, end).
struct CharRange {
  int32_t start = 0;
  int32_t end = 0;
  friend bool operator==(const CharRange&, const CharRange&) = default;
};

// One recognised text of the recogniser: its string, and the box of a character range of
// that string (normalised to the image that was read, origin at the BOTTOM left), which may
// fail. The recognition backend implements it.
class RecognizedText {
public:
  virtual ~RecognizedText() = default;
  virtual const std::string& string() const = 0;
  virtual std::optional<Rect> boundingBox(CharRange range) const = 0;
};

using RecognizedTextPtr = std::shared_ptr<const RecognizedText>;

class SubstringBoundsResolver {
public:
  struct ReRead {
    RecognizedTextPtr text;
    Rect crop;  // normalised page rectangle the re-read was cut from
  };

  SubstringBoundsResolver(std::vector<RecognizedTextPtr> candidates, std::map<int, RecognizedTextPtr> secondary,
                          std::vector<Rect> blockBounds, std::set<int> replaced, std::map<int, ReRead> rereads);

  std::optional<Rect> tightBounds(CharRange range, int blockIndex) const;
  std::optional<Rect> tightBoundsInSecondary(CharRange range, int blockIndex) const;
  std::optional<std::string> secondaryText(int blockIndex) const;

  // A range touching digits in a right-to-left line grows to the whole digit run.
  static CharRange widenedForRightToLeft(CharRange range, const std::string& s);
  static bool containsRightToLeft(const std::string& s);

  const std::vector<RecognizedTextPtr>& candidates() const noexcept { return candidates_; }
  const std::map<int, RecognizedTextPtr>& secondary() const noexcept { return secondary_; }
  const std::vector<Rect>& blockBounds() const noexcept { return blockBounds_; }
  const std::set<int>& replaced() const noexcept { return replaced_; }
  const std::map<int, ReRead>& rereads() const noexcept { return rereads_; }

private:
  std::optional<Rect> onItsLine(const Rect& box, int blockIndex) const;
  static std::optional<Rect> flippedBox(const RecognizedText& text, CharRange range);

  std::vector<RecognizedTextPtr> candidates_;
  std::map<int, RecognizedTextPtr> secondary_;
  std::vector<Rect> blockBounds_;
  std::set<int> replaced_;
  std::map<int, ReRead> rereads_;
};

}  // namespace calverin::detect
