/*
 * Checks how the list of watched folders is stored and what is decided about the files that pass
 * through such a folder. The list goes from encodeList to decodeList and through settings, with
 * Python as an independent reader of the JSON. For a file, accepts says whether it is taken,
 * hasCurrentOutput whether an output at least as new already exists, and destination where a
 * finished output goes. The first two are tried on real files in temporary folders, the last on
 * records built in memory with paths that are never opened.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "TempFolder.h"
#include "calverin/kit/Batch/WatchedFolder.h"
#include "calverin/platform/IniSettings.h"

namespace watched_folder_tests {

using namespace calverin::kit;
using namespace calverin::platform;
using calverin::platform::testing::TempFolder;
namespace fs = std::filesystem;

namespace {

// The input bookmark holds 0, 250 and 255, which do not survive as plain text, so the round trip
// depends on the bytes being encoded.
WatchedFolder sample(std::optional<std::string> office) {
  return WatchedFolder{"F1",
                       "Scans",
                       Bytes{0, 1, 2, 250, 255},
                       Bytes{'o', 'u', 't'},
                       "standard",
                       WatchedFolder::Mode::applyAndWrite,
                       true,
                       std::move(office)};
}

// Binary mode keeps the bytes as they are, which the hash comparison needs. A file that cannot be
// opened gives an empty string.
std::string readFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Writes the script beside its argument and returns what std::system reports. A failed assert in
// the script ends Python with a nonzero status, so 0 means that all of them held.
int python(const std::string& script, const fs::path& argument) {
  const fs::path scriptFile = argument.parent_path() / "check.py";
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before Python opens it.
  std::ofstream(scriptFile) << script;
  const std::string command = "/usr/bin/python3 '" + scriptFile.string() + "' '" + argument.string() + "'";
  return std::system(command.c_str());
}

// Replaces any content with one byte, and so also sets the modification time to now; setModified
// has to come after it.
void touch(const fs::path& file) { std::ofstream(file) << "x"; }

// Sets access and modification time alike, to the nanosecond. It returns void because ASSERT_EQ
// needs that, and a failure leaves only this helper, not the calling test.
void setModified(const fs::path& file, std::time_t seconds, long nanoseconds) {
  const timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

}  // namespace

TEST(WatchedFolder, ListRoundTripsAndPythonSeesTheStoredMemberOrder) {
  TempFolder folder;
  const std::vector<WatchedFolder> folders{sample(std::nullopt), sample("Strict office")};
  const std::string json = WatchedFolder::encodeList(folders);
  EXPECT_EQ(WatchedFolder::decodeList(json), folders);
  std::ofstream(folder / "list.json") << json;
  // The last assertion writes the parsed data out again without spaces and with non-ASCII text
  // unescaped, and wants the very same text, which fixes order, spacing and escapes together. A
  // folder without an office profile leaves the member out and does not write null.
  const std::string script = R"(import json, sys, base64
data = json.load(open(sys.argv[1]))
order = ["id", "name", "inputBookmark", "outputBookmark", "profileID", "mode", "isEnabled"]
assert list(data[0].keys()) == order, list(data[0].keys())
assert list(data[1].keys()) == order + ["officeProfile"], list(data[1].keys())
assert base64.b64decode(data[0]["inputBookmark"], validate=True) == bytes([0, 1, 2, 250, 255])
assert data[0]["mode"] == "applyAndWrite" and data[0]["isEnabled"] is True
assert data[1]["officeProfile"] == "Strict office"
assert open(sys.argv[1]).read() == json.dumps(data, separators=(",", ":"), ensure_ascii=False)
)";
  EXPECT_EQ(python(script, folder / "list.json"), 0);
}

TEST(WatchedFolder, ReadingIgnoresUnknownMembersAndTakesNullAsNoOfficeProfile) {
  const auto folders = WatchedFolder::decodeList(
      R"([{"id":"A","name":"N","inputBookmark":"","outputBookmark":"AQ==","profileID":"p","mode":"queueForReview",)"
      R"("isEnabled":false,"officeProfile":null,"later":[1,2]}])");
  ASSERT_EQ(folders.size(), 1u);
  // In base64 "A" is 0 and "Q" is 16, so the first eight bits are 00000001: one byte with the
  // value 1.
  EXPECT_EQ(folders[0].outputBookmark, Bytes{1});
  EXPECT_EQ(folders[0].mode, WatchedFolder::Mode::queueForReview);
  EXPECT_FALSE(folders[0].isEnabled);
  EXPECT_EQ(folders[0].officeProfile, std::nullopt);
}

TEST(WatchedFolder, AnyFaultRefusesTheWholeList) {
  const std::string good =
      R"({"id":"A","name":"N","inputBookmark":"AA==","outputBookmark":"AA==","profileID":"p","mode":"applyAndWrite","isEnabled":true})";
  // Puts the altered object after a valid one, so a reader that kept the good entry and dropped
  // the bad one would fail the test. If from does not occur in good, find gives npos and replace
  // throws, so a mistyped case cannot pass unnoticed.
  auto with = [&](const std::string& from, const std::string& to) {
    std::string object = good;
    object.replace(object.find(from), from.size(), to);
    return "[" + good + "," + object + "]";
  };
  // Covers wrong spelling of the mode, missing members, wrong types and bad base64 ("AA" lacks its
  // padding, "A A=" holds a space), then a list item that is no object, an object outside a list,
  // and text that is not complete JSON.
  const std::vector<std::string> faults{
      with(R"("mode":"applyAndWrite")", R"("mode":"ApplyAndWrite")"),
      with(R"("mode":"applyAndWrite")", R"("mode":"")"),
      with(R"("id":"A",)", ""),
      with(R"("name":"N",)", ""),
      with(R"("inputBookmark":"AA==",)", ""),
      with(R"("profileID":"p",)", ""),
      with(R"(,"isEnabled":true)", ""),
      with(R"("isEnabled":true)", R"("isEnabled":"true")"),
      with(R"("id":"A")", R"("id":7)"),
      with(R"("outputBookmark":"AA==")", R"("outputBookmark":"AA")"),
      with(R"("outputBookmark":"AA==")", R"("outputBookmark":"A A=")"),
      with(R"("isEnabled":true)", R"("isEnabled":true,"officeProfile":3)"),
      "[" + good + ",5]",
      good,
      "not json",
      "[" + good,
  };
  for (const auto& list : faults) EXPECT_THROW(WatchedFolder::decodeList(list), WatchedFolderListError) << list;
  // The unaltered object is accepted, so the refusals above come from the changes made to it.
  EXPECT_EQ(WatchedFolder::decodeList("[" + good + "]").size(), 1u);
}

TEST(WatchedFolder, SettingsFileWithABadModeIsRefusedAndLeftAsItWas) {
  TempFolder folder;
  const fs::path file = folder / "Calverin.conf";
  // As QSettings writes a byte array: quoted, inner quotes escaped.
  std::ofstream(file) << "[General]\nwatchedFolders=\"@ByteArray([{\\\"id\\\":\\\"A\\\",\\\"name\\\":\\\"N\\\","
                         "\\\"inputBookmark\\\":\\\"AA==\\\",\\\"outputBookmark\\\":\\\"AA==\\\",\\\"profileID\\\":"
                         "\\\"p\\\",\\\"mode\\\":\\\"sometimes\\\",\\\"isEnabled\\\":true}])\"\n";
  // Both temporary strings live until the whole expression ends, so the pointer stays valid while
  // the hash is computed.
  const auto before =
      crypto::sha256(ByteView(reinterpret_cast<const std::uint8_t*>(readFile(file).data()), readFile(file).size()));
  const auto settings = IniSettings::load(file);
  // Shows that the value was found and unescaped, so the error below comes from its content and
  // not from a missing key.
  ASSERT_TRUE(settings.string(WatchedFolder::settingsKey).has_value());
  EXPECT_THROW(WatchedFolder::stored(settings), WatchedFolderListError);
  const std::string after = readFile(file);
  EXPECT_EQ(crypto::sha256(ByteView(reinterpret_cast<const std::uint8_t*>(after.data()), after.size())), before);

  // No stored value is a different answer from a bad one: nothing is returned and nothing is
  // thrown.
  EXPECT_EQ(WatchedFolder::stored(InMemorySettings{}), std::nullopt);
  InMemorySettings good;
  good.set(std::string(WatchedFolder::settingsKey), WatchedFolder::encodeList({sample("Office")}));
  EXPECT_EQ(WatchedFolder::stored(good), std::vector<WatchedFolder>{sample("Office")});
}

TEST(WatchedFolder, UnattendedWritingNeedsModeAllowanceAndAcknowledgement) {
  // Each variant is copied from the allowed one and differs in one respect, so each refusal below
  // has a single cause. A missing profile, passed as a null pointer, refuses as well.
  RedactionProfile allowed;
  allowed.allowUnattended = true;
  allowed.acknowledgedUnattendedOn = "2026-01-02";
  RedactionProfile neverAcknowledged = allowed;
  neverAcknowledged.acknowledgedUnattendedOn.reset();
  RedactionProfile notAllowed = allowed;
  notAllowed.allowUnattended = false;
  WatchedFolder writes = sample(std::nullopt);
  WatchedFolder queues = writes;
  queues.mode = WatchedFolder::Mode::queueForReview;
  EXPECT_TRUE(writes.canWriteUnattended(&allowed));
  EXPECT_FALSE(writes.canWriteUnattended(&neverAcknowledged));
  EXPECT_FALSE(writes.canWriteUnattended(&notAllowed));
  EXPECT_FALSE(writes.canWriteUnattended(nullptr));
  EXPECT_FALSE(queues.canWriteUnattended(&allowed));
}

TEST(WatchRouter, AcceptsOnlyRegularInputFilesThatAreNotOwnOutputs) {
  TempFolder folder;
  struct Case {
    std::string name;
    std::string pattern;
    bool taken;
  };
  // An own output is known by what its name pattern leaves without the placeholders: "{name}
  // redacted" leaves " redacted", which "contract redacted" contains. "{date} {name}" leaves only
  // a space; that name has one too and is still taken, so a blank rest marks nothing. Extensions
  // match in either case.
  const std::vector<Case> cases{
      {"contract.pdf", "{name} redacted", true},
      {"contract redacted.pdf", "{name} redacted", false},
      {"contract redacted.pdf", "{name}", true},
      {"contract redacted.pdf", "{date} {name}", true},
      // What is left of the pattern is compared as a whole (" -  final" here), not piece by piece.
      {"x - 2026 final.pdf", "{name} - {date} final", true},
      {"x -  final.pdf", "{name} - {date} final", false},
      {"Scan.PDF", "{name} redacted", true},
      {"photo.JPEG", "{name}", true},
      {"photo.heic", "{name}", true},
      {"page.tif", "{name}", true},
      {".hidden.pdf", "{name}", false},
      {"letter.docx", "{name}", false},
      {"noextension", "{name}", false},
  };
  for (const auto& c : cases) {
    // The file has to exist, because accepts also refuses a path with nothing there, as the last
    // check shows.
    touch(folder / c.name);
    EXPECT_EQ(WatchRouter::accepts(folder / c.name, c.pattern), c.taken) << c.name << " / " << c.pattern;
  }
  EXPECT_FALSE(WatchRouter::accepts(folder / "missing.pdf", "{name}"));
}

TEST(WatchRouter, RefusesPipesLinksAndFoldersWithoutOpeningThem) {
  TempFolder folder, outside;
  // All three names end in .pdf, so only the kind of file can refuse them. Opening a pipe that has
  // no writer would block, and the test would hang instead of failing.
  ASSERT_EQ(::mkfifo((folder / "pipe.pdf").c_str(), 0600), 0);
  touch(outside / "secret.pdf");
  fs::create_symlink(outside / "secret.pdf", folder / "link.pdf");
  fs::create_directory(folder / "folder.pdf");
  EXPECT_FALSE(WatchRouter::accepts(folder / "pipe.pdf", "{name}"));
  EXPECT_FALSE(WatchRouter::accepts(folder / "link.pdf", "{name}"));
  EXPECT_FALSE(WatchRouter::accepts(folder / "folder.pdf", "{name}"));
}

TEST(WatchRouter, CurrentOutputIsFoundUnderItsNameOrANumberedVariant) {
  TempFolder input, first, second;
  touch(input / "report.docx");
  // The reference for all times below. The outputs are set a few hundred nanoseconds or less
  // around it, so comparing whole seconds would give wrong answers.
  setModified(input / "report.docx", 1'800'000'000, 500);

  // No report.pdf: report 2.pdf alone does not count.
  touch(first / "report 2.pdf");
  // Far newer than the input and still not counted, because the numbered variant is considered
  // only where the plain name exists.
  setModified(first / "report 2.pdf", 1'900'000'000, 0);
  EXPECT_FALSE(WatchRouter::hasCurrentOutput(input / "report.docx", "report.pdf", {first.path()}));

  // report.pdf older (by nanoseconds), report 2.pdf newer.
  touch(first / "report.pdf");
  setModified(first / "report.pdf", 1'800'000'000, 499);
  EXPECT_TRUE(WatchRouter::hasCurrentOutput(input / "report.docx", "report.pdf", {first.path()}));
  // Now both outputs are older than the input, by 1 and by 400 nanoseconds, so neither is current.
  setModified(first / "report 2.pdf", 1'800'000'000, 100);
  EXPECT_FALSE(WatchRouter::hasCurrentOutput(input / "report.docx", "report.pdf", {first.path()}));

  // Equal times count as current; a later folder is tried after an earlier one.
  touch(second / "report");
  setModified(second / "report", 1'800'000'000, 500);
  // The first folder holds report.pdf but nothing called plain "report", so the answer has to come
  // from the second.
  EXPECT_TRUE(WatchRouter::hasCurrentOutput(input / "report.docx", "report", {first.path(), second.path()}));
  EXPECT_FALSE(WatchRouter::hasCurrentOutput(input / "missing.docx", "report", {first.path(), second.path()}));
}

TEST(WatchRouter, OutputWithAProblemGoesToNeedsAttention) {
  DocumentRecord passed;
  // One page is needed, since a record without any goes to needs-attention whatever else it says.
  // A default page counts as passed, and the copy below differs from it only in the check after
  // writing.
  passed.units.emplace_back();
  DocumentRecord failed = passed;
  failed.units[0].verificationAfterWrite.outcome = VerificationOutcome::failed({});
  const fs::path good = "/out/a.pdf", attention = "/out/needs-attention/a.pdf";
  EXPECT_EQ(WatchRouter::destination(passed, good, attention), std::make_pair(good, std::optional<std::string>()));
  const auto [where, reason] = WatchRouter::destination(failed, good, attention);
  EXPECT_EQ(where, attention);
  EXPECT_EQ(reason, failed.problems());
  // The comparison above would also hold if both sides were empty, so this makes sure that a
  // reason was given.
  ASSERT_TRUE(reason.has_value());
  // A record without pages proved nothing.
  EXPECT_EQ(WatchRouter::destination(DocumentRecord{}, good, attention).first, attention);
}

// Unattended, a page with lines nobody could read, or a page not searched for every user
// pattern, passed no one's eye: its output is held back however its checks went, and the record
// says how many lines on which pages.
TEST(WatchRouter, UnreadLinesAndUnsearchedPagesGoToNeedsAttention) {
  const fs::path good = "/out/a.pdf", attention = "/out/needs-attention/a.pdf";
  // The index counts from 0, while the messages below count pages from 1.
  auto page = [](std::int64_t index, std::int64_t unread, std::int64_t skipped) {
    UnitRecord unit;
    unit.unit.pageIndex = index;
    unit.coverage = CoverageRecord{unread, {}, {"eng"}, 0, skipped};
    return unit;
  };
  struct Case {
    std::vector<UnitRecord> units;
    std::optional<std::string> problem;
  };
  // Counts are summed over the pages and only affected pages are named: 2, 0 and 1 unread lines
  // give "3 lines on pages 1 and 3". One and several have their own wording, and two problems on a
  // page are joined by a semicolon.
  const std::vector<Case> cases{
      {{page(0, 0, 0), page(1, 0, 0)}, std::nullopt},
      {{page(0, 1, 0)}, "1 line on page 1 could not be read"},
      {{page(0, 2, 0), page(1, 0, 0), page(2, 1, 0)}, "3 lines on pages 1 and 3 could not be read"},
      {{page(0, 1, 0), page(1, 1, 0), page(2, 1, 0)}, "3 lines on pages 1, 2 and 3 could not be read"},
      {{page(0, 0, 2)}, "2 user patterns were not searched for on page 1 (their time ran out)"},
      {{page(0, 1, 1)},
       "1 line on page 1 could not be read; 1 user pattern was not searched for on page 1 (their time ran out)"},
  };
  for (const auto& c : cases) {
    DocumentRecord record;
    record.units = c.units;
    // Makes sure that no check failed, so only the coverage can send the output to
    // needs-attention.
    ASSERT_FALSE(record.problems()) << "every check passed";
    EXPECT_EQ(record.coverageProblems(), c.problem);
    const auto [where, reason] = WatchRouter::destination(record, good, attention);
    EXPECT_EQ(where, c.problem ? attention : good) << c.problem.value_or("");
    EXPECT_EQ(reason, c.problem);
  }
}

}  // namespace watched_folder_tests
