/*
 * Checks how the layout detector pairs a field label with its value, over readings built by hand.
 * The value may follow the label in the same block, or stand in a block beside or under it, so the
 * rectangles in these tests matter as much as the words. The matched label's mapping sets category
 * and confidence, and the configured tiers and disabled categories can switch a mapping off. The
 * last test covers the reverse case, in which a name label is followed by text that names no
 * person.
 */
#include <gtest/gtest.h>

#include "PageReadingSupport.h"
#include "calverin/detect/Detectors/DocumentLayoutDetector.h"

using namespace calverin::detect;
using calverin::detect::testing::block;
using calverin::detect::testing::lines;
using calverin::detect::testing::reading;

namespace {

// Both tiers are on and nothing is disabled unless a test says otherwise. Only these two settings
// vary here; the other arguments stay the same for every test.
EngineConfiguration config(std::set<DetectionTier> tiers = {DetectionTier::deterministic, DetectionTier::fuzzy},
                           std::set<PIICategory> disabled = {}) {
  return EngineConfiguration(std::move(tiers), std::move(disabled), {}, std::nullopt, {}, 4096, 1500, std::nullopt);
}

// The image is a blank single pixel, so findings have to come from the text and boxes of the
// reading.
std::vector<DetectionResult> run(const OCRResult& ocr, const EngineConfiguration& c = config()) {
  return DocumentLayoutDetector().detect(PageImage::blank(1, 1), &ocr, c);
}

}  // namespace

TEST(DocumentLayoutDetector, TableOfLabels) {
  const auto& m = DocumentLayoutDetector::labelMappings();
  ASSERT_EQ(m.size(), 9u);
  // One count per mapping, in table order. Adding a label or moving a mapping means updating this
  // list.
  const size_t counts[] = {152, 70, 7, 6, 8, 126, 10, 10, 81};
  for (size_t i = 0; i < 9; ++i) EXPECT_EQ(m[i].labels->size(), counts[i]) << i;
  // The tests below expect these two figures again in findings: 0.9 for a passport number, 0.78
  // for names and dates of birth.
  EXPECT_FLOAT_EQ(m[5].confidence(), 0.9f);
  EXPECT_FLOAT_EQ(m[0].confidence(), 0.78f);
}

TEST(DocumentLayoutDetector, InlineFields) {
  auto results = run(lines({"Name: Jan Jansen jan@example.org"}));
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].category(), PIICategory::personalName);
  // The value stops before the e-mail address, although both stand after the same label.
  EXPECT_EQ(results[0].matchedText(), "Jan Jansen");
  EXPECT_EQ(results[0].detectorID(), "DocumentLayoutDetector.personal_name");
  EXPECT_FLOAT_EQ(results[0].confidence(), 0.78f);

  auto number = run(lines({"Name: 12345"}));
  ASSERT_EQ(number.size(), 1u);
  // The label decides the category: digits after "Name:" are still reported.
  EXPECT_EQ(number[0].matchedText(), "12345");

  EXPECT_TRUE(run(lines({"ID number: AB12"})).empty());
  EXPECT_TRUE(run(lines({std::string(41, 'x') + ": value"})).empty());

  // Without a resolver an inline finding carries the block's bounds.
  auto plain = reading({block("Surname: Smith", Rect{0.1, 0.1, 0.5, 0.04})}, false);
  auto found = run(plain);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].bounds(), plain.textBlocks[0].bounds());
  // With one, the box covers only the value.
  auto tight = reading({block("Surname: Smith", Rect{0.1, 0.1, 0.5, 0.04})}, true);
  found = run(tight);
  ASSERT_EQ(found.size(), 1u);
  // "Surname: " comes before the value, so the left edge of the box has to lie to the right of the
  // block's own 0.1.
  EXPECT_GT(found[0].bounds().x, 0.1);

  // The Turkish dotted capital I reads as a plain I.
  auto turkish = run(lines({"İSİM: Ayşe Yılmaz"}));
  ASSERT_EQ(turkish.size(), 1u);
  // Only the label is folded for the lookup; the value comes back with its own letters.
  EXPECT_EQ(turkish[0].matchedText(), "Ayşe Yılmaz");
}

TEST(DocumentLayoutDetector, ValuesInNeighbouringBlocks) {
  // Same height, with a gap of 0.05: the label runs from x 0.1 to 0.3 and the value starts at
  // 0.35.
  auto beside =
      reading({block("Passport no:", Rect{0.1, 0.1, 0.2, 0.04}), block("X1234567", Rect{0.35, 0.1, 0.2, 0.04})});
  auto r = run(beside);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].category(), PIICategory::idNumber);
  EXPECT_EQ(r[0].matchedText(), "X1234567");
  EXPECT_FLOAT_EQ(r[0].confidence(), 0.9f);
  // The finding marks the value's block, not the label's.
  EXPECT_EQ(r[0].bounds(), beside.textBlocks[1].bounds());

  // The value sits below: the label ends at y 0.14, the value starts at 0.16, and both have their
  // left edge at 0.1. No colon is needed here.
  auto under =
      reading({block("Date of birth", Rect{0.1, 0.1, 0.3, 0.04}), block("01-02-1980", Rect{0.1, 0.16, 0.2, 0.04})});
  r = run(under);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].category(), PIICategory::dateOfBirth);
  EXPECT_FLOAT_EQ(r[0].confidence(), 0.78f);

  // A right-to-left label takes its value from the left.
  auto rtl = reading({block("שם מלא", Rect{0.6, 0.1, 0.2, 0.04}), block("Dana Levi", Rect{0.3, 0.1, 0.2, 0.04})});
  // The value lies between x 0.3 and 0.5, before the label at 0.6. Looking only to the right would
  // find nothing.
  r = run(rtl);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].matchedText(), "Dana Levi");

  // The space rule needs the colon.
  auto spouse =
      reading({block("Spouse name:", Rect{0.1, 0.1, 0.2, 0.04}), block("Maria Jansen", Rect{0.35, 0.1, 0.2, 0.04})});
  EXPECT_EQ(run(spouse).size(), 1u);
  auto spouseNoColon =
      reading({block("Spouse name", Rect{0.1, 0.1, 0.2, 0.04}), block("Maria Jansen", Rect{0.35, 0.1, 0.2, 0.04})});
  // The boxes and the value are the same as in the case above, so the missing colon alone makes
  // the difference.
  EXPECT_TRUE(run(spouseNoColon).empty());
}

// With true as the last argument a known label may be the end of a longer one, but only after a
// space: "customer full name" passes and "username" doesn't. The Japanese label passes without any
// space. With false, an exact label such as "address" is still found.
TEST(DocumentLayoutDetector, MappingRules) {
  const auto c = config();
  EXPECT_TRUE(DocumentLayoutDetector::mapping("customer full name", c, true).has_value());
  EXPECT_FALSE(DocumentLayoutDetector::mapping("username", c, true).has_value());
  EXPECT_TRUE(DocumentLayoutDetector::mapping("ご担当者名前", c, true).has_value());
  // The name mapping doesn't belong to the deterministic tier, so it goes when only that tier is
  // on. The next check removes it by category while the tiers stay on.
  EXPECT_FALSE(DocumentLayoutDetector::mapping("name", config({DetectionTier::deterministic}), false).has_value());
  EXPECT_FALSE(
      DocumentLayoutDetector::mapping("name", config(c.enabledTiers, {PIICategory::personalName}), false).has_value());
  EXPECT_EQ(DocumentLayoutDetector::mapping("address", c, false)->category, PIICategory::postalAddress);
}

// A manual's NAME heading over "program - summary" is no person; a person after a name label on a
// form stays found, also when a dash and a role follow the name.
TEST(DocumentLayoutDetector, AManualsNameLineIsNoPerson) {
  struct Case {
    std::vector<std::string> lines;
    std::string person;  // empty: no finding
  };
  // No single sign settles these cases. A spaced dash follows both "Xvfb", which must give
  // nothing, and "John Smith", which must be found without "- Sales". The heading NAME stands over
  // "ls" as well as over "JOHN SMITH". A hyphen inside a word, as in Anne-Marie, is no separator
  // and stays in the name.
  const std::vector<Case> cases = {
      {{"NAME", "       ls - list directory contents"}, ""},
      {{"NAME", "       fakeroot  -  ejecuta  una orden en un entorno que falsea privilegios de"}, ""},
      {{"NOM", "       xzcmp, xzdiff, lzcmp, lzdiff - Comparer des fichiers compressés."}, ""},
      {{"NAME", "       apt-transport-https - APT-Transportmethode zum Herunterladen mittels"}, ""},
      {{"NAME", "       Xvfb - virtual framebuffer X server for X Version 11"}, ""},
      {{"NAAM", "       gzip \u2013 bestanden comprimeren"}, ""},
      {{"Name: ls - list directory contents"}, ""},
      {{"NAME", "       gcloud beta metastore services databases tables remove-iam-policy-bind‐",
        "              ing - remove an IAM policy binding from a table"},
       ""},
      {{"           name", "             Name of the disk. If exactly one additional disk is  attached  to"}, ""},
      {{"Name", "Dr. J. M. van der Berg"}, "Dr. J. M. van der Berg"},
      {{"Name: Jan Jansen"}, "Jan Jansen"},
      {{"Name:", "Maria Jansen"}, "Maria Jansen"},
      {{"NAME", "JOHN SMITH"}, "JOHN SMITH"},
      {{"Nom : Anne-Marie Dupont"}, "Anne-Marie Dupont"},
      {{"Name: John Smith - Sales"}, "John Smith"},
      {{"Name", "Pieter van der Berg \u2014 Finance"}, "Pieter van der Berg"},
      {{"Naam: Jan Jansen jan@example.org"}, "Jan Jansen"},
  };
  for (const auto& c : cases) {
    // Only personal names are collected, so a finding of another category on these lines doesn't
    // affect the result.
    std::vector<std::string> people;
    for (const auto& r : run(lines(c.lines)))
      if (r.category() == PIICategory::personalName) people.push_back(r.matchedText().value_or(""));
    if (c.person.empty()) {
      EXPECT_TRUE(people.empty()) << c.lines.back() << " -> " << (people.empty() ? "" : people[0]);
    } else {
      // Exactly one name is expected: two would mean that the value was split or reported twice.
      // It also guards the access to people[0] below.
      ASSERT_EQ(people.size(), 1u) << c.lines.back();
      EXPECT_EQ(people[0], c.person);
    }
  }
}
