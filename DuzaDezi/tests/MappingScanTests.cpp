/*
 * Checks the search for a mapping's spellings in plain text and in the parts of a package. A scan
 * is built once from a Mapping; found() then tests one string, and parts() returns the names of
 * the package parts with a hit. Text is compared in two folded forms, and a hit must also stand at
 * word boundaries, except in scripts written without spaces.
 */
#include "duzadezi/Pseudonymize.h"
#include "Pseudonymize/MappingScan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace duzadezi;

namespace {

// Each spelling is added by its own call, so the spellings are not variants of one entity.
MappingScan scanOf(const std::vector<std::string>& spellings) {
  Mapping m;
  for (const std::string& s : spellings) m.add("TERM", {s});
  return MappingScan(m);
}

OfficePackage::Bytes bytes(const std::string& s) { return {s.begin(), s.end()}; }

}  // namespace

TEST(MappingScan, Boundaries) {
  // A letter or digit touching the name rules out a match, while brackets, spaces and the ends of
  // the text count as boundaries.
  const MappingScan scan = scanOf({"Jane"});
  const std::vector<std::pair<std::string, bool>> cases = {
      {"Janet", false}, {"MaryJane", false}, {"Jane2", false}, {"JANE", true}, {"(Jane)", true},
      {"Jane", true},   {"x Jane", true},    {"Jane y", true}, {"", false},    {"J ane", false},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(scan.found(text), expected) << text;
}

TEST(MappingScan, WalkGoesOnToALongerSpelling) {
  // In "Joanna." the walk reaches Jo first, but an a follows, so it must go on to Joanna, which
  // ends at the full stop. In "Joannas" both spellings are followed by a letter and neither
  // counts.
  const MappingScan scan = scanOf({"Jo", "Joanna"});
  EXPECT_TRUE(scan.found(std::string("Joanna.")));
  EXPECT_FALSE(scan.found(std::string("Joannas")));
  EXPECT_FALSE(scan.found(std::string("Johanna")));
}

TEST(MappingScan, UnspacedSpellingsInsideLongerRuns) {
  const MappingScan scan = scanOf({"\xE7\x94\xB0\xE4\xB8\xAD"});  // 田中
  // The name stands between other characters with no space, so the boundary rule can't apply here.
  // Half of the name alone is still no match.
  EXPECT_TRUE(scan.found(std::string("\xE5\xB1\xB1\xE7\x94\xB0\xE4\xB8\xAD\xE5\xA4\xAA\xE9\x83\x8E")));
  EXPECT_FALSE(scan.found(std::string("\xE7\x94\xB0")));
}

// Some literals are split because a hex escape takes in every hex digit after it: the c of "cme"
// or the e of "Straße" would become part of the escape.
TEST(MappingScan, FormsOfFolding) {
  // A fullwidth letter in the spelling is found in plain text through the key form only.
  const MappingScan fullwidth =
      scanOf({"\xEF\xBC\xA1"
              "cme"});
  EXPECT_TRUE(fullwidth.found(std::string("by acme ltd")));
  EXPECT_NE(MappingScan::fold(0, icu::UnicodeString::fromUTF8("\xEF\xBC\xA1"
                                                              "cme")),
            MappingScan::fold(0, icu::UnicodeString::fromUTF8("acme")));
  EXPECT_EQ(MappingScan::fold(1, icu::UnicodeString::fromUTF8("\xEF\xBC\xA1"
                                                              "cme")),
            MappingScan::fold(1, icu::UnicodeString::fromUTF8("acme")));
  // Sharp s: lower-casing keeps it, case folding makes "ss".
  EXPECT_TRUE(scanOf({"Stra\xC3\x9F"
                      "e"})
                  .found(std::string("STRASSE")));
  EXPECT_TRUE(scanOf({"Stra\xC3\x9F"
                      "e"})
                  .found(std::string("stra\xC3\x9F"
                                     "e")));
  // The umlaut counts, so Muller is another name. A U followed by a combining diaeresis is the
  // same letter as ü and must match.
  EXPECT_FALSE(scanOf({"M\xC3\xBCller"}).found(std::string("Muller")));
  EXPECT_TRUE(scanOf({"M\xC3\xBCller"}).found(std::string("MU\xCC\x88LLER")));
}

TEST(MappingScan, RunsOfWhiteSpaceMatchOneSpace) {
  const MappingScan scan = scanOf({"Jane Doe"});
  // Six white space characters stand for one space here, but at least one is required.
  EXPECT_TRUE(scan.found(std::string("jane \t\r\n  doe")));
  EXPECT_TRUE(
      scan.found(std::string("Jane\xC2\xA0"
                             "Doe")));  // no-break space, through the key form
  EXPECT_FALSE(scan.found(std::string("JaneDoe")));
}

TEST(MappingScan, EmptyMappings) {
  Mapping m;
  m.add("ORG", {});
  // This entity bypasses add to bring in an empty spelling. Such a spelling would match at every
  // position, so the scan must drop it and count as empty.
  m.entities.push_back({"(ORG-2)", "ORG", {""}});
  const MappingScan scan(m);
  EXPECT_TRUE(scan.isEmpty());
  EXPECT_TRUE(MappingScan(Mapping()).isEmpty());
  for (const char* text : {"", " ", "anything", "ORG"}) EXPECT_FALSE(scan.found(std::string(text)));
  OfficePackage package;
  package.partNames = {"word/document.xml"};
  package.parts["word/document.xml"] = bytes("<d>anything</d>");
  EXPECT_TRUE(scan.parts(package).empty());
}

TEST(MappingScan, PartsListsEachPartOnceSorted) {
  const std::string w = "xmlns:w='http://schemas.openxmlformats.org/wordprocessingml/2006/main'";
  OfficePackage package;
  package.partNames = {"word/document.xml", "word/header1.xml", "word/styles.xml", "docProps/app.xml"};
  package.parts["word/document.xml"] = bytes("<w:document " + w +
                                             "><w:body><w:p><w:r><w:t>Jane Doe and</w:t></w:r><w:r><w:t> JANE DOE</w:t>"
                                             "</w:r></w:p></w:body></w:document>");
  package.parts["word/header1.xml"] = bytes("<w:hdr " + w + "><w:p><w:r><w:t>Acme</w:t></w:r></w:p></w:hdr>");
  package.parts["word/styles.xml"] = bytes("<w:styles " + w + "><w:style w:styleId='Janet'/></w:styles>");
  package.parts["docProps/app.xml"] = bytes("<Properties><Company>Nobody</Company></Properties>");
  Mapping m;
  // The name occurs twice in the body, in two runs and two letter cases, yet the part is listed
  // once.
  m.add("PERSON", {"Jane Doe"});
  m.add("ORG", {"ACME"});
  EXPECT_EQ(MappingScan(m).parts(package), (std::vector<std::string>{"word/document.xml", "word/header1.xml"}));
}
