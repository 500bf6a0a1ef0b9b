// Restoring real values: exact, changed-form and unknown placeholders in text,
// and the verification of restored packages.

#include <gtest/gtest.h>

#include "PackageTestSupport.h"

#include "duzadezi/Package/UnsupportedFormat.h"
#include "Pseudonymize/Pseudonymizer.h"
#include "duzadezi/Pseudonymize.h"
#include "duzadezi/Zip/ZipArchive.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include <sys/wait.h>
#include <unistd.h>

#include "TempFolder.h"

namespace restorer_tests {

namespace {

using duzadezi::Mapping;
namespace Restorer = duzadezi::Restorer;
using Strings = std::vector<std::string>;

// The smallest useful mapping: the first PERSON added becomes (PERSON-1), which the inputs below
// rely on.
Mapping annLee() {
  Mapping mapping;
  mapping.add("PERSON", {"Ann Lee"});
  return mapping;
}

}  // namespace

// Only the form the mapping itself writes, (PERSON-1), counts as exact. A changed form is still
// replaced but is listed, and a well-formed placeholder without a value is left in the text and
// listed as unknown.
TEST(Restorer, TellsExactChangedAndUnknownFormsApart) {
  const Mapping mapping = annLee();
  struct Row {
    std::string input;
    std::string text;
    std::int64_t exact;
    // Both lists hold the matched text just as the input spells it, brackets included when they
    // were part of the match, in order of appearance.
    Strings tolerant;
    Strings unknown;
  };
  // Brackets need not be of one kind: "{Person-1]" is taken whole. En dash, minus sign,
  // underscore, space or nothing at all may stand between type and number, and a leading zero is
  // dropped, so PERSON-01 is number 1. A letter or digit directly before a bare placeholder
  // prevents the match. The twenty-digit number fits no 64-bit integer and has to end up as
  // unknown instead of wrapping round to some existing number.
  const Row rows[] = {
      {"Dear (PERSON-1),", "Dear Ann Lee,", 1, {}, {}},
      {"[person-1]", "Ann Lee", 0, {"[person-1]"}, {}},
      {"( PERSON 1 )", "Ann Lee", 0, {"( PERSON 1 )"}, {}},
      {"PERSON_1", "Ann Lee", 0, {"PERSON_1"}, {}},
      {"PERSON\u20131", "Ann Lee", 0, {"PERSON\u20131"}, {}},
      {"PERSON\u22121 and {Person-1]", "Ann Lee and Ann Lee", 0, {"PERSON\u22121", "{Person-1]"}, {}},
      {"PERSON1.", "Ann Lee.", 0, {"PERSON1"}, {}},
      {"PERSON-01", "Ann Lee", 0, {"PERSON-01"}, {}},
      // A lone bracket stays in the text.
      {"(PERSON-1 wrote", "(Ann Lee wrote", 0, {"PERSON-1"}, {}},
      {"see PERSON-1) here", "see Ann Lee) here", 0, {"PERSON-1"}, {}},
      // Glued to a letter: matched from the type on, both brackets stay.
      {"x(PERSON-1)", "x(Ann Lee)", 0, {"PERSON-1"}, {}},
      {"XPERSON-1", "XPERSON-1", 0, {}, {}},
      {"7PERSON-1", "7PERSON-1", 0, {}, {}},
      // Never read as PERSON-1 followed by a digit.
      {"(PERSON-12)", "(PERSON-12)", 0, {}, {"(PERSON-12)"}},
      {"(EMAIL-4) and (PERSON-1)", "(EMAIL-4) and Ann Lee", 1, {}, {"(EMAIL-4)"}},
      {"(PERSON-0)", "(PERSON-0)", 0, {}, {"(PERSON-0)"}},
      {"(PERSON-99999999999999999999)", "(PERSON-99999999999999999999)", 0, {}, {"(PERSON-99999999999999999999)"}},
      // Arabic-Indic digits are accepted by the pattern but read as no number.
      {"(PERSON-\u0661)", "(PERSON-\u0661)", 0, {}, {"(PERSON-\u0661)"}},
      {"no placeholder here", "no placeholder here", 0, {}, {}},
      {"", "", 0, {}, {}},
  };
  for (const auto& row : rows) {
    const auto result = Restorer::restore(row.input, mapping);
    EXPECT_EQ(result.text, row.text) << row.input;
    EXPECT_EQ(result.exact, row.exact) << row.input;
    EXPECT_EQ(result.tolerant, row.tolerant) << row.input;
    EXPECT_EQ(result.unknown, row.unknown) << row.input;
    // No input contains the name beforehand, although many outputs do. A count taken after the
    // replacement would therefore fail here.
    EXPECT_EQ(result.realValuesAlreadyPresent, 0) << row.input;
  }
}

// Values already in the input are counted apart from those put back, since afterwards the two
// can't be told apart.
TEST(Restorer, TextResultCountsValuesAlreadyThere) {
  Mapping mapping = annLee();
  mapping.add("ORG", {"Acme Ltd", "ACME"});
  const auto result = Restorer::restore("Ann Lee met (PERSON-1) of (ORG-1); acme ltd said (org 1).", mapping);
  // An entity with several spellings comes back as its first one: both ORG placeholders become
  // "Acme Ltd", not "ACME".
  EXPECT_EQ(result.text, "Ann Lee met Ann Lee of Acme Ltd; acme ltd said Acme Ltd.");
  EXPECT_EQ(result.exact, 2);
  EXPECT_EQ(result.tolerant, Strings{"(org 1)"});
  // The two are "Ann Lee" at the start and "acme ltd", found despite its case. The latter counts
  // once, although the spelling "ACME" occurs within it too.
  EXPECT_EQ(result.realValuesAlreadyPresent, 2);
}

// After a merge the dissolved placeholder has no value of its own: it is left
// as it stands and reported, never replaced by nothing or by another value.
TEST(Restorer, AMergedPlaceholderIsLeftAndReported) {
  // Bo Berg is added after the merge and still gets number 3: the number freed by the merge is not
  // handed out again. Otherwise an old (PERSON-2) in a document would be restored to the wrong
  // person.
  Mapping mapping;
  mapping.add("PERSON", {"Ann Lee"});
  mapping.add("PERSON", {"A. Lee"});
  mapping.merge("(PERSON-2)", "(PERSON-1)");
  mapping.add("PERSON", {"Bo Berg"});
  const auto result = Restorer::restore("(PERSON-1), (PERSON-2) and (PERSON-3)", mapping);
  EXPECT_EQ(result.text, "Ann Lee, (PERSON-2) and Bo Berg");
  EXPECT_EQ(result.exact, 2);
  EXPECT_EQ(result.unknown, Strings{"(PERSON-2)"});
}

TEST(Restorer, TypesAreLiteralAndLongestFirst) {
  // The entities are pushed directly instead of through add, so that the test can set types with a
  // dot or a space, a shared placeholder and an entity without spellings.
  Mapping mapping;
  mapping.entities.push_back({"(A.B-1)", "A.B", {"dotted"}});
  mapping.entities.push_back({"(CASE FILE-2)", "CASE FILE", {"two words"}});
  mapping.entities.push_back({"(ID-3)", "ID", {"short"}});
  mapping.entities.push_back({"(IDX-3)", "IDX", {"longer"}});
  mapping.entities.push_back({"(IDX-3)", "IDX", {"second"}});  // shares a placeholder: the first wins
  mapping.entities.push_back({"(TERM-1)", "TERM", {}});        // no spelling: nothing to put back
  // In [(TERM-1)] the round brackets belong to the placeholder and the square ones are plain text,
  // so the unknown list names (TERM-1) alone. ID is a prefix of IDX, yet each has to reach its own
  // value, "short" and "longer".
  const auto result = Restorer::restore("(A.B-1) (AxB-1) (case file 2) (IDX-3) (ID-3) [(TERM-1)]", mapping);
  EXPECT_EQ(result.text, "dotted (AxB-1) two words longer short [(TERM-1)]");
  // An unescaped dot would have matched (AxB-1).
  EXPECT_EQ(result.unknown, Strings{"(TERM-1)"});
  EXPECT_EQ(result.tolerant, Strings{"(case file 2)"});
  // The three are (A.B-1), (IDX-3) and (ID-3).
  EXPECT_EQ(result.exact, 3);
}

// Replacements made through either object add to one set of notes, so a caller can hand out copies
// and read the totals from any of them.
TEST(Restorer, CopiesOfARewriterShareTheirNotes) {
  const Restorer::Rewriter rewriter(annLee());
  ASSERT_TRUE(rewriter.hasExpression());
  const Restorer::Rewriter copy = rewriter;
  EXPECT_EQ(rewriter.replace(std::string_view("(PERSON-1)")).text, "Ann Lee");
  // The count covers replacements only: [PERSON-1] is replaced, while (ORG-9) is merely noted as
  // unknown and stays.
  EXPECT_EQ(copy.replace(std::string_view("[PERSON-1] (ORG-9)")).count, 1u);
  // The exact match went through the original and the other two through the copy, yet the
  // original's notes show the tolerant one and the copy's notes the unknown one.
  EXPECT_EQ(rewriter.notes()->exact, 1);
  EXPECT_EQ(rewriter.notes()->tolerant, Strings{"[PERSON-1]"});
  EXPECT_EQ(copy.notes()->unknown, Strings{"(ORG-9)"});
  const auto matches = rewriter.matches(icu::UnicodeString::fromUTF8("é (PERSON-1)"));
  ASSERT_EQ(matches.size(), 1u);
  // The range is a start and a length in UTF-16 units. "é" and the space take one unit each, so
  // the match starts at 2; counted in UTF-8 bytes it would start at 3. The length 10 covers
  // "(PERSON-1)" with its brackets.
  EXPECT_EQ(matches[0].range, (duzadezi::TextRange{2, 10}));
  // For a restore this field carries the text to put in, which is the real value.
  EXPECT_EQ(matches[0].placeholder, "Ann Lee");
}

// The archive is checked first and the remaining placeholders second. Each check is reported under
// its own id, and one failed check fails the whole result.
TEST(RestorerVerify, FindsRemainingPlaceholdersAndDamagedPackages) {
  using namespace packagetest;
  const Mapping mapping = annLee();
  // Replaces the third part from wordParts, the document body, and adds the core properties as a
  // fourth. Both arguments go into the XML as they are, so they must not contain markup
  // characters.
  auto withText = [](const std::string& text, const std::string& title) {
    Parts parts = wordParts();
    parts[2].second =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
        "<w:body><w:p><w:r><w:t>" +
        text + "</w:t></w:r></w:p></w:body></w:document>";
    parts.push_back({"docProps/core.xml",
                     "<?xml version=\"1.0\"?><cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/"
                     "package/2006/metadata/core-properties\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
                     "<dc:title>" +
                         title + "</dc:title></cp:coreProperties>"});
    return zipOf(parts);
  };

  // (EMAIL-2) does not fail the check, because the mapping has no such entity. Only placeholders
  // the project could have restored count as remaining.
  auto verification = Restorer::verify(withText("Dear Ann Lee, see (EMAIL-2)", "Notes"), mapping);
  EXPECT_EQ(verification.result, duzadezi::Verification::Result::passed);
  ASSERT_EQ(verification.checks.size(), 2u);
  EXPECT_EQ(verification.checks[0], (duzadezi::Verification::Check{
                                        "V-6", "passed", "archive, parts, relationships and references all resolve"}));
  EXPECT_EQ(verification.checks[1],
            (duzadezi::Verification::Check{"R-4", "passed", "no placeholder of the project remains in 4 parts"}));
  EXPECT_TRUE(verification.notExamined.empty());

  // The body has a changed form and the title the exact one, so both forms and both parts must be
  // caught.
  verification = Restorer::verify(withText("Dear [person 1]", "About (PERSON-1)"), mapping);
  EXPECT_EQ(verification.result, duzadezi::Verification::Result::failed);
  ASSERT_EQ(verification.checks.size(), 2u);
  // The parts are named in alphabetical order, although docProps/core.xml was added to the package
  // last.
  EXPECT_EQ(verification.checks[1],
            (duzadezi::Verification::Check{
                "R-4", "failed", "placeholders of the project remain in docProps/core.xml, word/document.xml"}));

  auto damaged = withText("Ann Lee", "t");
  // A ZIP archive keeps its central directory at the end, so half of the file can no longer be
  // opened as one.
  damaged.resize(damaged.size() / 2);
  verification = Restorer::verify(damaged, mapping);
  EXPECT_EQ(verification.result, duzadezi::Verification::Result::failed);
  // With no readable package there is nothing to search, so the placeholder check is absent
  // instead of being reported as passed. The assertion also protects the indexing below.
  ASSERT_EQ(verification.checks.size(), 1u);
  EXPECT_EQ(verification.checks[0].id, "V-6");
  EXPECT_EQ(verification.checks[0].result, "failed");
  EXPECT_FALSE(verification.checks[0].detail.empty());
}

namespace {

// Runs the command through the shell and returns its standard output with its exit code. The code
// is -1 if the command could not be started or did not end by itself, for instance when a signal
// killed it. Standard error is not captured and goes to the test's own output.
std::pair<std::string, int> runCommand(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return {"", -1};
  char buffer[4096];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  const int status = ::pclose(pipe);
  // The exit code inside the status is only meaningful after a normal exit, hence the test before
  // it.
  return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

// The order of the members matters: path is initialised from folder, so folder has to be declared
// first.
struct ScratchFolder {
  calverin::platform::testing::TempFolder folder;
  std::filesystem::path path = folder.path();
};

// Writes a Word document and a workbook with python-docx and openpyxl, or
// reads back what a reader sees in them (as JSON).
const char* const officeScript = R"py(import sys, json
import docx, openpyxl
mode, path = sys.argv[1], sys.argv[2]
if mode == 'make-docx':
    d = docx.Document()
    d.add_paragraph('Dear Ann Lee,')
    p = d.add_paragraph('Acme Ltd ')
    p.add_run('pays Ann ').bold = True
    p.add_run('Lee today.')
    d.core_properties.title = 'Letter to Ann Lee'
    d.save(path)
elif mode == 'make-xlsx':
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = 'Ann Lee'
    ws['A1'] = 'Acme Ltd'
    ws['A2'] = 'Paid by Ann Lee'
    other = wb.create_sheet('Summary')
    other['A1'] = "='Ann Lee'!A1"
    wb.save(path)
elif mode == 'make-odt':
    from odf.opendocument import OpenDocumentText
    from odf.text import P, Span
    from odf.dc import Title
    d = OpenDocumentText()
    d.text.addElement(P(text='Dear Ann Lee,'))
    p = P(text='Acme ')
    p.addElement(Span(text='Ltd pays Ann'))
    p.addText(' Lee today.')
    d.text.addElement(p)
    d.meta.addElement(Title(text='Letter to Ann Lee'))
    d.save(path)
elif mode == 'make-ods':
    from odf.opendocument import OpenDocumentSpreadsheet
    from odf.table import Table, TableRow, TableCell
    from odf.text import P
    d = OpenDocumentSpreadsheet()
    for name, values in (('Ann Lee', ['Acme Ltd', 'Paid by Ann Lee']), ('Summary', ['Total'])):
        t = Table(name=name)
        for v in values:
            r = TableRow()
            c = TableCell(valuetype='string')
            c.addElement(P(text=v))
            r.addElement(c)
            t.addElement(r)
        d.spreadsheet.addElement(t)
    d.save(path)
elif mode in ('read-odt', 'read-ods'):
    from odf.opendocument import load
    from odf import teletype, text, table, dc
    d = load(path)
    out = {'paragraphs': [teletype.extractText(p) for p in d.getElementsByType(text.P)],
           'titles': [teletype.extractText(t) for t in d.getElementsByType(dc.Title)],
           'tables': [t.getAttribute('name') for t in d.getElementsByType(table.Table)]}
    print(json.dumps(out))
elif mode == 'read-docx':
    d = docx.Document(path)
    print(json.dumps({'paragraphs': [p.text for p in d.paragraphs], 'title': d.core_properties.title}))
else:
    wb = openpyxl.load_workbook(path)
    print(json.dumps({'sheets': wb.sheetnames,
                      'cells': [[c.value for row in ws.iter_rows() for c in row] for ws in wb.worksheets]}))
)py";

// Added in this order, the values become (PERSON-1) and (ORG-1). They match the names the script
// writes into its sample files.
Mapping projectValues() {
  Mapping mapping;
  mapping.add("PERSON", {"Ann Lee"});
  mapping.add("ORG", {"Acme Ltd"});
  return mapping;
}

}  // namespace

// Pseudonymised and restored by the same walk, the files read the same to
// python-docx, openpyxl and odfpy as the originals did.
TEST(RestorerPackages, OfficeFilesComeBackThroughTheWalk) {
  ScratchFolder folder;
  const auto script = folder.path / "office.py";
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // Python opens the script.
  std::ofstream(script) << officeScript;
  const Mapping mapping = projectValues();
  // Each kind serves both as file extension and as the ending of the script's mode, as in
  // make-docx and read-docx. A new kind needs both modes in the script.
  for (const std::string kind : {"docx", "xlsx", "odt", "ods"}) {
    const auto original = folder.path / ("original." + kind);
    const auto restoredFile = folder.path / ("restored." + kind);
    const auto pseudonymisedFile = folder.path / ("pseudonymised." + kind);
    // The single quotes keep a path with spaces together as one argument.
    const std::string python = "/usr/bin/python3 '" + script.string() + "' ";
    ASSERT_EQ(runCommand(python + "make-" + kind + " '" + original.string() + "'").second, 0);
    // This first reading is the yardstick for the restored file at the end.
    const auto before = runCommand(python + "read-" + kind + " '" + original.string() + "'");
    ASSERT_EQ(before.second, 0) << before.first;

    const auto package = duzadezi::OfficePackage::read(packagetest::readFile(original), duzadezi::ZipArchive::Limits{});
    const auto pseudonymised = duzadezi::Pseudonymizer::pseudonymize(package, mapping);
    // Binary mode and an explicit length keep the archive's bytes unchanged. The temporary stream
    // closes here too, so the reader sees the whole file.
    std::ofstream(pseudonymisedFile, std::ios::binary)
        .write(reinterpret_cast<const char*>(pseudonymised.data.data()),
               static_cast<std::streamsize>(pseudonymised.data.size()));
    const auto hidden = runCommand(python + "read-" + kind + " '" + pseudonymisedFile.string() + "'");
    ASSERT_EQ(hidden.second, 0) << hidden.first;
    // The readers join the runs of a paragraph, so this also covers the name the script splits
    // between two of them ("pays Ann " and "Lee today."). For the workbook the output includes the
    // sheet names and the formula that refers to the sheet "Ann Lee".
    EXPECT_EQ(hidden.first.find("Ann Lee"), std::string::npos) << hidden.first;
    EXPECT_NE(hidden.first.find("(PERSON-1)"), std::string::npos) << hidden.first;

    const auto restored =
        Restorer::restore(duzadezi::OfficePackage::read(pseudonymised.data, duzadezi::ZipArchive::Limits{}), mapping);
    EXPECT_GT(restored.exact, 0) << kind;
    // The pseudonymiser writes placeholders in their exact form, so a tolerant or unknown match
    // here would mean that the two directions disagree.
    EXPECT_TRUE(restored.tolerant.empty()) << kind;
    EXPECT_TRUE(restored.unknown.empty()) << kind;
    std::ofstream(restoredFile, std::ios::binary)
        .write(reinterpret_cast<const char*>(restored.data.data()), static_cast<std::streamsize>(restored.data.size()));
    const auto after = runCommand(python + "read-" + kind + " '" + restoredFile.string() + "'");
    ASSERT_EQ(after.second, 0) << after.first;
    // What the readers see is compared, not the files' bytes, which may differ after two rewrites.
    // For the workbook this includes the formula, which has to name the restored sheet again.
    EXPECT_EQ(nlohmann::json::parse(after.first), nlohmann::json::parse(before.first)) << kind;

    const auto verification = Restorer::verify(restored.data, mapping);
    EXPECT_EQ(verification.result, duzadezi::Verification::Result::passed) << verification.toJSON().dump();
    // The pseudonymised file itself is what the check is there to catch.
    const auto unrestored = Restorer::verify(pseudonymised.data, mapping);
    EXPECT_EQ(unrestored.result, duzadezi::Verification::Result::failed);
    ASSERT_EQ(unrestored.checks.size(), 2u);
    // A search backwards from position 0 can only match at the start, so this tests for a prefix.
    // The list of parts after it depends on the kind of file.
    EXPECT_EQ(unrestored.checks[1].detail.rfind("placeholders of the project remain in ", 0), 0u);
  }
}

TEST(RestorerPackages, ChangedFormsCommentsAndUnsupportedPackages) {
  using namespace packagetest;
  // Index 2 is the document part, which the test later looks up as word/document.xml.
  Parts parts = wordParts();
  parts[2].second =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
      "<!-- written for (PERSON-1) --><w:body><w:p><w:r><w:t xml:space=\"preserve\">To [person 1] </w:t>"
      "</w:r><w:r><w:t>and (TERM-7)</w:t></w:r></w:p></w:body></w:document>";
  const auto package = duzadezi::OfficePackage::read(zipOf(parts), duzadezi::ZipArchive::Limits{});
  const auto restored = Restorer::restore(package, annLee());
  // (PERSON-1) occurs only in the XML comment. The comment is dropped, not restored, so it adds
  // nothing to the exact count.
  EXPECT_EQ(restored.exact, 0);
  EXPECT_EQ(restored.tolerant, Strings{"[person 1]"});
  EXPECT_EQ(restored.unknown, Strings{"(TERM-7)"});
  const auto out = duzadezi::OfficePackage::read(restored.data, duzadezi::ZipArchive::Limits{});
  // The package is read back from the restored bytes, so the checks below see what was really
  // written.
  const std::string document = text(*out.find("word/document.xml"));
  EXPECT_NE(document.find("To Ann Lee "), std::string::npos) << document;
  EXPECT_NE(document.find("(TERM-7)"), std::string::npos) << document;
  EXPECT_EQ(document.find("<!--"), std::string::npos) << "comments go in a restore as well";

  duzadezi::OfficePackage iwork = package;
  // Only the format field changes while the parts remain a valid Word package, so the refusal has
  // to come from the format alone.
  iwork.format = duzadezi::DocumentFormat::iwork;
  EXPECT_THROW((void)Restorer::restore(iwork, annLee()), duzadezi::UnsupportedFormat);
}

}  // namespace restorer_tests
