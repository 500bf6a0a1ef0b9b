// Edge cases of the inventory walks over small built files.
#include <gtest/gtest.h>

#include "PdfBuilder.h"
#include "calverin/pdfreader/Document/PDFFile.h"
#include "calverin/pdfreader/Support/Tolerances.h"

using namespace calverin::pdfreader;
using calverin::pdf::ObjectError;

namespace {

// Objects 1 to 3 are fixed: the catalog, a page tree with one child, and that page, which inherits
// its 612 by 792 MediaBox. The extra strings are spliced into the catalog's and the page's
// dictionaries, so they must be bare key and value pairs, and further objects need numbers above
// 3.
std::shared_ptr<const PDFFile> build(const std::string& catalogExtra, const std::string& pageExtra,
                                     const std::vector<std::pair<int, std::string>>& objects) {
  testpdf::Builder b;
  b.object(1, "<< /Type /Catalog /Pages 2 0 R " + catalogExtra + " >>");
  b.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 612 792] >>");
  b.object(3, "<< /Type /Page /Parent 2 0 R " + pageExtra + " >>");
  for (const auto& [n, body] : objects) b.object(static_cast<std::uint32_t>(n), body);
  return PDFFile::open(
      std::make_shared<const calverin::pdf::Bytes>(testpdf::bytes(b.xref("<< /Size 30 /Root 1 0 R >>"))), {},
      calverin::pdf::Limits::standard());
}

// A tolerance that was not recorded has no key in the map; its absence reads as 0.
std::int64_t tol(const PDFFile& f, calverin::pdf::ToleranceID id) {
  auto it = f.report().tolerances.find(id.raw);
  return it == f.report().tolerances.end() ? 0 : it->second;
}

}  // namespace

TEST(Walks, ActionChains) {
  // JavaScript -> Launch -> [JS, JS]; the same action again from the page's AA.
  auto f = build("/OpenAction 10 0 R", "/AA << /O 10 0 R >>",
                 {{10, "<< /S /JavaScript /JS (a) /Next 11 0 R >>"},
                  {11, "<< /S /Launch /Next [12 0 R << /S /JavaScript /JS (c) >>] >>"},
                  {12, "<< /S /JavaScript /JS (b) /Next 10 0 R >>"}});
  // There are three distinct scripts, (a), (b) and (c), so a total of 4 means one is counted a
  // second time. The link from 12 back to 10 must not keep the walk going.
  EXPECT_EQ(f->report().carriers.scripts, 4);
  // Three actions, one script: a Rendition counts when it carries JS, and an S holding a string
  // instead of a name does not make a JavaScript action.
  auto r = build("/OpenAction << /S /Rendition >> /AA << /WC << /S /Rendition /JS (x) >> /WS << /S (JavaScript) >> >>",
                 "", {});
  EXPECT_EQ(r->report().carriers.scripts, 1);
  // An OpenAction may also be a destination array, which runs nothing.
  auto d = build("/OpenAction [3 0 R /Fit]", "", {});
  EXPECT_EQ(d->report().carriers.scripts, 0);
}

TEST(Walks, AnnotsAndStrictMode) {
  auto f =
      build("", "/Annots [null 10 0 R 11 0 R] /CropBox [0 0 100 100]", {{10, "null"}, {11, "<< /Subtype /Text >>"}});
  // Two of the three entries are null, one directly and one through object 10, yet the tolerance
  // stands at 1.
  EXPECT_EQ(tol(*f, Tolerance::annotsEntryInvalid), 1);
  EXPECT_EQ(f->report().carriers.comments, 1);
  EXPECT_EQ(f->report().carriers.croppedPages, 1);
  auto g = build("", "/Annots << /Subtype /Text >>", {});
  EXPECT_EQ(tol(*g, Tolerance::annotsEntryInvalid), 1);
  // Opening tolerates the dictionary in place of an array, but asking for the annotations throws,
  // and the error names the page object, 3 0.
  try {
    (void)g->annotationDicts(0);
    FAIL();
  } catch (const ObjectError& e) {
    EXPECT_EQ(e, ObjectError::wrongType("Annots", calverin::pdf::Kind::array, calverin::pdf::Kind::dict,
                                        calverin::pdf::ObjRef{3, 0}));
  }
}

TEST(Walks, MetadataPermissionsLayersAndDuplicates) {
  auto f = build(
      "/Metadata << /Type /Metadata >> /Perms << /UR3 << >> >> "
      "/OCProperties << /D << /OFF [10 0 R << /Type /OCG >> 10 0 R] >> >>",
      "/Foo:Bar 1 /Foo:Bar 2", {{10, "<< /Type /OCG /Name (x) >>"}});
  EXPECT_EQ(tol(*f, Tolerance::metadataUnreadable), 1);
  EXPECT_TRUE(f->report().usageRights);
  // OFF lists object 10 twice and one inline group, so two layers are hidden, not three.
  EXPECT_EQ(f->report().carriers.hiddenLayers, 2);
  EXPECT_EQ(tol(*f, Tolerance::duplicateKey), 1);
  EXPECT_EQ(f->report().privateKeys.at("Foo:Bar"), 1);
  EXPECT_TRUE(f->report().divergenceRisk);
}

TEST(Walks, OutlineLinksAndCounts) {
  // A leaf with Count 1, and an item whose Next points back to an earlier sibling.
  auto f = build("/Outlines 10 0 R", "",
                 {{10, "<< /First 11 0 R /Last 12 0 R /Count 2 >>"},
                  {11, "<< /Title (a) /Parent 10 0 R /Next 12 0 R /Count 1 >>"},
                  {12, "<< /Title /b /Parent 10 0 R /Prev 11 0 R /Next 11 0 R >>"}});
  EXPECT_EQ(f->report().carriers.bookmarks, 2);
  EXPECT_EQ(tol(*f, Tolerance::treeNodeRevisited), 1);
  EXPECT_EQ(tol(*f, Tolerance::outlineRepaired), 1);
  auto nodes = f->outlineNodes();
  ASSERT_EQ(nodes.size(), 2u);
  EXPECT_EQ(nodes[0].title, "a");
  // The second Title is a name, not a string, so the item is kept with an empty title.
  EXPECT_EQ(nodes[1].title, "");
}

TEST(Walks, FieldTreeDepthLimit) {
  std::vector<std::pair<int, std::string>> objects;
  objects.emplace_back(9, "<< /Fields [10 0 R] >>");
  // Builds one chain of 33 nested fields: object 10 has kid 11, and so on to object 42, the only
  // one with a value.
  for (int i = 0; i < 33; ++i) {
    objects.emplace_back(10 + i, "<< /T (f" + std::to_string(i) + ") " +
                                     (i < 32 ? "/Kids [" + std::to_string(11 + i) + " 0 R]" : "/V (x)") + " >>");
  }
  auto f = build("/AcroForm 9 0 R", "", objects);
  // The failure is recorded against the AcroForm dictionary and the file still opens; only the
  // direct call below throws.
  EXPECT_EQ(f->report().unreadable.count(calverin::pdf::ObjRef{9, 0}), 1u);
  EXPECT_EQ(f->report().carriers.filledFields, 0);
  EXPECT_THROW((void)f->terminalFields(), ObjectError);
}
