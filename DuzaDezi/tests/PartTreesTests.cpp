#include "duzadezi/Package/Workspace.h"
#include "duzadezi/XML/PartTrees.h"
#include "duzadezi/XML/SafeXML.h"

#include "PackageTestSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace part_trees_tests {

using namespace duzadezi;
using namespace packagetest;

namespace {

std::vector<std::uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

}  // namespace

TEST(PartTrees, EachDistinctPartIsParsedOnce) {
  PartTrees trees;
  const auto first = bytesOf("<a><b>text</b></a>");
  const auto equal = bytesOf("<a><b>text</b></a>");  // another buffer, same bytes
  const auto other = bytesOf("<a><b>other</b></a>");

  const XMLDocument one = trees.parse(first, "part.xml");
  EXPECT_EQ(trees.parse(first, "part.xml"), one);
  EXPECT_EQ(trees.parse(equal, "part.xml"), one);
  EXPECT_EQ(trees.parses(), 1U);

  // Other bytes under the same name, and the same bytes under another name, are other trees.
  EXPECT_FALSE(trees.parse(other, "part.xml") == one);
  EXPECT_FALSE(trees.parse(first, "copy.xml") == one);
  EXPECT_EQ(trees.parses(), 3U);
  EXPECT_EQ(trees.parse(other, "part.xml").rootElement()->allText(), "other");
}

TEST(PartTrees, ARefusalIsRememberedAndThrownAgain) {
  PartTrees trees;
  const auto hostile = bytesOf("<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>");
  for (int i = 0; i < 2; ++i) {
    try {
      trees.parse(hostile, "hostile.xml");
      FAIL() << "a document type declaration was read";
    } catch (const SafeXML::Failure& failure) {
      EXPECT_EQ(failure.kind(), SafeXML::Failure::Case::documentTypeDeclaration);
      EXPECT_EQ(failure.part(), "hostile.xml");
    }
  }
  EXPECT_EQ(trees.parses(), 1U);
}

TEST(PartTrees, OldTreesGoBeyondTheBudgetAndForgottenBuffersLeave) {
  PartTrees trees(120);
  std::vector<std::vector<std::uint8_t>> parts;
  for (int i = 0; i < 5; ++i) parts.push_back(bytesOf("<p>part " + std::to_string(i) + " is a short part</p>"));
  ASSERT_EQ(parts[0].size(), 29U);
  const XMLDocument first = trees.parse(parts[0], "0.xml");
  for (int i = 1; i < 4; ++i) trees.parse(parts[static_cast<std::size_t>(i)], std::to_string(i) + ".xml");
  EXPECT_EQ(trees.parse(parts[0], "0.xml"), first);  // four parts are within the budget
  trees.parse(parts[4], "4.xml");                    // the fifth lets the oldest go
  EXPECT_FALSE(trees.parse(parts[0], "0.xml") == first);
  EXPECT_EQ(trees.parses(), 6U);
  // A caller's own copy stays whole.
  EXPECT_EQ(first.rootElement()->allText(), "part 0 is a short part");

  // A part over a quarter of the budget is never kept.
  const auto large = bytesOf("<p>" + std::string(60, 'x') + "</p>");
  trees.parse(large, "large.xml");
  trees.parse(large, "large.xml");
  EXPECT_EQ(trees.parses(), 8U);

  trees.forget(parts[4]);
  trees.parse(parts[4], "4.xml");
  EXPECT_EQ(trees.parses(), 9U);
}

TEST(PartTrees, AReadingWorkspaceSharesTreesAndRefusesEdits) {
  const OfficePackage package = OfficePackage::read(zipOf(wordParts()), {});
  PartTrees trees;
  Workspace reading(package, trees);
  const auto document = reading.xml("word/document.xml");
  ASSERT_TRUE(document);
  EXPECT_EQ(trees.parse(*package.find("word/document.xml"), "word/document.xml"), *document);
  EXPECT_EQ(&reading.package, &package);  // no copy

  EXPECT_THROW(reading.touch("word/document.xml"), std::logic_error);
  EXPECT_THROW(reading.setData("word/document.xml", {}), std::logic_error);
  EXPECT_THROW(reading.drop("word/document.xml"), std::logic_error);
  EXPECT_THROW(reading.finish(), std::logic_error);
  reading.stripStrays();
  EXPECT_EQ(package.parts, OfficePackage::read(zipOf(wordParts()), {}).parts);
}

TEST(PartTrees, WhenAskedTheLatestLargeTreeIsKeptAloneAndHandedOverOnce) {
  PartTrees trees(120);
  trees.keepLatestLarge(true);
  const auto first = bytesOf("<p>" + std::string(60, 'x') + "</p>");
  const auto equal = bytesOf("<p>" + std::string(60, 'x') + "</p>");
  const auto second = bytesOf("<p>" + std::string(60, 'y') + "</p>");

  const XMLDocument one = trees.parse(first, "large.xml");
  EXPECT_EQ(trees.parse(equal, "large.xml"), one);
  EXPECT_EQ(trees.parses(), 1U);
  // Another large part lets the first go: one large tree is held at a time.
  trees.parse(second, "other.xml");
  EXPECT_FALSE(trees.parse(first, "large.xml") == one);
  EXPECT_EQ(trees.parses(), 3U);
  EXPECT_EQ(one.rootElement()->allText(), std::string(60, 'x'));  // the caller's copy stays whole

  // Held by someone else, the tree is not handed over; once only the trees
  // hold it, it is handed over and no longer kept.
  std::optional<XMLDocument> reader = trees.parse(first, "large.xml");
  EXPECT_FALSE(trees.takeLarge(first, "large.xml"));
  reader.reset();
  EXPECT_FALSE(trees.takeLarge(second, "large.xml"));  // other bytes
  EXPECT_FALSE(trees.takeLarge(first, "other.xml"));   // another name
  std::optional<XMLDocument> taken = trees.takeLarge(equal, "large.xml");
  ASSERT_TRUE(taken);
  EXPECT_FALSE(trees.takeLarge(first, "large.xml"));
  taken->rootElement()->setStringValue("edited");
  EXPECT_EQ(trees.parse(first, "large.xml").rootElement()->allText(), std::string(60, 'x'));
  EXPECT_EQ(trees.parses(), 4U);

  // Turned off, the kept tree goes; a small tree is never handed over.
  trees.keepLatestLarge(false);
  trees.parse(first, "large.xml");
  EXPECT_EQ(trees.parses(), 5U);
  const auto small = bytesOf("<p>small</p>");
  trees.parse(small, "small.xml");
  EXPECT_FALSE(trees.takeLarge(small, "small.xml"));
}

TEST(PartTrees, AnEditingWorkspaceTakesOverALargeTreeOnlyWhenNoOneReadsIt) {
  const OfficePackage package = OfficePackage::read(zipOf(wordParts()), {});
  const std::string name = "word/document.xml";
  const std::vector<std::uint8_t>& bytes = *package.find(name);
  PartTrees trees(bytes.size() * 4 - 4);  // the document is a large part here
  trees.keepLatestLarge(true);
  const std::string text = trees.parse(bytes, name).rootElement()->allText();

  // Read by no one, the tree is taken over: no second parse, and the edit
  // stays in the workspace.
  Workspace editing(package);
  editing.lookThrough(trees);
  const auto taken = editing.xml(name);
  ASSERT_TRUE(taken);
  EXPECT_EQ(trees.parses(), 1U);
  taken->rootElement()->setStringValue("edited");
  EXPECT_EQ(editing.xml(name)->rootElement()->allText(), "edited");
  const XMLDocument reader = trees.parse(bytes, name);
  EXPECT_EQ(trees.parses(), 2U);
  EXPECT_EQ(reader.rootElement()->allText(), text);

  // Still read elsewhere, it is left alone: the workspace parses its own.
  Workspace second(package);
  second.lookThrough(trees);
  const auto own = second.xml(name);
  ASSERT_TRUE(own);
  EXPECT_FALSE(*own == reader);
  EXPECT_EQ(trees.parses(), 2U);  // its own parse is not the shared trees'

  own->rootElement()->setStringValue("edited again");
  EXPECT_EQ(reader.rootElement()->allText(), text);
  EXPECT_EQ(trees.parse(bytes, name), reader);
}
// That a part was accepted outlives its tree, for as long as its buffer is
// known; a refusal never counts as accepted.
TEST(PartTrees, AcceptedPartsAreRememberedAfterTheirTreesGo) {
  PartTrees trees(64);
  const auto small = bytesOf("<a>one</a>");
  const auto large = bytesOf("<a>" + std::string(40, 'x') + "</a>");  // over a quarter of the budget
  const auto refused = bytesOf("<!DOCTYPE a><a/>");
  EXPECT_FALSE(trees.accepted(small, "s.xml"));
  trees.parse(small, "s.xml");
  trees.parse(large, "l.xml");
  EXPECT_THROW(trees.parse(refused, "r.xml"), SafeXML::Failure);
  trees.shrinkTo(0);
  EXPECT_FALSE(trees.held(small, "s.xml").has_value());
  EXPECT_FALSE(trees.held(large, "l.xml").has_value());
  EXPECT_TRUE(trees.accepted(small, "s.xml"));
  EXPECT_TRUE(trees.accepted(bytesOf("<a>one</a>"), "s.xml"));
  EXPECT_FALSE(trees.accepted(small, "other.xml"));
  EXPECT_TRUE(trees.accepted(large, "l.xml"));
  EXPECT_FALSE(trees.accepted(refused, "r.xml"));

  // Read again, it is parsed again and held under its one record.
  const std::size_t before = trees.parses();
  const XMLDocument again = trees.parse(small, "s.xml");
  EXPECT_EQ(trees.parses(), before + 1);
  EXPECT_EQ(trees.held(small, "s.xml"), again);
  trees.forget(small);
  EXPECT_FALSE(trees.accepted(small, "s.xml"));
  EXPECT_FALSE(trees.held(small, "s.xml").has_value());
}

}  // namespace part_trees_tests
