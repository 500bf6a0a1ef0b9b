// Cases that real Office writers produce: what a clean must remove and
// report, what it must keep, which outputs must be delivered verified, and
// that a real leftover planted in the same place still fails verification.
// The fixtures are written by tools/fixtures/realfiles.

#include "OoxmlTestSupport.h"

#include "duzadezi/Clean.h"
#include "duzadezi/Detect.h"
#include "duzadezi/Formats/OOXML/Pictures.h"
#include "duzadezi/Package/UnsupportedFormat.h"
#include "duzadezi/Export.h"
#include "duzadezi/XML/SafeXML.h"
#include "duzadezi/Zip/ZipError.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "TempFolder.h"

using namespace duzadezi;
namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

namespace {

fs::path realFixture(const std::string& name) {
  return fs::path(CALVERIN_SOURCE_DIR) / "DuzaDezi/tests/fixtures/real" / name;
}

struct Scratch {
  calverin::platform::testing::TempFolder folder;
  fs::path path = folder.path();
  fs::path write(const std::string& name, const Bytes& bytes) const {
    ooxmltest::writeFile(path / name, bytes);
    return path / name;
  }
};

CleanChoices strict() { return CleanChoices::sendingToTheOtherSide(CleanChoices::TrackedChanges::acceptAll); }

struct Cleaned {
  Bytes source;
  Inventory inventory;
  Bytes output;
  Verification verification;
};

Cleaned cleanAndVerify(const std::string& fixture) {
  Cleaned c;
  c.source = ooxmltest::readFile(realFixture(fixture));
  const OfficePackage package = OfficePackage::read(c.source, ZipArchive::Limits{});
  c.inventory = Inspector::inspect(package, std::nullopt);
  c.output = Cleaner::clean(package, strict(), c.inventory).data;
  c.verification = Verifier::verifyClean(c.output, c.source, strict());
  return c;
}

std::string checks(const Verification& v) {
  std::string out;
  for (const auto& check : v.checks) out += check.id + " " + check.result + ": " + check.detail + "\n";
  return out;
}

bool evidenceHolds(const Inventory& inventory, const std::string& id, const std::string& value) {
  for (const auto& [key, values] : inventory.evidence)
    if (key == id || key.rfind(id + "/", 0) == 0)
      for (const auto& v : values)
        if (v.find(value) != std::string::npos) return true;
  return false;
}

// How often the text stands in the archive's entries, as unzip and grep read them.
int occurrencesInArchive(const Scratch& scratch, const Bytes& archive, const std::string& text) {
  const fs::path file = scratch.write("count-" + std::to_string(::getpid()) + ".zip", archive);
  auto [status, out] = ooxmltest::run("unzip -p '" + file.string() + "' | grep -a -o -F '" + text + "' | wc -l");
  fs::remove(file);
  return status == 0 ? std::stoi(out) : -1;
}

// The output with one part's text edited.
Bytes edited(const Bytes& output, const std::string& part, const std::function<std::string(std::string)>& edit) {
  OfficePackage package = OfficePackage::read(output, ZipArchive::Limits{});
  const Bytes* bytes = package.find(part);
  const std::string before = bytes ? ooxmltest::text(*bytes) : std::string();
  const std::string after = edit(before);
  EXPECT_NE(before, after) << "the plant changed nothing in " << part;
  package.set(part, Bytes(after.begin(), after.end()));
  return package.write();
}

std::string insertedAfter(std::string text, const std::string& anchor, const std::string& insertion) {
  const auto at = text.find(anchor);
  if (at == std::string::npos) return text;
  const auto end = text.find('>', at);
  return text.insert(end + 1, insertion);
}

struct LeakCase {
  std::string fixture;
  std::string finding;
  std::string value;  // what was left before, absent from the output now
  std::string kept;   // what the output must still hold (empty: nothing to check)
  std::string part;   // where the plant goes
  std::function<std::string(std::string)> plant;
};

const std::vector<LeakCase>& leakCases() {
  static const std::vector<LeakCase> cases{
      {"saved-folder.xlsx", "X-1", "Ingrid Vermeulen", "Budget", "xl/workbook.xml",
       [](std::string t) {
         return insertedAfter(t, "<workbookPr",
                              "<x15ac:absPath xmlns:x15ac=\"http://schemas.microsoft.com/office/spreadsheetml/2010/"
                              "11/ac\" url=\"C:\\Users\\Ingrid Vermeulen\\Documents\\Begroting\\\"/>");
       }},
      {"picture-path.docx", "W-15", "Ostermann", "A blue square on white", "word/document.xml",
       [](std::string t) {
         const auto at = t.find("<wp:docPr ");
         return at == std::string::npos ? t
                                        : t.insert(at + 10, "descr=\"K:\\projects\\Ostermann\\scans\\Sample.gif\" ");
       }},
      {"mail-merge.docx", "W-12", "Pieter Claessens", "Dear customer", "word/settings.xml",
       [](std::string t) {
         return insertedAfter(t, "<w:settings",
                              "<w:mailMerge><w:mainDocumentType w:val=\"formLetters\"/><w:query w:val=\"SELECT * "
                              "FROM C:\\Documents and Settings\\Pieter Claessens\\My Documents\\klanten.xls\"/>"
                              "</w:mailMerge>");
       }},
      {"core1.docx", "W-1", "Hendrika Mulder", "Offer letter", "docProps/core1.xml",
       [](std::string t) {
         return insertedAfter(t, "<cp:coreProperties", "<dc:creator>Hendrika Mulder</dc:creator>");
       }},
      {"core-other-types.docx", "W-1", "Anneke Visser", "Offer letter", "docProps/core1.xml",
       [](std::string t) { return insertedAfter(t, "<cp:coreProperties", "<dc:creator>Anneke Visser</dc:creator>"); }},
      {"core-other-types.docx", "W-1", "Gerrit Jansen", "Offer letter", "docProps/core2.xml",
       [](std::string t) {
         return insertedAfter(t, "<cp:coreProperties", "<cp:lastModifiedBy>Gerrit Jansen</cp:lastModifiedBy>");
       }},
      {"core-document-type.xlsx", "X-1", "Willemijn Dekker", "Kostenraming", "docProps/core.xml",
       [](std::string t) {
         return insertedAfter(t, "<cp:coreProperties", "<dc:creator>Willemijn Dekker</dc:creator>");
       }},
      {"prefixed.xlsx", "X-1", "Maarten Dijkgraaf", "Reiskosten",
       "package/services/metadata/core-properties/7d0e5c6a4b1f4f0e8a2d9c3b1e6f5a40.psmdcp",
       [](std::string t) {
         return insertedAfter(t, "<cp:coreProperties", "<dc:creator>Maarten Dijkgraaf</dc:creator>");
       }},
      {"hidden-fields.odt", "O-5", "Geertruida Wolters", "Visible sentence", "content.xml",
       [](std::string t) {
         return insertedAfter(t, "<text:p>Contact: ",
                              "<text:variable-set text:name=\"Contact\" text:display=\"none\" "
                              "office:value-type=\"string\" office:string-value=\"Geertruida Wolters\">"
                              "Geertruida Wolters</text:variable-set>");
       }},
  };
  return cases;
}

}  // namespace

TEST(RealFileCases, LeftoversAreReportedRemovedAndCaughtWhenPlantedBack) {
  Scratch scratch;
  for (const LeakCase& c : leakCases()) {
    SCOPED_TRACE(c.fixture);
    const Cleaned cleaned = cleanAndVerify(c.fixture);
    EXPECT_TRUE(evidenceHolds(cleaned.inventory, c.finding, c.value)) << "not reported under " << c.finding;
    EXPECT_NE(cleaned.verification.result, Verification::Result::failed) << checks(cleaned.verification);
    EXPECT_GE(occurrencesInArchive(scratch, cleaned.source, c.value), 1);
    EXPECT_EQ(occurrencesInArchive(scratch, cleaned.output, c.value), 0);
    EXPECT_GE(occurrencesInArchive(scratch, cleaned.output, c.kept), 1) << "visible content went";

    const Bytes planted = edited(cleaned.output, c.part, c.plant);
    const Verification again = Verifier::verifyClean(planted, cleaned.source, strict());
    EXPECT_EQ(again.result, Verification::Result::failed) << checks(again);
  }
}

TEST(RealFileCases, PictureAltTextAPersonWroteStays) {
  const std::vector<std::pair<std::string, bool>> descriptions{
      {"K:\\projects\\Ostermann\\scans\\Sample.gif", true},
      {"C:\\Users\\tallison\\AppData\\Local\\body_pic.jpg", true},
      {"/Users/ingrid/Desktop/plan.png", true},
      {"\\\\server\\share\\logo.emf", true},
      {"P1040891.JPG", true},
      {"file:///home/ingrid/scan.tif", true},
      {"A blue square on white", false},
      {"Chart showing sales per region", false},
      {"Logo", false},
      {"", false},
      {"see www.example.org/about", false},
  };
  for (const auto& [text, path] : descriptions) EXPECT_EQ(Media::isFilePathOrName(text), path) << text;
}

TEST(RealFileCases, PropertiesPartsReadByMat2AreEmptied) {
  Scratch scratch;
  for (const auto& [fixture, name] : std::vector<std::pair<std::string, std::string>>{
           {"core1.docx", "Hendrika Mulder"}, {"prefixed.xlsx", "Maarten Dijkgraaf"}}) {
    SCOPED_TRACE(fixture);
    const Cleaned cleaned = cleanAndVerify(fixture);
    const fs::path source = scratch.write("source-" + fixture, cleaned.source);
    const fs::path output = scratch.write("output-" + fixture, cleaned.output);
    auto [s1, before] = ooxmltest::run("mat2 --show '" + source.string() + "' 2>&1");
    auto [s2, after] = ooxmltest::run("mat2 --show '" + output.string() + "' 2>&1");
    if (before.find("Metadata for") == std::string::npos) GTEST_SKIP() << "mat2 cannot read this: " << before;
    if (fixture == "core1.docx") {
      EXPECT_NE(before.find(name), std::string::npos) << before;
    }
    EXPECT_EQ(after.find(name), std::string::npos) << after;
  }
}

TEST(RealFileCases, ASharedStringsPartNamedInOtherLettersKeepsItsText) {
  Scratch scratch;
  const Cleaned cleaned = cleanAndVerify("shared-strings-case.xlsx");
  EXPECT_NE(cleaned.verification.result, Verification::Result::failed) << checks(cleaned.verification);
  const fs::path output = scratch.write("output.xlsx", cleaned.output);
  auto [status, cells] = ooxmltest::run(
      "/usr/bin/python3 -c \"import openpyxl,sys; ws=openpyxl.load_workbook(sys.argv[1]).active; "
      "print(ws['A1'].value, '|', ws['A2'].value, '|', ws['B2'].value)\" '" +
      output.string() + "' 2>&1");
  EXPECT_EQ(status, 0) << cells;
  EXPECT_EQ(cells, "Klantnaam | Bakkerij Verhoeven | 12\n");

  // The old loss, planted: the strings part gone with its references. The
  // visible-content comparison reads the source as a reader does and fails.
  OfficePackage lost = OfficePackage::read(cleaned.output, ZipArchive::Limits{});
  lost.remove("xl/sharedStrings.xml");
  for (const std::string part : {"xl/_rels/workbook.xml.rels", "[Content_Types].xml"}) {
    std::string text = ooxmltest::text(*lost.find(part));
    const auto at = text.find("sharedStrings");
    ASSERT_NE(at, std::string::npos) << part;
    const auto open = text.rfind('<', at);
    const auto close = text.find("/>", at);
    text.erase(open, close + 2 - open);
    lost.set(part, Bytes(text.begin(), text.end()));
  }
  const Verification failed = Verifier::verifyClean(lost.write(), cleaned.source, strict());
  EXPECT_EQ(failed.result, Verification::Result::failed);
  EXPECT_NE(checks(failed).find("V-4 failed"), std::string::npos) << checks(failed);
}

TEST(RealFileCases, OrdinaryFilesAreDeliveredVerifiedAndPlantedLeftoversStillFail) {
  struct Case {
    std::string fixture;
    std::string part;
    std::function<std::string(std::string)> plant;  // empty: nothing to plant
  };
  const std::vector<Case> cases{
      // A printer named with words that stand in the theme, in a record
      // that is not whole UTF-16.
      {"printer-words.xlsx", "xl/printerSettings/printerSettings1.bin",
       [](std::string) {
         const OfficePackage source =
             OfficePackage::read(ooxmltest::readFile(realFixture("printer-words.xlsx")), ZipArchive::Limits{});
         return ooxmltest::text(*source.find("xl/printerSettings/printerSettings1.bin"));
       }},
      // LibreOffice's printer setup and layout cache; the Base64 record put
      // back is a real leftover.
      {"printer-cache.odt", "settings.xml",
       [](std::string t) {
         return insertedAfter(t, "<config:config-item-set",
                              "<config:config-item config:name=\"PrinterName\" config:type=\"string\">Standard"
                              "</config:config-item>");
       }},
      // One shared string shown by a visible cell and held by a hidden one.
      {"hidden-also-visible.xlsx", "xl/worksheets/sheet1.xml",
       [](std::string t) {
         const std::string row = "<row r=\"4\" hidden=\"1\"";
         const auto at = t.find(row);
         if (at == std::string::npos) return t;
         const auto end = t.find(">", at);
         const bool empty = t[end - 1] == '/';
         t.replace(at, end + 1 - at,
                   row + "><c r=\"A4\" t=\"inlineStr\"><is><t>Only hidden here</t></is></c>" + (empty ? "</row>" : ""));
         return t;
       }},
      {"backslash-names.xlsx", "", {}},
      {"macro-sheet.xlsm", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    const Cleaned cleaned = cleanAndVerify(c.fixture);
    EXPECT_NE(cleaned.verification.result, Verification::Result::failed) << checks(cleaned.verification);
    if (!c.plant) continue;
    const Bytes planted = edited(cleaned.output, c.part, c.plant);
    const Verification again = Verifier::verifyClean(planted, cleaned.source, strict());
    EXPECT_EQ(again.result, Verification::Result::failed) << checks(again);
  }
}

// Files verification once held back although nothing removed was left, and
// files whose cleaning left what inspection finds: each is delivered, holds
// none of what went (as unzip and grep read the package) and keeps what a
// reader sees; a real leftover planted in each output still fails.
TEST(RealFileCases, HeldBackFilesAreDeliveredAndPlantedLeftoversStillFail) {
  Scratch scratch;
  struct Plant {
    std::string part;
    std::function<std::string(std::string)> edit;
    std::string check;  // the check that must fail
  };
  struct Case {
    std::string fixture;
    std::vector<std::string> gone;  // in the source, nowhere in the output
    std::vector<std::string> kept;  // still in the output
    bool limited;                   // some removed values are too common to tell apart
    std::vector<Plant> plants;
  };
  const std::vector<Case> cases{
      // Every style of python-docx's template carries an rsid element.
      {"styles-rsid.docx",
       {"<w:rsid ", "w:rsidR="},
       {"Plain letter", "w:styleId=\"Heading1\""},
       false,
       {{"word/styles.xml", [](std::string t) { return insertedAfter(t, "<w:style ", "<w:rsid w:val=\"00AB12CD\"/>"); },
         "V-2"},
        {"word/stylesWithEffects.xml",
         [](std::string t) { return insertedAfter(t, "<w:style ", "<w:rsid w:val=\"00AB12CD\"/>"); }, "V-2"}}},
      // The strings only a macro sheet used go with it.
      {"macro-sheet-strings.xlsm",
       {"Gerda Brouwer", "macrosheet"},
       {"Omzet"},
       false,
       {{"xl/sharedStrings.xml",
         [](std::string t) { return t.insert(t.find("</sst>"), "<si><t>Macro van Gerda Brouwer</t></si>"); }, "V-2"}}},
      // A 4-bit palette logo cropped in the third footer.
      {"footer-crop.docx",
       {"srcRect"},
       {"Even pagina", "Jaarverslag"},
       false,
       {{"word/footer3.xml", [](std::string t) { return insertedAfter(t, "<a:blip ", "<a:srcRect r=\"50000\"/>"); },
         "V-2"}}},
      // Hidden values that the visible cells, their shared strings and a
      // chart's cache hold as well.
      {"hidden-sheet-chart.xlsx",
       {"Vertrouwelijk tarief", "Bron"},
       {"Noord", "Zuid", "Omzet"},
       true,
       {{"xl/workbook.xml",
         [](std::string t) {
           return t.insert(t.find("</sheets>") + 9,
                           "<definedNames><definedName name=\"Noord\">Overzicht!$A$2</definedName></definedNames>");
         },
         "V-3"},
        {"xl/charts/chart1.xml",
         [](std::string t) {
           const auto at = t.find("<v>Zuid</v>");
           return at == std::string::npos ? t : t.replace(at, 11, "<v>Vertrouwelijk tarief Noord</v>");
         },
         "V-3"}}},
      // A printer named Printer, named again in the settings that stay and
      // in the text; style names in the layout cache.
      {"printer-settings.odt",
       {">Printer<", "PrinterSetup", "layout-cache"},
       {"PrinterIndependentLayout", "printer cartridges", "Heading_20_1"},
       true,
       {{"settings.xml",
         [](std::string t) {
           return insertedAfter(t, "<config:config-item-set config:name=\"ooo:configuration-settings\"",
                                "<config:config-item config:name=\"PrinterName\" config:type=\"string\">Printer"
                                "</config:config-item>");
         },
         "V-3"},
        {"styles.xml",
         [](std::string t) {
           const std::string style = "style:name=\"Standard\"";
           return t.replace(t.find(style), style.size(), style + " style:display-name=\"Printer\"");
         },
         "V-3"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    const Cleaned cleaned = cleanAndVerify(c.fixture);
    EXPECT_NE(cleaned.verification.result, Verification::Result::failed) << checks(cleaned.verification);
    if (c.limited) {
      EXPECT_NE(checks(cleaned.verification).find("V-3 limited"), std::string::npos);
    }
    for (const std::string& gone : c.gone) {
      EXPECT_GE(occurrencesInArchive(scratch, cleaned.source, gone), 1) << gone;
      EXPECT_EQ(occurrencesInArchive(scratch, cleaned.output, gone), 0) << gone;
    }
    for (const std::string& kept : c.kept) EXPECT_GE(occurrencesInArchive(scratch, cleaned.output, kept), 1) << kept;
    for (const Plant& plant : c.plants) {
      SCOPED_TRACE(plant.part);
      const Verification again =
          Verifier::verifyClean(edited(cleaned.output, plant.part, plant.edit), cleaned.source, strict());
      EXPECT_EQ(again.result, Verification::Result::failed) << checks(again);
      EXPECT_NE(checks(again).find(plant.check + " failed"), std::string::npos) << checks(again);
    }
  }
}

// The revision-save ids of styles are counted as they are found and none is
// left; the cropped logo is cut to its kept half.
TEST(RealFileCases, RevisionIdsAreCountedAndCroppedLogosCut) {
  const Cleaned rsids = cleanAndVerify("styles-rsid.docx");
  // 161 in the styles, 157 in their copy with effects, and those of the
  // settings and the body.
  EXPECT_GE(rsids.inventory.count("W-7"), 161 + 157);
  const Inventory left = Inspector::inspect(OfficePackage::read(rsids.output, ZipArchive::Limits{}), std::nullopt);
  EXPECT_EQ(left.count("W-7"), 0);

  Scratch scratch;
  const Cleaned footer = cleanAndVerify("footer-crop.docx");
  const OfficePackage output = OfficePackage::read(footer.output, ZipArchive::Limits{});
  const Bytes* logo = output.find("word/media/image1.png");
  ASSERT_NE(logo, nullptr);
  const fs::path file = scratch.write("logo.png", *logo);
  auto [status, seen] = ooxmltest::run(
      "/usr/bin/python3 -c \"import sys, PIL.Image; i = PIL.Image.open(sys.argv[1]); "
      "print(i.size, sorted(set(i.convert('RGB').getdata())))\" '" +
      file.string() + "' 2>&1");
  EXPECT_EQ(status, 0) << seen;
  // The red half stays; the blue half cut away is gone.
  EXPECT_EQ(seen, "(20, 20) [(200, 30, 30)]\n");
}

TEST(RealFileCases, RefusalsNameWhatTheFileIs) {
  const struct {
    std::string fixture;
    std::string message;
  } cases[] = {
      {"duplicate-entries.docx", "entry word/document.xml appears twice"},
      {"presentation.pptx", "Presentations"},
      {"presentation-backslash.pptx", "Presentations"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fixture);
    try {
      (void)OfficePackage::read(ooxmltest::readFile(realFixture(c.fixture)), ZipArchive::Limits{});
      ADD_FAILURE() << "read";
    } catch (const UnsupportedFormat& error) {
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
    }
  }
}

TEST(RealFileCases, InspectionRefusesWhatCleaningWouldRefuse) {
  const Bytes source = ooxmltest::readFile(realFixture("broken-comment-drawing.xlsx"));
  const OfficePackage package = OfficePackage::read(source, ZipArchive::Limits{});
  EXPECT_THROW((void)Inspector::inspect(package, std::nullopt), SafeXML::Failure);
  EXPECT_THROW((void)Cleaner::clean(package, strict()), SafeXML::Failure);
}

TEST(RealFileCases, CorpusFileWithAMovedParagraphIsDeliveredVerified) {
  // A paragraph moved away, its mark with it, is followed by the end marker
  // of the move: accepted, it joins the next paragraph in the output as in
  // the reading of the source.
  const fs::path file = fs::path(CALVERIN_CORPORA_DIR) / "office-tika" / "testWORD_2006ml.docx";
  if (!fs::exists(file)) GTEST_SKIP() << "corpus not present";
  const Bytes source = ooxmltest::readFile(file);
  const OfficePackage package = OfficePackage::read(source, ZipArchive::Limits{});
  const Inventory inventory = Inspector::inspect(package, std::nullopt);
  const Bytes output = Cleaner::clean(package, strict(), inventory).data;
  const Verification verification = Verifier::verifyClean(output, source, strict());
  EXPECT_NE(verification.result, Verification::Result::failed) << checks(verification);
}

TEST(RealFileCases, CorpusFilesWithJoinedEvidenceAreDeliveredVerified) {
  // Its application properties join "Titre" and "1" from two elements; the
  // styles name "Titre1". Nothing of the properties is left.
  const fs::path file = fs::path(CALVERIN_CORPORA_DIR) / "office-tika" / "testWORD_custom_props.docx";
  if (!fs::exists(file)) GTEST_SKIP() << "corpus not present";
  const Bytes source = ooxmltest::readFile(file);
  const OfficePackage package = OfficePackage::read(source, ZipArchive::Limits{});
  const Inventory inventory = Inspector::inspect(package, std::nullopt);
  const Bytes output = Cleaner::clean(package, strict(), inventory).data;
  const Verification verification = Verifier::verifyClean(output, source, strict());
  EXPECT_NE(verification.result, Verification::Result::failed) << checks(verification);
}
