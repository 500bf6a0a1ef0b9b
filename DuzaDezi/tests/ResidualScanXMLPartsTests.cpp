// Which parts of a package count as XML: by name, by declared media type
// (content types, or the OpenDocument manifest), and by content.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "XMLTestSupport.h"
#include "Verify/ResidualScan.h"

namespace residual_scan_xml_parts_tests {

using namespace duzadezi;
using namespace xmltest;
// Named here, so that another support namespace a neighbour opens cannot compete with them.
using xmltest::bytes;
using xmltest::readFile;
using xmltest::text;
using xmltest::writeFile;

namespace {

using Parts = std::map<std::string, Bytes>;

// Builds the name list from the map's own keys, so the two arguments always describe the same
// parts. A part that matters only through its name still needs an entry here, if only with empty
// bytes.
std::set<std::string> xmlPartsOf(const Parts& parts) {
  std::vector<std::string> names;
  for (auto& [name, _] : parts) names.push_back(name);
  return ResidualScan::xmlParts(names, parts);
}

}  // namespace

// A declared XML type or an XML file name settles the matter whatever the bytes are. A declared
// type that is not XML does not: the content is still looked at, so sniffed.png counts although
// png is declared as an image.
TEST(ResidualScanXMLParts, ContentTypesDecideBeforeSniffing) {
  // The declarations differ from the part names on purpose. Extension "BIN" has to cover
  // vmlDrawing1.bin, and "/customXml/Item%201.dat" has to reach "customXml/item 1.dat", which
  // takes dropping the leading slash, decoding %20 to a space and ignoring case.
  Parts parts = {
      {"[Content_Types].xml",
       bytes("<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
             "<Default Extension=\"BIN\" ContentType=\"application/vnd.ms-office.vmlDrawing\"/>"
             "<Default Extension=\"png\" ContentType=\"image/png\"/>"
             "<Override PartName=\"/customXml/Item%201.dat\" ContentType=\"application/custom+xml\"/>"
             "<Override PartName=\"/Word/Plain\" ContentType=\"text/xml\"/></Types>")},
      {"word/document.XML", bytes("not even xml")},
      {"_rels/.rels", bytes("")},
      {"word/vmlDrawing1.bin", bytes("binary")},
      {"customXml/item 1.dat", bytes("data")},
      {"word/plain", bytes("x")},
      {"word/media/image1.png", bytes("\x89PNG")},
      {"word/media/sniffed.png", bytes("\xEF\xBB\xBF \r\n<svg/>")},
      {"word/embeddings/utf16.bin", utf16(u"<r/>", true, true)},
      {"docProps/thumbnail.jpeg", bytes("\xFF\xD8\xFF")},
  };
  // image1.png and thumbnail.jpeg stay out, having neither an XML name or type nor XML content.
  // The byte order mark and white space before <svg/> do not hide sniffed.png.
  EXPECT_EQ(xmlPartsOf(parts), (std::set<std::string>{"[Content_Types].xml", "word/document.XML", "_rels/.rels",
                                                      "word/vmlDrawing1.bin", "customXml/item 1.dat", "word/plain",
                                                      "word/media/sniffed.png", "word/embeddings/utf16.bin"}));
}

TEST(ResidualScanXMLParts, ManifestOnlyWithoutUsableContentTypes) {
  // "Object 1/content" is listed twice with conflicting types, and two entries lack either a type
  // or a path.
  const std::string manifest =
      "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\">"
      "<manifest:file-entry manifest:full-path=\"Pictures/a.svgz\" manifest:media-type=\"image/svg+xml\"/>"
      "<manifest:file-entry manifest:full-path=\"Object 1/content\" manifest:media-type=\"text/xml\"/>"
      "<manifest:file-entry manifest:full-path=\"Object 1/content\" manifest:media-type=\"application/binary\"/>"
      "<manifest:file-entry manifest:full-path=\"settings\"/>"
      "<manifest:file-entry manifest:media-type=\"text/xml\"/></manifest:manifest>";
  Parts odf = {{"META-INF/manifest.xml", bytes(manifest)},
               {"Pictures/a.svgz", bytes("\x1F\x8B")},
               {"Object 1/content", bytes("x")},
               {"settings", bytes("x")},
               {"mimetype", bytes("application/vnd.oasis.opendocument.text")}};
  // The first, text/xml entry for "Object 1/content" does not stand once the second one names a
  // binary type. Incomplete entries add nothing. a.svgz holds no readable XML, so only its
  // declared type can bring it in.
  EXPECT_EQ(xmlPartsOf(odf), (std::set<std::string>{"META-INF/manifest.xml", "Pictures/a.svgz"}));

  // A refused content-types part leaves the decision to the manifest.
  odf["[Content_Types].xml"] = bytes("<!DOCTYPE x><Types/>");
  EXPECT_TRUE(xmlPartsOf(odf).count("Pictures/a.svgz"));
  // A usable one wins, even when it declares nothing about these parts.
  odf["[Content_Types].xml"] = bytes("<Types/>");
  // The manifest is unchanged here, so the part drops out only because the manifest is no longer
  // consulted.
  EXPECT_FALSE(xmlPartsOf(odf).count("Pictures/a.svgz"));
}

TEST(ResidualScanXMLParts, RealPackage) {
  // The corpus is optional: without it the test is skipped, not failed.
  const auto path = std::filesystem::path(CALVERIN_CORPORA_DIR) / "office-mat2" / "embedded.docx";
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "corpus not present";
  OfficePackage package = OfficePackage::read(readFile(path), ZipArchive::Limits{});
  // This overload takes the package itself. Comparing whole sets makes an extra part fail the test
  // as well as a missing one.
  EXPECT_EQ(ResidualScan::xmlParts(package),
            (std::set<std::string>{"[Content_Types].xml", "_rels/.rels", "docProps/app.xml", "docProps/core.xml",
                                   "word/_rels/document.xml.rels", "word/document.xml", "word/fontTable.xml",
                                   "word/settings.xml", "word/styles.xml"}));
}

}  // namespace residual_scan_xml_parts_tests
