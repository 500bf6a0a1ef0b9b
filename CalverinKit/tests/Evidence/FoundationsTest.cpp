/*
 * Checks the small building blocks under the evidence files: CSV text, report identifiers made
 * from digests, and the choice of folders and file names for output. CSV is compared with exact
 * bytes and then read back by Python, so both the rules and their effect on a real reader are
 * covered. The output folder tests work on real temporary folders and rest on one rule: an
 * existing file keeps its name and content, and the new one takes a number.
 */
#include "EvidenceTestSupport.h"

#include <calverin/kit/Evidence/CSV.h>
#include <calverin/kit/Audit/OutputFolder.h>
#include <calverin/kit/Evidence/ReportID.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace calverin::kit {
namespace {

using testing::TempDir;
namespace fs = std::filesystem;

TEST(CSVTest, WritesFieldsAsTheTableRulesSay) {
  // Two rules meet in this table. A cell is quoted if it holds a comma or a semicolon, whichever
  // separator is in use, or a quote, tab or line break, U+2028 included. A cell that a spreadsheet
  // could take for a formula gets a leading apostrophe. A negative number such as -12 or -0.25 is
  // spared, but -.25 has no digit before the point and gets the apostrophe. The cell that starts
  // with a tab gets both treatments.
  struct Case {
    const char* cell;
    const char* separator;
    const char* written;
  } cases[] = {
      {"plain", ",", "plain"},
      {"a,b", ",", "\"a,b\""},
      {"a;b", ",", "\"a;b\""},
      {"a,b", ";", "\"a,b\""},
      {"say \"hi\"", ",", "\"say \"\"hi\"\"\""},
      {"=SUM(A1)", ",", "'=SUM(A1)"},
      {"\tx", ",", "\"'\tx\""},
      {"-0.25", ",", "-0.25"},
      {"-.25", ",", "'-.25"},
      {"-12", ",", "-12"},
      {"-abc", ",", "'-abc"},
      {"+31", ",", "'+31"},
      {"@name", ",", "'@name"},
      {"two\nlines", ",", "\"two\nlines\""},
      {"sep\u2028line", ",", "\"sep\u2028line\""},
      {"", ",", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(CSV::field(c.cell, c.separator), c.written) << c.cell;
}

TEST(CSVTest, FramesRowsWithMarkAndLineEnds) {
  // Even without rows the text is the byte order mark and one line end. An empty row in the middle
  // becomes a blank line, and the last row ends with CRLF too.
  EXPECT_EQ(CSV::text({}, ","), "\xEF\xBB\xBF\r\n");
  EXPECT_EQ(CSV::text({{"a", "b"}, {}, {"c"}}, ","),
            "\xEF\xBB\xBF"
            "a,b\r\n\r\nc\r\n");
}

TEST(CSVTest, PythonReadsEveryCellBack) {
  TempDir dir;
  const CSV::Rows rows{{"document", "note"}, {"a,b", "line\r\nbreak"}, {"=1+1", "quote \" here"}, {"-0.5", "x;y"}};
  // The expected output is the same for both separators, since quoting hides either one inside a
  // cell.
  for (const char* sep : {",", ";"}) {
    testing::writeFile(dir.path / "t.csv", CSV::text(rows, sep));
    // The utf-8-sig codec drops the byte order mark, which would otherwise stick to the first
    // cell, and newline='' keeps the CRLF inside a cell as written. The apostrophe before =1+1 is
    // part of the data and comes back with it.
    const auto result = testing::run(std::string("/usr/bin/python3 -c \"import "
                                                 "csv,json,sys;print(json.dumps(list(csv.reader(open(sys.argv[1],"
                                                 "encoding='utf-8-sig',newline=''),delimiter=sys.argv[2]))))\" ") +
                                     testing::quoted(dir.path / "t.csv") + " '" + sep + "'");
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(result.output,
              "[[\"document\", \"note\"], [\"a,b\", \"line\\r\\nbreak\"], [\"'=1+1\", \"quote \\\" here\"], "
              "[\"-0.5\", \"x;y\"]]\n");
  }
}

TEST(ReportIDTest, DerivesIdentifiersFromDigests) {
  // Digits after the first twelve make no difference, nor does letter case: this digest and the
  // next give the same identifier. Input that is too short or not hexadecimal is not encoded; up
  // to four of its characters appear in capitals, so abc gives QEV-ABC and zz1122... gives
  // QEV-ZZ11.
  EXPECT_EQ(ReportID::make("sha256:0a1b2c3d4e5f99887766"), "QEV-CWFZ-J4");
  EXPECT_EQ(ReportID::make("sha256:0A1B2C3D4E5F"), "QEV-CWFZ-J4");
  EXPECT_EQ(ReportID::make("ffffffffffff00"), "QEV-9999-99");
  EXPECT_EQ(ReportID::make(""), "QEV-");
  EXPECT_EQ(ReportID::make("sha256:abc"), "QEV-ABC");
  EXPECT_EQ(ReportID::make("sha256:zz1122334455667788"), "QEV-ZZ11");
  EXPECT_EQ(ReportID::make("sha256:0a1b2c3d4e5f:"), "QEV-CWFZ-J4");
  // The last piece between colons that is not empty counts, which is why a trailing colon above
  // changes nothing. With colons alone the input comes back whole.
  EXPECT_EQ(ReportID::hexPart("a::b"), "b");
  EXPECT_EQ(ReportID::hexPart(":::"), ":::");
}

TEST(ReportIDTest, ReportOfOneDocumentMatchesItsDigestAndTwoDoNot) {
  const std::string a = "sha256:0a1b2c3d4e5f" + std::string(52, '0');
  const std::string b = "sha256:ffffffffffff" + std::string(52, '1');
  // No documents means no identifier, so callers must handle an empty optional. One document lends
  // the report its own identifier, and several give one that matches neither, in the same
  // eleven-character shape.
  EXPECT_FALSE(ReportID::make(testing::report({})).has_value());
  EXPECT_EQ(ReportID::make(testing::report({testing::document("d1", {}, a)})), ReportID::make(a));
  const auto two = ReportID::make(testing::report({testing::document("d1", {}, a), testing::document("d2", {}, b)}));
  ASSERT_TRUE(two.has_value());
  EXPECT_NE(*two, ReportID::make(a));
  EXPECT_NE(*two, ReportID::make(b));
  EXPECT_EQ(two->size(), 11u);
}

TEST(OutputFolderTest, RefusesTheFolderOfAnOriginal) {
  TempDir dir;
  const fs::path cases = dir.path / "Case";
  fs::create_directories(cases / "sub");
  fs::create_symlink(cases, dir.path / "link");
  // Neither scan.pdf exists on disk, so the check has to work from the paths. It must see through
  // dot segments here and through the symbolic link below.
  const std::vector<fs::path> viaDots{dir.path / "Case" / ".." / "Case" / "scan.pdf"};
  EXPECT_THROW(OutputFolder::check(cases, viaDots), OutputFolder::IsAnInputFolder);
  const std::vector<fs::path> plain{cases / "scan.pdf"};
  EXPECT_THROW(OutputFolder::check(dir.path / "link", plain), OutputFolder::IsAnInputFolder);
  // Just the folder directly holding an original is refused; an original in a subfolder does not
  // block the parent.
  const std::vector<fs::path> inSub{cases / "sub" / "scan.pdf"};
  EXPECT_NO_THROW(OutputFolder::check(cases, inSub));
  EXPECT_NO_THROW(OutputFolder::check(cases, std::vector<fs::path>{}));
  EXPECT_THROW(OutputFolder::check(dir.path / "link", cases), OutputFolder::IsAnInputFolder);
  EXPECT_EQ(std::string(OutputFolder::IsAnInputFolder("/tmp/in").what()),
            "The output folder can't be the folder an original is in (/tmp/in). Choose another, so a redacted file is "
            "never confused with its original.");
}

TEST(OutputFolderTest, NumbersTakenNames) {
  TempDir dir;
  testing::writeFile(dir.path / "report.pdf", "1");
  testing::writeFile(dir.path / "report 2.pdf", "2");
  testing::writeFile(dir.path / "index.xlsx", "x");
  testing::writeFile(dir.path / "notes", "n");
  EXPECT_EQ(OutputFolder::freeURL("report.pdf", dir.path), dir.path / "report 3.pdf");
  // The extra extensions make a sibling count as taken: index.csv is free, but index.xlsx exists,
  // so the pair would share a stem and the name becomes index 2.csv. Without the list the plain
  // name is given.
  const std::vector<std::string> xlsx{"xlsx"};
  EXPECT_EQ(OutputFolder::freeURL("index.csv", dir.path, xlsx), dir.path / "index 2.csv");
  EXPECT_EQ(OutputFolder::freeURL("index.csv", dir.path), dir.path / "index.csv");
  EXPECT_EQ(OutputFolder::freeURL("notes", dir.path), dir.path / "notes 2");
}

TEST(OutputFolderTest, WritingUnderAFreeNameNeverReplaces) {
  TempDir dir;
  testing::writeFile(dir.path / "log.csv", "first");
  const fs::path written = OutputFolder::writeFree("second", "log.csv", dir.path);
  EXPECT_EQ(written, dir.path / "log 2.csv");
  EXPECT_EQ(testing::readFile(dir.path / "log.csv"), "first");
  EXPECT_EQ(testing::readFile(written), "second");

  const fs::path attention = OutputFolder::needsAttentionURL("bad", dir.path / "out.pdf");
  EXPECT_EQ(attention, dir.path / "needs-attention" / "out.pdf");
  // Asking again for the same file name gives a numbered one, so a second failed file does not
  // land on the first.
  EXPECT_EQ(OutputFolder::needsAttentionURL("bad2", dir.path / "out.pdf"), dir.path / "needs-attention" / "out 2.pdf");
  // Neither a nor b exists yet, so the missing parents have to be created as well.
  const fs::path sender = OutputFolder::notForRecipientFolder(dir.path / "a" / "b");
  EXPECT_TRUE(fs::is_directory(sender));
  EXPECT_EQ(sender.filename(), "Not for the recipient");
}

TEST(OutputFolderTest, VolumesTakeFreeNamesAsOneSet) {
  TempDir dir;
  testing::writeFile(dir.path / "report part 2 of 3.pdf", "someone else's");
  const std::vector<std::string_view> volumes{"one", "two", "three"};
  const std::vector<std::string> names{"report part 1 of 3.pdf", "report part 2 of 3.pdf", "report part 3 of 3.pdf"};
  const auto written = OutputFolder::writeFreeSet(volumes, names, dir.path);
  // Numbering is per volume: just part 2 collides and becomes "part 2 of 3 2", while its
  // neighbours keep their names.
  EXPECT_EQ(written, (std::vector<fs::path>{dir.path / "report part 1 of 3.pdf", dir.path / "report part 2 of 3 2.pdf",
                                            dir.path / "report part 3 of 3.pdf"}));
  for (std::size_t i = 0; i < volumes.size(); ++i) EXPECT_EQ(testing::readFile(written[i]), volumes[i]);
  EXPECT_EQ(testing::readFile(dir.path / "report part 2 of 3.pdf"), "someone else's");

  // Volumes of one name number on from each other, in their order.
  const std::vector<std::string> same{"log.pdf", "log.pdf"};
  EXPECT_EQ(OutputFolder::writeFreeSet(std::vector<std::string_view>{"a", "b"}, same, dir.path),
            (std::vector<fs::path>{dir.path / "log.pdf", dir.path / "log 2.pdf"}));
  std::size_t entries = 0;
  for (const auto& entry : fs::directory_iterator(dir.path)) {
    // A name starting with a dot would be a temporary file left behind by the set write.
    EXPECT_NE(entry.path().filename().string().front(), '.') << entry.path();
    ++entries;
  }
  // One file from the start, three volumes and two logs make six.
  EXPECT_EQ(entries, 6u);
}

}  // namespace
}  // namespace calverin::kit
