#include "duzadezi/Package/Workspace.h"
#include "duzadezi/XML/PartTrees.h"
#include "duzadezi/XML/SafeXML.h"

#include "PackageTestSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using namespace duzadezi;
using namespace packagetest;

namespace {

std::vector<std::uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

} // namespace

TEST(PartTrees, EachDistinctPartIsParsedOnce)
{
    PartTrees trees;
    const auto first = bytesOf("<a><b>text</b></a>");
    const auto equal = bytesOf("<a><b>text</b></a>"); // another buffer, same bytes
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

TEST(PartTrees, ARefusalIsRememberedAndThrownAgain)
{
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

TEST(PartTrees, OldTreesGoBeyondTheBudgetAndForgottenBuffersLeave)
{
    PartTrees trees(40);
    const auto a = bytesOf("<a>first part, twenty</a>");
    const auto b = bytesOf("<b>second part, twenty</b>");
    const XMLDocument first = trees.parse(a, "a.xml");
    trees.parse(b, "b.xml"); // over the budget: the older tree is let go
    EXPECT_FALSE(trees.parse(a, "a.xml") == first);
    EXPECT_EQ(trees.parses(), 3U);
    // A caller's own copy stays whole.
    EXPECT_EQ(first.rootElement()->allText(), "first part, twenty");

    trees.forget(b);
    trees.parse(b, "b.xml");
    EXPECT_EQ(trees.parses(), 4U);
}

TEST(PartTrees, AReadingWorkspaceSharesTreesAndRefusesEdits)
{
    const OfficePackage package = OfficePackage::read(zipOf(wordParts()), {});
    PartTrees trees;
    Workspace reading(package, trees);
    const auto document = reading.xml("word/document.xml");
    ASSERT_TRUE(document);
    EXPECT_EQ(trees.parse(*package.find("word/document.xml"), "word/document.xml"), *document);
    EXPECT_EQ(&reading.package, &package); // no copy

    EXPECT_THROW(reading.touch("word/document.xml"), std::logic_error);
    EXPECT_THROW(reading.setData("word/document.xml", {}), std::logic_error);
    EXPECT_THROW(reading.drop("word/document.xml"), std::logic_error);
    EXPECT_THROW(reading.finish(), std::logic_error);
    reading.stripStrays();
    EXPECT_EQ(package.parts, OfficePackage::read(zipOf(wordParts()), {}).parts);
}
