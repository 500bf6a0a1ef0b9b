#pragma once
// Glyph boxes that no trusted reading covers become unread lines; the script tests with which
// the reading pass decides which readings it trusts.
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <calverin/detect/Models/UnreadLine.h>
#include <calverin/detect/Normalization/RegularExpression.h>
#include <calverin/detect/Models/Rect.h>

namespace calverin::detect {

class CoverageMap {
public:
  CoverageMap() = delete;

  struct Reading {
    Rect bounds;
    bool trusted = false;
    int characters = 0;  // glyphs the reading accounts for
    // Which way its text runs on the page (TextDirection): it is grown by its line's thickness,
    // the width of a line on end.
    int quarterTurns = 0;
  };
  struct ImageSize {
    double width = 1;
    double height = 1;
  };

  // Glyph lines with each glyph in one line only. Grouped as the page stands and again turned (for
  // text that runs up or down), a glyph shows in two lines, one along its text and one across it:
  // it stays in the line with more glyphs, which is the one its text runs along. Boxes are one
  // glyph when they overlap by most of their joint area. Lines left without glyphs are dropped.
  static std::vector<std::vector<Rect>> oneLineEach(std::vector<std::vector<Rect>> lines);
  static std::vector<UnreadLine> unreadLines(const std::vector<std::vector<Rect>>& characterBoxes,
                                             const std::vector<Reading>& readings, ImageSize imageSize);
  static std::vector<Rect> words(const std::vector<Rect>& run, double xPerY);
  static int expectedGlyphs(const std::string& text);
  static bool mixesAlphabets(const std::string& text);
  static bool passesAgree(const std::string& first, const std::optional<std::string>& second);
  static std::set<std::string> scripts(const std::vector<std::string>& languageTags);
  static bool contains(const std::string& script, const std::string& text);
  // Finds letters of scripts outside `allowed`; null for an empty set or a pattern that fails.
  static RegexPtr foreignLetters(const std::set<std::string>& allowed);
};

}  // namespace calverin::detect
