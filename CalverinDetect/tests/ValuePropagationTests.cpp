/*
 * Checks how ValuePropagator carries a value found in one place to the other places on a page
 * where it stands. Most tests build a page from lines or blocks, make a starting finding by hand,
 * and compare the texts, boxes or number of findings that propagate returns; the starting findings
 * are not among them. The helpers occurrences, isCommonWordCopy and withGluedPunctuation are also
 * called directly, since they settle what counts as a copy and how far its box reaches.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "PageReadingSupport.h"
#include "calverin/detect/Detectors/ValuePropagator.h"

using namespace calverin::detect;
using namespace calverin::detect::testing;

namespace {

// Boxes the text where the page finds it, and falls back to the whole given block when it does
// not. The block index must be valid either way, as its bounds are read first. The tier is left
// empty.
DetectionResult finding(const OCRResult& ocr, PIICategory c, const std::string& text, const std::string& detector,
                        size_t block = 0) {
  auto box = ocr.textBlocks[block].bounds();
  auto found = ocr.boundingBox(text);
  return DetectionResult(DetectionResult::freshID(), c, found ? *found : box, 0.9f, text, detector, std::nullopt);
}

TEST(ValuePropagation, SpreadsToOtherPlacesOnly) {
  auto ocr = lines({"Name: Maria Gonzalez", "We met Maria Gonzalez yesterday."});
  auto name = finding(ocr, PIICategory::personalName, "Maria Gonzalez", "DocumentLayoutDetector.personal_name");
  auto out = ValuePropagator::propagate({name}, ocr);
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(*out[0].matchedText(), "Maria Gonzalez");
  EXPECT_EQ(out[0].detectorID(), "DocumentLayoutDetector.personal_name.propagated");
  EXPECT_NEAR(out[0].bounds().y, ocr.textBlocks[1].bounds().y, 1e-9);
  // The starting finding has no tier, yet its copy is marked fuzzy.
  EXPECT_EQ(out[0].tier(), DetectionTier::fuzzy);
  // The parts were covered by the whole-name findings: nothing more.
  EXPECT_EQ(out.size(), 1u);
}

// Recognition read one line as two blocks, the name standing across the two: the name's box
// holds its own words, not both blocks whole (the rest of the line, up to the other column).
TEST(ValuePropagation, ANameAcrossTwoBlocksOfALineIsBoxedOverItsWords) {
  auto ocr = reading({block("Met dank aan Ilse Achterberg.", Rect{0.05, 0.05, 0.29, 0.02}),
                      block("Onze penningmeester Ilse", Rect{0.05, 0.2, 0.24, 0.02}),
                      block("Achterberg vraagt alle leden en het hele bestuur om", Rect{0.3, 0.2, 0.51, 0.02})});
  // Blocks of one line are joined by a space, as the page's reading joins them.
  for (auto* joined : {&ocr.fullText, &ocr.normalisedText}) {
    // Finds the second line break, the one between the two halves of the name. A space takes its
    // place one for one, so later offsets do not move. Both texts must be changed alike, and the
    // page needs its three blocks for that break to exist.
    const auto second = joined->find('\n', joined->find('\n') + 1);
    (*joined)[second] = ' ';
  }
  auto name = finding(ocr, PIICategory::personalName, "Ilse Achterberg", "calverin-student-5.personal_name");
  const auto out = ValuePropagator::propagate({name}, ocr);
  const auto across = std::find_if(out.begin(), out.end(), [](const DetectionResult& r) {
    // The height test leaves out the name in the first block, at 0.05. A finding without text
    // compares unequal here, so the optional needs no check of its own.
    return r.matchedText() == "Ilse Achterberg" && r.bounds().minY() > 0.1;
  });
  ASSERT_NE(across, out.end());
  // Both blocks give 0.01 of width to a character. "Ilse" starts after 20 characters, at 0.05 +
  // 0.20 = 0.25, and "Achterberg" ends after 10, at 0.30 + 0.10 = 0.40.
  EXPECT_NEAR(across->bounds().minX(), 0.25, 1e-9);
  EXPECT_NEAR(across->bounds().maxX(), 0.40, 1e-9);
}

// The full name stands once, so what spreads is its parts. "van" is on the second line too but
// gives nothing. The results follow the order of the name, not of the page, where "Gonzalez" comes
// first, and have a confidence of 0.6 against 0.9 for the name.
TEST(ValuePropagation, NamePartsAndTitles) {
  auto ocr = lines({"Dr. Maria van Gonzalez signed.", "Gonzalez agreed; Maria left. van stays."});
  auto name = finding(ocr, PIICategory::personalName, "Dr. Maria van Gonzalez", "EntityDetector.personal_name");
  auto out = ValuePropagator::propagate({name}, ocr);
  std::vector<std::string> parts;
  for (const auto& r : out) {
    EXPECT_EQ(r.detectorID(), "EntityDetector.personal_name.namePart");
    EXPECT_FLOAT_EQ(r.confidence(), 0.6f);
    parts.push_back(*r.matchedText());
  }
  EXPECT_EQ(parts, (std::vector<std::string>{"Maria", "Gonzalez"}));
}

TEST(ValuePropagation, KeysShortValuesAndBoundaries) {
  auto ocr = lines({"mail jan@x.org", "cc jan@x.org", "Li and Li again", "\u738b\u5c0f\u660e\u662f\u738b\u5c0f\u660e"});
  auto mail1 = finding(ocr, PIICategory::emailAddress, "jan@x.org", "StructuredPIIDetector.email_address");
  auto mail2 = finding(ocr, PIICategory::emailAddress, "jan@x.org", "DataDetectorBridge.email_address");
  // Two detectors found the same address, which must not double its copy on the second line.
  EXPECT_EQ(ValuePropagator::propagate({mail1, mail2}, ocr).size(), 1u);
  auto shortName = finding(ocr, PIICategory::personalName, "Li", "EntityDetector.personal_name", 2);
  EXPECT_TRUE(ValuePropagator::propagate({shortName}, ocr).empty());
  // The same two letters that did not spread from EntityDetector do spread from this detector.
  // "Li" stands twice on the line and one copy comes back, since the place already found is not
  // reported again.
  auto sure = DetectionResult(DetectionResult::freshID(), PIICategory::personalName, Rect{0.05, 0.13, 0.05, 0.03}, 0.9f,
                              std::string("Li"), "DocumentLayoutDetector.personal_name", std::nullopt);
  auto spread = ValuePropagator::propagate({sure}, ocr);
  EXPECT_EQ(spread.size(), 1u);
  // Chinese is written without spaces, so the second name directly follows another character. It
  // must still count as a copy, though a Latin word in that position would not.
  auto chinese = DetectionResult(DetectionResult::freshID(), PIICategory::personalName, Rect{0.05, 0.17, 0.02, 0.03},
                                 0.9f, std::string("\u738b\u5c0f\u660e"), "CJKNameHeuristic.cjk_name", std::nullopt);
  EXPECT_EQ(ValuePropagator::propagate({chinese}, ocr).size(), 1u);
  EXPECT_TRUE(ValuePropagator::propagate({}, ocr).empty());
  // The text stands on the page twice, so it is the category that stops it from spreading.
  auto amount = finding(ocr, PIICategory::currencyAmount, "jan@x.org", "X.y");
  EXPECT_TRUE(ValuePropagator::propagate({amount}, ocr).empty());
}

TEST(ValuePropagation, Occurrences) {
  // "Jansens" is refused because the match would end inside a word. The other three count, as case
  // and the umlaut are ignored. Ranges exclude their end: the first match covers characters 8 to
  // 13.
  auto ranges = ValuePropagator::occurrences("Jansen", "Jansens Jansen jansen J\u00e4nsen", false);
  ASSERT_EQ(ranges.size(), 3u);
  EXPECT_EQ(ranges[0], (CharRange{8, 14}));
  // The last argument asks for the same case, which rules out the lower-case copy.
  EXPECT_EQ(ValuePropagator::occurrences("Jansen", "jansen", true).size(), 0u);
  EXPECT_EQ(ValuePropagator::occurrences("1234", "x1234 1234", false).size(), 1u);
  EXPECT_TRUE(ValuePropagator::occurrences("", "abc", false).empty());
  // Adding or removing a category that spreads means changing this number.
  EXPECT_EQ(ValuePropagator::propagating().size(), 21u);
}

TEST(ValuePropagation, OverlapCoversAndUnreadNeverCovers) {
  auto ocr = lines({"ID 123456789", "ID 123456789"});
  auto id = finding(ocr, PIICategory::idNumber, "123456789", "StructuredPIIDetector.id_number");
  // Covers the second line with another category and another text. A place that already has a
  // finding gets no copy, whatever was found there; the unread text below is the exception, since
  // it says nothing about the value.
  auto other = DetectionResult(DetectionResult::freshID(), PIICategory::phoneNumber, ocr.textBlocks[1].bounds(), 1.0f,
                               std::string("different"), "X.y", std::nullopt);
  EXPECT_TRUE(ValuePropagator::propagate({id, other}, ocr).empty());
  auto unread = DetectionResult(DetectionResult::freshID(), PIICategory::unreadText, ocr.textBlocks[1].bounds(), 0.5f,
                                std::nullopt, "VisionDetector.unread_text", std::nullopt);
  EXPECT_EQ(ValuePropagator::propagate({id, unread}, ocr).size(), 1u);
}

}  // namespace

// A value the model found spreads as itself, never onto the common word it is spelled like; values
// found by pattern keep spreading whatever their case.
TEST(ValuePropagation, ModelValuesDoNotSpreadOntoCommonWords) {
  auto ocr = lines({"Building works for Sophie Smit.", "The building and the smit forge.", "Building 7 and Smit again.",
                    "Mail Jan@X.org or jan@x.org"});
  struct Case {
    DetectionResult found;
    std::vector<std::string> spread;
  };
  // Stands for a finding of the model: fuzzy tier and a lower confidence than finding() gives. A
  // text that is not on the page would get an empty box.
  const auto model = [&](PIICategory c, const std::string& text) {
    auto box = ocr.boundingBox(text);
    return DetectionResult(DetectionResult::freshID(), c, box ? *box : Rect{}, 0.6f, text, "m.personal_name",
                           DetectionTier::fuzzy);
  };
  // "Building" spreads to the third line but not to "The building". "Sophie Smit" gives "Smit"
  // there and skips "the smit forge". The address spreads across case, and the result holds the
  // text as it stands at the new place, not as first found.
  const std::vector<Case> cases = {
      {model(PIICategory::personalName, "Building"), {"Building"}},
      {model(PIICategory::personalName, "Sophie Smit"), {"Smit"}},
      {finding(ocr, PIICategory::emailAddress, "Jan@X.org", "StructuredPIIDetector.email_address", 3), {"jan@x.org"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> spread;
    for (const auto& r : ValuePropagator::propagate({c.found}, ocr)) spread.push_back(*r.matchedText());
    EXPECT_EQ(spread, c.spread) << *c.found.matchedText();
  }
  // The first argument is the value, the second the copy. A capitalised word written in small
  // letters counts as the common word; one in full capitals does not, nor does this value of two
  // words that itself opens in lower case.
  EXPECT_TRUE(ValuePropagator::isCommonWordCopy("Montants", "montants"));
  EXPECT_FALSE(ValuePropagator::isCommonWordCopy("Montants", "MONTANTS"));
  EXPECT_FALSE(ValuePropagator::isCommonWordCopy("van Dijk", "van dijk"));
}

// The words of a name spread over the page one by one, but a function word or a courtesy title the
// name holds would mark every sentence that opens with it.
TEST(ValuePropagation, FunctionWordsOfANameDoNotSpread) {
  struct Case {
    std::vector<std::string> lines;
    std::string name;
    std::vector<std::string> spread;
  };
  // Each second line repeats a word of the name. "If", "Il", "Herr" and "Die" open it and must
  // stay unmarked, while "Vero", "Jesus" and "Wahrheit" spread. "Anna Berg" is the counterpart
  // with nothing to leave out, so both words come back, in the order of the name.
  const std::vector<Case> cases = {
      {{"If Murphy's Law can go wrong, it will.", "If you do a job too well, you get stuck with it."},
       "If Murphy's",
       {}},
      {{"Il Vero Programmatore usa il Fortran.", "Il codice e' pronto. Vero?"}, "Il Vero Programmatore", {"Vero"}},
      {{"Komm, Herr Jesus, sei unser Gast.", "Herr Ober, Jesus ging durch die Stadt."}, "Herr Jesus", {"Jesus"}},
      {{"Die Wahrheit ist temporär.", "Die Bäume sind alt. Wahrheit?"}, "Die Wahrheit", {"Wahrheit"}},
      {{"Anna Berg wrote the letter.", "Berg agreed. Anna left."}, "Anna Berg", {"Anna", "Berg"}},
      {{"Mrs Anna Berg wrote.", "Berg agreed. Mrs Jones left."}, "Mrs Anna Berg", {"Berg"}},
  };
  for (const auto& c : cases) {
    auto ocr = lines(c.lines);
    auto box = ocr.boundingBox(c.name);
    // The box is dereferenced next, so a name missing from its page ends the whole test here, with
    // the cases after it not run.
    ASSERT_TRUE(box) << c.name;
    const DetectionResult found(DetectionResult::freshID(), PIICategory::personalName, *box, 0.9f, c.name,
                                "m.personal_name", DetectionTier::fuzzy);
    std::vector<std::string> spread;
    for (const auto& r : ValuePropagator::propagate({found}, ocr)) spread.push_back(*r.matchedText());
    EXPECT_EQ(spread, c.spread) << c.name;
  }
}

TEST(ValuePropagation, BoxRangesTakeInGluedPunctuation) {
  struct Case {
    std::string text;
    CharRange range;
    CharRange widened;
  };
  // Ranges count characters and exclude their end. "Meijer" is 3 to 9 and its comma makes it 10;
  // brackets widen both sides; two dots are both taken, 5 to 7. "Zoë" is three characters although
  // it has four bytes in UTF-8.
  const std::vector<Case> cases = {
      {"to Meijer, account", {3, 9}, {3, 10}},
      {"(Smit) x", {1, 5}, {0, 6}},
      {"month.. next", {0, 5}, {0, 7}},
      {"Anna Bakker", {0, 4}, {0, 4}},  // a space is no punctuation
      {"Zoë, x", {0, 3}, {0, 4}},
  };
  for (const auto& c : cases) {
    const icu::UnicodeString text = icu::UnicodeString::fromUTF8(c.text);
    // Maps each character index to its UTF-16 offset. The end of the text is stored as well, so a
    // range that reaches the last character has an entry for its end.
    std::vector<int32_t> starts;
    for (int32_t i = 0; i <= text.length(); i = text.moveIndex32(i, 1)) {
      starts.push_back(i);
      // Needed to leave the loop: moveIndex32 does not go past the end, so the index would stay at
      // the length and the condition would hold forever.
      if (i == text.length()) break;
    }
    const auto out = ValuePropagator::withGluedPunctuation(c.range, text, starts);
    EXPECT_EQ(out.start, c.widened.start) << c.text;
    EXPECT_EQ(out.end, c.widened.end) << c.text;
  }
  // A spread name's box reaches over its comma.
  auto ocr = lines({"Met Sophie Smit today.", "Smit, again"});
  const DetectionResult name(DetectionResult::freshID(), PIICategory::personalName, *ocr.boundingBox("Sophie Smit"),
                             0.9f, std::string("Sophie Smit"), "m.personal_name", DetectionTier::fuzzy);
  const auto out = ValuePropagator::propagate({name}, ocr);
  ASSERT_EQ(out.size(), 1u);
  // "Smit, again" has 11 characters, so one takes an eleventh of the block. The box must end after
  // five of them, the four letters and the comma.
  const double w = ocr.textBlocks[1].bounds().width / 11;
  EXPECT_NEAR(out[0].bounds().maxX(), ocr.textBlocks[1].bounds().x + 5 * w, 1e-9);
}
