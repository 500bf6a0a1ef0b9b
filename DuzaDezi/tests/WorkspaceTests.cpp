/*
 * Drives a Workspace through its public calls and compares what comes out with the bytes that went
 * in. Package bytes stay the reference: xml() parses a part once and keeps the tree, touch() marks
 * that tree as the newer version, and finish() or written() turns marked trees back into bytes. An
 * edit made through a tree therefore needs touch() before it shows in the result, unless
 * stripStrays() changes the same part. The higher-level calls on relationships, content type
 * overrides and part removal are checked through the change marks and through the finished package
 * read afresh.
 */
#include "duzadezi/Package/Workspace.h"
#include "duzadezi/XML/Namespaces.h"
#include "duzadezi/XML/SafeXML.h"

#include "PackageTestSupport.h"

#include <gtest/gtest.h>

namespace workspace_tests {

using namespace duzadezi;
using namespace packagetest;
// Named here, so that another support namespace a neighbour opens cannot compete with them.
using packagetest::bytes;
using packagetest::override;
using packagetest::readFile;
using packagetest::rel;
using packagetest::rels;
using packagetest::run;
using packagetest::text;
using packagetest::types;
using packagetest::zipOf;

namespace {

// Zips the parts in memory and reads the archive back, so a test starts from what the package
// reader yields rather than from a package filled in by hand.
OfficePackage packageOf(const Parts& parts) { return OfficePackage::read(zipOf(parts), {}); }

// Takes the first list by value and appends to that copy, so the caller's list stays as it was.
// Names are not compared: a part named in both lists would end up in the result twice.
Parts withParts(Parts parts, const Parts& more) {
  parts.insert(parts.end(), more.begin(), more.end());
  return parts;
}

const std::string imageType = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image";
const std::string commentsType = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/comments";

// Relies on wordParts() holding no relationships part for the document, so the one added here is
// the only one.
Parts documentWithRels(const std::string& inner) {
  return withParts(wordParts(), {{"word/_rels/document.xml.rels", rels(inner)}});
}

}  // namespace

TEST(Workspace, EditsReachThePackageOnlyWhenTouched) {
  Workspace workspace(packageOf(wordParts()));
  // A copy of the bytes, so that later changes to the workspace cannot alter what the test
  // compares with.
  const Bytes original = *workspace.package.data("word/document.xml");

  auto document = workspace.xml("word/document.xml");
  ASSERT_TRUE(document);
  // Changes the cached tree itself through the returned handle. Nothing is handed back to the
  // workspace, which is why it has to be told with touch() further down.
  document->rootElement()->set(std::nullopt, "edited", "yes");
  EXPECT_EQ(workspace.xml("word/document.xml"), document);   // parsed once, the same tree
  EXPECT_EQ(workspace.data("word/document.xml"), original);  // untouched: package bytes
  // finish() goes by the change mark, not by comparing trees, so the unannounced edit is left out
  // here too.
  EXPECT_EQ(workspace.finish().data("word/document.xml"), original);

  // From here data() answers with the serialised tree, while package.data() keeps giving the old
  // bytes until finish().
  workspace.touch("word/document.xml");
  const auto pending = workspace.data("word/document.xml");
  ASSERT_TRUE(pending);
  EXPECT_NE(text(*pending).find("edited=\"yes\""), std::string::npos);
  EXPECT_EQ(workspace.package.data("word/document.xml"), original);  // not yet written back

  // finish() also stores the new bytes in the workspace's own package and drops the mark.
  // Otherwise the second finish below, with no part marked as changed, would bring back the
  // original bytes.
  const OfficePackage finished = workspace.finish();
  EXPECT_EQ(finished.data("word/document.xml"), pending);
  EXPECT_FALSE(workspace.isChanged("word/document.xml"));
  EXPECT_EQ(workspace.xml("word/document.xml"), document);  // the cache stays
  EXPECT_EQ(workspace.finish().parts, finished.parts);      // a second finish changes nothing
  // Parts nobody edited keep their bytes exactly.
  EXPECT_EQ(finished.data("_rels/.rels"), packageOf(wordParts()).data("_rels/.rels"));

  // A part that does not exist gives an empty result and no exception. Exceptions are kept for
  // parts that exist and cannot be parsed.
  EXPECT_EQ(workspace.xml("absent.xml"), std::nullopt);
}

TEST(Workspace, WrittenIsTheFinishedPackageWrittenWithoutItsTrees) {
  // Both workspaces get their edits from this one function, since their archives can only be
  // compared byte for byte if the changes are identical.
  const auto edited = [](Workspace& workspace) {
    workspace.xml("word/document.xml")->rootElement()->set(std::nullopt, "edited", "yes");
    workspace.touch("word/document.xml");
    workspace.xml("_rels/.rels");  // read, not changed
  };
  // finish() clears the marks and updates the package, so written() is tried on a second workspace
  // that still has its change pending.
  Workspace finishing(packageOf(wordParts()));
  edited(finishing);
  const Bytes expected = finishing.finish().write();

  Workspace writing(packageOf(wordParts()));
  edited(writing);
  // Compares whole archives, so this also needs the ZIP writer to give the same bytes for the same
  // parts every time.
  EXPECT_EQ(writing.written(), expected);
  EXPECT_NE(text(*OfficePackage::read(expected, {}).data("word/document.xml")).find("edited=\"yes\""),
            std::string::npos);
  // The changed document's tree went once serialised; a tree only read stays.
  EXPECT_EQ(writing.documents.count("word/document.xml"), 0u);
  EXPECT_EQ(writing.documents.count("_rels/.rels"), 1u);
  EXPECT_FALSE(writing.isChanged("word/document.xml"));
  // The edited tree has been dropped by now, so the edit can only come from bytes that the first
  // written() stored in the package.
  EXPECT_EQ(writing.written(), expected);  // again, the same bytes
}

// New bytes win over a pending edit. Both the tree and its mark must go: a tree left marked would
// be serialised by finish() over the bytes just set, and a tree left cached would make xml()
// answer with old content.
TEST(Workspace, SetDataReplacesTheCachedDocument) {
  Workspace workspace(packageOf(wordParts()));
  workspace.xml("word/document.xml");
  workspace.touch("word/document.xml");
  workspace.setData("word/document.xml", bytes("<w:document xmlns:w=\"urn:w\"/>"));
  EXPECT_FALSE(workspace.isChanged("word/document.xml"));
  EXPECT_EQ(workspace.documents.count("word/document.xml"), 0u);
  // A name the package does not hold yet is added at the end, so the order of the existing parts
  // is kept.
  workspace.setData("word/new.xml", bytes("<a/>"));
  EXPECT_EQ(workspace.package.partNames.back(), "word/new.xml");
  EXPECT_EQ(text(*workspace.finish().data("word/document.xml")), "<w:document xmlns:w=\"urn:w\"/>");
}

TEST(Workspace, ParseFailuresAndCancellation) {
  // One part has tags that do not match, the other is refused for its document type declaration
  // alone. They sit beside a sound document part, which must stay readable.
  Workspace broken(
      packageOf(withParts(wordParts(), {{"word/bad.xml", "<a><b></a>"}, {"word/dtd.xml", "<!DOCTYPE a><a/>"}})));
  EXPECT_THROW(broken.xml("word/bad.xml"), SafeXML::Failure);
  // The same part that made xml() throw gives an empty result here, so peekXML() suits loops over
  // parts that may not be XML at all.
  EXPECT_EQ(broken.peekXML("word/bad.xml"), std::nullopt);
  EXPECT_EQ(broken.peekXML("word/dtd.xml"), std::nullopt);
  EXPECT_TRUE(broken.peekXML("word/document.xml"));
  EXPECT_EQ(broken.documents.count("word/document.xml"), 0u);  // a peek does not cache

  std::stop_source source;
  Workspace cancelled(packageOf(wordParts()), source.get_token());
  // Parsed before the stop is requested, so that its tree is in the cache when the token fires.
  cancelled.xml("_rels/.rels");
  source.request_stop();
  EXPECT_THROW(cancelled.xml("word/document.xml"), CancellationError);
  // A peek turns cancellation into an empty result as well, so its caller cannot tell a stopped
  // parse from a broken or absent part.
  EXPECT_EQ(cancelled.peekXML("word/document.xml"), std::nullopt);
  EXPECT_TRUE(cancelled.xml("_rels/.rels"));  // cached parts need no parse
  EXPECT_NO_THROW(cancelled.stripStrays());
}

TEST(Workspace, RelationshipsAreReadAndRemoved) {
  // Three entries, of which the last has no Target. The list read below therefore has two items,
  // although the XML holds three elements.
  Workspace workspace(packageOf(documentWithRels(rel("rId1", imageType, "media/image1.png") +
                                                 rel("rId2", commentsType, "comments.xml") +
                                                 "<Relationship Id=\"rId3\" Type=\"t\"/>")));
  EXPECT_TRUE(workspace.relationships("word/styles.xml").empty());
  const auto all = workspace.relationships("word/document.xml");
  ASSERT_EQ(all.size(), 2u);
  // Targets are resolved against the folder of the source part: media/image1.png seen from
  // word/document.xml becomes word/media/image1.png.
  EXPECT_EQ(all[0].resolved, "word/media/image1.png");

  // A predicate that matches nothing must not mark the part, or finish() would serialise it again
  // and its bytes could differ for no reason.
  EXPECT_TRUE(workspace.removeRelationships("word/document.xml", [](const Relationship&) { return false; }).empty());
  EXPECT_FALSE(workspace.isChanged("word/_rels/document.xml.rels"));
  // The removed entries are returned, so a caller can still see which relationships went.
  const auto removed =
      workspace.removeRelationships("word/document.xml", [](const Relationship& r) { return r.type == commentsType; });
  ASSERT_EQ(removed.size(), 1u);
  EXPECT_EQ(removed[0].id, "rId2");
  EXPECT_TRUE(workspace.isChanged("word/_rels/document.xml.rels"));
  const auto left = text(*workspace.finish().data("word/_rels/document.xml.rels"));
  EXPECT_EQ(left.find("rId2"), std::string::npos);
  EXPECT_NE(left.find("rId3"), std::string::npos);  // an incomplete entry is kept as it was
  // A source without a relationships part gives an empty list even when the predicate accepts
  // everything. Compare addRelationship(), which throws in that case.
  EXPECT_TRUE(workspace.removeRelationships("word/styles.xml", [](const Relationship&) { return true; }).empty());
}

TEST(Workspace, AddedRelationshipsTakeTheFirstFreeId) {
  {
    // Numbers 1 and 3 are taken. The first new relationship fills the gap with 2, and the second
    // has to go past 3 to 4.
    Workspace workspace(
        packageOf(documentWithRels(rel("rIdRezi1", imageType, "a.png") + rel("rIdRezi3", imageType, "b.png"))));
    EXPECT_EQ(workspace.addRelationship("word/document.xml", imageType, "word/media/image1.png"), "rIdRezi2");
    EXPECT_EQ(workspace.addRelationship("word/document.xml", imageType, "word/media/image2.png"), "rIdRezi4");
    const auto relationships = workspace.relationships("word/document.xml");
    // Two entries from the file and two added ones. New entries go to the end, so index 2 is the
    // first that was added.
    ASSERT_EQ(relationships.size(), 4u);
    // The caller passes a full part name, and the Target is stored relative to the source's
    // folder: word/media/image1.png becomes media/image1.png, which resolves back to the full
    // name.
    EXPECT_EQ(relationships[2],
              (Relationship{"rIdRezi2", imageType, "media/image1.png", false, "word/media/image1.png"}));
    // Written in the relationships namespace, unprefixed, and read back the same.
    const OfficePackage finished = workspace.finish();
    // Parses the finished bytes without the workspace, so a cached tree cannot hide an error in
    // what was written.
    const auto again =
        Relationship::parse(SafeXML::parse(*finished.data("word/_rels/document.xml.rels"), "r"), "word/document.xml");
    EXPECT_EQ(again, relationships);
    // The exact text matters here: a prefix or a stray xmlns on the new element would read back
    // the same and pass the comparison above.
    EXPECT_NE(text(*finished.data("word/_rels/document.xml.rels"))
                  .find("<Relationship Id=\"rIdRezi2\" Type=\"" + imageType + "\" Target=\"media/image1.png\"/>"),
              std::string::npos);
  }
  {
    // An id of another form does not count as taken: rId1 leaves the number 1 free.
    Workspace workspace(packageOf(documentWithRels(rel("rId1", imageType, "a.png"))));
    EXPECT_EQ(workspace.addRelationship("word/document.xml", imageType, "x.png"), "rIdRezi1");
  }
  {
    // Without a relationships part the call throws and does not create one. The last check makes
    // sure that the failed call left no new part behind.
    Workspace workspace(packageOf(wordParts()));
    try {
      workspace.addRelationship("word/document.xml", imageType, "x.png");
      FAIL() << "added without a relationships part";
    } catch (const CleanError& error) {
      EXPECT_EQ(error, CleanError::internalInconsistency("no relationships part for word/document.xml"));
      EXPECT_EQ(error.description(), "Internal error: no relationships part for word/document.xml");
    }
    EXPECT_FALSE(workspace.package.contains("word/_rels/document.xml.rels"));
  }
}

TEST(Workspace, OverridesMatchIgnoringCaseAndEscapes) {
  Parts parts = wordParts();
  // Index 0 must be the content types part in wordParts(). The overrides differ from the names
  // used below in letter case or by an escaped space, and one name occurs twice in different case.
  parts[0].second = types(override("WORD/document.xml", wordMain) + override("a%20b.xml", "old") +
                          override("twice.xml", "1") + override("Twice.xml", "2"));
  Workspace workspace(packageOf(parts));
  // This finds the entry spelled WORD/document.xml and changes only its content type. The spelling
  // in the file stays, as the check on the written text shows.
  workspace.setOverride("word/document.xml", "changed");
  // The space matches the %20 in the stored name, so the old entry changes and the type reads as
  // spaced.
  workspace.setOverride("a b.xml", "spaced");
  workspace.setOverride("word/new.xml", "fresh");
  OfficePackage finished = workspace.finish();
  // This variable hides the helper function types() for the rest of the test, so content types
  // have to be built above this line.
  ContentTypes types(SafeXML::parse(*finished.data("[Content_Types].xml"), "t"));
  EXPECT_EQ(types.type("word/document.xml"), "changed");
  EXPECT_EQ(types.type("a b.xml"), "spaced");
  EXPECT_EQ(types.type("word/new.xml"), "fresh");
  const std::string written = text(*finished.data("[Content_Types].xml"));
  EXPECT_NE(written.find("<Override PartName=\"/word/new.xml\" ContentType=\"fresh\"/>"), std::string::npos);
  EXPECT_NE(written.find("PartName=\"/WORD/document.xml\" ContentType=\"changed\""), std::string::npos);

  // One call in a third spelling takes out both entries. If one were left, its type would answer
  // below in place of the default.
  workspace.removeOverride("TWICE.xml");
  types = ContentTypes(SafeXML::parse(*workspace.finish().data("[Content_Types].xml"), "t"));
  EXPECT_EQ(types.type("twice.xml"), "application/xml");  // both overrides gone, the default answers

  // A package without a content types part, such as an OpenDocument file, makes both calls do
  // nothing, and the part is not created.
  Workspace bare(packageOf({{"mimetype", "application/vnd.oasis.opendocument.text"}}));
  EXPECT_NO_THROW(bare.setOverride("x.xml", "t"));
  EXPECT_NO_THROW(bare.removeOverride("x.xml"));
  EXPECT_FALSE(bare.package.contains("[Content_Types].xml"));
}

TEST(Workspace, RemovingAPartRemovesWhatPointsAtIt) {
  if (!std::filesystem::exists(corpus("comment.docx"))) GTEST_SKIP() << "corpus not present";
  Workspace workspace(OfficePackage::read(readFile(corpus("comment.docx")), {}));
  ASSERT_TRUE(workspace.package.contains("word/comments.xml"));
  // Puts the tree in the cache first. Without this the later count of 0 would prove nothing about
  // removal.
  workspace.xml("word/comments.xml");
  // Point a second relationship at the part in other letter case.
  workspace.addRelationship("", commentsType, "WORD/Comments.xml");

  workspace.removeOOXMLPart("word/comments.xml");
  EXPECT_FALSE(workspace.package.contains("word/comments.xml"));
  EXPECT_EQ(workspace.documents.count("word/comments.xml"), 0u);
  for (const auto& r : workspace.relationships("word/document.xml")) EXPECT_NE(r.resolved, "word/comments.xml");
  // Only the entry pointing at the removed part may go. An emptied root list would also satisfy
  // the loop below, hence this check before it.
  EXPECT_TRUE(workspace.relationships("").size() >= 1);
  for (const auto& r : workspace.relationships("")) EXPECT_NE(r.type, commentsType);

  const OfficePackage finished = workspace.finish();
  const ContentTypes types(SafeXML::parse(*finished.data("[Content_Types].xml"), "t"));
  EXPECT_EQ(types.overrides.count("word/comments.xml"), 0u);
  EXPECT_TRUE(types.overrides.count("word/document.xml"));
  // The written document still opens, without the part.
  const OfficePackage reread = OfficePackage::read(finished.write(), {});
  EXPECT_FALSE(reread.contains("word/comments.xml"));
  const ScratchDir scratch;
  const auto file = scratch.write("no-comments.docx", finished.write());
  // An outside reader is the final judge: python-docx has to open the file, and an exit status
  // other than 0 fails the test.
  EXPECT_EQ(run("/usr/bin/python3 -c 'import docx,sys; docx.Document(sys.argv[1])' " + file.string()), 0);

  // An absent part changes nothing.
  const auto before = workspace.package.parts;
  workspace.removeOOXMLPart("word/comments.xml");
  EXPECT_EQ(workspace.package.parts, before);
}

TEST(Workspace, RemovingAPartWithItsOwnRelationships) {
  // The removed part is at once the target of a relationship and the source of another. Its own
  // relationships part must go with it, since it would otherwise describe a part that is no longer
  // there.
  Parts parts = documentWithRels(rel("rId1", commentsType, "comments.xml"));
  parts[0].second = types(override("word/document.xml", wordMain) + override("word/comments.xml", "c"));
  parts.push_back({"word/comments.xml", "<w:comments xmlns:w=\"urn:w\"/>"});
  parts.push_back({"word/_rels/comments.xml.rels", rels(rel("rId1", imageType, "media/x.png"))});
  Workspace workspace(packageOf(parts));
  workspace.removeOOXMLPart("word/comments.xml");
  EXPECT_FALSE(workspace.package.contains("word/_rels/comments.xml.rels"));
  EXPECT_TRUE(workspace.relationships("word/document.xml").empty());
  // The override for the comments part was in this file, so removing it has to leave a mark for
  // finish().
  EXPECT_TRUE(workspace.isChanged("[Content_Types].xml"));
}

TEST(Workspace, StripStraysRemovesCommentsAndInstructions) {
  // Strays are placed before the root, inside it at two depths and after it, because those outside
  // the root are not among its children and are easily missed.
  const std::string document =
      "<?xml version=\"1.0\"?>\n<?mso-application progid=\"Word.Document\"?>"
      "<w:document xmlns:w=\"urn:w\"><!-- author: Jan --><w:body><?pi data?>"
      "<w:p><w:t>Hello</w:t></w:p></w:body></w:document><!-- after -->";
  const std::string withDoctype = "<!DOCTYPE a><a><!-- kept --></a>";
  const std::string picture = "<svg xmlns=\"http://www.w3.org/2000/svg\"><!-- drawn by Jan --></svg>";
  const std::string clean = "<w:styles xmlns:w=\"urn:w\"/>";
  Parts parts = wordParts();
  // Index 2 must be word/document.xml in wordParts(), as the checks on that name below depend on
  // it.
  parts[2].second = document;
  // A part with a document type declaration cannot be parsed here, so its comment stays and the
  // part keeps its bytes.
  parts.push_back({"word/dtd.xml", withDoctype});
  parts.push_back({"word/media/picture.svg", picture});
  parts.push_back({"word/styles.xml", clean});
  Workspace workspace(packageOf(parts));

  // An edit made without touch() is carried along when the strip changes the part.
  workspace.xml("word/document.xml")->rootElement()->set(std::nullopt, "edited", "yes");
  workspace.stripStrays();

  EXPECT_TRUE(workspace.isChanged("word/document.xml"));
  EXPECT_TRUE(workspace.isChanged("word/media/picture.svg"));
  EXPECT_FALSE(workspace.isChanged("word/styles.xml"));
  EXPECT_EQ(workspace.documents.count("word/styles.xml"), 0u);  // nothing removed: not cached
  EXPECT_FALSE(workspace.isChanged("word/dtd.xml"));

  const OfficePackage finished = workspace.finish();
  const std::string written = text(*finished.data("word/document.xml"));
  EXPECT_EQ(written.find("<!--"), std::string::npos);
  EXPECT_EQ(written.find("<?pi"), std::string::npos);
  EXPECT_EQ(written.find("mso-application"), std::string::npos);
  EXPECT_NE(written.find("edited=\"yes\""), std::string::npos);
  // The text must survive along with the edit: removing nodes may not disturb their neighbours.
  EXPECT_NE(written.find("<w:t>Hello</w:t>"), std::string::npos);
  EXPECT_EQ(text(*finished.data("word/media/picture.svg")).find("drawn by"), std::string::npos);
  EXPECT_EQ(text(*finished.data("word/dtd.xml")), withDoctype);  // passed over, unchanged
  EXPECT_EQ(text(*finished.data("word/styles.xml")), clean);
}

TEST(Workspace, CorpusFinishWithoutChangesKeepsEveryByte) {
  if (!std::filesystem::exists(corpus("dirty.docx"))) GTEST_SKIP() << "corpus not present";
  for (const char* name : {"dirty.docx", "dangling_rels.xlsx", "embedded_corrupted.docx", "dirty.odt"}) {
    SCOPED_TRACE(name);
    const OfficePackage package = OfficePackage::read(readFile(corpus(name)), {});
    Workspace workspace(package);
    // Peeks and does not call xml(), since embedded_corrupted.docx holds parts that would throw.
    // Neither this nor reading the relationships may mark anything as changed.
    for (const std::string& part : package.partNames) workspace.peekXML(part);
    workspace.relationships("");
    EXPECT_EQ(workspace.finish().parts, package.parts);
  }
}

TEST(Workspace, CorpusPartRemovalLeavesNoDanglingRelationship) {
  if (!std::filesystem::exists(corpus("dangling_rels.docx"))) GTEST_SKIP() << "corpus not present";
  for (const auto& [file, part] : std::vector<std::pair<std::string, std::string>>{
           {"dangling_rels.docx", "customXml/item1.xml"}, {"dangling_rels.xlsx", "customXml/item1.xml"}}) {
    SCOPED_TRACE(file);
    Workspace workspace(OfficePackage::read(readFile(corpus(file)), {}));
    ASSERT_TRUE(workspace.package.contains(part));
    workspace.removeOOXMLPart(part);
    workspace.stripStrays();
    const OfficePackage finished = workspace.finish();
    // Reads the written archive into a new workspace, so the checks see what is in the file and no
    // state left from the removal.
    Workspace check(OfficePackage::read(finished.write(), {}));
    EXPECT_FALSE(check.package.contains(part));
    EXPECT_FALSE(check.package.contains(OPC::relsPath(part)));
    for (const std::string& name : check.package.partNames) {
      // Gives the part that a relationships part belongs to, and nothing for any other name, which
      // is then skipped.
      const auto source = OPC::source(name);
      if (!source) continue;
      // A relationship without a resolved part name passes. One that has a name must find that
      // part in the package.
      for (const auto& r : check.relationships(*source))
        EXPECT_TRUE(!r.resolved || check.package.contains(*r.resolved)) << name << ": " << r.target;
    }
    const ScratchDir scratch;
    const auto out = scratch.write("out-" + file, finished.write());
    // The reader is chosen by file suffix, and whatever is not .docx goes to openpyxl. A file of a
    // third kind in the list above would need its own branch.
    const std::string open = file.ends_with(".docx") ? "import docx,sys; docx.Document(sys.argv[1])"
                                                     : "import openpyxl,sys; openpyxl.load_workbook(sys.argv[1])";
    EXPECT_EQ(run("/usr/bin/python3 -c '" + open + "' " + out.string()), 0);
  }
}

TEST(Workspace, CorpusPartThatIsNotXMLIsRefusedAndLeftAlone) {
  if (!std::filesystem::exists(corpus("embedded_corrupted.docx"))) GTEST_SKIP() << "corpus not present";
  // Its main part holds other data under an XML name.
  const OfficePackage package = OfficePackage::read(readFile(corpus("embedded_corrupted.docx")), {});
  Workspace workspace(package);
  try {
    workspace.xml("word/document.xml");
    FAIL() << "parsed";
  } catch (const SafeXML::Failure& failure) {
    // The comparison covers the kind of failure and the part name, so the error has to say which
    // part was refused.
    EXPECT_EQ(failure, SafeXML::Failure(SafeXML::Failure::Case::foreignEncoding, "word/document.xml"));
  }
  EXPECT_EQ(workspace.peekXML("word/document.xml"), std::nullopt);
  // Stripping must pass over the unreadable part without throwing and without touching its bytes.
  workspace.stripStrays();
  const OfficePackage finished = workspace.finish();
  EXPECT_EQ(finished.data("word/document.xml"), package.data("word/document.xml"));
}

}  // namespace workspace_tests
