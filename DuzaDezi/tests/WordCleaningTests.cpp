/*
 * Runs Word documents through the cleaner and reads the results back to prove two things at once:
 * what was hidden is gone, and what a reader saw is still there. A typical test picks a preset of
 * choices with an answer for tracked changes, cleans a fixture, and reopens the output. The result
 * is then judged from the raw bytes of its parts, from a second inspection, or by separate
 * programs such as python-docx, exiftool and LibreOffice. Tests share only constant lists and
 * helpers, so they can run in any order.
 */
#include "OoxmlTestSupport.h"

#include "duzadezi/Zip/ZipArchive.h"

#include <gtest/gtest.h>

#include <regex>
#include <unistd.h>

#include "TempFolder.h"

namespace word_cleaning_tests {

using namespace duzadezi;
using namespace ooxmltest;

namespace {

using TC = CleanChoices::TrackedChanges;

// Every part's bytes of a written package, joined: what `unzip -p` prints.
std::string allPartBytes(const Bytes& bytes) {
  // Parts are unpacked before the search, since compressed text would not be found in the
  // archive's own bytes. Entry names and the archive comment are not included; unzip -z reads the
  // comment further down.
  ZipArchive archive(bytes);
  std::string all;
  // The newline after each part keeps a match from spanning the end of one part and the start of
  // the next.
  for (const auto& entry : archive.entries())
    if (!entry.isDirectory()) all += text(archive.contents(entry)) + "\n";
  return all;
}

// None of these may occur in any part after cleaning. Besides planted texts the list holds traces
// of editing, such as the attribute name rsidR and the field switch MERGEFORMAT, so one leftover
// attribute is enough to fail.
const std::vector<std::string> secrets = {"HIDDEN-VANISH-TEXT",    "STYLE-HIDDEN-TEXT",
                                          "WHITE-ON-WHITE-TEXT",   "TINY-TEXT",
                                          "deleted secret",        "COMMENT-SECRET-TEXT",
                                          "PEOPLE-SECRET",         "DOCVAR-SECRET",
                                          "TEMPLATE-PATH-SECRET",  "LINKED-PHOTO-SECRET",
                                          "CUSTOM-PROP-SECRET",    "CORE-AUTHOR-SECRET",
                                          "APP-COMPANY-SECRET",    "FIRST-PAGE-HEADER-SECRET",
                                          "EVEN-FOOTER-SECRET",    "DMS-ATTR-SECRET",
                                          "DMS-ELEMENT-SECRET",    "ZIP-COMMENT-SECRET",
                                          "OLE-EMBEDDED-SECRET",   "CONTROL-TAG-SECRET",
                                          "CUSTOMXML-ATTR-SECRET", "Ina Inserter",
                                          "Dirk Deleter",          "MERGEFORMAT",
                                          "Last Editor",           "rsidR",
                                          "Quarterly Report"};

// The search runs over markup, not extracted text, so each entry must stand unbroken in the XML.
// That is why "Kept text " and "inserted words" are separate here, though a reader sees them as
// one line.
const std::vector<std::string> visible = {
    "Visible opening paragraph.",
    "Commented words",
    "Kept text ",
    "inserted words",
    "Alice Author",
    "Bound value",
    "Wrapped text",
    "Visible link",
    "Default header text",
    "Visible with markup",
    "FIELD-PATH-SECRET.docx" /* a field's last result is what the reader saw: it stays */};

// The path is taken from the folder object, and members are initialised in the order of
// declaration, so folder must stay first.
struct TempDir {
  calverin::platform::testing::TempFolder folder;
  std::filesystem::path path = folder.path();
};

}  // namespace

TEST(WordCleaning, HiddenContentIsGoneAndVisibleTextStays) {
  const Bytes input = readFile(fixturePath("hidden-content.docx"));
  const Bytes output = cleanWord(input, CleanChoices::sendingToTheOtherSide(TC::acceptAll));
  const std::string all = allPartBytes(output);
  for (const auto& secret : secrets) EXPECT_EQ(all.find(secret), std::string::npos) << secret;
  for (const auto& kept : visible) EXPECT_NE(all.find(kept), std::string::npos) << kept;

  // Re-inspection of the output finds none of what was cleaned.
  Workspace again(openPackage(output));
  auto inv = inspectWord(again);
  // W-15 and W-16 are not in this list; the picture test below checks them on its own fixture.
  for (const char* id :
       {"W-1",  "W-2",  "W-3",  "W-4",  "W-5",  "W-6",  "W-7",  "W-8",   "W-9",   "W-10",  "W-11", "W-12",
        "W-13", "W-14", "W-18", "W-19", "W-20", "W-23", "W-24", "PKG-2", "PKG-3", "PKG-4", "PKG-8"})
    EXPECT_EQ(inv.count(id), 0) << id;
  EXPECT_TRUE(inv.required.empty());
  EXPECT_TRUE(inv.coverage.unknown.empty());

  // The custom XML item leaves with its properties; the OLE payload with its object.
  for (const char* gone : {"customXml/item1.xml", "customXml/itemProps1.xml", "customXml/_rels/item1.xml.rels",
                           "word/embeddings/oleObject1.bin", "word/people.xml", "word/comments.xml",
                           "docProps/custom.xml", "docProps/thumbnail.jpeg", "word/header2.xml", "word/footer1.xml"})
    EXPECT_FALSE(again.package.contains(gone)) << gone;
  // The picture stays embedded; only its link to the outside went.
  EXPECT_TRUE(again.package.contains("word/media/image1.png"));
  EXPECT_NE(all.find("r:embed=\"rIdImg1\""), std::string::npos);
  EXPECT_EQ(all.find("r:link="), std::string::npos);
  // The external hyperlink is kept.
  EXPECT_NE(all.find("https://example.com/public-page"), std::string::npos);
  // Word's own privacy flags are on.
  EXPECT_NE(all.find("<w:removePersonalInformation/><w:removeDateAndTime/>"), std::string::npos);
}

TEST(WordCleaning, KeptCommentsGetNeutralAuthors) {
  // This preset keeps comments, while the one for the other side removes word/comments.xml, as the
  // test above expects.
  auto choices = CleanChoices::sendingToAColleague(TC::acceptAll);
  const Bytes output = cleanWord(readFile(fixturePath("hidden-content.docx")), choices);
  Workspace ws(openPackage(output));
  ASSERT_TRUE(ws.package.contains("word/comments.xml"));
  EXPECT_FALSE(ws.package.contains("word/people.xml"));  // author identities go all the same
  const std::string comments = text(ws.package.parts.at("word/comments.xml"));
  // The search minds letter case, so both spellings of the name are looked for.
  EXPECT_EQ(comments.find("Alice"), std::string::npos);
  EXPECT_EQ(comments.find("alice"), std::string::npos);
  EXPECT_EQ(comments.find("w:date"), std::string::npos);
  // Authors are numbered from 1, and the initials follow the number: "Author 1" gets "A1".
  EXPECT_NE(comments.find("w:author=\"Author 1\""), std::string::npos);
  EXPECT_NE(comments.find("w:initials=\"A1\""), std::string::npos);
  EXPECT_EQ(comments.find("Author 2"), std::string::npos);  // same person in other letter case
  const std::string body = text(ws.package.parts.at("word/document.xml"));
  // The reference in the body has to survive as well, or the kept comment would have no place in
  // the text.
  EXPECT_NE(body.find("commentReference"), std::string::npos);
  EXPECT_NE(comments.find("COMMENT-SECRET-TEXT"), std::string::npos);  // the comment itself is kept
}

TEST(WordCleaning, UnansweredTrackedChangesStopTheClean) {
  const Bytes input = readFile(fixturePath("tracked-changes.docx"));
  // A try block rather than EXPECT_THROW, because the message is checked too. ADD_FAILURE is
  // reached only when cleanWord returns normally, that is, when the missing answer went unnoticed.
  try {
    cleanWord(input, CleanChoices::sendingToTheOtherSide(std::nullopt));
    ADD_FAILURE() << "clean went ahead without an answer";
  } catch (const std::exception& e) {
    // The message must name the tracked changes, so that the caller learns which answer is
    // missing.
    EXPECT_NE(std::string(e.what()).find("tracked changes"), std::string::npos) << e.what();
  }
}

TEST(WordCleaning, KeepingInvisibleContentKeepsUnshownHeaders) {
  auto choices = CleanChoices::sendingToTheOtherSide(TC::rejectAll);
  // Only this answer differs from the preset, so the unshown header and the white text below must
  // survive because of it.
  choices.invisibleContent = CleanChoices::Invisible::keep;
  const std::string all = allPartBytes(cleanWord(readFile(fixturePath("hidden-content.docx")), choices));
  EXPECT_NE(all.find("FIRST-PAGE-HEADER-SECRET"), std::string::npos);
  EXPECT_NE(all.find("WHITE-ON-WHITE-TEXT"), std::string::npos);
  EXPECT_EQ(all.find("HIDDEN-VANISH-TEXT"), std::string::npos);  // hidden text goes whatever the answer
  EXPECT_NE(all.find("deleted secret"), std::string::npos);      // rejected deletion is ordinary text
  // Rejecting undoes the insertion, so text that the first test finds is gone here.
  EXPECT_EQ(all.find("inserted words"), std::string::npos);
}

// Independent tools read the cleaned file: python-docx opens it and sees the
// chosen text, unzip and grep find no removed content, exiftool no author.
TEST(WordCleaning, IndependentToolsAgree) {
  TempDir dir;
  const auto accepted = dir.path / "accepted.docx";
  const auto rejected = dir.path / "rejected.docx";
  const Bytes input = readFile(fixturePath("tracked-changes.docx"));
  writeFile(accepted, cleanWord(input, CleanChoices::sendingToTheOtherSide(TC::acceptAll)));
  writeFile(rejected, cleanWord(input, CleanChoices::sendingToTheOtherSide(TC::rejectAll)));
  const auto hidden = dir.path / "hidden.docx";
  writeFile(hidden, cleanWord(readFile(fixturePath("hidden-content.docx")),
                              CleanChoices::sendingToTheOtherSide(TC::acceptAll)));

  // Prints two lines: the paragraphs joined by bars, then the table cells. The cells need their
  // own loop because python-docx lists only paragraphs outside tables in d.paragraphs. Errors are
  // folded into the output so that a failed assertion shows them.
  auto paragraphs = [](const std::filesystem::path& p) {
    return run(
        "/usr/bin/python3 -c \"import docx,sys; d=docx.Document(sys.argv[1]); "
        "print('|'.join(x.text for x in d.paragraphs)); "
        "print('|'.join(c.text for t in d.tables for r in t.rows for c in r.cells))\" " +
        p.string() + " 2>&1");
  };
  auto [okA, textA] = paragraphs(accepted);
  ASSERT_EQ(okA, 0) << textA;
  // Accepting leaves five paragraphs, with the two halves joined into one.
  EXPECT_EQ(textA,
            "Alpha inserted omega.|Outer kept outer end.|First half second half.|Formatted|Closing line.\n"
            "Row kept|Row inserted\n");
  auto [okR, textR] = paragraphs(rejected);
  ASSERT_EQ(okR, 0) << textR;
  // Rejecting leaves six. The second held nothing but insertions, so it stays as an empty item
  // between two bars, and the halves are apart again, the first with its trailing blank.
  EXPECT_EQ(textR,
            "Alpha deleted omega.||First half |second half.|Formatted|Closing moved away line.\n"
            "Row kept|Row deleted\n");
  // Here it is enough that python-docx opens the file; the LibreOffice test compares its text.
  auto [okH, textH] = paragraphs(hidden);
  ASSERT_EQ(okH, 0) << textH;

  // grep -c prints 0 but exits with 1 when nothing matches, so the output is compared and the
  // status is not.
  auto [grepStatus, grepOut] = run("unzip -p " + hidden.string() +
                                   " | grep -c -E 'SECRET-TEXT|HIDDEN-VANISH|DOCVAR-SECRET|PEOPLE-SECRET|"
                                   "CUSTOM-PROP-SECRET|TEMPLATE-PATH|LINKED-PHOTO|Dirk Deleter'");
  EXPECT_EQ(grepOut, "0\n");
  auto [zipStatus, zipOut] = run("unzip -z " + hidden.string());
  EXPECT_EQ(zipOut.find("ZIP-COMMENT-SECRET"), std::string::npos);

  // -a also lists duplicate tags and -u unknown ones, which exiftool otherwise leaves out.
  auto [exifStatus, exif] = run("exiftool -a -u " + hidden.string() + " 2>&1");
  ASSERT_EQ(exifStatus, 0) << exif;
  for (const char* gone : {"CORE-AUTHOR-SECRET", "APP-COMPANY-SECRET", "CUSTOM-PROP-SECRET", "Last Editor", "Mgr Name"})
    EXPECT_EQ(exif.find(gone), std::string::npos) << gone << "\n" << exif;
}

namespace {

// Splits at newlines and cuts carriage returns and blanks from the end of each line, so "First
// half \r\n" gives "First half". Empty lines inside the text are kept, but a final newline adds no
// empty item.
std::vector<std::string> lines(const std::string& s) {
  std::vector<std::string> out;
  std::string line;
  for (char c : s) {
    if (c == '\n') {
      while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
      out.push_back(line);
      line.clear();
    } else {
      line.push_back(c);
    }
  }
  // A last line without a newline is added as it is, with its trailing blanks.
  if (!line.empty()) out.push_back(line);
  // A UTF-8 byte order mark would otherwise stick to the first line and make its comparison fail.
  if (!out.empty() && out[0].rfind("\xEF\xBB\xBF", 0) == 0) out[0].erase(0, 3);
  return out;
}

}  // namespace

// LibreOffice, a Word-compatible reader, opens the cleaned files and shows the
// text a reader saw before, less what was hidden. One conversion run for all
// files keeps the slow converter to a single start.
TEST(WordCleaning, LibreOfficeShowsTheVisibleTextUnchanged) {
  // The check comes before any work. GTEST_SKIP returns from the test, so a machine without the
  // converter reports a skip and not a failure.
  if (run("command -v soffice").first != 0) GTEST_SKIP() << "LibreOffice is not installed";
  TempDir dir;
  const Bytes hidden = readFile(fixturePath("hidden-content.docx"));
  const Bytes tracked = readFile(fixturePath("tracked-changes.docx"));
  // The uncleaned file is converted too, to show that the expected lines were there before the
  // clean and are not a product of it.
  writeFile(dir.path / "hidden-original.docx", hidden);
  writeFile(dir.path / "hidden-cleaned.docx", cleanWord(hidden, CleanChoices::sendingToTheOtherSide(TC::acceptAll)));
  writeFile(dir.path / "tracked-accepted.docx", cleanWord(tracked, CleanChoices::sendingToTheOtherSide(TC::acceptAll)));
  writeFile(dir.path / "tracked-rejected.docx", cleanWord(tracked, CleanChoices::sendingToTheOtherSide(TC::rejectAll)));
  const std::string d = dir.path.string();
  // HOME points into the temporary folder, so soffice keeps its profile there and leaves the
  // user's own alone. After the cd the inputs can be given by bare name.
  auto [status, out] = run("cd " + d + " && HOME=" + d +
                           " soffice --headless --norestore --convert-to txt:Text "
                           "--outdir " +
                           d +
                           "/txt hidden-original.docx hidden-cleaned.docx tracked-accepted.docx "
                           "tracked-rejected.docx 2>&1");
  ASSERT_EQ(status, 0) << out;
  // The converter keeps each base name and changes only the extension, so hidden-cleaned.docx is
  // read back as txt/hidden-cleaned.txt.
  auto read = [&](const char* name) { return lines(text(readFile(dir.path / "txt" / name))); };
  const auto original = read("hidden-original.txt");
  const auto cleaned = read("hidden-cleaned.txt");
  std::string all;
  for (const auto& l : cleaned) all += l + "\n";
  // Adds the whole converted text to each later failure message, since a missing line says little
  // without its surroundings.
  SCOPED_TRACE(all);

  // The reader of the original sees these lines; the cleaned file shows them
  // unchanged, while the hidden text LibreOffice also printed is gone.
  for (const char* line :
       {"Visible opening paragraph.", "Commented words and more", "Bound value", "Wrapped text", "Visible link"}) {
    EXPECT_NE(std::find(original.begin(), original.end(), line), original.end()) << line;
    EXPECT_NE(std::find(cleaned.begin(), cleaned.end(), line), cleaned.end()) << line;
  }
  // Looked for only in the cleaned output; nothing is claimed about how the original shows these
  // lines.
  for (const char* line :
       {"Kept text inserted words", "Visible before hidden.", "Visible before invisible.", "Visible before style."})
    EXPECT_NE(std::find(cleaned.begin(), cleaned.end(), line), cleaned.end()) << line;
  // Only the start of this line is compared, up to "on ", so whatever follows may vary.
  EXPECT_NE(all.find("Written by Alice Author in C:\\Users\\alice\\FIELD-PATH-SECRET.docx on "), std::string::npos);
  for (const char* gone : {"HIDDEN-VANISH", "STYLE-HIDDEN", "WHITE-ON-WHITE", "TINY-TEXT", "deleted secret"})
    EXPECT_EQ(all.find(gone), std::string::npos) << gone;

  // The text export writes table cells in document order, so the rows come before the closing
  // line. python-docx gave them separately above.
  EXPECT_EQ(read("tracked-accepted.txt"),
            (std::vector<std::string>{"Alpha inserted omega.", "Outer kept outer end.", "First half second half.",
                                      "Formatted", "Row kept", "Row inserted", "Closing line."}));
  // The empty second entry is the paragraph that held only insertions. "First half" has no
  // trailing blank here because lines() cuts it.
  EXPECT_EQ(read("tracked-rejected.txt"),
            (std::vector<std::string>{"Alpha deleted omega.", "", "First half", "second half.", "Formatted", "Row kept",
                                      "Row deleted", "Closing moved away line."}));
}

// Pictures are handled by the shared picture rules at the end of the Word
// rules: metadata and cropped-away pixels are reported, and the clean leaves
// no EXIF or GPS data for exiftool to find.
TEST(WordCleaning, PictureMetadataAndCrops) {
  const Bytes input = readFile(fixturePath("picture.docx"));
  Workspace ws(openPackage(input));
  auto inv = inspectWord(ws);
  // Both counts must be above zero first: the zeros after the clean mean something only if the
  // fixture has metadata and a crop to lose.
  EXPECT_GT(inv.count("W-15"), 0);
  EXPECT_GT(inv.count("W-16"), 0);

  const Bytes output = cleanWord(input, CleanChoices::sendingToTheOtherSide(TC::acceptAll));
  Workspace again(openPackage(output));
  auto after = inspectWord(again);
  EXPECT_EQ(after.count("W-15"), 0);
  // The JPEG is cut to what the document shows: no crop is left to report.
  EXPECT_EQ(after.count("W-16"), 0);

  TempDir dir;
  for (const auto& name : again.package.partNames) {
    // Only the pictures are written out for exiftool; the other parts are skipped by their folder.
    if (name.rfind("word/media/", 0) != 0) continue;
    const auto path = dir.path / std::filesystem::path(name).filename();
    writeFile(path, again.package.parts.at(name));
    auto [status, exif] = run("exiftool -a -u -G1 " + path.string() + " 2>&1");
    ASSERT_EQ(status, 0) << exif;
    // -G1 puts the group name before each tag, so "GPS" finds a leftover by its group as well as
    // by its tag name.
    for (const char* gone : {"EXIF-ARTIST-SECRET", "EXIF-COPYRIGHT-SECRET", "GPS"})
      EXPECT_EQ(exif.find(gone), std::string::npos) << gone << "\n" << exif;
  }
  EXPECT_NE(allPartBytes(output).find("Photo below."), std::string::npos);
}

// Comments that stay are cleaned like the body: what they hide must not
// travel with them.
TEST(WordCleaning, KeptCommentsLoseWhatTheyHide) {
  // The single comment holds a plain run, a tracked deletion and a hidden run. The body has none
  // of the last two, so whatever the inspection reports about them must come from the comments
  // part.
  auto package = packageOf(
      {{"[Content_Types].xml",
        types(override("word/document.xml", mainType) + override("word/comments.xml", wmlType("comments")))},
       {"_rels/.rels", rels(officeDocumentRel())},
       {"word/_rels/document.xml.rels", rels(rel("rC", "comments", "comments.xml"))},
       {"word/document.xml",
        document("<w:p><w:commentRangeStart w:id=\"0\"/><w:r><w:t>text</w:t></w:r><w:commentRangeEnd w:id=\"0\"/>"
                 "<w:r><w:commentReference w:id=\"0\"/></w:r></w:p>")},
       {"word/comments.xml",
        std::string("<w:comments ") + wordNamespaces +
            "><w:comment w:id=\"0\" w:author=\"Ann\"><w:p w:rsidR=\"00AA\"><w:r><w:t>kept remark</w:t></w:r>"
            "<w:del w:author=\"Ann\"><w:r><w:delText>DELETED-IN-COMMENT</w:delText></w:r></w:del>"
            "<w:r><w:rPr><w:vanish/></w:rPr><w:t>HIDDEN-IN-COMMENT</w:t></w:r></w:p></w:comment></w:comments>"}});
  Workspace ws(package);
  auto inv = inspectWord(ws);
  // Stops the test when there is no finding, because the next line dereferences the pointer.
  ASSERT_NE(inv.finding("W-4"), nullptr);
  EXPECT_EQ(inv.finding("W-4")->parts, std::vector<std::string>{"word/comments.xml"});
  // The evidence is the hidden text itself, so it can be matched word for word.
  EXPECT_EQ(inv.evidence["W-8"], std::vector<std::string>{"HIDDEN-IN-COMMENT"});

  auto choices = CleanChoices::sendingToAColleague(TC::acceptAll);
  // Cleans the workspace in place, guided by the inventory taken before. The result is therefore
  // read from ws, without writing and reopening a package.
  Word::clean(ws, choices, inv);
  const std::string comments = text(*ws.data("word/comments.xml"));
  EXPECT_NE(comments.find("kept remark"), std::string::npos);
  // The author's name stands both on the comment and on the deletion inside it, so one search
  // covers the two places.
  for (const char* gone : {"DELETED-IN-COMMENT", "HIDDEN-IN-COMMENT", "Ann", "rsidR"})
    EXPECT_EQ(comments.find(gone), std::string::npos) << gone << "\n" << comments;
}

}  // namespace word_cleaning_tests

namespace word_cleaning_tests {

// Styles and numbering are written again only when cleaning changes them: a
// part without tracked changes or revision marks leaves byte for byte as it came.
TEST(WordCleaning, StylesChangeOnlyWhereTheyHoldRevisions) {
  const Bytes fixture = readFile(fixturePath("hidden-content.docx"));
  // The template's styles carry an rsid element each: taken out, they hold
  // no revision mark.
  const std::string marked = text(*openPackage(fixture).data("word/styles.xml"));
  const std::string styles = std::regex_replace(marked, std::regex("<w:rsid w:val=\"[0-9A-F]+\"/>"), "");
  // Proves that the expression matched something. Otherwise the case without revisions and the
  // case with rsid elements would be the same text with opposite expectations.
  ASSERT_NE(styles, marked);
  const std::string numbering = text(*openPackage(fixture).data("word/numbering.xml"));
  const std::string firstStyle = "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\">";
  // Both search strings must be present, since replaced() passes the position it finds straight to
  // replace(), which throws when there is none.
  ASSERT_NE(styles.find(firstStyle), std::string::npos);
  ASSERT_NE(styles.find("<w:rPr>"), std::string::npos);
  // Works on a copy and changes the first occurrence only, so each case differs from the plain
  // styles in one spot.
  auto replaced = [&](const std::string& what, const std::string& with) {
    std::string changed = styles;
    changed.replace(changed.find(what), what.size(), with);
    return changed;
  };
  // unchanged tells whether the part must come back byte for byte or must have been rewritten.
  struct Case {
    const char* name;
    std::string styles;
    bool unchanged;
  };
  const std::vector<Case> cases = {
      {"no revisions", styles, true},
      {"a revision mark", replaced(firstStyle, "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\" "
                                               "w:rsidR=\"00AB12CD\">"),
       false},
      {"the styles' own rsid elements", marked, false},
      {"a tracked property change",
       replaced("<w:rPr>", "<w:rPr><w:rPrChange w:id=\"91\" w:author=\"Rita Reviser\"><w:rPr/></w:rPrChange>"), false},
  };
  for (const Case& c : cases) {
    // Each case starts from a fresh package, so no styles carry over from the case before.
    OfficePackage package = openPackage(fixture);
    package.set("word/styles.xml", Bytes(c.styles.begin(), c.styles.end()));
    const Bytes output = cleanWord(package.write(), CleanChoices::sendingToTheOtherSide(TC::acceptAll));
    const OfficePackage cleaned = openPackage(output);
    const std::string after = text(*cleaned.data("word/styles.xml"));
    // Numbering must stay identical even in the cases where the styles are rewritten: a change in
    // one part is no reason to write the other again.
    EXPECT_EQ(text(*cleaned.data("word/numbering.xml")), numbering) << c.name;
    if (c.unchanged) {
      EXPECT_EQ(after, c.styles) << c.name;
    } else {
      // The same checks run for each rewritten case, though each holds only one kind of mark, so a
      // rewrite may not bring in another kind either.
      EXPECT_NE(after, c.styles) << c.name;
      EXPECT_EQ(after.find("rsidR"), std::string::npos) << c.name;
      // The blank after the name limits the match to the w:rsid element; without it, longer names
      // such as w:rsids would match too.
      EXPECT_EQ(after.find("<w:rsid "), std::string::npos) << c.name;
      EXPECT_EQ(after.find("Rita Reviser"), std::string::npos) << c.name;
      // Only the marks may go: the style that carried them has to remain.
      EXPECT_NE(after.find("w:styleId=\"Normal\""), std::string::npos) << c.name;
    }
  }
}

}  // namespace word_cleaning_tests
