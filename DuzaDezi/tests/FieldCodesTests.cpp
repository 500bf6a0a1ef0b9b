/*
 * Checks how Word fields are found and how the revealing ones are turned into plain content. Small
 * string helpers build the runs of a paragraph, wordBody makes a document of them, and each test
 * compares the fields, runs and text before and after Word::convertRevealingFields. Together the
 * cases cover complex fields, nested ones, ones lacking a separate or end mark, and fldSimple
 * elements.
 */
#include "OoxmlTestSupport.h"

#include "duzadezi/Formats/Word/Word.h"

#include <gtest/gtest.h>

using namespace duzadezi;
using namespace ooxmltest;

namespace {

// The text goes into the XML unescaped, so callers must pass text that is already valid there.
std::string r(const std::string& text) { return "<w:r><w:t>" + text + "</w:t></w:r>"; }
std::string mark(const std::string& type) { return "<w:r><w:fldChar w:fldCharType=\"" + type + "\"/></w:r>"; }
std::string instr(const std::string& code) {
  // Without xml:space the spaces around a code such as " AUTHOR " could be dropped, and the tests
  // compare codes with their spaces.
  return "<w:r><w:instrText xml:space=\"preserve\">" + code + "</w:instrText></w:r>";
}
// The result is run markup, not text, so another field() can be passed as the result to nest one
// field in another.
std::string field(const std::string& code, const std::string& result) {
  return mark("begin") + instr(code) + mark("separate") + result + mark("end");
}

}  // namespace

TEST(FieldCodes, FieldNames) {
  struct Case {
    const char* instruction;
    const char* name;
  };
  // The name is the first word in upper case, with leading white space skipped and switches
  // ignored. The last literal is split because a hex escape takes in all hex digits that follow,
  // and the f of filename is one.
  const Case cases[] = {
      {"   author \\* MERGEFORMAT", "AUTHOR"},
      {"Author", "AUTHOR"},
      {"AUTHORS", "AUTHORS"},
      {"\tDATE \\@ \"yyyy\"", "DATE"},
      {"", ""},
      {" \n ", ""},
      {"\xE3\x80\x80"
       "filename \\p",
       "FILENAME"},
  };
  for (const auto& c : cases) EXPECT_EQ(Word::fieldName(c.instruction), c.name) << c.instruction;
  EXPECT_TRUE(Word::revealingFields().count(Word::fieldName(" author \\* Upper")));
  EXPECT_FALSE(Word::revealingFields().count(Word::fieldName("AUTHORS")));
  // Pins the size of the set, so adding or removing a revealing field means updating this number
  // too.
  EXPECT_EQ(Word::revealingFields().size(), 13u);
}

TEST(FieldCodes, RevealingComplexFieldKeepsItsResult) {
  auto doc = wordBody("<w:p>" + r("By ") + field(" AUTHOR ", r("Alice")) + r(".") + "</w:p>");
  auto root = *doc.rootElement();
  auto fields = Word::complexFields(root);
  ASSERT_EQ(fields.size(), 1u);
  EXPECT_EQ(fields[0].code, " AUTHOR ");
  EXPECT_EQ(fields[0].codeRuns.size(), 3u);  // begin, instruction, separate
  EXPECT_TRUE(fields[0].separated);
  EXPECT_EQ(Word::revealingFieldCodes(root), std::vector<std::string>{" AUTHOR "});

  Word::convertRevealingFields(root);
  EXPECT_EQ(root.allText(), "By Alice.");
  EXPECT_TRUE(root.descendants(ooxml::wordNS, "instrText").empty());
  EXPECT_TRUE(root.descendants(ooxml::wordNS, "fldChar").empty());
  // The end run stays, emptied of its mark, until empty runs are removed.
  Word::removeEmptyRuns(root);
  // Seven runs go in. Conversion drops the begin, instruction and separate runs, leaving four, and
  // the emptied end run goes next, which leaves "By ", "Alice" and ".".
  EXPECT_EQ(root.descendants(ooxml::wordNS, "r").size(), 3u);
}

TEST(FieldCodes, RevealingFieldWithoutSeparateLosesEverything) {
  auto doc = wordBody("<w:p>" + r("A") + mark("begin") + instr("USERNAME") + mark("end") + r("B") + "</w:p>");
  auto root = *doc.rootElement();
  Word::convertRevealingFields(root);
  EXPECT_EQ(root.allText(), "AB");
  // With no separate mark there is no result to keep, so of five runs all three of the field go,
  // the end run included, without a call to removeEmptyRuns.
  EXPECT_EQ(root.descendants(ooxml::wordNS, "r").size(), 2u);
}

TEST(FieldCodes, NestedFields) {
  // A revealing field inside the instruction of a non-revealing one: only the
  // inner field goes, and with it its part of the outer instruction.
  auto doc = wordBody("<w:p>" + mark("begin") + instr("IF ") + mark("begin") + instr("AUTHOR") + mark("separate") +
                      r("Alice") + mark("end") + instr(" = x") + mark("separate") + r("yes") + mark("end") + "</w:p>");
  auto root = *doc.rootElement();
  auto fields = Word::complexFields(root);
  ASSERT_EQ(fields.size(), 2u);
  EXPECT_EQ(fields[0].code, "AUTHOR");  // inner field ends first
  // The outer code joins "IF " and " = x", hence the two spaces; neither the inner instruction nor
  // its result counts towards it.
  EXPECT_EQ(fields[1].code, "IF  = x");
  Word::convertRevealingFields(root);
  auto after = Word::complexFields(root);
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0].code, "IF  = x");
  // allText also returns instruction text, so the outer code shows up around the kept name: "IF ",
  // "Alice", " = x", then the result "yes".
  EXPECT_EQ(root.allText(), "IF Alice = xyes");  // the inner result stays

  // A revealing field in the result of a non-revealing one: only the inner converts.
  auto doc2 = wordBody("<w:p>" + field("IF 1 = 1", field("LASTSAVEDBY", r("Bob"))) + "</w:p>");
  auto root2 = *doc2.rootElement();
  Word::convertRevealingFields(root2);
  auto left = Word::complexFields(root2);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].code, "IF 1 = 1");
  EXPECT_EQ(root2.allText(), "IF 1 = 1Bob");
}

// A field without an end mark is not reported as revealing, and conversion leaves its instruction
// in place.
TEST(FieldCodes, UnendedFieldIsLeftAlone) {
  auto doc = wordBody("<w:p>" + mark("begin") + instr("AUTHOR") + mark("separate") + r("Alice") + "</w:p>");
  auto root = *doc.rootElement();
  EXPECT_TRUE(Word::revealingFieldCodes(root).empty());
  Word::convertRevealingFields(root);
  EXPECT_EQ(root.descendants(ooxml::wordNS, "instrText").size(), 1u);
}

TEST(FieldCodes, SimpleFields) {
  // Four fields in one paragraph: a complex FILENAME, a simple INCLUDETEXT with field data, a
  // simple one without an instruction, and PAGE, which is not revealing.
  auto doc = wordBody("<w:p>" + field("FILENAME \\p", r("C:\\x.docx")) +
                      "<w:fldSimple w:instr=\" INCLUDETEXT &quot;C:\\\\a.docx&quot; \"><w:fldData>QUJD</w:fldData>" +
                      r("included") + "</w:fldSimple><w:fldSimple>" + r("no instruction") +
                      "</w:fldSimple><w:fldSimple w:instr=\"PAGE\">" + r("3") + "</w:fldSimple></w:p>");
  auto root = *doc.rootElement();
  auto codes = Word::revealingFieldCodes(root);
  ASSERT_EQ(codes.size(), 2u);
  EXPECT_EQ(codes[0], "FILENAME \\p");  // complex fields first
  EXPECT_EQ(codes[1], " INCLUDETEXT \"C:\\\\a.docx\" ");
  Word::convertRevealingFields(root);
  auto simples = root.descendants(ooxml::wordNS, "fldSimple");
  // The INCLUDETEXT element is unwrapped: its run stays in the paragraph, while the element and
  // its fldData go.
  EXPECT_EQ(simples.size(), 2u);  // the one without an instruction and PAGE stay
  EXPECT_TRUE(root.descendants(ooxml::wordNS, "fldData").empty());
  EXPECT_EQ(root.allText(), "C:\\x.docxincludedno instruction3");
}
