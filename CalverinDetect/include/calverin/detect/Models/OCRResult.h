#pragma once
// Everything read from one page, and the operations that place found text on the page.
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <calverin/detect/Models/UnreadLine.h>
#include <calverin/detect/Models/Rect.h>
#include <calverin/detect/Models/SubstringBoundsResolver.h>
#include <calverin/detect/Models/TextBlock.h>

namespace calverin::detect {

struct OCRResult {
  OCRResult(std::vector<TextBlock> textBlocks, std::string fullText, std::string normalisedText,
            std::vector<TextBlock> correctedTextBlocks, std::string correctedFullText,
            std::shared_ptr<const SubstringBoundsResolver> boundsResolver, std::vector<UnreadLine> unreadLines,
            int failedReads);

  std::vector<TextBlock> textBlocks;
  std::string fullText;
  std::string normalisedText;
  std::vector<TextBlock> correctedTextBlocks;
  std::string correctedFullText;
  std::shared_ptr<const SubstringBoundsResolver> boundsResolver;  // absent for plain text
  std::vector<UnreadLine> unreadLines;
  int failedReads = 0;
  // Read by text recognition, where a character may come back as another; a document's own text
  // is not.
  bool recognised = true;
  // User patterns not matched against this reading because their time ran out; the detectors add
  // to it while they read (shared by the copies of one reading).
  std::shared_ptr<std::atomic<int>> skippedPatterns = std::make_shared<std::atomic<int>>(0);

  // The place of a text anywhere on the page.
  std::optional<Rect> boundingBox(const std::string& text) const;
  // The place of a character range of a text joined from `blocks` with one separator between them.
  std::optional<Rect> boundingBox(CharRange range, const std::string& joined,
                                  const std::vector<TextBlock>& blocks) const;
  // The same, for a joined text already in UTF-16 with its character starts (text::graphemeBounds),
  // so that placing many ranges of one text reads the text once.
  std::optional<Rect> boundingBox(CharRange range, const icu::UnicodeString& joined,
                                  const std::vector<int32_t>& characterStarts,
                                  const std::vector<TextBlock>& blocks) const;
  // The place of a character range of a block's alternative reading.
  std::optional<Rect> bounds(CharRange range, int alternativeIndex, int blockIndex) const;

  // Whether any lower-case keyword stands in the text (ASCII keywords as whole words).
  static bool containsKeyword(const std::string& text, const std::vector<std::string>& keywords);
  static bool containsKeyword(const icu::UnicodeString& text, const std::vector<std::string>& keywords);
  static bool containsKeyword(const char* text, const std::vector<std::string>& keywords) {
    return containsKeyword(std::string(text), keywords);
  }

  // The range of `range` moved from one string to another by character distance.
  static std::optional<CharRange> translateRange(CharRange range, int32_t targetCharacterCount);

private:
  std::optional<Rect> tightBounds(const std::string& text, const Rect& within) const;
};

}  // namespace calverin::detect
