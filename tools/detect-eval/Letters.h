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

struct Person {
  std::string title;     // as the letter's language writes it before the surname
  std::string first;     // given names
  std::string particle;  // "van der", "von", "" ...
  std::string surname;
};

// A letter as written: "{N:kind}" is a mention of person N in a form of the name, "{N:title}" the
// person's title, "<<value>>" another personal value ("<<+value>>": its next line), "\f" a new page.
struct LetterText {
  std::string language;
  std::vector<Person> people;
  std::vector<std::string> lines;
  bool heldOut = false;  // written after the detector's rules, for their second round
};
const std::vector<LetterText>& letterTexts();

struct Mention {
  int page = 0;
  int line = 0;
  int start = 0;  // byte offsets into the line
  int end = 0;
  int person = 0;  // index into the letter's people
};

struct Letter {
  std::string language;  // "nl", "de", "fr", "en"
  bool heldOut = false;
  std::vector<std::vector<std::string>> pages;
  std::vector<Mention> mentions;
  int people = 0;                        // the people its mentions name
  std::vector<std::string> otherValues;  // addresses (lines apart by "\n"), numbers, e-mail addresses, dates
};

std::vector<Letter> inventedLetters();

// The written form of a person's name: "full", "first", "sur" (particles and surname), "Sur" (the
// same with the first particle capitalised, as Dutch writes a surname without given name or
// initials), "last" (the surname without particles), "initsur" ("E.M. van der Linden"), "formal"
// (the same with "van der" written "v.d."), "firstshort" ("Eva v.d. Linden") and "ini" (the
// initials run together, the particles' in small letters: "EMvdL").
std::string nameForm(const Person& p, const std::string& kind);

// A page of lines read as a recogniser reads it: line i of n starts at y = i/n, and every
// character of a line has a box of its own (equal widths), so that findings are placed where
// they stand rather than over their whole line.
calverin::detect::OCRResult evenReading(const std::vector<std::string>& lines);

// The page's words (split at spaces) with the boxes evenReading gives their characters, in the
// coordinates of the findings: the recognised words a document's analysis keeps for a page.
struct PageWord {
  std::string text;
  calverin::detect::Rect bounds;
};
std::vector<PageWord> evenWords(const std::vector<std::string>& lines);

// Which bytes of each line the findings hide: the characters whose middle lies inside a finding's
// box, and every other place on the page where a finding's value stands as whole words (a value
// decided on a page is hidden wherever it stands there; the model's only where it is not written
// in small letters).
// `valuesToo` false: the findings' boxes alone.
std::vector<std::vector<bool>> coveredBytes(const std::vector<std::string>& lines,
                                            const std::vector<calverin::detect::DetectionResult>& findings,
                                            bool namesOnly, bool valuesToo = true);

// The findings of a document's pages after the analysis spreads their values over the whole
// document, as the app's analysis does (the kit's own spreading: each page gets the findings it
// adds there).
std::vector<std::vector<calverin::detect::DetectionResult>> spreadOverDocument(
    const std::vector<std::vector<std::string>>& pages,
    const std::vector<std::vector<calverin::detect::DetectionResult>>& findings);

struct LetterScore {
  int letters = 0, mentions = 0, hidden = 0, realValues = 0, proposals = 0;
  int otherValues = 0, otherProposed = 0;  // the values other than names, and those proposed as written
  std::vector<std::string> missed;
  std::vector<std::string> extra;       // proposals that are no real value
  std::vector<std::string> unproposed;  // other values no proposal spells as written (folded)
};

// Scores a letter with the findings of each of its pages as the app would hide them: every finding
// decided, the values spread over the document by the analysis, and a decided value hidden wherever
// it stands on its page. Proposals are the distinct values the review offers (spread ones too); a
// real value is each written form of a name and each other value.
void scoreLetter(const Letter& letter, const std::vector<std::vector<calverin::detect::DetectionResult>>& findings,
                 LetterScore& score);

}  // namespace detecteval
