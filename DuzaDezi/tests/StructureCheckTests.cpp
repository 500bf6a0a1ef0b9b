// The package soundness check run on every Office output before delivery.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "PackageTestSupport.h"
#include "duzadezi/Verify.h"

using namespace packagetest;
using duzadezi::Verifier::structure;
using Method = duzadezi::ZipWriter::Method;
using Problems = std::vector<std::string>;

namespace {

const std::string relsNS = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
const std::string imageType = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image";

// Works on its own copy, so each case starts from unchanged parts. A replaced part keeps its
// position in the archive and a new one goes last.
Parts withPart(Parts parts, const std::string& name, const std::string& content) {
  for (auto& [n, c] : parts)
    if (n == name) {
      c = content;
      return parts;
    }
  parts.emplace_back(name, content);
  return parts;
}

// Paths go into the XML unescaped, so callers must pass names without markup characters or quotes.
std::string manifest(const std::vector<std::string>& paths) {
  std::string out = "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\">";
  for (const auto& p : paths) out += "<manifest:file-entry manifest:full-path=\"" + p + "\" manifest:media-type=\"\"/>";
  return out + "</manifest:manifest>";
}

const std::string odfContent =
    "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\"/>";

// OpenDocument wants mimetype as the first entry and uncompressed, so it is added before the rest,
// which follow in the order given.
Bytes odf(const Parts& rest, Method mimetypeMethod = Method::stored) {
  duzadezi::ZipWriter writer;
  writer.add("mimetype", bytes("application/vnd.oasis.opendocument.text"), mimetypeMethod);
  for (const auto& [name, content] : rest) writer.add(name, bytes(content), Method::deflated);
  return writer.finish();
}

}  // namespace

// The baseline for the Word cases below: since these parts give no problems, whatever a case
// reports comes from its own change.
TEST(StructureCheck, SoundWordPackageHasNoProblems) { EXPECT_EQ(structure(zipOf(wordParts())), Problems{}); }

TEST(StructureCheck, ArchiveLevelFailuresStopEarly) {
  // Only the start of the message is compared, because rfind with position 0 matches nowhere else;
  // the reason after the colon is free to vary.
  Problems notZip = structure(bytes("this is not a zip archive at all"));
  ASSERT_EQ(notZip.size(), 1u);
  EXPECT_EQ(notZip[0].rfind("the archive does not open: ", 0), 0u) << notZip[0];

  // A stored entry whose bytes no longer match their checksum.
  Bytes zip = zipOf(wordParts(), Method::stored);
  auto hello = std::search(zip.begin(), zip.end(), std::begin("Hello"), std::begin("Hello") + 5);
  ASSERT_NE(hello, zip.end());
  *hello = 'J';
  // The changed letter leaves the XML well-formed and the archive directory readable, so the
  // checksum alone gives the entry away, and it must be the sole problem listed.
  EXPECT_EQ(structure(zip), Problems{"word/document.xml does not decompress"});

  // An archive with no entries still opens. Having no mimetype, it is judged as Office Open XML,
  // and the missing main document is not reported on top.
  EXPECT_EQ(structure(duzadezi::ZipWriter().finish()), Problems{"[Content_Types].xml is missing"});
}

TEST(StructureCheck, FoldersAreNeverReported) {
  duzadezi::ZipWriter writer;
  // The folder entry has no content type of its own, which would be a problem for an ordinary
  // part.
  writer.add("word/", {}, Method::stored);
  for (const auto& [name, content] : wordParts()) writer.add(name, bytes(content), Method::deflated);
  EXPECT_EQ(structure(writer.finish()), Problems{});
}

TEST(StructureCheck, OfficeOpenXMLProblems) {
  // The whole list is compared, so both the wording and the order of the problems matter; what
  // only labels a failure.
  struct Case {
    const char* what;
    Parts parts;
    Problems expected;
  };
  // rId7, rId8 and rId9 have no relationship in the case that uses this text, which makes the
  // count 3. r:embed counts like r:id, rId1 resolves, and the empty id is ignored.
  const std::string docWithRefs =
      "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" xmlns:r=\"" + relsNS +
      "\"><w:body><w:p r:id=\"rId7\"/><w:p r:id=\"rId8\"/><w:p r:embed=\"rId9\"/><w:p r:id=\"rId1\"/>"
      "<w:p r:id=\"\"/></w:body></w:document>";
  // Targets are reported as written in the relationship, not resolved to a full path. In the
  // dangling case rId1 exists but its target does not, so it counts as a missing target and not as
  // a dangling reference. The absent main document case relies on the first two entries of
  // wordParts() being other parts. The last case shows that the declared content type, not the
  // .xml ending, decides whether a part is parsed.
  std::vector<Case> cases = {
      {"malformed content types",
       withPart(wordParts(), "[Content_Types].xml", "<Types"),
       {"[Content_Types].xml is not well-formed"}},
      {"part without a type", withPart(wordParts(), "media/blob.bin", "xx"), {"media/blob.bin has no content type"}},
      {"malformed part",
       withPart(wordParts(), "word/document.xml", "<w:document>"),
       {"word/document.xml is not well-formed"}},
      {"missing target, external ignored",
       withPart(wordParts(), "word/_rels/document.xml.rels",
                rels(rel("rId1", imageType, "media/gone.png") + "<Relationship Id=\"rId2\" Type=\"" + imageType +
                     "\" Target=\"https://example.org/x.png\" TargetMode=\"External\"/>")),
       {"word/document.xml points at media/gone.png, which is not there"}},
      {"three dangling references count once",
       withPart(withPart(wordParts(), "word/document.xml", docWithRefs), "word/_rels/document.xml.rels",
                rels(rel("rId1", imageType, "media/a.png"))),
       {"word/document.xml points at media/a.png, which is not there",
        "word/document.xml has 3 reference(s) to relationships it does not have"}},
      {"absent main document", {wordParts()[0], wordParts()[1]}, {"there is no main document"}},
      {"x.xml typed as a picture is not parsed",
       withPart(withPart(wordParts(), "word/x.xml", "not xml at all"), "[Content_Types].xml",
                types(override("word/document.xml", wordMain) + override("word/x.xml", "image/png"))),
       {}},
  };
  for (const Case& c : cases) EXPECT_EQ(structure(zipOf(c.parts)), c.expected) << c.what;
}

TEST(StructureCheck, OpenDocumentRules) {
  // The root "/" and the folder "Pictures/" may be listed without a matching entry, and neither
  // mimetype nor the manifest itself has to be listed.
  EXPECT_EQ(structure(odf(
                {{"content.xml", odfContent}, {"META-INF/manifest.xml", manifest({"/", "content.xml", "Pictures/"})}})),
            Problems{});
  // A mimetype that is not the first entry is reported and the other rules still run.
  {
    // odf() puts mimetype first, so this archive is written by hand. Its manifest leaves out
    // content.xml, which supplies the second problem.
    duzadezi::ZipWriter late;
    late.add("content.xml", bytes(odfContent), Method::deflated);
    late.add("mimetype", bytes("application/vnd.oasis.opendocument.text"), Method::stored);
    late.add("META-INF/manifest.xml", bytes(manifest({"/"})), Method::deflated);
    EXPECT_EQ(structure(late.finish()), (Problems{"mimetype is not the first entry, stored, without extra fields",
                                                  "content.xml is not in the manifest"}));
  }
  // With no manifest at all, each part is reported as unlisted, and those problems come before the
  // malformed styles.xml.
  EXPECT_EQ(structure(odf({{"content.xml", odfContent}, {"styles.xml", "<broken"}})),
            (Problems{"content.xml is not in the manifest", "styles.xml is not in the manifest",
                      "styles.xml is not well-formed"}));
  // The opposite direction: a path that is listed but has no entry.
  EXPECT_EQ(structure(odf({{"META-INF/manifest.xml", manifest({"/", "content.xml"})}})),
            Problems{"the manifest lists content.xml, which is not there"});

  duzadezi::ZipWriter writer;
  writer.add("mimetype", bytes("text/plain"), Method::stored);
  EXPECT_EQ(structure(writer.finish()), Problems{"mimetype names no OpenDocument type"});
}

TEST(StructureCheck, CommittedFixturesAreSound) {
  for (const char* name : {"word", "excel"}) {
    auto folder = std::filesystem::path(CALVERIN_SOURCE_DIR) / "DuzaDezi/tests/fixtures" / name;
    // A fixture folder that does not exist is skipped, not failed.
    if (!std::filesystem::exists(folder)) continue;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      auto ext = entry.path().extension();
      // The extension match is case-sensitive, and other files in the folder are ignored.
      if (ext != ".docx" && ext != ".xlsx") continue;
      EXPECT_EQ(structure(readFile(entry.path())), Problems{}) << entry.path();
    }
  }
}
