// The Find tab's texts and choices, containment of redactions, and an end-to-end check that a
// half-covered name is really redacted in the written PDF.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cstdio>
#include <cstring>

#include "../../../Common/Model/TestSupport.h"
#include "../Finish/ExportTestSupport.h"
#include "Review/Model/Workbench/FindCoverage.h"
#include "Review/Model/Workbench/FindTabText.h"

using namespace calverin::app;
using namespace calverin::app::testing;
using calverin::detect::PIICategory;
using calverin::detect::Rect;
namespace kit = calverin::kit;
namespace PS = calverin::kit::PhraseSearch;

namespace {

// Builds a ticked, uncovered match by default. Each one has the same box and text but a fresh
// random id, so two matches on one page still differ. The page is counted from zero.
Match match(std::int64_t page, bool covered = false, bool included = true) {
  Match m;
  m.id = calverin::platform::Uuid::random();
  m.unitIndex = page;
  m.boxes = {Rect{0.1, 0.1, 0.2, 0.02}};
  m.text = "Ann";
  m.covered = covered;
  m.included = included;
  return m;
}

}  // namespace

// Containment is judged against the redactions taken together, not one by one. The box under test
// runs from 0.10 to 0.30 across and from 0.10 to 0.12 down.
TEST(FindCoverage, ABoxCountsCoveredOnlyWhenRedactionsHoldAllOfIt) {
  const Rect box{0.10, 0.10, 0.20, 0.02};
  struct Case {
    const char* name;
    std::vector<Rect> redacted;
    bool contained;
  };
  // The tolerance row covers 0.101 to 0.299, so it falls 0.001 short at each side and still
  // passes. The row with a gap leaves 0.19 to 0.205 open, which is 0.015 and fails. In the strips
  // row the first ends at 0.1105 and the second starts at 0.11, so neither holds the box alone but
  // their union does.
  const std::vector<Case> cases = {
      {"nothing redacted", {}, false},
      {"one box over it", {{0.09, 0.09, 0.22, 0.04}}, true},
      {"the exact box", {box}, true},
      {"short by less than the tolerance", {{0.101, 0.101, 0.198, 0.018}}, true},
      {"only its first half (John of John Smith)", {{0.10, 0.10, 0.10, 0.02}}, false},
      {"two halves that meet", {{0.10, 0.10, 0.10, 0.02}, {0.20, 0.10, 0.10, 0.02}}, true},
      {"two halves with a gap", {{0.10, 0.10, 0.09, 0.02}, {0.205, 0.10, 0.095, 0.02}}, false},
      {"top and bottom strips", {{0.09, 0.09, 0.22, 0.0205}, {0.09, 0.11, 0.22, 0.02}}, true},
      {"a box elsewhere", {{0.5, 0.5, 0.1, 0.1}}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(FindCoverage::contains(c.redacted, box), c.contained) << c.name;
  // Redactions come first and the boxes to hide second. With no boxes nothing is left uncovered,
  // so the answer is true; one uncovered box among several makes it false.
  EXPECT_TRUE(FindCoverage::containsAll({}, {}));
  EXPECT_FALSE(FindCoverage::containsAll({box}, {box, Rect{0.5, 0.5, 0.1, 0.01}}));
  // A flipped rectangle means the same area.
  EXPECT_TRUE(FindCoverage::contains({Rect{0.30, 0.12, -0.20, -0.02}}, box));
}

TEST(FindTabText, KindsMirrorTheModelsModesAndThePickerOrder) {
  using K = FindTabText::Kind;
  // Converting a kind to a mode and back must give the same kind, or the picker would show another
  // choice than the one the model searches with.
  for (const auto k : {K::text, K::numbers, K::dates, K::emailAddresses, K::custom})
    EXPECT_EQ(FindTabText::kind(FindTabText::mode(k)), k);
  // The round trip alone would also pass if two kinds were swapped in both directions, so one kind
  // is tied to its pattern here.
  EXPECT_EQ(FindTabText::mode(K::dates), FindMode::of(PS::Pattern::dates));
  QStringList titles;
  // An item without a kind is a separator and is written as a dash, which lets one list check both
  // the order and the grouping.
  for (const auto& item : FindTabText::pickerItems()) titles << (item.kind ? item.title : QStringLiteral("-"));
  EXPECT_EQ(titles, (QStringList{"Typed text", "-", "Numbers of six digits or more", "Dates", "Email addresses", "-",
                                 "A pattern (regular expression)"}));
}

TEST(FindTabText, StatusLineAndEmptyState) {
  const auto text = FindMode::text(), custom = FindMode::custom(), dates = FindMode::of(PS::Pattern::dates);
  struct QueryCase {
    FindMode mode;
    const char* term;
    const char* pattern;
    bool query;
  };
  // Typed text needs two characters as a reader counts them: "a " passes because the space counts,
  // while an e with a combining accent is one. A custom search looks at the pattern alone, so the
  // term "Ann" does not help it, and a built-in pattern such as dates needs neither field.
  const std::vector<QueryCase> queries = {
      {text, "", "", false},          {text, "a", "", false},     {text, "a ", "", true},  {text, "é", "", false},
      {text, "e\xcc\x81", "", false},  // one grapheme of two code points
      {text, "Ann", "", true},        {custom, "Ann", "", false}, {custom, "", "x", true}, {dates, "", "", true},
  };
  for (const auto& q : queries)
    EXPECT_EQ(FindTabText::hasQuery(q.mode, QString::fromUtf8(q.term), QString::fromUtf8(q.pattern)), q.query)
        << q.term << "/" << q.pattern;

  std::vector<Match> twelve;
  // This reads as (i % 3) * 2, so the twelve matches cycle through pages 0, 2 and 4. The expected
  // "3 pages" therefore counts distinct pages and is neither the highest index nor the number of
  // matches.
  for (int i = 0; i < 12; ++i) twelve.push_back(match(i % 3 * 2));
  struct StatusCase {
    FindMode mode;
    bool query;
    std::vector<Match> matches;
    std::int64_t cursor, toRedact;
    const char* text;
    bool warning;
  };
  // The cursor is counted from zero, so 4 is shown as "5 of 12". The ending follows the toRedact
  // number passed in and not the matches' own flags: the twelve are all uncovered, yet 0 gives
  // "all covered". Too short a query is a hint, whereas a query that found nothing is a warning.
  const std::vector<StatusCase> statuses = {
      {text, false, {}, 0, 0, "Type at least two characters.", false},
      {custom, false, {}, 0, 0, "Type a pattern.", false},
      {dates, true, {}, 0, 0, "No matches.", true},
      {text, true, twelve, 4, 7, "5 of 12 on 3 pages · 7 not yet redacted", false},
      {text, true, twelve, 4, 0, "5 of 12 on 3 pages · all covered", false},
  };
  for (const auto& s : statuses) {
    const auto status = FindTabText::status(s.mode, s.query, s.matches, s.cursor, s.toRedact);
    EXPECT_EQ(status.text, QString::fromUtf8(s.text));
    EXPECT_EQ(status.warning, s.warning) << s.text;
  }
  EXPECT_EQ(FindTabText::emptyState(true).title, "No matches");
  EXPECT_EQ(FindTabText::emptyState(false).description,
            "Type a name, number or phrase in the search field, or choose a pattern above.");
}

TEST(FindTabText, RowTexts) {
  struct SnippetCase {
    const char* before;
    const char* text;
    const char* after;
    const char* shown;
  };
  // Text before the match gets a leading ellipsis and a space, and text after it a space and a
  // trailing ellipsis; an empty side gets neither. When the match text itself is empty, the first
  // part comes back bare. Markup in the document stays unescaped, so a view that drew these parts
  // as rich text would interpret it.
  const std::vector<SnippetCase> snippets = {
      {"Dear", "Ann", "and Bob", "…Dear |Ann| and Bob…"},
      {"", "Ann", "", "|Ann|"},
      {"Dear", "", "", "Dear||"},
      {"", "Ann", "<b>x</b> & B", "|Ann| <b>x</b> & B…"},
  };
  for (const auto& s : snippets) {
    const auto parts =
        FindTabText::snippet(QString::fromUtf8(s.before), QString::fromUtf8(s.text), QString::fromUtf8(s.after));
    EXPECT_EQ(parts.before + "|" + parts.text + "|" + parts.after, QString::fromUtf8(s.shown));
  }
  // Steps above 2 keep the width of step 2, so 3 also gives 66.
  const std::vector<std::pair<int, int>> widths = {{-1, 39}, {0, 44}, {1, 55}, {2, 66}, {3, 66}};
  for (const auto& [step, width] : widths) EXPECT_EQ(FindTabText::pageLabelMinimumWidth(step), width) << step;
  EXPECT_TRUE(FindTabText::smallControls(0));
  EXPECT_FALSE(FindTabText::smallControls(1));
  // The index 4 becomes page 5 for the reader.
  EXPECT_EQ(FindTabText::pageLabel(match(4)), "p. 5");
  // This match is ticked as well, since that is the default, so the value shows that being covered
  // takes precedence over the tick.
  EXPECT_EQ(FindTabText::accessibleValue(match(0, true)), "already covered");
  EXPECT_EQ(FindTabText::accessibleValue(match(0, false, true)), "ticked to redact");
  EXPECT_EQ(FindTabText::accessibleValue(match(0, false, false)), "not ticked");
  EXPECT_EQ(FindTabText::rowActionName(match(0, false, true)), "Don't redact this match");
  EXPECT_EQ(FindTabText::redactTickedTitle(3), "Redact 3 Ticked");
}

TEST(FindTabText, RowMenuFlipsTheTickUnlessCovered) {
  Harness h;
  auto p = page(0, {});
  h.review({p});
  // The covered match is still ticked, so its title stays "Don't Redact This Match"; covering
  // changes only whether the entry can be used.
  const auto open = match(0), covered = match(0, true);
  // The model's matches come from a search; here they are set through a search-free path.
  struct Case {
    Match m;
    const char* title;
    bool enabled;
  };
  for (const auto& c : std::vector<Case>{{open, "Don't Redact This Match", true},
                                         {match(0, false, false), "Redact This Match", true},
                                         {covered, "Don't Redact This Match", false}}) {
    const auto menu = FindTabText::rowMenu(*h.model, c.m);
    // The size is asserted because the next lines index the first entry.
    ASSERT_EQ(menu.size(), 1u);
    EXPECT_EQ(menu[0].title, c.title);
    EXPECT_EQ(menu[0].enabled, c.enabled);
  }
}

namespace {
// A page of text-layer words, one line.
std::shared_ptr<ReviewUnit> textPage(std::int64_t index, const std::vector<std::string>& words) {
  auto a = analysis(index, {});
  double x = 0.05;
  for (const auto& w : words) {
    // Words are 0.01 wide and start 0.02 apart, so a gap of 0.01 separates neighbours on the same
    // line.
    a.textLayer.push_back({w, Rect{x, 0.1, 0.01, 0.02}});
    x += 0.02;
  }
  return std::make_shared<ReviewUnit>(a);
}
}  // namespace

// Nested repetition over a long run of a's that does not end the page backtracks for ever; ICU's
// limit stops it, and the search must say so rather than report the pages as clean.
TEST(FindTabText, APatternThatRunsOutStopsTheSearchAndSaysWhere) {
  Harness h;
  // On the first page the run of a's ends the text, so the pattern matches once. On the second the
  // "!" prevents the $ from matching, and 40 a's can be split into groups in 2 to the power 39
  // ways. The third page would match, so its absence from the results shows that the search ended
  // at the second.
  h.review({textPage(0, {"x", "aaa"}), textPage(1, {std::string(40, 'a') + "!"}), textPage(2, {"aaa"})});
  h.model->setFindMode(FindMode::custom());
  h.model->setCustomPattern("(a+)+$");
  // The search runs once this delay has passed on the test clock, so results must not be read
  // before this step.
  h.clock.advance(ReviewModel::searchDelay);
  ASSERT_EQ(h.model->matches().size(), 1u) << "the match before the stop stays listed";
  EXPECT_EQ(h.model->matches()[0].unitIndex, 0);
  ASSERT_TRUE(h.model->patternProblem().has_value());
  // The problem text is built from the index counted from zero, 1 here, but must name page 2 to
  // the reader.
  EXPECT_EQ(*h.model->patternProblem(), FindTabText::stoppedProblem(1));
  EXPECT_NE(h.model->patternProblem()->indexOf("page 2"), -1);
  EXPECT_EQ(FindTabText::stoppedAt(*h.model), std::optional<std::int64_t>(1));
  const auto status = FindTabText::status(*h.model);
  // The matches found so far keep their count, but the stop notice takes the place of the "not yet
  // redacted" ending, because the count does not speak for the later pages.
  EXPECT_EQ(status.text, QString::fromUtf8("1 of 1 on 1 page · search stopped on page 2"));
  EXPECT_TRUE(status.warning);

  // With nothing found before the stop, neither the status nor the empty state reads as "No matches".
  Harness empty;
  // The page that exhausts the limit comes first here, so the match on the next page is not
  // reached.
  empty.review({textPage(0, {std::string(40, 'a') + "!"}), textPage(1, {"aaa"})});
  empty.model->setFindMode(FindMode::custom());
  empty.model->setCustomPattern("(a+)+$");
  empty.clock.advance(ReviewModel::searchDelay);
  EXPECT_TRUE(empty.model->matches().empty());
  EXPECT_EQ(FindTabText::status(*empty.model).text,
            QString::fromUtf8("Search stopped on page 1; pages from there on were not searched."));
  EXPECT_TRUE(FindTabText::status(*empty.model).warning);
  EXPECT_EQ(FindTabText::emptyState(*empty.model).title, "Search stopped");

  // A pattern that runs through clears the stop: every page is searched again.
  empty.model->setCustomPattern("a+");
  empty.clock.advance(ReviewModel::searchDelay);
  EXPECT_FALSE(empty.model->patternProblem().has_value());
  EXPECT_FALSE(FindTabText::stoppedAt(*empty.model).has_value());
  // The pattern is greedy, so the 40 a's are one match and "aaa" on the next page is the other.
  EXPECT_EQ(empty.model->matches().size(), 2u);
  EXPECT_EQ(FindTabText::status(*empty.model).text, QString::fromUtf8("1 of 2 on 2 pages · 2 not yet redacted"));
  // The title depends on whether the search stopped and not on the list: with the stop gone it is
  // the ordinary one, even though two matches are listed.
  EXPECT_EQ(FindTabText::emptyState(*empty.model).title, "No matches");
}

// Pages whose words come from the text layer; the test reads them through the real model.
TEST(FindContainment, AHalfCoveredNameIsRedactedInTheWrittenFile) {
  QTemporaryDir dir;
  LoadHarness h(dir.path());
  namespace fs = std::filesystem;
  const fs::path root{dir.path().toStdString()};
  fs::create_directories(root / "In");
  fs::create_directories(root / "Out");
  auto services = std::make_shared<FakeServices>();
  auto secrets = std::make_shared<calverin::platform::InMemorySecretStore>();
  // The ledger and the keys go under the temporary folder, so nothing the export stores there
  // outlives the test. Both are set before the services are handed to the model.
  services->ledger = kit::SealedStore::Environment{secrets, root / "support"};
  services->keys = root / "keys";
  h.model->setExportServices(services);
  const auto url = writeFile(QString::fromStdString((root / "In").string()), "letter.pdf",
                             makePdf({{"Dear John Smith, thank you.", "Regards, the office"}}));
  ASSERT_TRUE(h.openAndWait(url));
  ASSERT_EQ(h.model->phase(), Phase::reviewing()) << h.model->phase().message;
  // Every finding is left visible, so only what find redacts is hidden.
  for (const auto& unit : h.model->units())
    for (const auto& d : unit->detections()) h.model->decide(d.id(), Decision::rejected);

  h.model->setSearchTerm("John");
  h.clock.advance(ReviewModel::searchDelay);
  ASSERT_EQ(h.model->matches().size(), 1u);
  h.model->redactTickedMatches();
  // The flag changes as soon as the redaction is made, without a new search.
  EXPECT_TRUE(h.model->matches()[0].covered);

  h.model->setSearchTerm("John Smith");
  h.clock.advance(ReviewModel::searchDelay);
  ASSERT_EQ(h.model->matches().size(), 1u);
  EXPECT_FALSE(h.model->matches()[0].covered) << "a box over John alone does not hide Smith";
  EXPECT_EQ(FindTabText::status(*h.model).text, QString::fromUtf8("1 of 1 on 1 page · 1 not yet redacted"));
  // The earlier box over John does not get in the way: the longer match is still open and is
  // redacted as a whole.
  h.model->redactTickedMatches();
  EXPECT_TRUE(h.model->matches()[0].covered);
  EXPECT_EQ(FindTabText::status(*h.model).text, QString::fromUtf8("1 of 1 on 1 page · all covered"));
  // The second look no longer counts a place a box only touches.
  h.model->updateSecondLook();

  FinishPlan plan;
  plan.folder = root / "Out";
  h.model->exportPlan(plan);
  // The export runs in the background, so the test drives the clock until it ends or 60 seconds
  // pass. Work it posted is then run before any result is read.
  ASSERT_TRUE(h.clock.runUntil([&] { return !h.model->isExporting(); }, std::chrono::seconds(60)));
  h.clock.runPosted();
  ASSERT_FALSE(h.model->exportProblem()) << h.model->exportProblem()->toStdString();
  ASSERT_FALSE(h.model->lastExportURLs().empty());
  const fs::path written = h.model->lastExportURLs().front();
  const auto text = run("pdftotext " + quoted(written) + " -");
  ASSERT_EQ(text.status, 0);
  // Missing text alone would also be true of a blank page, which is why the page is drawn and its
  // brightness compared further down.
  EXPECT_EQ(text.output.find("Smith"), std::string::npos) << text.output;
  EXPECT_EQ(text.output.find("John"), std::string::npos) << text.output;
  EXPECT_EQ(run("qpdf --check " + quoted(written) + " >/dev/null 2>&1").status, 0);

  // The written page is drawn: where pdftotext places Smith in the original, the output is filled;
  // where it places Regards, it is not.
  const auto pgm = root / "page.pgm";
  // With -singlefile the picture is named by the prefix plus its extension, without a page number.
  // The status that counts is that of the last command, test -s, which requires a file that is not
  // empty.
  ASSERT_EQ(run("pdftoppm -gray -r 72 -f 1 -l 1 -singlefile " + quoted(written) + " " + quoted(root / "page") +
                " && mv " + quoted(root / "page.pgm") + " " + quoted(pgm) + " 2>/dev/null; test -s " + quoted(pgm))
                .status,
            0);
  const std::string image = readFile(pgm);
  int width = 0, height = 0, maxValue = 0, headerLength = 0;
  // %n stores how many characters were read but does not count towards the result, so three
  // conversions are expected and not four.
  ASSERT_EQ(std::sscanf(image.c_str(), "P5 %d %d %d%n", &width, &height, &maxValue, &headerLength), 3);
  // One whitespace byte separates the header from the samples. For "P5", "612 792" and "255" on
  // three lines the header length is 14 and the first sample is byte 15.
  const std::size_t pixels = static_cast<std::size_t>(headerLength) + 1;
  ASSERT_GE(image.size(), pixels + static_cast<std::size_t>(width * height));
  // Word positions are read from the original letter, because the written file no longer contains
  // the words to look for.
  const auto words = run("pdftotext -bbox " + quoted(fs::path(url.toLocalFile().toStdString())) + " -").output;
  // Gives the mean grey of the written page where the original has the word, from 0 for black to
  // 255 for white, or -1 if the word is not found or its area holds no inner pixels.
  auto meanOver = [&](const std::string& word) {
    const auto at = words.find(">" + word);
    if (at == std::string::npos) return -1.0;
    // The search lands on the end of the word's opening tag, so it steps back to the start of that
    // tag and reads the coordinates forward from there.
    const auto open = words.rfind("<word ", at);
    auto attribute = [&](const char* name) {
      // The value starts after the name, the equals sign and the quote, hence the 2; stod stops at
      // the closing quote.
      return std::stod(words.substr(words.find(std::string(name) + "=\"", open) + std::strlen(name) + 2));
    };
    // Points at 72 dpi are pixels; the output page may be scaled, so go by fractions of the page.
    const int left = static_cast<int>(attribute("xMin") / 612 * width);
    const int right = static_cast<int>(attribute("xMax") / 612 * width);
    // Both pdftotext and the picture count down from the top, so the vertical axis needs no flip.
    const int top = static_cast<int>(attribute("yMin") / 792 * height);
    const int bottom = static_cast<int>(attribute("yMax") / 792 * height);
    double sum = 0;
    int count = 0;
    // The outermost pixels are left out because a fill or letter may cover them only in part.
    // Samples are read as unsigned, since a signed char would turn white into -1.
    for (int y = top + 1; y < bottom - 1; ++y)
      for (int x = left + 1; x < right - 1; ++x, ++count)
        sum += static_cast<unsigned char>(image[pixels + static_cast<std::size_t>(y * width + x)]);
    return count ? sum / count : -1.0;
  };
  // The words carry their commas because pdftotext splits at spaces and keeps punctuation
  // attached.
  const double smith = meanOver("Smith,"), regards = meanOver("Regards,");
  // A result of -1 would pass the darkness check below, so it is excluded first. The check on
  // "Regards," needs no such guard, as -1 fails it anyway.
  ASSERT_GE(smith, 0);
  EXPECT_LT(smith, 40.0) << "Smith is not filled in the written page";
  EXPECT_GT(regards, 150.0) << "the untouched line is dark";
}
