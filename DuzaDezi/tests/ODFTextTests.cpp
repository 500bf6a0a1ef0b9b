// OpenDocument text documents: inspection findings, cleaning by the answers,
// tracked changes accepted and rejected; outputs re-read by LibreOffice and
// python3-odf.

#include <gtest/gtest.h>

#include "ODFTestSupport.h"
#include "duzadezi/Clean.h"
#include "duzadezi/Detect.h"
#include "duzadezi/Package/CleanError.h"
#include "duzadezi/XML/Namespaces.h"
#include "duzadezi/XML/SafeXML.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "TempFolder.h"
#include "CalverinTestCorpora.h"

namespace odf_text_tests {

using namespace duzadezi;
using namespace odftest;

namespace {

// The span in textBody points to this style by its name, so the two must be used together for that
// span to count as hidden.
const std::string hiddenStyle =
    "<style:style style:name=\"Hid\" style:family=\"text\"><style:text-properties "
    "text:display=\"none\"/></style:style>";

// Each paragraph plants a different kind of hidden content beside visible words that must survive
// cleaning. The insertion ct1 is bracketed by start and end marks around text that stands in the
// paragraph. The deletion ct2 is a single point mark, and its removed words live in the
// tracked-changes table at the top, so rejecting it means moving them back to the mark.
const std::string textBody =
    "<office:text>"
    "<text:tracked-changes>"
    "<text:changed-region text:id=\"ct1\"><text:insertion><office:change-info><dc:creator>Alice Smith</dc:creator>"
    "<dc:date>2024-01-01T00:00:00</dc:date></office:change-info></text:insertion></text:changed-region>"
    "<text:changed-region text:id=\"ct2\"><text:deletion><office:change-info><dc:creator>Bob Jones</dc:creator>"
    "<dc:date>2024-01-02T00:00:00</dc:date></office:change-info><text:p>secret words</text:p></text:deletion>"
    "</text:changed-region>"
    "</text:tracked-changes>"
    "<text:p officeooo:rsid=\"00a1b2\">Hello <text:change-start text:change-id=\"ct1\"/>inserted<text:change-end "
    "text:change-id=\"ct1\"/> world<text:change text:change-id=\"ct2\"/>.</text:p>"
    "<text:p>Visible<office:annotation><dc:creator>Carol Danvers</dc:creator><dc:date>2024-02-01</dc:date>"
    "<meta:creator-initials>CD</meta:creator-initials><text:p>note text</text:p></office:annotation> end</text:p>"
    "<text:p><text:hidden-paragraph text:condition=\"ooow:1\" text:is-hidden=\"true\"/>Hidden paragraph text</text:p>"
    "<text:p><text:span text:style-name=\"Hid\">invisible span</text:span> shown</text:p>"
    "<text:section text:name=\"S\" text:display=\"none\"><text:p>hidden section</text:p></text:section>"
    "<text:p xmlns:foo=\"urn:example:foo\" foo:tag=\"dms-12345\">Tagged<draw:frame draw:name=\"f\"><draw:image "
    "xlink:href=\"file:///home/alice/secret.png\"/></draw:frame> after</text:p>"
    "</office:text>";

// The title and the creator make up the two O-1 items that the inspection tests count. The page
// statistic is harmless and has to survive cleaning.
const std::string metaXML =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-meta" + ns +
    "><office:meta><dc:title>Quarterly Plan</dc:title><meta:initial-creator>Alice Smith</meta:initial-creator>"
    "<meta:document-statistic meta:page-count=\"1\"/></office:meta></office:document-meta>";

// Two printer items, giving O-7 a count of two. The setup is stored as Base64, so its words reach
// the evidence only if the inspector decodes the value.
const std::string settingsXML =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-settings" + ns +
    "><office:settings><config:config-item-set config:name=\"ooo:configuration-settings\">"
    "<config:config-item config:name=\"PrinterName\" config:type=\"string\">Legal Floor 3 LaserJet</config:config-item>"
    "<config:config-item config:name=\"PrinterSetup\" config:type=\"base64Binary\">UHJpbnRlciBzZXR1cCBkYXRh"
    "</config:config-item></config:config-item-set></office:settings></office:document-settings>";

// The manifest lists all five parts, stray.bin included, so that part is reported for being of no
// known kind and not for being unreferenced. The thumbnail is plain text under a .png name, which
// lets a test look for its words in the evidence.
Bytes textDocument() {
  return package(odtType, {{"content.xml", content(textBody, hiddenStyle)},
                           {"meta.xml", metaXML},
                           {"settings.xml", settingsXML},
                           {"Thumbnails/thumbnail.png", "not a png but Thumbnail Words"},
                           {"stray.bin", "unknown part"}});
}

// Calls the OpenDocument inspector directly, without the general Inspector. The format is copied
// from the opened package before the call because the inventory starts out empty.
Inventory inspected(const Bytes& data) {
  auto w = workspace(data);
  Inventory inventory;
  inventory.format = w->package.format;
  ODF::inspect(*w, inventory);
  return inventory;
}

// Compares whole entries, so a longer string that merely contains s does not count.
bool has(const std::vector<std::string>& v, const std::string& s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

// at() throws if content.xml is gone, so a cleaning that dropped the part fails the test instead
// of passing the "text is absent" checks on an empty string.
std::string contentText(const OfficePackage& p) {
  auto b = p.parts.at("content.xml");
  return std::string(b.begin(), b.end());
}

// Writes the cleaned package to bytes and reads it back, so the assertions see what a reader of
// the saved file would see and not the state in memory. If converted is given, it receives the
// list that ODF::clean returns.
OfficePackage cleaned(const Bytes& data, const CleanChoices& choices, std::vector<std::string>* converted = nullptr) {
  auto w = workspace(data);
  auto c = ODF::clean(*w, choices);
  if (converted) *converted = c;
  return open(w->finish().write());
}

// The stream is a temporary, so it is flushed and closed at the end of the statement, before
// another program is started on the file.
void writeFile(const std::filesystem::path& p, const Bytes& b) {
  std::ofstream(p, std::ios::binary)
      .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// A missing file gives an empty string, so the caller's search for expected text fails rather than
// this function.
std::string readText(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

// Inspects the full fixture and ties each planted item to a finding id. O-5, for example, is three
// because of the hidden paragraph, the span in the hidden style and the hidden section, while O-2
// is two for one insertion and one deletion.
TEST(ODFTextInspection, FindsEveryKindOfHiddenContent) {
  Inventory inv = inspected(textDocument());
  struct Expect {
    const char* id;
    std::int64_t count;
  };
  for (auto [id, count] : std::vector<Expect>{{"O-1", 2},
                                              {"O-2", 2},
                                              {"O-3", 1},
                                              {"O-5", 3},
                                              {"O-6", 1},
                                              {"O-7", 2},
                                              {"O-8", 1},
                                              {"O-12", 1},
                                              {"PKG-4", 1},
                                              {"PKG-8", 1}})
    EXPECT_EQ(inv.count(id), count) << id;
  // finding() returns a pointer that is null for an id without a finding, as the later tests show,
  // so this line relies on O-7 being present.
  EXPECT_EQ(inv.finding("O-7")->title, "Printer name and setup");
  // Keys with a suffix hold one narrow kind of evidence and are compared as whole lists. The plain
  // id keys are just searched, since they may hold further entries.
  EXPECT_EQ(inv.evidence["O-1/title"], std::vector<std::string>{"Quarterly Plan"});
  EXPECT_TRUE(has(inv.evidence["O-1"], "Alice Smith"));
  EXPECT_EQ(inv.evidence["O-2/deleted"], std::vector<std::string>{"secret words"});
  EXPECT_EQ(inv.evidence["O-2/inserted"], std::vector<std::string>{"inserted"});
  // The initials are listed next to the full name, because they identify the comment's author as
  // well.
  EXPECT_EQ(inv.evidence["O-3/authors"], (std::vector<std::string>{"Carol Danvers", "CD"}));
  EXPECT_TRUE(has(inv.evidence["O-5"], "Hidden paragraph text"));
  EXPECT_TRUE(has(inv.evidence["O-5"], "invisible span"));
  EXPECT_TRUE(has(inv.evidence["O-7"], "Legal Floor 3 LaserJet"));
  EXPECT_TRUE(has(inv.evidence["O-7"], "Printer setup data"));  // decoded from Base64
  EXPECT_TRUE(has(inv.evidence["O-8"], "not a png but Thumbnail Words"));
  EXPECT_TRUE(has(inv.evidence["O-12"], "file:///home/alice/secret.png"));
  EXPECT_TRUE(has(inv.evidence["PKG-8"], "dms-12345"));
  // Hidden text, comments and links are all present too, yet tracked changes are the one thing the
  // user has to decide on.
  EXPECT_EQ(inv.required, std::vector<Choice>{Choice::trackedChanges});
  // ASSERT stops the test here when the list is empty, which protects the index on the next line.
  ASSERT_EQ(inv.coverage.unknown.size(), 1u);
  EXPECT_EQ(inv.coverage.unknown[0].part, "stray.bin");
  EXPECT_TRUE(has(inv.coverage.examined, "content.xml"));
  EXPECT_FALSE(has(inv.coverage.examined, "META-INF/manifest.xml"));
}

// Uses zipOf directly, since package() always adds a manifest. Content and metadata make the two
// PKG-3 items, and the mimetype entry is not counted.
TEST(ODFTextInspection, PackageWithoutManifestListsEveryPartAsUnreferenced) {
  Bytes data =
      packagetest::zipOf({{"mimetype", odtType}, {"content.xml", content("<office:text/>")}, {"meta.xml", metaXML}},
                         ZipWriter::Method::stored);
  Inventory inv = inspected(data);
  EXPECT_EQ(inv.count("PKG-3"), 2);
  EXPECT_TRUE(inv.coverage.examined.empty());
  EXPECT_EQ(inv.count("O-1"), 2);  // meta.xml is still read
  // The authors key exists although the document has no comments, so a key in the evidence does
  // not prove a finding. Ask count() or finding() for that.
  EXPECT_TRUE(inv.evidence.count("O-3/authors"));
  EXPECT_EQ(inv.count("O-3"), 0);
}

// The cache file and the printer settings share the id O-7 and merge into one finding. The count
// is one for the cache plus two for the printer items, and the title comes from the cache.
TEST(ODFTextInspection, LayoutCacheTitleWinsOverPrinterSettings) {
  Inventory inv = inspected(package(odtType, {{"layout-cache", "cache"}, {"settings.xml", settingsXML}}));
  ASSERT_NE(inv.finding("O-7"), nullptr);
  EXPECT_EQ(inv.finding("O-7")->title, "Layout cache");
  EXPECT_EQ(inv.count("O-7"), 3);
  EXPECT_EQ(inv.finding("O-7")->parts, (std::vector<std::string>{"layout-cache", "settings.xml"}));
}

TEST(ODFTextCleaning, TrackedChangesNeedAnAnswer) {
  auto w = workspace(textDocument());
  try {
    // FAIL() records a failure and returns, so the handler below does not swallow it. An exception
    // of another type leaves the test body and fails it as well.
    ODF::clean(*w, CleanChoices{});
    FAIL() << "cleaned without an answer";
  } catch (const CleanError& e) {
    EXPECT_EQ(e.kind(), CleanError::Case::choiceRequired);
    EXPECT_EQ(e.choices(), std::vector<Choice>{Choice::trackedChanges});
  }
}

TEST(ODFTextCleaning, AcceptingRemovesEverythingHiddenAndInspectsClean) {
  CleanChoices choices;
  // Just this choice is set. The defaults of CleanChoices must therefore already remove comments,
  // title and invisible content for the checks below to hold.
  choices.trackedChanges = CleanChoices::TrackedChanges::acceptAll;
  OfficePackage out = cleaned(textDocument(), choices);
  const std::string c = contentText(out);
  // The list mixes user text with markup names such as "rsid" and "change-start", so leftover
  // marks are caught even where the words they enclosed are rightly kept.
  for (const char* gone : {"secret words", "Carol", "note text", "Hidden paragraph text", "invisible span",
                           "hidden section", "secret.png", "dms-12345", "rsid", "tracked-changes", "change-start"})
    EXPECT_EQ(c.find(gone), std::string::npos) << gone;
  // Text on both sides of each removed item. The picture with the outside link goes, for instance,
  // but "Tagged" and " after" in the same paragraph stay.
  for (const char* kept : {"Hello ", "inserted", " world", "Visible", " end", " shown", "Tagged", " after"})
    EXPECT_NE(c.find(kept), std::string::npos) << kept;
  EXPECT_FALSE(out.contains("Thumbnails/thumbnail.png"));
  EXPECT_FALSE(out.contains("stray.bin"));
  const std::string meta(out.parts.at("meta.xml").begin(), out.parts.at("meta.xml").end());
  EXPECT_EQ(meta.find("Alice"), std::string::npos);
  EXPECT_EQ(meta.find("Quarterly Plan"), std::string::npos);
  // Metadata is cleaned item by item: the part remains and keeps its statistics.
  EXPECT_NE(meta.find("document-statistic"), std::string::npos);
  const std::string settings(out.parts.at("settings.xml").begin(), out.parts.at("settings.xml").end());
  EXPECT_EQ(settings.find("LaserJet"), std::string::npos);
  const std::string manifest(out.parts.at("META-INF/manifest.xml").begin(),
                             out.parts.at("META-INF/manifest.xml").end());
  // The entry of a dropped part must leave the manifest too, while the "/" entry, which carries
  // the document's type, has to remain.
  EXPECT_EQ(manifest.find("Thumbnails"), std::string::npos);
  EXPECT_NE(manifest.find("full-path=\"/\""), std::string::npos);

  // Inspecting the written result is the stronger check: whatever the inspector can find in the
  // fixture must be gone, including places the string searches above do not look at.
  Inventory again = inspected(out.write());
  for (const char* id : {"O-1", "O-2", "O-3", "O-5", "O-6", "O-7", "O-8", "O-12", "PKG-4", "PKG-8"})
    EXPECT_EQ(again.count(id), 0) << id;
  EXPECT_TRUE(again.required.empty());
}

// Names are matched after trimming and without regard to case. The first two comments thus share
// "Author 1", and the third, by someone else, becomes "Author 2".
TEST(ODFTextCleaning, KeptCommentsGetNeutralAuthors) {
  const std::string body =
      "<office:text><text:p>a<office:annotation><dc:creator> Carol "
      "</dc:creator><dc:date>d</dc:date><text:p>one</text:p>"
      "</office:annotation><office:annotation><dc:creator>carol</dc:creator><text:p>two</text:p></office:annotation>"
      "<office:annotation><dc:creator>Dan</dc:creator><text:p>three</text:p></office:annotation></text:p></"
      "office:text>";
  // No answer on tracked changes is needed here, because the body has none.
  CleanChoices choices;
  choices.keepComments = true;
  choices.keepTitle = true;
  OfficePackage out = cleaned(package(odtType, {{"content.xml", content(body)}, {"meta.xml", metaXML}}), choices);
  const std::string c = contentText(out);
  EXPECT_EQ(c.find("Carol"), std::string::npos);
  EXPECT_EQ(c.find("carol"), std::string::npos);
  // Searching for the label together with "two" pins it to the second comment, which proves that
  // the differently spelled name was mapped to the first author's number.
  EXPECT_NE(c.find(">Author 1</dc:creator><text:p>two"), std::string::npos);
  EXPECT_NE(c.find(">Author 2</dc:creator>"), std::string::npos);
  EXPECT_NE(c.find("three"), std::string::npos);
  // Dates of kept comments are removed along with the names.
  EXPECT_EQ(c.find("dc:date"), std::string::npos);
  const std::string meta(out.parts.at("meta.xml").begin(), out.parts.at("meta.xml").end());
  EXPECT_NE(meta.find("Quarterly Plan"), std::string::npos);
}

// Rejecting undoes both edits: text between the insertion marks is dropped, and deleted text
// returns at its mark.
TEST(ODFTrackedChanges, RejectingPutsDeletedWordsBackAndDropsInsertions) {
  CleanChoices choices;
  choices.trackedChanges = CleanChoices::TrackedChanges::rejectAll;
  const std::string c = contentText(cleaned(textDocument(), choices));
  EXPECT_EQ(c.find("inserted"), std::string::npos);
  // "Hello " and " world" each keep their own space, so two spaces meet where "inserted" stood.
  // "secret words" then lands at the ct2 mark, between "world" and the full stop.
  EXPECT_NE(c.find("Hello  worldsecret words."), std::string::npos);
  // The author names in the change records must go as well, whichever way the changes are
  // resolved.
  EXPECT_EQ(c.find("Alice"), std::string::npos);
}

// Rejections that would need more than moving text within one paragraph are refused with an
// exception whose text names the reason. Each case holds a single change of one such kind.
TEST(ODFTrackedChanges, RefusedRejections) {
  struct Case {
    std::string body;
    std::string kind;
  };
  const std::string tc = "<text:tracked-changes>";
  const std::vector<Case> cases{
      {tc + "<text:changed-region text:id=\"a\"><text:format-change/></text:changed-region></text:tracked-changes>"
            "<text:p>x</text:p>",
       "a formatting change, rejected"},
      {tc + "<text:changed-region text:id=\"a\"><text:insertion/></text:changed-region></text:tracked-changes>"
            "<text:p><text:change-start text:change-id=\"a\"/>x</text:p><text:p>y<text:change-end "
            "text:change-id=\"a\"/></text:p>",
       "an insertion spanning paragraphs, rejected"},
      {tc + "<text:changed-region text:id=\"a\"><text:deletion><text:p>1</text:p><text:p>2</text:p></text:deletion>"
            "</text:changed-region></text:tracked-changes><text:p>x<text:change text:change-id=\"a\"/></text:p>",
       "a deletion across a paragraph break, rejected"},
  };
  for (const auto& c : cases) {
    auto w = workspace(package(odtType, {{"content.xml", content("<office:text>" + c.body + "</office:text>")}}));
    try {
      ODF::resolveTrackedChanges(root(*w, "content.xml"), false);
      // ADD_FAILURE carries on, so one case that is wrongly accepted does not hide the results of
      // the others.
      ADD_FAILURE() << c.kind;
    } catch (const CleanError& e) {
      EXPECT_EQ(e.text(), c.kind);
    }
    // Accepting always works and leaves no change record.
    auto w2 = workspace(package(odtType, {{"content.xml", content("<office:text>" + c.body + "</office:text>")}}));
    // Works on a second workspace, so the result does not depend on what the refused rejection did
    // to the first. The return value is the number of changes resolved.
    EXPECT_EQ(ODF::resolveTrackedChanges(root(*w2, "content.xml"), true), 1);
    EXPECT_TRUE(root(*w2, "content.xml").descendants(NS::odfText, "tracked-changes").empty());
  }
}

// The change mark stands between two paragraphs instead of inside one, so the deleted paragraph
// has to come back as a paragraph of its own, in that position.
TEST(ODFTrackedChanges, WholeParagraphRestoredBetweenBlocks) {
  const std::string body =
      "<office:text><text:tracked-changes><text:changed-region text:id=\"d\"><text:deletion><office:change-info/>"
      "<text:p>gone paragraph</text:p></text:deletion></text:changed-region></text:tracked-changes>"
      "<text:p>before</text:p><text:change text:change-id=\"d\"/><text:p>after</text:p></office:text>";
  auto w = workspace(package(odtType, {{"content.xml", content(body)}}));
  auto r = root(*w, "content.xml");
  EXPECT_EQ(ODF::resolveTrackedChanges(r, false), 1);
  auto paragraphs = r.descendants(NS::odfText, "p");
  // Three and not four: the copy inside the tracked-changes table has to be gone, or it would be
  // found as well.
  ASSERT_EQ(paragraphs.size(), 3u);
  EXPECT_EQ(paragraphs[1].allText(), "gone paragraph");
}

// Covers the limits of what counts as hidden and what counts as a link to the outside.
TEST(ODFTextReaders, HiddenTextRulesAndLinks) {
  const std::string body =
      "<office:text><text:p><text:hidden-paragraph text:is-hidden=\"TRUE\"/>case differs</text:p>"
      "<text:p><text:hidden-text text:string-value=\"hid\"/></text:p>"
      "<draw:frame><draw:image xlink:href=\"Pictures/a.png\"/></draw:frame>"
      "<draw:frame><draw:image xlink:href=\"../outside.png\"/></draw:frame>"
      "<text:section><text:section-source/></text:section></office:text>";
  auto w = workspace(package(odtType, {{"content.xml", content(body)}}));
  auto r = root(*w, "content.xml");
  auto hidden = ODF::hiddenText(r, {});
  // The value "TRUE" in capitals does not hide a paragraph, so "case differs" is not reported. For
  // hidden-text the words come from an attribute, not from the element's content.
  EXPECT_EQ(hidden.texts, std::vector<std::string>{"hid"});
  // A picture stored under Pictures/ belongs to the package. That leaves the path that climbs out
  // with "../" and the section source, which counts even without an address.
  EXPECT_EQ(ODF::linkedContent(r).size(), 2u);
  // A DDE formula pulls data from another program, whereas a sum over cells of the same sheet
  // stays inside the document.
  EXPECT_TRUE(ODF::readsOutside("=DDE(\"x\")"));
  EXPECT_FALSE(ODF::readsOutside("of:=SUM([.A1:.A3])"));
}

TEST(ODFCorpus, RealFilesInspectAndCleanThenInspectClean) {
  CALVERIN_SKIP_WITHOUT_CORPORA();
  const std::filesystem::path dir = std::filesystem::path(CALVERIN_CORPORA_DIR) / "office-mat2";
  // The tests above call the ODF functions directly. This one goes through the general Inspector
  // and Cleaner, so the OpenDocument rules are installed first.
  ODF::installRules();
  for (const char* name :
       {"dirty.odt", "revision.odt", "embedded.odt", "weird_producer.odt", "embedded_corrupted.odt"}) {
    SCOPED_TRACE(name);
    Bytes data;
    {
      std::ifstream in(dir / name, std::ios::binary);
      data.assign(std::istreambuf_iterator<char>(in), {});
    }
    // A file that is missing reads as empty, and its refusal would look like the expected handling
    // of a damaged one below. Stopping here keeps the two apart.
    ASSERT_FALSE(data.empty());
    OfficePackage p;
    try {
      p = open(data);
    } catch (const std::exception& e) {
      // A damaged file must be refused with a message, never crash.
      EXPECT_STRNE(e.what(), "");
      continue;
    }
    Inventory inv;
    // Catches just the XML reader's failure and accepts it for two named files. The same failure
    // on another file is reported, and a different exception ends the test.
    try {
      inv = Inspector::inspect(p, std::nullopt);
    } catch (const SafeXML::Failure& e) {
      // The corrupted file holds something else under content.xml, and the hardened reader
      // does not take the other one's declared "us-ascii": both refused with the reason.
      EXPECT_TRUE(std::string(name) == "embedded_corrupted.odt" || std::string(name) == "weird_producer.odt")
          << e.what();
      continue;
    }
    // Starts from the strict preset and picks the removing or clearing option for each remaining
    // choice, so no finding checked below can survive because the user asked to keep it.
    CleanChoices choices = CleanChoices::sendingToTheOtherSide(CleanChoices::TrackedChanges::acceptAll);
    choices.hiddenSheets = CleanChoices::HiddenSheets::remove;
    choices.hiddenRowsAndColumns = CleanChoices::HiddenCells::clear;
    choices.invisibleContent = CleanChoices::Invisible::remove;
    auto result = Cleaner::clean(p, choices, inv);
    Inventory again = Inspector::inspect(open(result.data), std::nullopt);
    for (const char* id : {"O-1", "O-2", "O-3", "O-4", "O-5", "O-6", "O-7", "O-8", "O-9", "O-11", "O-13", "PKG-4"})
      EXPECT_EQ(again.count(id), 0) << id;
  }
}

// Lets two independent programs read the cleaned file, which shows that it is still a valid
// document and not merely one that this library accepts. The test is skipped without LibreOffice,
// but it needs odfpy for /usr/bin/python3 and fails without it.
TEST(ODFOracles, LibreOfficeAndOdfpyReadTheCleanedDocument) {
  if (std::system("command -v soffice >/dev/null 2>&1") != 0) GTEST_SKIP() << "LibreOffice missing";
  CleanChoices choices;
  choices.trackedChanges = CleanChoices::TrackedChanges::acceptAll;
  OfficePackage out = cleaned(textDocument(), choices);
  const calverin::platform::testing::TempFolder scratch;
  const auto dir = scratch.path();
  writeFile(dir / "clean.odt", out.write());
  // A profile of its own keeps this run apart from a LibreOffice that is already open and from the
  // settings of whoever runs the test.
  const std::string profile = "-env:UserInstallation=file://" + (dir / "profile").string();
  // Changing the directory first makes clean.txt land beside the input. If the conversion hangs,
  // timeout ends it after 120 seconds with a nonzero status, which the assertion reports.
  const std::string cmd = "cd " + dir.string() + " && timeout 120 soffice " + profile +
                          " --headless --convert-to txt:Text clean.odt >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  const std::string txt = readText(dir / "clean.txt");
  // The inserted word has to join its neighbours with single spaces, and the deleted words must
  // leave no gap before the full stop.
  EXPECT_NE(txt.find("Hello inserted world."), std::string::npos) << txt;
  EXPECT_NE(txt.find("Visible end"), std::string::npos) << txt;
  EXPECT_NE(txt.find("shown"), std::string::npos) << txt;
  EXPECT_EQ(txt.find("secret"), std::string::npos) << txt;
  EXPECT_EQ(txt.find("Hidden paragraph"), std::string::npos) << txt;

  // Prints each text:p on its own line. Paragraphs inside comments are of that type too, so the
  // missing "note text" shows that the comment itself is gone and not just skipped by the reader.
  const std::string py =
      "/usr/bin/python3 -c \"import sys; from odf.opendocument import load; from odf import text, teletype; "
      "d = load(sys.argv[1]); print('\\n'.join(teletype.extractText(p) for p in d.getElementsByType(text.P)))\" " +
      (dir / "clean.odt").string() + " > " + (dir / "odfpy.txt").string();
  ASSERT_EQ(std::system(py.c_str()), 0);
  const std::string fromPy = readText(dir / "odfpy.txt");
  EXPECT_NE(fromPy.find("Hello inserted world."), std::string::npos) << fromPy;
  EXPECT_EQ(fromPy.find("note text"), std::string::npos) << fromPy;
}

}  // namespace odf_text_tests
