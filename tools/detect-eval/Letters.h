#pragma once
// Invented letters in Dutch, German, French and English, written as real correspondence is:
// letterheads, reference lines with the client's initials, tables without colons, copy lists,
// name particles, double-barrelled and short surnames, over two pages. Every person mention and
// every other personal value is known, so the names hidden and the proposals per real value can
// be counted. Used by the benchmark only, never by the tests.
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <calverin/detect/Models/DetectionResult.h>
#include <calverin/detect/Models/OCRResult.h>

namespace detecteval {

struct Mention {
  int page = 0;
  int line = 0;
  int start = 0;  // byte offsets into the line
  int end = 0;
  int person = 0;  // index into the letter's people
};

struct Letter {
  std::string language;  // "nl", "de", "fr", "en"
  std::vector<std::vector<std::string>> pages;
  std::vector<Mention> mentions;
  int people = 0;                        // the people its mentions name
  std::vector<std::string> otherValues;  // addresses, numbers, e-mail addresses, dates as written
};

std::vector<Letter> inventedLetters(uint64_t seed);

// A page of lines read as a recogniser reads it: line i of n starts at y = i/n, and every
// character of a line has a box of its own (equal widths), so that findings are placed where
// they stand rather than over their whole line.
calverin::detect::OCRResult evenReading(const std::vector<std::string>& lines);

// Which bytes of each line the findings hide: the characters whose middle lies inside a finding's
// box, and every other place on the page where a finding's value stands as whole words (a value
// decided on a page is hidden wherever it stands there; the model's only where it is not written
// in small letters).
std::vector<std::vector<bool>> coveredBytes(const std::vector<std::string>& lines,
                                            const std::vector<calverin::detect::DetectionResult>& findings,
                                            bool namesOnly);

// The name words the app spreads over a whole document from its findings: words of three letters or
// more and a short surname ending a name, never a particle alone (`earlierSpreading`: every word of
// three letters or more, as builds before short surnames did).
std::set<std::string> documentNameWords(const std::vector<std::vector<calverin::detect::DetectionResult>>& findings,
                                        bool earlierSpreading = false);
// The key a word is looked up by among them: without the punctuation at its ends and a possessive
// ending, case folded.
std::string nameWordKey(const std::string& word);

struct LetterScore {
  int letters = 0, mentions = 0, hidden = 0, realValues = 0, proposals = 0;
  std::vector<std::string> missed;
};

// Scores a letter with the findings of each of its pages, after spreading the name words of every
// finding over the whole letter as the app does when a document is analysed: every name word of
// three letters or more, and a short surname that ends a name (not a particle alone), on any page,
// not onto the same word in small letters; the particles right before such a word go with it.
// `earlierSpreading` spreads as the app did before short surnames and particles were taken in
// (every name word of three letters or more, particles too), for measuring older builds.
void scoreLetter(const Letter& letter, const std::vector<std::vector<calverin::detect::DetectionResult>>& findings,
                 LetterScore& score, bool earlierSpreading = false);

}  // namespace detecteval
