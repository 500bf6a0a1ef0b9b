// The entity-expansion guard: simple internal entities expand within bounds,
// everything else in a document type declaration is refused.

#include <gtest/gtest.h>

#include "XMLTestSupport.h"
#include "duzadezi/Formats/Images/SVG.h"
#include "duzadezi/XML/SafeXML.h"

namespace svg_expansion_tests {

using namespace duzadezi;
using namespace xmltest;
// Named here, so that another support namespace a neighbour opens cannot compete with them.
using xmltest::bytes;
using xmltest::readFile;
using xmltest::text;
using xmltest::writeFile;

namespace {

// Expands s and returns the new text, or nullopt on refusal. On the way it checks that the
// reported growth is the exact difference in bytes between output and input, so a test that goes
// through here covers the growth as well.
std::optional<std::string> built(const std::string& s) {
  auto e = SVG::expanding(bytes(s), true);
  if (!e) return std::nullopt;
  EXPECT_EQ(e->growth, static_cast<std::int64_t>(e->data->size()) - static_cast<std::int64_t>(s.size()));
  return text(*e->data);
}

}  // namespace

TEST(SVGExpansion, PublicAndSystemLiteralsWithoutSubset) {
  const std::string decl =
      "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" \"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\">";
  const std::string s = "<?xml version=\"1.0\"?>\n" + decl + "\n<svg/>";
  // With false as the second argument the result carries the growth but no data. Removing the
  // declaration alone makes the growth negative, and the line breaks around it stay, hence the two
  // in a row in the text below.
  auto e = SVG::expanding(bytes(s), false);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->growth, -static_cast<std::int64_t>(decl.size()));
  EXPECT_FALSE(e->data);
  EXPECT_EQ(built(s), "<?xml version=\"1.0\"?>\n\n<svg/>");
  EXPECT_EQ(built("<!DOCTYPE svg SYSTEM 'a\nb'><svg/>"), "<svg/>");
}

TEST(SVGExpansion, ExpandsDeclaredEntitiesOnly) {
  const std::string s =
      "<!DOCTYPE svg [\n <!ENTITY ns \"http://www.w3.org/2000/svg\">\n <!ENTITY ns 'second'>\n <!ENTITY w '10'>]>"
      "<svg xmlns=\"&ns;\" width=\"&w;\">&w;&#32;&unknown;&amp;<!-- &w; --><![CDATA[&w;]]><?pi &w;?>&w</svg>";
  // The first declaration of ns wins over 'second'. Character references, undeclared and
  // predefined names pass through, as do comments, CDATA sections and processing instructions; the
  // last &w lacks its semicolon and stays as it is.
  EXPECT_EQ(built(s),
            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\">10&#32;&unknown;&amp;<!-- &w; -->"
            "<![CDATA[&w;]]><?pi &w;?>&w</svg>");
  // The expanded picture goes through the hardened reader like any part.
  auto clean = built("<!DOCTYPE svg [<!ENTITY ns 'http://www.w3.org/2000/svg'>]><svg xmlns='&ns;'>&#32;</svg>");
  ASSERT_TRUE(clean);
  EXPECT_EQ(SafeXML::parse(bytes(*clean), "Pictures/a.svg").rootElement()->uri(), "http://www.w3.org/2000/svg");
  // A second declaration is copied unchanged, so the hardened reader still refuses it.
  auto twice = built("<!DOCTYPE svg><svg/><!DOCTYPE x>");
  EXPECT_EQ(twice, "<svg/><!DOCTYPE x>");
  EXPECT_TRUE(SafeXML::containsDeclaration(bytes(*twice)));
}

TEST(SVGExpansion, ReferenceMustCloseWithin65Bytes) {
  // The 65 bytes are counted after the ampersand: 64 letters and the semicolon fit, while 65
  // letters put the semicolon at byte 66, and the reference stays as plain text.
  const std::string name64(64, 'n'), name65(65, 'n');
  EXPECT_EQ(built("<!DOCTYPE s [<!ENTITY " + name64 + " 'v'>]><s>&" + name64 + ";</s>"), "<s>v</s>");
  EXPECT_EQ(built("<!DOCTYPE s [<!ENTITY " + name65 + " 'v'>]><s>&" + name65 + ";</s>"), "<s>&" + name65 + ";</s>");
}

TEST(SVGExpansion, RefusesEverythingButSimpleGeneralEntities) {
  // A bad declaration is enough for a refusal even when nothing in the body refers to the entity,
  // as the rows ending in a bare <s/> show.
  std::vector<std::pair<const char*, std::string>> table = {
      {"lower-case doctype", "<!doctype svg><svg/>"},
      {"no doctype", "<svg/>"},
      {"predefined name", "<!DOCTYPE s [<!ENTITY amp 'x'>]><s/>"},
      {"percent in value", "<!DOCTYPE s [<!ENTITY a '50%'>]><s/>"},
      {"ampersand in value", "<!DOCTYPE s [<!ENTITY a 'x&b;'>]><s/>"},
      {"markup in value", "<!DOCTYPE s [<!ENTITY a '<b/>'>]><s/>"},
      {"quote in value", "<!DOCTYPE s [<!ENTITY a \"it's\">]><s/>"},
      {"parameter entity", "<!DOCTYPE s [<!ENTITY % p 'x'>]><s/>"},
      {"external entity", "<!DOCTYPE s [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><s>&e;</s>"},
      {"public external entity", "<!DOCTYPE s [<!ENTITY e PUBLIC 'x' 'http://example.com/e'>]><s/>"},
      {"element declaration", "<!DOCTYPE s [<!ELEMENT s ANY>]><s/>"},
      {"comment in subset", "<!DOCTYPE s [<!-- c -->]><s/>"},
      {"ENTITY without space", "<!DOCTYPE s [<!ENTITYa 'x'>]><s/>"},
      {"name without space", "<!DOCTYPE s [<!ENTITY a'x'>]><s/>"},
      {"unterminated", "<!DOCTYPE s [<!ENTITY a 'x'>"},
      {"missing name", "<!DOCTYPE [<!ENTITY a 'x'>]><s/>"},
      {"not UTF-8", "<!DOCTYPE s [<!ENTITY a '\xFF'>]><s/>"},
  };
  for (auto& [name, input] : table) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(SVG::expanding(bytes(input), false));
    EXPECT_FALSE(SVG::expanding(bytes(input), true));
  }
  EXPECT_FALSE(SVG::expanding(utf16(u"<!DOCTYPE s><s/>", true, false), false));
}

TEST(SVGExpansion, GrowthBound) {
  // Each use of &e; adds 1021 bytes and each use of &g; (3 bytes for 2) takes one
  // away; the declaration's own length counts against the growth.
  const std::string base = "<!DOCTYPE s [<!ENTITY e '" + std::string(1024, 'v') + "'><!ENTITY g 'gg'>]>";
  const std::int64_t baseLen = static_cast<std::int64_t>(base.size());
  // The declaration is 1069 bytes long, so 65536 + 1069 = 66605 bytes may be added; 65 uses of &e;
  // give 66365 and 66 give 67386. The surplus of 781 is then taken back by as many uses of &g;,
  // which lands the growth on 65536 exactly.
  const int ue = static_cast<int>((65536 + baseLen) / 1021) + 1;
  const std::int64_t ug = ue * 1021 - baseLen - 65536;
  ASSERT_GE(ug, 1);
  auto make = [&](std::int64_t gs) {
    std::string s = base + "<s>";
    for (int i = 0; i < ue; ++i) s += "&e;";
    for (std::int64_t i = 0; i < gs; ++i) s += "&g;";
    return s + "</s>";
  };
  auto ok = SVG::expanding(bytes(make(ug)), true);
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->growth, 65536);
  EXPECT_FALSE(SVG::expanding(bytes(make(ug - 1)), false));  // 65537
}

TEST(SVGExpansion, TotalSizeBound) {
  // The growth is negative (the declaration is longer than what it adds), but
  // the expanded picture would pass 256 MiB.
  const std::string head = "<!DOCTYPE s [<!ENTITY e 'abcd'>]><s>&e;", tail = "</s>";
  auto make = [&](std::size_t size) {
    Bytes b(size, 'x');
    std::copy(head.begin(), head.end(), b.begin());
    std::copy(tail.begin(), tail.end(), b.end() - static_cast<std::ptrdiff_t>(tail.size()));
    return b;
  };
  // The declaration takes 33 bytes, and &e; becomes abcd, one byte longer. An input of limit + 33
  // bytes therefore expands to limit + 1 and is refused; without its last byte it reaches the
  // limit exactly and passes.
  const std::size_t declLen = head.size() - 6;  // up to "<s>&e;"
  const std::size_t limit = static_cast<std::size_t>(SVG::maxExpandedSize);
  // expanded = size - declLen + 1
  const Bytes big = make(limit + declLen);
  // Cutting the last byte leaves an unfinished end tag, which does not matter here, as expansion
  // does not ask for a well-formed body.
  EXPECT_TRUE(SVG::expanding(SVG::ByteView(big).first(big.size() - 1), false));
  EXPECT_FALSE(SVG::expanding(big, false));
}

TEST(SVGExpansion, ReadsAsXML) {
  // Blanks and line breaks may come before the first <, but a byte order mark, UTF-16 text or a
  // stray letter fails, and so does input with no < at all.
  EXPECT_TRUE(SVG::readsAsXML(bytes("\r\n\t <svg/>")));
  EXPECT_FALSE(SVG::readsAsXML(bytes("")));
  EXPECT_FALSE(SVG::readsAsXML(bytes("   ")));
  EXPECT_FALSE(SVG::readsAsXML(bytes("\xEF\xBB\xBF<svg/>")));
  EXPECT_FALSE(SVG::readsAsXML(utf16(u"<svg/>", true, true)));
  EXPECT_FALSE(SVG::readsAsXML(bytes("x<svg/>")));
}

}  // namespace svg_expansion_tests
