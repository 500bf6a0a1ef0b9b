/*
 * Checks how links and parts are taken out of an OOXML package, and how author names are replaced
 * by numbered ones. The link tests build a small package in memory, open it in a Workspace, call
 * one of the Links functions and read the XML back, either from the package that finish() returns
 * or from the workspace itself. A removal has two sides that must agree: the relationship entry in
 * a .rels part and the markup that names its id. Many checks search the written markup for
 * substrings, so they depend on its exact spelling.
 */
#include "duzadezi/Formats/OOXML/Links.h"

#include <gtest/gtest.h>

using namespace duzadezi;

// Numbers go out in order of first appearance and stay in the object, so these calls depend on
// their order: if the second spelling of Alice used up a number, Bob would become Author 3.
TEST(Links, AuthorNamesAreStableAndNeutral) {
  AuthorNames names;
  EXPECT_EQ(names.name("Alice Author"), "Author 1");
  EXPECT_EQ(names.name("  alice AUTHOR\n"), "Author 1");
  EXPECT_EQ(names.name("Bob"), "Author 2");
  EXPECT_EQ(names.name(""), "Author 3");  // an empty author is a person of its own
  EXPECT_EQ(names.name(" \t"), "Author 3");
  EXPECT_EQ(names.name("\xC3\x89MILE"), "Author 4");
  EXPECT_EQ(names.name("\xC3\xA9mile"), "Author 4");  // letter case folded beyond ASCII
  // A new object counts from 1 again. Bob is Author 2 above and Author 1 here, so a number means
  // nothing outside the object that gave it.
  AuthorNames fresh;
  EXPECT_EQ(fresh.name("Bob"), "Author 1");
}

#include "OoxmlTestSupport.h"

using namespace ooxmltest;

namespace {

using Parts = std::vector<std::pair<std::string, std::string>>;

// The body names the image as media/image1.png and the header as MEDIA/Image1.PNG, so finding both
// uses needs a comparison that ignores letter case. The blip carries two references at once, rImg
// to the embedded copy and rLink to a file outside the package.
Parts linkedPackage() {
  const std::string ct = types(
      override("word/document.xml", mainType) + override("word/header1.xml", wmlType("header")) +
      override("word/settings.xml", wmlType("settings")) + "<Default Extension=\"png\" ContentType=\"image/png\"/>");
  return {{"[Content_Types].xml", ct},
          {"_rels/.rels", rels(officeDocumentRel())},
          {"word/document.xml",
           document("<w:p><w:r><w:drawing><a:blip xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
                    "r:embed=\"rImg\" r:link=\"rLink\"/></w:drawing></w:r></w:p>"
                    "<w:p><w:hyperlink r:id=\"rHl\"><w:r><w:t>site</w:t></w:r></w:hyperlink></w:p>"
                    "<w:sectPr><w:headerReference w:type=\"default\" r:id=\"rH\"/></w:sectPr>")},
          {"word/_rels/document.xml.rels",
           rels(rel("rImg", "image", "media/image1.png") + rel("rLink", "image", "file:///C:/photo.png", true) +
                rel("rHl", "hyperlink", "https://example.com", true) + rel("rH", "header", "header1.xml") +
                rel("rS", "settings", "settings.xml"))},
          {"word/header1.xml", std::string("<w:hdr ") + wordNamespaces +
                                   "><w:p><w:r><w:pict><v:imagedata xmlns:v=\"urn:schemas-microsoft-com:vml\" "
                                   "r:id=\"rLogo\"/></w:pict></w:r></w:p></w:hdr>"},
          {"word/_rels/header1.xml.rels", rels(rel("rLogo", "image", "MEDIA/Image1.PNG"))},
          {"word/settings.xml",
           std::string("<w:settings ") + wordNamespaces + "><w:attachedTemplate r:id=\"rT\"/></w:settings>"},
          {"word/_rels/settings.xml.rels", rels(rel("rT", "attachedTemplate", "file:///C:/t.dotm", true))},
          {"word/media/image1.png", "png"}};
}

}  // namespace

TEST(Links, LinkedFilesGoHyperlinksStay) {
  Workspace ws(packageOf(linkedPackage()));
  // The second argument lists relationship types to spare. With hyperlinks in it, rLink and rT go
  // while rHl stays.
  Links::removeLinkedFiles(ws, {std::string(ooxml::hyperlinkType)});
  auto package = ws.finish();
  const std::string body = text(package.parts.at("word/document.xml"));
  EXPECT_NE(body.find("r:embed=\"rImg\""), std::string::npos);  // the embedded copy stays
  EXPECT_EQ(body.find("r:link"), std::string::npos);
  EXPECT_NE(body.find("w:hyperlink"), std::string::npos);
  const std::string settings = text(package.parts.at("word/settings.xml"));
  // The element and its relationship must go together, because an r:id without an entry in the
  // .rels part would point to nothing.
  EXPECT_EQ(settings.find("attachedTemplate"), std::string::npos);
  EXPECT_EQ(text(package.parts.at("word/_rels/settings.xml.rels")).find("t.dotm"), std::string::npos);

  // An empty list spares nothing, so the hyperlink goes too.
  Workspace all(packageOf(linkedPackage()));
  Links::removeLinkedFiles(all, {});
  auto stripped = all.finish();
  const std::string body2 = text(stripped.parts.at("word/document.xml"));
  EXPECT_EQ(body2.find("w:hyperlink"), std::string::npos);
  EXPECT_EQ(body2.find("site"), std::string::npos);  // the element goes with its content
}

TEST(Links, RemovingAPartUsedTwice) {
  Workspace ws(packageOf(linkedPackage()));
  // The blip goes whole here although its r:link still has a target, unlike in the test above,
  // where losing r:link left the element in place.
  Links::removeWithReferences(ws, "word/media/image1.png");
  auto package = ws.finish();
  EXPECT_FALSE(package.contains("word/media/image1.png"));
  // The body's picture element carried the embed id: it goes; the header's
  // picture referred with another letter case: found and removed too.
  EXPECT_EQ(text(package.parts.at("word/document.xml")).find("a:blip"), std::string::npos);
  EXPECT_EQ(text(package.parts.at("word/header1.xml")).find("imagedata"), std::string::npos);
  // Relationship ids belong to the part that owns the .rels file, so the one image has to be
  // cleared under two ids, rLogo and rImg.
  EXPECT_EQ(text(package.parts.at("word/_rels/header1.xml.rels")).find("rLogo"), std::string::npos);
  EXPECT_EQ(text(package.parts.at("word/_rels/document.xml.rels")).find("rImg"), std::string::npos);

  // An unknown part, an empty part name and an id that no markup uses must all pass without
  // effect, and the document must not even be marked as changed.
  Workspace again(packageOf(linkedPackage()));
  Links::removeWithReferences(again, "word/media/none.png");
  Links::dropReferences(again, "", {"rImg"});
  Links::dropReferences(again, "word/document.xml", {"unused"});
  EXPECT_FALSE(again.isChanged("word/document.xml"));
  EXPECT_EQ(again.finish().partNames, packageOf(linkedPackage()).partNames);
}

TEST(Links, PageSetupKeepsItsElement) {
  Workspace ws(packageOf(
      {{"[Content_Types].xml", types(override("word/document.xml", mainType))},
       {"_rels/.rels", rels(officeDocumentRel())},
       {"word/document.xml", document("<w:pageSetup r:id=\"rP\" w:orientation=\"landscape\"/><w:x r:id=\"rP\"/>")}}));
  // Both elements carry rP. The page setup loses only the attribute, since its orientation is
  // still of use without the relationship, while w:x is removed whole.
  Links::dropReferences(ws, "word/document.xml", {"rP"});
  EXPECT_TRUE(ws.isChanged("word/document.xml"));
  // The text is read without calling finish(), so the edit has to be visible in the workspace at
  // once.
  const std::string body = text(*ws.data("word/document.xml"));
  EXPECT_NE(body.find("<w:pageSetup w:orientation=\"landscape\"/>"), std::string::npos) << body;
  EXPECT_EQ(body.find("<w:x"), std::string::npos);
}

TEST(Links, TheRootElementIsNeverDetached) {
  Workspace ws(packageOf(
      {{"[Content_Types].xml", types(override("word/document.xml", mainType))},
       {"_rels/.rels", rels(officeDocumentRel())},
       {"word/document.xml", std::string("<w:document ") + wordNamespaces + " r:id=\"rX\"><w:body/></w:document>"}}));
  // XML needs a root element, so here the attribute alone is dropped where another element would
  // be removed.
  Links::dropReferences(ws, "word/document.xml", {"rX"});
  auto root = ws.xml("word/document.xml")->rootElement();
  ASSERT_TRUE(root.has_value());
  EXPECT_FALSE(root->value(ooxml::relationshipsNS, "id").has_value());
}
