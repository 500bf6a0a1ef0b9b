/*
 * Searches the text of reviewed pages and checks where the hits lie, when a search runs and what
 * boxing the hits does. One test loads a PDF made on the spot and holds the hits against pdftotext
 * and pdfgrep, which must be installed; the others build pages straight from words and boxes. A
 * typed term is searched after a quiet time on the harness's clock, so tests advance that clock
 * before reading matches, while a change of mode or custom pattern searches at once. Hits or
 * selected words can then be boxed, which adds findings to the pages and a step to the history.
 */
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <sstream>

#include "../../Common/Model/TestSupport.h"

using namespace calverin::app;
using namespace calverin::app::testing;
using calverin::detect::PIICategory;
using calverin::detect::Rect;

namespace {

// Reads until the command closes its output, and the pointer's deleter closes the pipe. The exit
// status is dropped, so a command that fails or cannot be started shows up as missing output,
// which the callers' comparisons then catch.
std::string run(const std::string& command) {
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  std::string out;
  if (!pipe) return out;
  char buffer[4096];
  while (auto n = fread(buffer, 1, sizeof buffer, pipe.get())) out.append(buffer, n);
  return out;
}

struct Word {
  int page;
  std::string text;
  Rect box;  // normalised
};

// The words pdftotext reports with their boxes, normalised to 612 × 792 pages.
std::vector<Word> pdftotextWords(const std::string& path) {
  const auto html = run("pdftotext -bbox '" + path + "' - 2>/dev/null");
  std::vector<Word> words;
  // Each page tag raises this before its words are read, so the first page gets 0 and the numbers
  // line up with a match's unitIndex.
  int page = -1;
  // Skips the name, the equals sign and the opening quote, hence the 2; stod then stops by itself
  // at the closing quote. An attribute that is not on the line reads as 0.
  auto attribute = [](const std::string& line, const std::string& name) {
    const auto at = line.find(name + "=\"");
    return at == std::string::npos ? 0.0 : std::stod(line.substr(at + name.size() + 2));
  };
  std::istringstream lines(html);
  for (std::string line; std::getline(lines, line);) {
    if (line.find("<page ") != std::string::npos) ++page;
    const auto open = line.find("<word ");
    if (open == std::string::npos) continue;
    const auto textStart = line.find('>', open) + 1;
    const auto textEnd = line.find("</word>", textStart);
    const double x0 = attribute(line, "xMin"), y0 = attribute(line, "yMin");
    const double x1 = attribute(line, "xMax"), y1 = attribute(line, "yMax");
    // Turns corners in points into an origin and a size as fractions of the page: xMin 61.2 and
    // xMax 122.4 become x = 0.1 and width = 0.1.
    words.push_back(
        {page, line.substr(textStart, textEnd - textStart), {x0 / 612, y0 / 792, (x1 - x0) / 612, (y1 - y0) / 792}});
  }
  return words;
}

// Pages where each line holds at most one of the phrase, in varied case and accents.
std::vector<std::vector<std::string>> findPages() {
  return {{"The Café Lumière opened in May.", "Nothing on this line.", "cafe lumiere again, lower case."},
          {"Page two has no hit.", "CAFE LUMIERE shouted.", "Smaller print."},
          {"A café lumière line.", "Tail text."}};
}

}  // namespace

TEST(Find, HitsLieOnThePdfsWordsAndCountAsPdfgrepDoes) {
  QTemporaryDir dir;
  LoadHarness h(dir.path());
  const auto url = writeFile(dir.path(), "find.pdf", makePdf(findPages()));
  ASSERT_TRUE(h.openAndWait(url));
  ASSERT_EQ(h.model->phase(), Phase::reviewing()) << h.model->phase().message;

  h.model->setSearchTerm("cafe lumiere");
  h.clock.advance(ReviewModel::searchDelay);
  const auto& matches = h.model->matches();
  // Two on the first page and one on each of the others, so case and accents make no difference to
  // the search.
  EXPECT_EQ(matches.size(), 4u);

  const auto words = pdftotextWords(url.toLocalFile().toStdString());
  ASSERT_FALSE(words.empty());
  for (const auto& match : matches) {
    for (const auto& box : match.boxes) {
      // The box covers pdftotext's words on the same page, and those words spell the phrase.
      std::string covered;
      for (const auto& word : words) {
        if (word.page != match.unitIndex) continue;
        const auto overlap = box.intersection(word.box);
        // A word counts as covered when more than half of its own area lies inside the hit's box,
        // so a neighbour that is merely touched does not.
        if (overlap && overlap->width * overlap->height > 0.5 * word.box.area()) covered += word.text + " ";
      }
      EXPECT_FALSE(covered.empty()) << match.text;
      // Lowering the case leaves accents in place, so the check stops before the letter that is
      // accented on some pages and plain on others.
      EXPECT_NE(QString::fromStdString(covered).toLower().indexOf("lumi"), -1) << covered;
    }
  }

  // pdfgrep folds case but not accents: compare counts on the unaccented spelling.
  h.model->setSearchTerm("lumiere shouted");
  h.clock.advance(ReviewModel::searchDelay);
  // The count is printed with a line break after it, which is why one is added to the expected
  // text below.
  const auto grep = run("pdfgrep -i -c 'lumiere shouted' '" + url.toLocalFile().toStdString() + "'");
  EXPECT_EQ(std::to_string(h.model->matches().size()) + "\n", grep);
  h.model->setSearchTerm("LINE.");
  h.clock.advance(ReviewModel::searchDelay);
  // The dot is escaped because pdfgrep reads a regular expression, while the model's text mode
  // takes the term as it is typed. Both should find the two lines that end in "line.".
  const auto lines = run("pdfgrep -i -c 'line\\.' '" + url.toLocalFile().toStdString() + "'");
  EXPECT_EQ(h.model->matches().size(), 2u);
  EXPECT_EQ(std::to_string(h.model->matches().size()) + "\n", lines);
}

namespace {

// The words go into the page's text layer and, on request, into its recognised text as well, with
// the same boxes, so that one place can be read from two sources.
std::shared_ptr<ReviewUnit> wordsPage(std::int64_t index, std::vector<std::pair<std::string, Rect>> words,
                                      bool alsoRecognised = false) {
  auto a = analysis(index, {});
  for (auto& [text, box] : words) {
    a.textLayer.push_back({text, box});
    if (alsoRecognised) a.textRegions.emplace_back(calverin::platform::Uuid::random(), text, box);
  }
  return std::make_shared<ReviewUnit>(a);
}

std::vector<std::pair<std::string, Rect>> line(const std::vector<std::string>& texts, double y) {
  std::vector<std::pair<std::string, Rect>> out;
  double x = 0.05;
  for (const auto& t : texts) {
    out.push_back({t, {x, y, 0.01 * static_cast<double>(t.size()), 0.02}});
    x += 0.01 * static_cast<double>(t.size()) + 0.01;
  }
  return out;
}

}  // namespace

TEST(Find, TypingDebouncesAndSwitchesToTextMode) {
  Harness h;
  h.review({wordsPage(0, line({"abc", "abcdef", "ID-42", "Café"}, 0.1))});
  // Starts in a pattern mode on purpose, so that the typing that follows has a mode to switch away
  // from.
  h.model->setFindMode(FindMode::of(calverin::kit::PhraseSearch::Pattern::numbers));
  h.model->setSearchTerm("ab");
  EXPECT_EQ(h.model->findMode(), FindMode::text());
  h.model->setSearchTerm("abc");
  // The clock moves by hand only. After 100 ms the wait is still running; the further 30 ms bring
  // it to 130, past the 120 needed.
  h.clock.advance(std::chrono::milliseconds(100));
  EXPECT_TRUE(h.model->matches().empty()) << "no search before 0.12 s of quiet";
  h.clock.advance(std::chrono::milliseconds(30));
  EXPECT_EQ(h.model->matches().size(), 1u) << "whole words: not inside abcdef";
  // Takes effect without any advance of the clock: changing this option repeats the search at
  // once, and "abc" is then also found inside "abcdef".
  h.model->setFindWholeWords(false);
  ASSERT_EQ(h.model->matches().size(), 2u);
  EXPECT_EQ(h.model->matches()[1].text, "abcdef");
  h.model->setFindWholeWords(true);
  // Whole words are on again, and yet the term is found at the end of "ID-42", since the hyphen
  // does not tie it to the letters before it.
  h.model->setSearchTerm("-42");
  h.clock.advance(ReviewModel::searchDelay);
  EXPECT_EQ(h.model->matches().size(), 1u);
  h.model->setSearchTerm("CAFE");
  h.clock.advance(ReviewModel::searchDelay);
  EXPECT_EQ(h.model->matches().size(), 1u);
  h.model->setSearchTerm("");
  EXPECT_TRUE(h.model->matches().empty()) << "clearing in text mode empties at once";
}

TEST(Find, ACustomPatternSearchesOnEveryChange) {
  Harness h;
  h.review({wordsPage(0, line({"ref", "NGL-1234", "and", "NGL-99"}, 0.1))});
  h.model->setFindMode(FindMode::custom());
  // No quiet time is waited for: each change of the pattern is a search of its own.
  struct Step {
    const char* pattern;
    std::size_t matches;
    std::optional<QString> problem;
  };
  // Four digits fit only the first reference, two to four fit both. The unclosed bracket gives a
  // message and no matches; the valid pattern after it has to clear that message, and it also
  // shows that case is ignored. An empty pattern finds nothing and is no problem.
  for (const Step& step : {Step{"NGL-\\d{4}", 1, std::nullopt}, Step{"NGL-\\d{2,4}", 2, std::nullopt},
                           Step{"NGL-(", 0, QStringLiteral("That is not a pattern Calverin can read.")},
                           Step{"ngl-99", 1, std::nullopt}, Step{"", 0, std::nullopt}}) {
    h.model->setCustomPattern(QString::fromUtf8(step.pattern));
    EXPECT_EQ(h.model->matches().size(), step.matches) << step.pattern;
    EXPECT_EQ(h.model->patternProblem(), step.problem) << step.pattern;
  }
}

TEST(Find, SameWordsInRecognisedTextAndTextLayerAreListedOnce) {
  Harness h;
  h.review({wordsPage(0, line({"Ann", "Lee", "wrote"}, 0.1), true)});
  h.model->setSearchTerm("ann lee");
  h.clock.advance(ReviewModel::searchDelay);
  // Both sources of the page hold the phrase at the same place, so without merging there would be
  // two matches.
  ASSERT_EQ(h.model->matches().size(), 1u);
  EXPECT_EQ(h.model->matches()[0].after, "wrote");
}

TEST(Find, PatternProblemsAndTheNumberPattern) {
  Harness h;
  h.review({wordsPage(0, line({"call", "+44", "207", "946", "0958", "now"}, 0.1))});
  h.model->setFindMode(FindMode::of(calverin::kit::PhraseSearch::Pattern::numbers));
  ASSERT_EQ(h.model->matches().size(), 1u);
  // Four separate words form one number, and as they stand on one line a single box covers them.
  EXPECT_EQ(h.model->matches()[0].text, "+44 207 946 0958");
  EXPECT_EQ(h.model->matches()[0].boxes.size(), 1u);

  h.model->setFindMode(FindMode::custom());
  // As an expression this is perfectly valid; it is refused for its length, one character over the
  // limit of 200 that the message has to name.
  h.model->setCustomPattern(QString(201, 'a'));
  h.clock.advance(ReviewModel::searchDelay);
  ASSERT_TRUE(h.model->patternProblem().has_value());
  EXPECT_NE(h.model->patternProblem()->indexOf("200"), -1);
  h.model->setCustomPattern("([");
  h.clock.advance(ReviewModel::searchDelay);
  ASSERT_TRUE(h.model->patternProblem().has_value());
  EXPECT_TRUE(h.model->matches().empty());
  // Leaving custom mode has to take the message with it, as it speaks of a pattern no longer in
  // use.
  h.model->setFindMode(FindMode::text());
  EXPECT_FALSE(h.model->patternProblem().has_value());
}

TEST(Find, SteppingWrapsAndFewerMatchesPullTheCursorBack) {
  Harness h;
  std::vector<std::shared_ptr<ReviewUnit>> pages;
  for (int i = 0; i < 5; ++i) pages.push_back(wordsPage(i, line({"alpha", "beta"}, 0.1)));
  h.review(pages);
  h.model->setSearchTerm("alpha");
  h.clock.advance(ReviewModel::searchDelay);
  ASSERT_EQ(h.model->matches().size(), 5u);
  // Each page holds one hit, so the match number and the page index are the same here. One step on
  // from match 4 gives 0, and one step back from there gives 4.
  h.model->showMatch(4);
  h.model->stepMatch(1);
  EXPECT_EQ(h.model->matchCursor(), 0);
  EXPECT_EQ(h.model->currentIndex(), 0);
  h.model->stepMatch(-1);
  EXPECT_EQ(h.model->matchCursor(), 4);
  EXPECT_EQ(h.model->currentIndex(), 4);
  // A copy of the list, cut to two pages. The next search finds two matches, and the cursor, which
  // stood at 4, has to come back to the last valid one, 1.
  auto trimmed = h.model->units();
  trimmed.resize(2);
  h.model->setUnits(trimmed);
  h.model->runFind();
  EXPECT_EQ(h.model->matchCursor(), 1);
}

TEST(Find, RedactTickedMatchesBoxesUncoveredOnesOnceAsOneStep) {
  Harness h;
  // Two hits on one line, 0.001 apart: the first one's grown box touches the second but does not
  // hold it, so the second gets its own box.
  h.review({wordsPage(
      0, {{"x1", {0.1, 0.1, 0.05, 0.02}}, {"x1", {0.151, 0.1, 0.05, 0.02}}, {"x1", {0.1, 0.5, 0.05, 0.02}}})});
  h.model->setSearchTerm("x1");
  h.clock.advance(ReviewModel::searchDelay);
  ASSERT_EQ(h.model->matches().size(), 3u);
  // Unticks the third hit, which leaves two of three to redact; it must get no box below.
  h.model->setMatch(h.model->matches()[2].id, false);
  EXPECT_EQ(h.model->matchesToRedactCount(), 2);
  h.model->redactTickedMatches();
  const auto& unit = *h.model->units()[0];
  ASSERT_EQ(unit.detections().size(), 2u);
  for (const auto& d : unit.detections()) {
    EXPECT_EQ(d.category(), PIICategory::manualRedaction);
    EXPECT_EQ(unit.origins().at(d.id()), DecisionOrigin::find);
  }
  EXPECT_EQ(h.model->history().back().name, "Redact Ticked Matches");
  EXPECT_EQ(h.model->matchesToRedactCount(), 0);
  const auto steps = h.model->steps();
  // The two ticked hits are covered by now and the third is unticked, so there is nothing to do
  // and no step may be added.
  h.model->redactTickedMatches();
  EXPECT_EQ(h.model->steps(), steps);
}

TEST(Find, BoxingSkipsOnlyPlacesAlreadyHiddenWhole) {
  Harness h;
  h.review({wordsPage(0, line({"Ann", "Lee", "and", "Ann", "Lee"}, 0.1)), wordsPage(1, line({"Ann", "Lee"}, 0.3))});
  // "Ann" alone is boxed everywhere first; "Lee" beside each box is still readable.
  ASSERT_TRUE(h.model->selectWord(0, {0.06, 0.11}));
  ASSERT_EQ(h.model->textSelection()->text, "Ann");
  EXPECT_EQ(h.model->boxSelectionMatches(PIICategory::personalName, "Redact All Matches").size(), 3u);
  ASSERT_TRUE(h.model->selectWord(0, {0.06, 0.11}));
  h.model->selectText(0, {0.06, 0.11}, {0.10, 0.11});
  ASSERT_EQ(h.model->textSelection()->text, "Ann Lee");
  // All three places already have "Ann" under a box, but a place is skipped only when the whole
  // phrase is hidden. As "Lee" is still readable, each of them gets a box again.
  EXPECT_EQ(h.model->boxSelectionMatches(PIICategory::personalName, "Redact All Matches").size(), 3u);
}

TEST(Find, BoxingTheSelectionAndItsOccurrences) {
  Harness h;
  h.review({wordsPage(0, line({"Ann", "Lee", "and", "Ann", "Lee"}, 0.1)), wordsPage(1, line({"Ann", "Lee"}, 0.3))});
  ASSERT_TRUE(h.model->selectWord(0, {0.06, 0.11}));
  // Both points lie inside words: x = 0.06 falls in "Ann", 0.05 to 0.08, and x = 0.10 in "Lee",
  // 0.09 to 0.12. The selection grows to whole words from there.
  h.model->selectText(0, {0.06, 0.11}, {0.10, 0.11});
  ASSERT_EQ(h.model->textSelection()->text, "Ann Lee");
  // Two, because the selected place itself is not among its matches. Boxing takes in the selection
  // too and therefore returns three ids.
  EXPECT_EQ(h.model->selectionMatches().size(), 2u);
  const auto ids = h.model->boxSelectionMatches(PIICategory::personalName, "Redact All Matches");
  EXPECT_EQ(ids.size(), 3u);
  EXPECT_FALSE(h.model->textSelection().has_value());
  // The boxes lie on two pages but make up a single step, so one undo can take them all back.
  EXPECT_EQ(h.model->history().back().units.size(), 2u);
  // Everything covered now: selecting again boxes nothing and records nothing.
  h.model->selectText(0, {0.06, 0.11}, {0.10, 0.11});
  const auto steps = h.model->steps();
  EXPECT_TRUE(h.model->boxSelectionMatches(PIICategory::personalName, "Redact All Matches").empty());
  EXPECT_EQ(h.model->steps(), steps);
  EXPECT_FALSE(h.model->textSelection().has_value());
}
