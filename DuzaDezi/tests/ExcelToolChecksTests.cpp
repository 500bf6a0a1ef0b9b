// Cleaned workbooks checked by independent readers: openpyxl, LibreOffice
// and exiftool.
#include "ExcelTestSupport.h"

#include "duzadezi/Formats/Excel/Excel.h"
#include "duzadezi/Formats/OOXML/OOXMLPackageRules.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace duzadezi;
using namespace exceltest;
namespace fs = std::filesystem;

namespace {

// The path is built from a compile-time macro, so the checker is found whatever the working
// directory is. The source tree must still be present where the tests run.
const std::string checker = std::string(CALVERIN_SOURCE_DIR) + "/tools/fixtures/excel/check_cleaned.py";

// Runs the two cleaning stages on one Workspace, so the package pass sees what the workbook
// cleaner left behind, and then returns the rewritten zip as bytes. When converted is given, it
// receives the cleaner's own list of cells, written as Sheet!Cell.
Bytes cleaned(const std::string& fixture, const CleanChoices& choices, std::vector<std::string>* converted = nullptr) {
  Workspace w(package(readFile(fixturePath(fixture))));
  auto result = Excel::clean(w, choices);
  if (converted) *converted = result;
  // The cleaner ends every OOXML clean with the shared package pass, which
  // sweeps the parts nothing refers to any more.
  PackageRules::cleanOOXML(w, "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml",
                           choices.keepComments);
  return w.finish().write();
}

// Fields not set here keep their CleanChoices defaults. keepComments has to travel inside the
// choices because cleaned() reads it again for the package pass.
CleanChoices strict(bool keepComments = false) {
  CleanChoices c;
  c.hiddenSheets = CleanChoices::HiddenSheets::remove;
  c.hiddenRowsAndColumns = CleanChoices::HiddenCells::clear;
  c.invisibleContent = CleanChoices::Invisible::remove;
  c.keepComments = keepComments;
  return c;
}

// Returns an empty string on success and otherwise the checker's output, so comparing with ""
// prints the reason for a failure. A checker that fails silently yields "checker failed", which
// keeps it from looking like success. Each argument stands in single quotes, so spaces and "!"
// reach the script unchanged; a check must not contain a single quote itself.
std::string check(const fs::path& file, const std::vector<std::string>& checks) {
  std::string command = "/usr/bin/python3 '" + checker + "' '" + file.string() + "'";
  for (const auto& c : checks) command += " '" + c + "'";
  auto [out, status] = run(command + " 2>&1");
  return status == 0 ? std::string() : (out.empty() ? "checker failed" : out);
}

}  // namespace

TEST(ExcelToolChecks, OpenpyxlSeesNothingThatWasRemoved) {
  const TempFolder scratch;
  const auto dir = scratch.path();
  std::vector<std::string> converted;
  writeFile(dir / "hidden.xlsx", cleaned("hidden.xlsx", strict(), &converted));
  // These three formulas were turned into plain values. B3 is absent because it stays a formula:
  // its check below reads "value:Summary!B3=" followed by "=SUM(Data!A11:A20)", hence the two
  // equals signs.
  EXPECT_EQ(converted, (std::vector<std::string>{"Summary!B1", "Summary!B2", "Summary!B7"}));
  EXPECT_EQ(check(dir / "hidden.xlsx",
                  {"sheets:Summary,Data", "no-hidden-sheets", "no-hidden-cells", "no-comments",
                   "no-text:Invisible secret", "no-text:hunter2", "no-text:Only in hidden row",
                   "no-text:Hidden column note", "no-text:Jane Roe", "no-text:HiddenName", "value:Summary!B1=178000",
                   "value:Summary!B2=550", "value:Summary!B3==SUM(Data!A11:A20)", "value:Summary!B7=182000",
                   "value:Summary!B4=7", "value:Data!A4=40", "value:Data!B6=Item 6"}),
            "");

  writeFile(dir / "carriers.xlsx", cleaned("carriers.xlsx", strict()));
  EXPECT_EQ(
      check(dir / "carriers.xlsx", {"no-comments", "no-formulas", "value:Report!C2=35", "no-text:piet@example.org",
                                    "no-text:Deleted customer Klaas", "no-text:DSN=hr", "no-text:Jan Jansen",
                                    "no-text:prices.xlsx", "value:Report!A2=North"}),
      "");

  // With comments kept, "no-comments" can't be asked for. The name, the mail address and the time
  // stamp must be gone all the same.
  writeFile(dir / "kept.xlsx", cleaned("carriers.xlsx", strict(true)));
  EXPECT_EQ(check(dir / "kept.xlsx", {"no-text:Piet Pieters", "no-text:piet@example.org", "no-text:2024-02-01T10"}),
            "");
}

TEST(ExcelToolChecks, ExiftoolFindsNoPictureMetadata) {
  const TempFolder scratch;
  const auto dir = scratch.path();
  writeFile(dir / "pictures.xlsx", cleaned("chart_picture.xlsx", strict()));
  EXPECT_EQ(check(dir / "pictures.xlsx", {"value:Chart!B2=5", "no-text:Full source data"}), "");
  // The commands are joined with &&, so a failing unzip also gives a nonzero status and the
  // assertion below stops the test before the listing is searched.
  auto [listing, status] =
      run("cd '" + dir.string() + "' && unzip -q -o pictures.xlsx -d x && exiftool -s -G0 x/xl/media/ 2>&1");
  ASSERT_EQ(status, 0) << listing;
  // Proves that exiftool really read a picture. Without it, an empty listing would pass the
  // searches below.
  EXPECT_NE(listing.find("ImageWidth"), std::string::npos) << listing;
  // The search covers the whole listing, so a word counts whether it turns up in a tag name or in
  // a value.
  for (const char* tag : {"Make", "Model", "Artist", "GPS", "Author", "Jan Jansen", "RoboCam"})
    EXPECT_EQ(listing.find(tag), std::string::npos) << tag << "\n" << listing;
  // The cropped copy is 30 pixels wide; the picture shown uncropped keeps its 40.
  EXPECT_EQ(run("exiftool -s3 -ImageWidth '" + (dir / "x/xl/media/image1-rezi1.png").string() + "'").first, "30\n");
  // The option -s3 prints the bare value and a line break, which is why the whole output can be
  // compared.
  EXPECT_EQ(run("exiftool -s3 -ImageWidth '" + (dir / "x/xl/media/image1.png").string() + "'").first, "40\n");
}

// One group for LibreOffice: it is slow to start. Every file is converted in
// one run; the visible values of the first sheet must be unchanged, apart
// from the cells cleaning removes on purpose.
TEST(ExcelToolChecks, LibreOfficeShowsTheSameVisibleValues) {
  if (run("command -v soffice >/dev/null 2>&1").second != 0) GTEST_SKIP() << "LibreOffice is not installed";
  const TempFolder scratch;
  const auto dir = scratch.path();
  fs::create_directories(dir / "in");
  fs::create_directories(dir / "out");
  fs::copy_file(fixturePath("hidden.xlsx"), dir / "in" / "hidden.xlsx");
  fs::copy_file(fixturePath("carriers.xlsx"), dir / "in" / "carriers.xlsx");
  fs::copy_file(fixturePath("chart_picture.xlsx"), dir / "in" / "chart_picture.xlsx");
  writeFile(dir / "in" / "hidden-clean.xlsx", cleaned("hidden.xlsx", strict()));
  writeFile(dir / "in" / "carriers-clean.xlsx", cleaned("carriers.xlsx", strict()));
  writeFile(dir / "in" / "chart_picture-clean.xlsx", cleaned("chart_picture.xlsx", strict()));
  // A profile of its own inside the scratch folder keeps the run apart from the user's settings
  // and from a LibreOffice that is already open.
  const std::string profile = "file://" + (dir / "profile").string();
  auto [out, status] = run("cd '" + dir.string() + "' && timeout -k 10 180 soffice -env:UserInstallation=" + profile +
                           " --headless --convert-to csv --outdir out in/*.xlsx 2>&1");
  ASSERT_EQ(status, 0) << out;
  // The converter names each CSV after its workbook, so "hidden" reads out/hidden.csv.
  auto csv = [&](const std::string& name) { return textOf(readFile((dir / "out" / (name + ".csv")).string())); };
  std::string original = csv("hidden");
  ASSERT_FALSE(original.empty()) << out;
  // The white-on-white and the ";;;" cells show their values in a CSV;
  // cleaning removed them.
  for (const std::string removed : {"Invisible secret", "123456"}) {
    // Only the text is cut, not the separators around it, so the row keeps its shape with an empty
    // cell. The assertion also proves that the uncleaned file did show the value.
    const auto at = original.find(removed);
    ASSERT_NE(at, std::string::npos) << original;
    original.erase(at, removed.size());
  }
  EXPECT_EQ(csv("hidden-clean"), original);
  EXPECT_EQ(csv("carriers-clean"), csv("carriers"));
  EXPECT_EQ(csv("chart_picture-clean"), csv("chart_picture"));
}
