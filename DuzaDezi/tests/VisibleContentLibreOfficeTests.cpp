// Agreement of the visible content with what LibreOffice exports as plain text
// (documents) or CSV (spreadsheets) for the same files. Both sides are reduced
// to NFC lines, trimmed, without empty lines; spreadsheet cells are compared as
// "A1=value" lines, one per cell. Every line only one side has is listed in the
// table below with the reason; anything else is a disagreement.

#include <gtest/gtest.h>

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ODFTestSupport.h"
#include "duzadezi/Formats/Excel/FormulaReferences.h"
#include "duzadezi/Verify.h"

#include "TempFolder.h"
#include "CalverinTestCorpora.h"

using namespace duzadezi;
namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

namespace {

// Composes sequences such as e plus U+0301 into the single character é, so that two spellings of
// the same text compare equal. If ICU reports an error, the text comes back unchanged and is
// compared as it stands.
std::string nfc(const std::string& text) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* normalizer = icu::Normalizer2::getNFCInstance(status);
  icu::UnicodeString out = normalizer->normalize(icu::UnicodeString::fromUTF8(text), status);
  std::string utf8;
  out.toUTF8String(utf8);
  return U_SUCCESS(status) ? utf8 : text;
}

// Strips only these six ASCII blanks; a no-break space at either end stays and counts as content.
std::string trimmed(const std::string& s) {
  const char* blanks = " \t\r\n\f\v";
  auto a = s.find_first_not_of(blanks);
  // For an empty or all-blank string there is no first character to start from, and substr would
  // throw on npos.
  if (a == std::string::npos) return {};
  return s.substr(a, s.find_last_not_of(blanks) - a + 1);
}

// Splits at line feeds; each piece normalised and trimmed, empty ones dropped.
void addLines(const std::string& text, Lines& out) {
  std::string::size_type start = 0;
  // The bound includes text.size() so that the last piece is read without a closing line feed. For
  // "a\nb" the pieces are [0,1) and [2,3), then start becomes 4 and the loop ends. After a final
  // line feed the last piece is empty and is dropped.
  while (start <= text.size()) {
    auto end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = trimmed(nfc(text.substr(start, end - start)));
    if (!line.empty()) out.push_back(line);
    start = end + 1;
  }
}

// Drops a leading UTF-8 byte order mark, which would otherwise stick to the first line or to cell
// A1 and show up as a difference. A file that can't be opened reads as empty text, so every line
// of ours is then reported as missing from the export.
std::string readText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::string s(std::istreambuf_iterator<char>(in), {});
  if (s.rfind("\xEF\xBB\xBF", 0) == 0) s.erase(0, 3);
  return s;
}

// One CSV record per row (quoted fields may hold line feeds and doubled quotes).
std::vector<std::vector<std::string>> parseCSV(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> row;
  std::string field;
  // While quoted is true, commas and line breaks belong to the field. The flag any says that
  // characters have been read since the last finished record, which decides at the end whether one
  // more record is due.
  bool quoted = false, any = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    any = true;
    if (quoted) {
      // This test has to come before the one for a single quote, or the first of two quotes would
      // close the field. The field "a ""b""" reads as a "b".
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      row.push_back(std::move(field));
      // A moved-from string has an unspecified value, so it is emptied before the next field is
      // gathered in it.
      field.clear();
    } else if (c == '\n' || c == '\r') {
      // A CR LF pair ends one record. Taken as two breaks it would add an empty row and shift the
      // row number of every cell below.
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      row.push_back(std::move(field));
      field.clear();
      rows.push_back(std::move(row));
      row.clear();
      any = false;
    } else {
      field += c;
    }
  }
  // Text ending without a line break still owes its last record. After a closing line break any is
  // false, so no empty row is added.
  if (any) {
    row.push_back(std::move(field));
    rows.push_back(std::move(row));
  }
  return rows;
}

// Cells of a CSV grid as "A1=value" lines; empty cells give none.
Lines csvCells(const std::string& text) {
  // The place in the grid becomes the cell reference, with zero-based indexes turned into
  // one-based numbers: row 0, column 2 gives C1. This holds because an empty field or row still
  // takes up its place in the parsed grid.
  Lines out;
  auto rows = parseCSV(text);
  for (std::size_t r = 0; r < rows.size(); ++r)
    for (std::size_t c = 0; c < rows[r].size(); ++c) {
      std::string value = trimmed(nfc(rows[r][c]));
      if (!value.empty())
        out.push_back(FormulaReferences::columnLetters(static_cast<std::int64_t>(c + 1)) + std::to_string(r + 1) + "=" +
                      value);
    }
  return out;
}

// Our sheet lines one cell each: a run "B3:D3=x" becomes B3=x, C3=x, D3=x.
// (A run across a hidden column would list that column too; no fixture has one.)
Lines cellsOf(const Lines& lines) {
  Lines out;
  for (const std::string& line : lines) {
    // The first equals sign ends the reference, so a value that contains one itself stays whole:
    // "B1=x=y" splits into B1 and "x=y".
    auto eq = line.find('=');
    std::string reference = line.substr(0, eq);
    std::string value = trimmed(nfc(line.substr(eq + 1)));
    if (value.empty()) continue;
    auto colon = reference.find(':');
    if (colon == std::string::npos) {
      out.push_back(reference + "=" + value);
      continue;
    }
    auto first = FormulaReferences::cell(reference.substr(0, colon));
    auto last = FormulaReferences::cell(reference.substr(colon + 1));
    // A run lies within one row, so the row is taken from its first cell. For B3:D3 the columns go
    // from 2 to 4 and the row is 3 throughout. Single cells are needed because the CSV side has no
    // runs.
    for (std::int64_t c = first->column; c <= last->column; ++c)
      out.push_back(FormulaReferences::columnLetters(c) + std::to_string(first->row) + "=" + value);
  }
  return out;
}

struct Difference {
  std::string key;   // file, or file and sheet
  std::string line;  // the line only one side has
  bool ours;         // true: only in our visible content; false: only in LibreOffice's export
};

std::ostream& operator<<(std::ostream& os, const Difference& d) {
  return os << (d.ours ? "only ours " : "only LibreOffice ") << d.key << ": " << d.line;
}

// Lines that only one side holds, each occurrence counted.
void differences(const std::string& key, Lines ours, Lines theirs, std::vector<Difference>& out) {
  // set_difference needs both ranges sorted, and the by-value parameters keep the callers' lists
  // in their own order. It counts occurrences: a line held twice here and once there leaves one
  // over. Since order is lost, the same lines in another sequence are no difference.
  std::sort(ours.begin(), ours.end());
  std::sort(theirs.begin(), theirs.end());
  Lines onlyOurs, onlyTheirs;
  std::set_difference(ours.begin(), ours.end(), theirs.begin(), theirs.end(), std::back_inserter(onlyOurs));
  std::set_difference(theirs.begin(), theirs.end(), ours.begin(), ours.end(), std::back_inserter(onlyTheirs));
  for (auto& l : onlyOurs) out.push_back({key, l, true});
  for (auto& l : onlyTheirs) out.push_back({key, l, false});
}

// One accepted disagreement. The reason is printed when the entry matches nothing found any more,
// so that whoever removes it knows what it stood for.
struct Expected {
  Difference difference;
  const char* why;
  bool prefix = false;  // the line varies from run to run past this beginning
};

// File and side must agree exactly; prefix loosens only the line. The entry "Written by Alice
// Author in " then accepts whatever path and date follow, which change with the temporary folder
// and the day.
bool matches(const Expected& e, const Difference& d) {
  if (e.difference.key != d.key || e.difference.ours != d.ours) return false;
  return e.prefix ? d.line.rfind(e.difference.line, 0) == 0 : d.line == e.difference.line;
}

// One parameter of the suite. The expected list covers all files of the format, and the key inside
// each difference tells which file, or file and sheet, it belongs to.
struct Format {
  const char* name;
  bool spreadsheet;
  std::vector<std::pair<std::string, odftest::Bytes>> files;  // file name and bytes
  std::vector<Expected> expected;
};

// A file that can't be opened gives empty bytes here, not an error.
odftest::Bytes readBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return odftest::Bytes(std::istreambuf_iterator<char>(in), {});
}

fs::path fixture(const std::string& folder, const std::string& name) {
  return fs::path(CALVERIN_SOURCE_DIR) / "DuzaDezi/tests/fixtures" / folder / name;
}

// Each paragraph carries one case that the two readings may treat differently. The last one spells
// é once as a single character and once as e with a combining accent; it has no entry in the
// expected table, so both sides must agree on it after normalisation.
const std::string odtLetter =
    "<office:text>"
    "<text:tracked-changes>"
    "<text:changed-region text:id=\"ct1\"><text:insertion><office:change-info><dc:creator>A</dc:creator>"
    "<dc:date>2024-01-01T00:00:00</dc:date></office:change-info></text:insertion></text:changed-region>"
    "<text:changed-region text:id=\"ct2\"><text:deletion><office:change-info><dc:creator>B</dc:creator>"
    "<dc:date>2024-01-02T00:00:00</dc:date></office:change-info><text:p>deleted words</text:p></text:deletion>"
    "</text:changed-region>"
    "</text:tracked-changes>"
    "<text:p>Hello <text:change-start text:change-id=\"ct1\"/>inserted<text:change-end text:change-id=\"ct1\"/>"
    " world<text:change text:change-id=\"ct2\"/>.</text:p>"
    "<text:p>Visible<office:annotation><dc:creator>C</dc:creator><text:p>note text</text:p></office:annotation> "
    "end</text:p>"
    "<text:p><text:hidden-paragraph text:is-hidden=\"true\"/>Hidden paragraph text</text:p>"
    "<text:p><text:span text:style-name=\"Hid\">invisible span</text:span> shown</text:p>"
    "<text:section text:name=\"S\" text:display=\"none\"><text:p>hidden section</text:p></text:section>"
    "<text:h text:outline-level=\"1\">Heading<text:s text:c=\"3\"/>one</text:h>"
    "<text:list><text:list-item><text:p>Listed item</text:p></text:list-item></text:list>"
    "<table:table table:name=\"T\"><table:table-column/><table:table-row><table:table-cell><text:p>In a table</text:p>"
    "</table:table-cell></table:table-row></table:table>"
    "<text:p>Caf\xC3\xA9 with \x65\xCC\x81 combining</text:p>"
    "</office:text>";

// In Summary the repeated "Total" cell covers B and C while column C is collapsed. Our side
// therefore gives B1=Total, and C1=Total is left over from the export. Row 2 is collapsed but
// keeps its number, so "Ann" stands in A3.
const std::string odsBook =
    "<office:spreadsheet>"
    "<table:table table:name=\"Summary\">"
    "<table:table-column/><table:table-column/><table:table-column table:visibility=\"collapse\"/><table:table-column/>"
    "<table:table-row><table:table-cell office:value-type=\"string\"><text:p>Name</text:p></table:table-cell>"
    "<table:table-cell office:value-type=\"string\" "
    "table:number-columns-repeated=\"2\"><text:p>Total</text:p></table:table-cell>"
    "<table:table-cell office:value-type=\"float\" "
    "office:value=\"12\"><text:p>12</text:p></table:table-cell></table:table-row>"
    "<table:table-row table:visibility=\"collapse\"><table:table-cell office:value-type=\"string\"><text:p>hidden "
    "row</text:p>"
    "</table:table-cell></table:table-row>"
    "<table:table-row><table:table-cell office:value-type=\"string\"><text:p>Ann</text:p></table:table-cell>"
    "<table:table-cell table:style-name=\"ceWhite\" office:value-type=\"string\"><text:p>white "
    "text</text:p></table:table-cell>"
    "</table:table-row>"
    "</table:table>"
    "<table:table table:name=\"Back\" table:style-name=\"taHidden\"><table:table-row><table:table-cell "
    "office:value-type=\"string\"><text:p>hidden sheet</text:p></table:table-cell></table:table-row></table:table>"
    "</office:spreadsheet>";

// The first style hides the table Back as a whole. The second only colours text white, which our
// reading leaves out and the CSV export writes.
const std::string odsStyles =
    "<style:style style:name=\"taHidden\" style:family=\"table\"><style:table-properties "
    "table:display=\"false\"/></style:style>"
    "<style:style style:name=\"ceWhite\" style:family=\"table-cell\"><style:text-properties "
    "fo:color=\"#FFFFFF\"/></style:style>";

const std::string odtStyles =
    "<style:style style:name=\"Hid\" style:family=\"text\"><style:text-properties "
    "text:display=\"none\"/></style:style>";

// Builds the whole table anew on each call, reading the fixtures again. The position of an entry
// is its test parameter, so the order here must stay in step with the names in formatName and the
// range given to the suite.
std::vector<Format> formats() {
  const char* hiddenText =
      "LibreOffice's text export writes hidden text (vanished runs, hidden styles, hidden "
      "paragraphs and sections), which a reader does not see";
  const char* deletedText =
      "LibreOffice's text export writes tracked deletions inline; as stored a reader sees "
      "deleted text struck out, not as text, so it is not visible content";
  const char* invisibleText = "text coloured like the page or too small to read is ordinary text to LibreOffice";
  const char* field =
      "LibreOffice evaluates the field again (its file path and today's date); we read the "
      "result stored in the file";
  const char* foreignMarkup =
      "LibreOffice drops the whole paragraph that carries markup of a namespace it does not "
      "know; we read its visible run and leave out only the foreign element";
  const char* spaces =
      "a space element stands for one space in our reading whatever its count; LibreOffice "
      "writes the count";
  const char* bullet = "LibreOffice writes the list label it generates";
  const char* hiddenCells = "LibreOffice's CSV export writes hidden rows, columns and sheets and invisible cells";
  using D = Difference;
  return {
      {"Word",
       false,
       {{"hidden-content.docx", readBytes(fixture("word", "hidden-content.docx"))},
        {"tracked-changes.docx", readBytes(fixture("word", "tracked-changes.docx"))}},
       {{D{"hidden-content.docx", "Kept text inserted words", true}, deletedText},
        {D{"hidden-content.docx", "Kept text inserted words deleted secret", false}, deletedText},
        {D{"hidden-content.docx", "Visible before hidden.", true}, hiddenText},
        {D{"hidden-content.docx", "Visible before hidden. HIDDEN-VANISH-TEXT", false}, hiddenText},
        {D{"hidden-content.docx", "Visible before style.", true}, hiddenText},
        {D{"hidden-content.docx", "Visible before style. STYLE-HIDDEN-TEXT", false}, hiddenText},
        {D{"hidden-content.docx", "Visible before invisible.", true}, invisibleText},
        {D{"hidden-content.docx", "Visible before invisible. WHITE-ON-WHITE-TEXTTINY-TEXT", false}, invisibleText},
        {D{"hidden-content.docx", "Written by Alice Author in C:\\Users\\alice\\FIELD-PATH-SECRET.docx on 2024", true},
         field},
        {D{"hidden-content.docx", "Written by Alice Author in ", false}, field, true},
        {D{"hidden-content.docx", "Visible with markup", true}, foreignMarkup},
        {D{"tracked-changes.docx", "Alpha inserted omega.", true}, deletedText},
        {D{"tracked-changes.docx", "Alpha inserted deleted omega.", false}, deletedText},
        {D{"tracked-changes.docx", "Outer kept outer end.", true}, deletedText},
        {D{"tracked-changes.docx", "Outer kept inner deleted outer end.", false}, deletedText},
        {D{"tracked-changes.docx", "Closing line.", true}, deletedText},
        {D{"tracked-changes.docx", "Closing moved away line.", false}, deletedText}}},
      {"Excel",
       true,
       {{"hidden.xlsx", readBytes(fixture("excel", "hidden.xlsx"))},
        {"carriers.xlsx", readBytes(fixture("excel", "carriers.xlsx"))}},
       {{D{"hidden.xlsx Summary", "B5=Invisible secret", false}, hiddenCells},
        {D{"hidden.xlsx Summary", "B6=123456", false}, hiddenCells},
        {D{"hidden.xlsx Data", "A5=50", false}, hiddenCells},
        {D{"hidden.xlsx Data", "B5=Only in hidden row", false}, hiddenCells},
        {D{"hidden.xlsx Data", "D1=Hidden column note", false}, hiddenCells},
        {D{"hidden.xlsx Data", "D3=42", false}, hiddenCells},
        {D{"hidden.xlsx Secret", "A1=Salary", false}, hiddenCells},
        {D{"hidden.xlsx Secret", "A2=91000", false}, hiddenCells},
        {D{"hidden.xlsx Secret", "A3=87000", false}, hiddenCells},
        {D{"hidden.xlsx Vault", "A1=Password: hunter2", false}, hiddenCells}}},
      {"OpenDocument text",
       false,
       {{"letter.odt", odftest::package(odftest::odtType, {{"content.xml", odftest::content(odtLetter, odtStyles)}})},
        {"revision.odt", readBytes(fs::path(CALVERIN_CORPORA_DIR) / "office-mat2/revision.odt")}},
       {{D{"letter.odt", "Hello inserted world.", true}, deletedText},
        {D{"letter.odt", "Hello inserted worlddeleted words.", false}, deletedText},
        {D{"letter.odt", "Hidden paragraph text", false}, hiddenText},
        {D{"letter.odt", "hidden section", false}, hiddenText},
        {D{"letter.odt", "shown", true}, hiddenText},
        {D{"letter.odt", "invisible span shown", false}, hiddenText},
        {D{"letter.odt", "Heading one", true}, spaces},
        {D{"letter.odt", "Heading   one", false}, spaces},
        {D{"letter.odt", "Listed item", true}, bullet},
        {D{"letter.odt", "\u2022 Listed item", false}, bullet},
        {D{"revision.odt", "Hello World", false}, deletedText}}},
      {"OpenDocument spreadsheet",
       true,
       {{"book.ods", odftest::package(odftest::odsType, {{"content.xml", odftest::content(odsBook, odsStyles)}})}},
       {{D{"book.ods Summary", "A2=hidden row", false}, hiddenCells},
        {D{"book.ods Summary", "B3=white text", false}, hiddenCells},
        {D{"book.ods Summary", "C1=Total", false}, hiddenCells},
        {D{"book.ods Back", "A1=hidden sheet", false}, hiddenCells}}},
  };
}

// LibreOffice takes one filter a run, so the formats that share one (the documents' plain text, the
// spreadsheets' CSV) are converted together: one start for each kind, in a folder the suite keeps
// until its last case. Each file converts on its own; the others in the run do not change it.
struct Conversion {
  calverin::platform::testing::TempFolder folder;
  std::string command;
  // Starts as a failure, so a conversion that never got as far as running the command is not taken
  // for a good one.
  int status = -1;
};

class LibreOfficeAgreement : public ::testing::TestWithParam<std::size_t> {
protected:
  // The first case of a kind pays for the run and later ones get the stored result. A failed run
  // is stored as well: it is not repeated, and each case that shares it stops at the status check.
  // The reference stays valid until the suite is torn down.
  static const Conversion& conversion(bool spreadsheet) {
    // A reference into the map, so assigning to it fills the slot. On first use the index operator
    // creates an empty pointer, which means that nothing has been converted yet.
    std::unique_ptr<Conversion>& made = conversions()[spreadsheet];
    if (made) return *made;
    made = std::make_unique<Conversion>();
    const fs::path dir = made->folder.path();
    // The names go into the shell command without quotes, so file names in formats() must hold no
    // spaces or shell characters.
    std::string names;
    for (const Format& format : formats()) {
      if (format.spreadsheet != spreadsheet) continue;
      for (const auto& [name, bytes] : format.files) {
        // The stream is a temporary that is destroyed at the end of the statement, so the file is
        // flushed and closed before soffice starts.
        std::ofstream(dir / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        names += " " + name;
      }
    }
    // Every sheet to its own file (name-Sheet.csv), UTF-8, raw values rather than as shown.
    const std::string filter =
        spreadsheet ? "'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1'" : "txt:Text";
    // A profile of its own keeps this run apart from a LibreOffice that is already open, which
    // could otherwise take over the request. It lies in the conversion folder, where the later
    // search for CSV files passes over it by name.
    const std::string profile = "-env:UserInstallation=file://" + (dir / "profile").string();
    // The cd makes the results land beside the inputs, as no output folder is given. After 180
    // seconds timeout ends the program, and kills it 10 seconds later if it is still there; the
    // status is then not zero. Program output is discarded, so a failing case prints the command
    // to run by hand.
    made->command = "cd " + dir.string() + " && timeout -k 10 180 soffice " + profile + " --headless --convert-to " +
                    filter + names + " >/dev/null 2>&1";
    made->status = std::system(made->command.c_str());
    return *made;
  }
  // Releases the folders once the last case has run. Without it they would stay until the static
  // map is destroyed at program exit.
  static void TearDownTestSuite() { conversions().clear(); }

private:
  // Keyed by kind: false for documents, true for spreadsheets. It is static because googletest
  // creates a new fixture object for each case, and a plain member would be lost between them.
  static std::map<bool, std::unique_ptr<Conversion>>& conversions() {
    static std::map<bool, std::unique_ptr<Conversion>> made;
    return made;
  }
};

// Compares each file of one format with its export, then checks the differences against the
// expected table in both directions.
TEST_P(LibreOfficeAgreement, VisibleContentMatchesLibreOfficeExport) {
  // Stands before formats() is called, because one of the files listed there is read from the
  // corpora.
  CALVERIN_SKIP_WITHOUT_CORPORA();
  if (std::system("command -v soffice >/dev/null 2>&1") != 0) GTEST_SKIP() << "LibreOffice missing";
  const Format format = formats()[GetParam()];
  const Conversion& converted = conversion(format.spreadsheet);
  // A fatal check: without the exported files every line of ours would be reported as a difference
  // and bury the cause.
  ASSERT_EQ(converted.status, 0) << converted.command;
  const fs::path dir = converted.folder.path();

  std::vector<Difference> found;
  for (const auto& [name, bytes] : format.files) {
    OfficePackage package = odftest::open(bytes);
    // LibreOffice names its results after the stem, so hidden.xlsx gives hidden-Summary.csv. Files
    // converted together must not share a stem, and no stem may be another one followed by a
    // hyphen, or their sheets would be mixed up.
    const std::string stem = fs::path(name).stem().string();
    if (!format.spreadsheet) {
      VisibleContent content = package.format == DocumentFormat::docx
                                   ? VisibleContent::word(package, VisibleContent::Resolution::none)
                                   : VisibleContent::odfText(package, VisibleContent::Resolution::none);
      // The plain text export writes the body only: headers, footers and notes are not in it.
      Lines ours;
      for (const std::string& line :
           content.lines[package.format == DocumentFormat::docx ? "document.xml" : "content.xml"])
        addLines(line, ours);
      Lines theirs;
      addLines(readText(dir / (stem + ".txt")), theirs);
      differences(name, ours, theirs, found);
      continue;
    }
    VisibleContent content = package.format == DocumentFormat::xlsx ? VisibleContent::excel(package)
                                                                    : VisibleContent::odfSheets(package, false);
    // The exported sheets are found by listing the folder, since the export also writes hidden
    // sheets, which content.sheets does not name.
    std::set<std::string> exported;
    for (const auto& entry : fs::directory_iterator(dir)) {
      std::string file = entry.path().filename().string();
      // The length subtracts the stem, the hyphen and the four characters of ".csv". For
      // hidden-Summary.csv that is 18 - 6 - 5 = 7 characters from position 7, which gives Summary.
      if (file.rfind(stem + "-", 0) == 0 && file.ends_with(".csv"))
        exported.insert(file.substr(stem.size() + 1, file.size() - stem.size() - 5));
    }
    for (const std::string& sheet : content.sheets) {
      // A visible sheet without its CSV file would otherwise read as empty text; this names the
      // sheet as the cause.
      EXPECT_EQ(exported.count(sheet), 1u) << name << " " << sheet;
      differences(name + " " + sheet, cellsOf(content.lines["sheet:" + sheet]),
                  csvCells(readText(dir / (stem + "-" + sheet + ".csv"))), found);
    }
    // Sheets found only in the export are compared with nothing, so each of their filled cells
    // becomes a difference. This is how the entries for the hidden sheets Secret, Vault and Back
    // come about.
    for (const std::string& sheet : exported)
      if (std::find(content.sheets.begin(), content.sheets.end(), sheet) == content.sheets.end())
        differences(name + " " + sheet, {}, csvCells(readText(dir / (stem + "-" + sheet + ".csv"))), found);
  }

  // First direction: a difference without an entry is a new disagreement. One entry may account
  // for several equal differences.
  for (const Difference& d : found)
    EXPECT_TRUE(
        std::any_of(format.expected.begin(), format.expected.end(), [&](const Expected& e) { return matches(e, d); }))
        << format.name << ": " << d;
  // Second direction: an entry that matches nothing is out of date. This keeps the table from
  // covering up a later disagreement of the same wording.
  for (const Expected& e : format.expected)
    EXPECT_TRUE(std::any_of(found.begin(), found.end(), [&](const Difference& d) { return matches(e, d); }))
        << format.name << ": no longer differs: " << e.difference << " (" << e.why << ")";
}

namespace {
// Googletest accepts only letters, digits and underscores in these suffixes, so the names from
// formats(), some of which contain spaces, can't be used. The order must be the same as there.
std::string formatName(const ::testing::TestParamInfo<std::size_t>& info) {
  static const char* const names[] = {"Word", "Excel", "OpenDocumentText", "OpenDocumentSpreadsheet"};
  return names[info.param];
}
}  // namespace

// The upper bound is the number of entries in formats(). A new format needs a higher bound and a
// further name, or it is not run.
INSTANTIATE_TEST_SUITE_P(Formats, LibreOfficeAgreement, ::testing::Range<std::size_t>(0, 4), formatName);

}  // namespace
