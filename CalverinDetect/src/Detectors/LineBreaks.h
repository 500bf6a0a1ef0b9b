#pragma once
// Values the layout breaks over a line end: an account number set as "NL97 INGB 00-" above
// "06 7482 13", a surname hyphenated as "Achter-" above "berg". A value found on one line leaves
// its other part readable on the next, and one found in neither part is not found at all.
#include <functional>
#include <optional>
#include <stop_token>
#include <vector>

#include <calverin/detect/Models/DetectionResult.h>
#include <calverin/detect/Models/OCRResult.h>

namespace calverin::detect::line_breaks {

// The block that carries the line after block `index` in the same column: below it, overlapping
// it across, the nearest; none when another block follows it on its own line.
std::optional<size_t> nextLine(const std::vector<TextBlock>& blocks, size_t index);

// The reading a detector pass over joined lines reads: one block per run of two lines (or three,
// where the middle one is a short run of a value's groups) that may hold a value broken between
// them, joined as the value would be written on one line.
struct Joins {
  OCRResult reading;
  struct Piece {
    size_t block = 0;         // the page's block
    int32_t joinedStart = 0;  // UTF-16 offset in the joined text where the line's text starts
    int32_t lineFrom = 0;     // offset in the line where that text starts (past spaces)
    int32_t length = 0;       // the length of the line's text kept in the join
    int32_t lineEnd = 0;      // offset in the line where its text ends, a hyphen dropped in the join included
  };
  struct Join {
    std::vector<Piece> pieces;
    bool hyphen = false;  // a line in it ends with a hyphen, dropped in the join
  };
  std::vector<Join> joins;  // one per block of `reading`
};
Joins joinedLines(const OCRResult& ocr);

// The parts of the values that a detector pass over the joined lines found across a join: one
// finding per line, placed where that part stands on the page, named "<detector>.lineBroken". A
// value counts when its own check holds (check digits, a scheme's form); numbers that carry no
// check count only where the line above ends with a hyphen.
std::vector<DetectionResult> brokenValues(const OCRResult& ocr, const Joins& joins,
                                          const std::vector<DetectionResult>& joinedFindings,
                                          const std::vector<DetectionResult>& found);

// A value found up to a hyphen at its line's end continues on the next line ("Achter-" above
// "berg", "Vries-" above "Oosterhout"): the continuation, boxed where it stands, named
// "<detector>.continued". `wholeForms` receives each value written on one line ("Achterberg",
// "Vries-Oosterhout"), for the spread to look for elsewhere on the page.
std::vector<DetectionResult> continuations(const OCRResult& ocr, const std::vector<DetectionResult>& found,
                                           std::vector<DetectionResult>& wholeForms);

// A finding whose text runs over a line end ("Marieke de" above "Vries") as one finding per line,
// each boxed where its part stands and named "<detector>.lineBroken": the box of the whole would
// cover both lines from end to end.
// `wholeForms` receives the value written on one line, for the spread.
std::vector<DetectionResult> perLine(const OCRResult& ocr, std::vector<DetectionResult> found,
                                     std::vector<DetectionResult>& wholeForms);

// A name that stops inside a word ("Emre Y" of "Emre YId-r-m", where recognition lost the dotless
// letters of "Y\u0131ld\u0131r\u0131m") taken to the word's ends: the rest of the word would stay readable
// beside the box.
std::vector<DetectionResult> toWordEnds(const OCRResult& ocr, std::vector<DetectionResult> found);

// Whether a finding is one line's part of a value the layout broke (its whole form spreads,
// not the part).
bool isLinePart(const DetectionResult& finding);

}  // namespace calverin::detect::line_breaks
