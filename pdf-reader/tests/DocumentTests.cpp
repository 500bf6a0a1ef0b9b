// The page tree, page attributes, page labels and name trees over small built files.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "PdfBuilder.h"
#include "calverin/pdfreader/Document/PDFFile.h"
#include "calverin/pdfreader/Support/Tolerances.h"
#include "calverin/pdfsyntax/Lexer.h"

using namespace calverin::pdfreader;
using calverin::pdf::Fuel;
using calverin::pdf::Limits;
using calverin::pdf::ObjectError;
using calverin::pdf::ObjRef;
using calverin::pdf::PDFFailure;
using calverin::pdf::PDFObject;
using calverin::pdf::PDFRect;

namespace {

std::shared_ptr<const PDFFile> openText(const std::string& text, const Limits& limits = Limits::standard()) {
  return PDFFile::open(std::make_shared<const calverin::pdf::Bytes>(testpdf::bytes(text)), {}, limits);
}

// A tolerance missing from the report's map reads as 0, so a table row can expect 0 for one that
// must stay unused.
std::int64_t tol(const PDFFile& f, calverin::pdf::ToleranceID id) {
  auto it = f.report().tolerances.find(id.raw);
  return it == f.report().tolerances.end() ? 0 : it->second;
}

// Catalog 1 with extra entries, Pages 2 with the given kids and count, then the caller's objects.
std::string doc(const std::string& pagesBody, const std::vector<std::pair<int, std::string>>& objects,
                const std::string& catalogExtra = "") {
  // Numbers 1 and 2 are taken here, so callers start at 3. They must also stay below 40, the fixed
  // /Size in the trailer.
  testpdf::Builder b;
  b.object(1, "<< /Type /Catalog /Pages 2 0 R " + catalogExtra + " >>");
  b.object(2, pagesBody);
  for (const auto& [n, body] : objects) b.object(static_cast<std::uint32_t>(n), body);
  return b.xref("<< /Size 40 /Root 1 0 R >>");
}

// Has no MediaBox unless extra supplies one, so the box otherwise has to come from the Pages node.
std::string page(const std::string& extra = "") { return "<< /Type /Page /Parent 2 0 R " + extra + " >>"; }

}  // namespace

TEST(PageTree, MinimalDocumentOpensCleanly) {
  auto f = openText(testpdf::minimal());
  ASSERT_EQ(f->pageCount(), 1u);
  EXPECT_EQ(f->page(0).mediaBox, (PDFRect{0, 0, 612, 792}));
  EXPECT_EQ(f->page(0).cropBox, f->page(0).mediaBox);
  EXPECT_FALSE(f->report().repaired);
  EXPECT_FALSE(f->report().divergenceRisk);
  EXPECT_TRUE(f->report().tolerances.empty()) << f->report().canonicalText();
  EXPECT_EQ(f->pageTreeRoot(), (ObjRef{2, 0}));
  // The single page has index 0, so index 1 is one past the end. The error names the page tree
  // root and carries the index that was asked for.
  try {
    (void)f->page(1);
    FAIL();
  } catch (const ObjectError& e) {
    EXPECT_EQ(e.ref(), (ObjRef{2, 0}));
    EXPECT_EQ(e.reason(), calverin::pdf::UnreadableReason::noSuchPage(1));
  }
  EXPECT_TRUE(std::get<PDFObject>(f->node(ObjRef{30, 0})).isNull());
  EXPECT_TRUE(f->annotationDicts(0).empty());
}

TEST(PageTree, ShapesAndTolerances) {
  struct Case {
    const char* name;
    std::string text;
    std::size_t pages;
    // The one tolerance a row checks: count is how often it must be reported, and risk is whether
    // it must also appear among the divergence reasons.
    calverin::pdf::ToleranceID id;
    std::int64_t count;
    bool risk;
  };
  const std::string box = "/MediaBox [0 0 200 300]";
  // A /Count of 4 over three pages gives three pages, one countMismatch and a risk, while a
  // missing /Count is counted without risk. A kid pointing back to the root is dropped, yet the
  // same leaf listed twice gives two pages. A dictionary written directly in /Kids yields no page.
  // In the untyped row both nodes lack /Type, hence two guesses. In the last row /Type /Page
  // outweighs /Kids, so object 4 adds no page.
  std::vector<Case> cases = {
      {"count ok",
       doc("<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 " + box + " >>",
           {{3, page()}, {4, page()}, {5, page()}}),
       3, Tolerance::countMismatch, 0, false},
      {"count wrong",
       doc("<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 4 " + box + " >>",
           {{3, page()}, {4, page()}, {5, page()}}),
       3, Tolerance::countMismatch, 1, true},
      {"count absent",
       doc("<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] " + box + " >>", {{3, page()}, {4, page()}, {5, page()}}), 3,
       Tolerance::countMismatch, 1, false},
      {"kid back to root", doc("<< /Type /Pages /Kids [3 0 R 2 0 R] /Count 1 " + box + " >>", {{3, page()}}), 1,
       Tolerance::pageTreeShared, 1, false},
      {"page twice", doc("<< /Type /Pages /Kids [3 0 R 3 0 R] /Count 2 " + box + " >>", {{3, page()}}), 2,
       Tolerance::pageTreeShared, 0, false},
      {"direct kid", doc("<< /Type /Pages /Kids [3 0 R << /Type /Page >>] /Count 2 " + box + " >>", {{3, page()}}), 1,
       Tolerance::pageTreeDirectKid, 1, true},
      {"missing kid", doc("<< /Type /Pages /Kids [3 0 R 9 0 R] /Count 1 " + box + " >>", {{3, page()}}), 1,
       Tolerance::missingObject, 1, false},
      {"untyped nodes", doc("<< /Kids [3 0 R] /Count 1 " + box + " >>", {{3, "<< /Parent 2 0 R >>"}}), 1,
       Tolerance::pageTreeKindGuessed, 2, false},
      {"pages without kids",
       doc("<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 1 " + box + " >>", {{3, page()}, {4, "<< /Type /Pages >>"}}), 1,
       Tolerance::pageTreeDirectKid, 1, true},
      {"page with kids is a leaf",
       doc("<< /Type /Pages /Kids [3 0 R] /Count 1 " + box + " >>", {{3, page("/Kids [4 0 R]")}, {4, page()}}), 1,
       Tolerance::pageTreeDirectKid, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto f = openText(c.text);
    EXPECT_EQ(f->pageCount(), c.pages);
    EXPECT_EQ(tol(*f, c.id), c.count) << f->report().canonicalText();
    const auto& reasons = f->report().divergenceReasons;
    // Looks for this row's tolerance alone. The flag checked afterwards is wider: it must be set
    // exactly when the list holds a reason of whatever kind.
    const bool risky =
        std::find(reasons.begin(), reasons.end(), calverin::pdf::DivergenceReason::tolerance(c.id)) != reasons.end();
    EXPECT_EQ(risky, c.risk);
    EXPECT_EQ(f->report().divergenceRisk, !reasons.empty());
  }
}

TEST(PageTree, Failures) {
  auto damaged = [](const std::string& text, calverin::pdf::Damage d) {
    try {
      (void)openText(text);
      ADD_FAILURE() << "opened";
    } catch (const PDFFailure& e) {
      EXPECT_EQ(e, PDFFailure::damaged(d));
    }
  };
  testpdf::Builder noPages;
  noPages.object(1, "<< /Type /Catalog >>");
  damaged(noPages.xref("<< /Size 2 /Root 1 0 R >>"), calverin::pdf::Damage::noPageTree);
  // The tree exists here, but its one kid is the number 5, so no page is found and the failure
  // differs from that of a catalog with no /Pages.
  damaged(doc("<< /Type /Pages /Kids [3 0 R] /Count 1 >>", {{3, "5"}}), calverin::pdf::Damage::noPages);

  // 63 Pages nodes above a page opens; one more level fails at depth 65.
  auto chain = [](int levels) {
    // Each Pages node points to the next number, and the page gets number 2 + levels. With 63
    // levels the nodes are 2 to 64, the page is 65 and /Size is 66.
    testpdf::Builder b;
    b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    for (int i = 0; i < levels; ++i) {
      b.object(static_cast<std::uint32_t>(2 + i),
               "<< /Type /Pages /Kids [" + std::to_string(3 + i) + " 0 R] /Count 1 >>");
    }
    b.object(static_cast<std::uint32_t>(2 + levels), "<< /Type /Page /MediaBox [0 0 1 1] >>");
    return b.xref("<< /Size " + std::to_string(3 + levels) + " /Root 1 0 R >>");
  };
  EXPECT_EQ(openText(chain(63))->pageCount(), 1u);
  try {
    (void)openText(chain(64));
    FAIL();
  } catch (const PDFFailure& e) {
    // 64 Pages nodes put the page on level 65, and the failure reports that level, not the deepest
    // one allowed.
    EXPECT_EQ(e, PDFFailure::limit(calverin::pdf::LimitID::pageTree, 65));
  }
}

TEST(PageAttributes, InheritanceAndRepairs) {
  struct Case {
    const char* name;
    std::string pageExtra;
    PDFRect media;
    PDFRect crop;
    int rotate;
    double unit;
    calverin::pdf::ToleranceID id;
    std::int64_t count;
  };
  const PDFRect parent{0, 0, 200, 300};
  // A bad value on the page itself doesn't fall back to the parent: /Rotate 45 gives 0, not the
  // inherited 90, and a flat box gives 612 by 792, not 200 by 300. An explicit null counts as
  // absent, so that row does inherit. -90 becomes 270, and 180.0 passes as a whole number where
  // 90.5 doesn't. A CropBox is cut to the media box, so [-10 -10 700 900] ends as [0 0 200 300];
  // one with no overlap is replaced by the media box and counted.
  std::vector<Case> cases = {
      {"inherited", "", parent, parent, 90, 1, Tolerance::boxInvalid, 0},
      {"own rotate 0", "/Rotate 0", parent, parent, 0, 1, Tolerance::rotateInvalid, 0},
      {"rotate -90", "/Rotate -90", parent, parent, 270, 1, Tolerance::rotateInvalid, 0},
      {"rotate 45", "/Rotate 45", parent, parent, 0, 1, Tolerance::rotateInvalid, 1},
      {"rotate 180.0", "/Rotate 180.0", parent, parent, 180, 1, Tolerance::rotateInvalid, 0},
      {"rotate 90.5", "/Rotate 90.5", parent, parent, 0, 1, Tolerance::rotateInvalid, 1},
      {"reversed box",
       "/MediaBox [612 792 0 0]",
       {0, 0, 612, 792},
       {0, 0, 612, 792},
       90,
       1,
       Tolerance::mediaBoxMissing,
       0},
      {"flat box", "/MediaBox [0 0 0 792]", {0, 0, 612, 792}, {0, 0, 612, 792}, 90, 1, Tolerance::mediaBoxMissing, 1},
      {"three numbers",
       "/MediaBox [0 0 612]",
       {0, 0, 612, 792},
       {0, 0, 612, 792},
       90,
       1,
       Tolerance::mediaBoxMissing,
       1},
      {"box element by reference",
       "/MediaBox [0 0 7 0 R 792]",
       {0, 0, 612, 792},
       {0, 0, 612, 792},
       90,
       1,
       Tolerance::mediaBoxMissing,
       0},
      {"box element missing",
       "/MediaBox [0 0 9 0 R 792]",
       {0, 0, 612, 792},
       {0, 0, 612, 792},
       90,
       1,
       Tolerance::missingObject,
       1},
      {"crop beyond media", "/CropBox [-10 -10 700 900]", parent, parent, 90, 1, Tolerance::boxInvalid, 0},
      {"crop inside", "/CropBox [10 10 100 100]", parent, {10, 10, 100, 100}, 90, 1, Tolerance::boxInvalid, 0},
      {"crop disjoint", "/CropBox [700 800 900 1000]", parent, parent, 90, 1, Tolerance::boxInvalid, 1},
      {"unit 0", "/UserUnit 0", parent, parent, 90, 1, Tolerance::boxInvalid, 1},
      {"unit name", "/UserUnit /X", parent, parent, 90, 1, Tolerance::boxInvalid, 1},
      {"unit 2.5", "/UserUnit 2.5", parent, parent, 90, 2.5, Tolerance::boxInvalid, 0},
      {"null media", "/MediaBox null", parent, parent, 90, 1, Tolerance::mediaBoxMissing, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The Pages node carries /UserUnit 3, yet rows without their own unit expect 1: unlike /Rotate
    // and /MediaBox, it isn't inherited. Object 7 is the 612 used by the box element row. Object 9
    // is not defined, so the row naming it counts a missing object.
    auto f = openText(doc("<< /Type /Pages /Kids [3 0 R] /Count 1 /Rotate 90 /UserUnit 3 /MediaBox [0 0 200 300] >>",
                          {{3, page(c.pageExtra)}, {7, "612"}}));
    const PageFacts& p = f->page(0);
    EXPECT_EQ(p.mediaBox, c.media);
    EXPECT_EQ(p.cropBox, c.crop);
    EXPECT_EQ(p.rotate, c.rotate);
    EXPECT_EQ(p.userUnit, c.unit);
    EXPECT_EQ(tol(*f, c.id), c.count) << f->report().canonicalText();
  }
}

TEST(PageAttributes, ResourcesByReference) {
  auto f = openText(doc("<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 1 1] >>",
                        {{3, page("/Resources 4 0 R")}, {4, "<< /Font << >> >>"}}));
  ASSERT_TRUE(f->resources()[0].has_value());
  EXPECT_TRUE(f->resources()[0]->asDict());
}

TEST(PageLabels, Ranges) {
  // Returns one string per page: the label as JSON, or a dash when there is none. JSON keys come
  // out in alphabetical order, which the expected strings must follow. Page objects start at 3 and
  // the fixed helpers at 20, so more than 17 pages would collide.
  auto labelsOf = [](const std::string& labels, int pages, const std::string& extra = "") {
    std::string kids;
    std::vector<std::pair<int, std::string>> objects;
    for (int i = 0; i < pages; ++i) {
      kids += std::to_string(3 + i) + " 0 R ";
      objects.emplace_back(3 + i, page());
    }
    objects.emplace_back(20, "<< /S /D >>");
    objects.emplace_back(21, "<< /Nums [0 << /S /A >>] /Kids [22 0 R] >>");
    objects.emplace_back(22, "<< /Kids [21 0 R] >>");
    auto f =
        openText(doc("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " /MediaBox [0 0 1 1] >>",
                     objects, "/PageLabels " + labels + " " + extra));
    std::vector<std::string> out;
    for (const auto& p : f->pages()) out.push_back(p.label ? nlohmann::json(*p.label).dump() : "-");
    return out;
  };
  using V = std::vector<std::string>;
  EXPECT_EQ(labelsOf("<< /Nums [0 << /S /r >> 4 << /S /D >>] >>", 6),
            (V{R"({"number":1,"style":"r"})", R"({"number":2,"style":"r"})", R"({"number":3,"style":"r"})",
               R"({"number":4,"style":"r"})", R"({"number":1,"style":"D"})", R"({"number":2,"style":"D"})"}));
  // Pages ahead of the first range get no label. The range starts at page 2 with 10, so page 3 is
  // 11.
  EXPECT_EQ(labelsOf("<< /Nums [2 << /S /D /St 10 /P (A-) >>] >>", 4),
            (V{"-", "-", R"({"number":10,"prefix":"A-","style":"D"})", R"({"number":11,"prefix":"A-","style":"D"})"}));
  // A /St of 0 is replaced by 1, and without /S the label has no style.
  EXPECT_EQ(labelsOf("<< /Nums [0 << /P (Cover) /St 0 >>] >>", 2),
            (V{R"({"number":1,"prefix":"Cover"})", R"({"number":2,"prefix":"Cover"})"}));
  // The keys -1 and 7, which lie outside the two pages, have no effect. The unknown style Q is
  // dropped, and the real 2.0 isn't accepted as a start, so numbering begins at 1.
  EXPECT_EQ(labelsOf("<< /Nums [-1 << /S /D >> 0 << /S /Q /St 2.0 >> 7 << /S /D >>] >>", 2),
            (V{R"({"number":1})", R"({"number":2})"}));
  EXPECT_EQ(labelsOf("<< /Nums [0 9 0 R] >>", 1), (V{R"({"number":1})"}));
  // The start is the largest signed 64-bit value. Adding 1 for the second page would overflow, so
  // that page gets 2, as if the range had started at 1.
  EXPECT_EQ(labelsOf("<< /Nums [0 << /S /D /St 9223372036854775807 >>] >>", 2),
            (V{R"({"number":9223372036854775807,"style":"D"})", R"({"number":2,"style":"D"})"}));
  // Objects 21 and 22 list each other as kids; the walk must end and still use the entry in 21.
  EXPECT_EQ(labelsOf("21 0 R", 1), (V{R"({"number":1,"style":"A"})"}));
  // The prefix is UTF-16BE with a byte order mark, and the label holds the same letter as UTF-8.
  EXPECT_EQ(labelsOf("<< /Nums [0 << /P <FEFF00C4> >>] >>", 1), (V{"{\"number\":1,\"prefix\":\"\xC3\x84\"}"}));

  // Absent style and prefix decode to empty optionals. An unknown style is an error in JSON,
  // unlike in a PDF, where it is dropped.
  PageLabel decoded = nlohmann::json::parse(R"({"number":3})").get<PageLabel>();
  EXPECT_EQ(decoded, (PageLabel{std::nullopt, std::nullopt, 3}));
  EXPECT_THROW((void)nlohmann::json::parse(R"({"number":3,"style":"x"})").get<PageLabel>(), nlohmann::json::exception);
}

TEST(PageLabels, UnreadableTreeLeavesNoLabels) {
  testpdf::Builder b;
  b.object(1, "<< /Type /Catalog /Pages 2 0 R /PageLabels 4 0 R >>");
  b.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 1 1] >>");
  b.object(3, page());
  std::string deep = "<< /Nums [0 << /S /D >>] >>";
  // 32 wrappers around the leaf make 33 levels, one more than the walk reads. The file must still
  // open, with the failure recorded against object 4.
  for (int i = 1; i < 33; ++i) deep = "<< /Kids [" + deep + "] >>";
  b.object(4, deep);
  auto f = openText(b.xref("<< /Size 5 /Root 1 0 R >>"));
  EXPECT_FALSE(f->page(0).label.has_value());
  EXPECT_EQ(f->report().unreadable.count(ObjRef{4, 0}), 1u) << f->report().canonicalText();
}

TEST(NameTrees, WalkAndSort) {
  testpdf::Builder b;
  b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 1 1] >>");
  b.object(3, page());
  b.object(4, "<< /Kids [5 0 R 6 0 R 4 0 R 0 0 R 7] >>");
  b.object(5, "<< /Names [(b) 1 (a) 2 /c 3 (a) 4 (z)] >>");
  b.object(6, "<< /Names [(B) 5 (ab) 6] >>");
  auto f = openText(b.xref("<< /Size 7 /Root 1 0 R >>"));
  Fuel fuel(Fuel::unbounded);
  calverin::pdf::ToleranceCounter t;
  auto result = NameTree::walk(ObjRef{4, 0}, NameTree::Kind::names, *f->reader(), Limits::standard(), fuel, t);
  std::vector<std::string> keys;
  for (const auto& [k, v] : result.entries) keys.emplace_back(k.bytes.begin(), k.bytes.end());
  // Order is by byte value, so B (0x42) comes before a (0x61). The name /c and the final z, which
  // has no value, leave no entry.
  EXPECT_EQ(keys, (std::vector<std::string>{"B", "a", "ab", "b"}));
  EXPECT_EQ(*result.entries[1].second.asInt(), 2);  // the first (a) in walk order
  EXPECT_EQ(result.nodes.size(), 3u);
  EXPECT_EQ(t.count(Tolerance::treeNodeRevisited), 1);
  EXPECT_EQ(t.count(Tolerance::missingObject), 1);
  // /c key, repeated (a), odd array, object 0, the integer kid
  EXPECT_EQ(t.count(Tolerance::treeEntryRepaired), 5);

  // 32 levels are read, 33 fail naming the root.
  auto nested = [](int levels) {
    std::string d = "<< /Nums [1 (x)] >>";
    for (int i = 1; i < levels; ++i) d = "<< /Kids [" + d + "] >>";
    return d;
  };
  for (int levels : {32, 33}) {
    const calverin::pdf::Bytes text = testpdf::bytes(nested(levels));
    calverin::pdf::Lexer lexer(calverin::pdf::ByteSpan(text), 0, static_cast<std::int64_t>(text.size()));
    Fuel f2(Fuel::unbounded);
    calverin::pdf::ToleranceCounter t2;
    PDFObject root = lexer.parseObject(f2, t2);
    if (levels == 32) {
      // The dictionary was parsed on its own and has no object number, so the caller passes 1 0 as
      // the root to name in an error.
      auto r = NameTree::walk(*root.asDict(), ObjRef{1, 0}, NameTree::Kind::numbers, *f->reader(), Limits::standard(),
                              f2, t2);
      EXPECT_EQ(r.entries.size(), 1u);
    } else {
      try {
        (void)NameTree::walk(*root.asDict(), ObjRef{1, 0}, NameTree::Kind::numbers, *f->reader(), Limits::standard(),
                             f2, t2);
        FAIL();
      } catch (const ObjectError& e) {
        EXPECT_EQ(e, ObjectError::unreadable(ObjRef{1, 0},
                                             calverin::pdf::UnreadableReason::limit(calverin::pdf::LimitID::trees)));
      }
    }
  }
}

TEST(Open, SizeLimitAndJunkBeforeHeader) {
  Limits small = Limits::standard();
  small.workingCopyBytes = 10;
  try {
    (void)openText(testpdf::minimal(), small);
    FAIL();
  } catch (const PDFFailure& e) {
    EXPECT_EQ(e, PDFFailure::limit(calverin::pdf::LimitID::workingCopyBytes, testpdf::minimal().size()));
  }
  // Offsets written relative to the header: the second base succeeds without repair.
  testpdf::Builder b;
  b.text = std::string(64, 'x') + "\n" + b.text;
  const auto shift = static_cast<std::int64_t>(b.text.size() - 9);
  testpdf::Builder inner;
  inner.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
      .object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
      .object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
  const std::string relative = inner.xref("<< /Size 4 /Root 1 0 R >>");
  // The offsets in relative count from its own first byte, so in the joined text each falls short
  // by shift. The reader must cope by counting leadingBytes once, without a repair.
  auto f = openText(std::string(static_cast<std::size_t>(shift), 'x') + relative);
  EXPECT_FALSE(f->report().repaired);
  EXPECT_EQ(tol(*f, Tolerance::leadingBytes), 1);

  // Linearised: the lowest-offset object is a dictionary with a numeric Linearized.
  for (const auto& [value, expected] : std::vector<std::pair<std::string, bool>>{{"1", true}, {"true", false}}) {
    testpdf::Builder l;
    // Written first, object 9 has the lowest offset despite having the highest number. A boolean
    // value doesn't count as numeric.
    l.object(9, "<< /Linearized " + value + " >>");
    l.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
    EXPECT_EQ(openText(l.xref("<< /Size 10 /Root 1 0 R >>"))->report().linearised, expected);
  }
}
