// End-to-end: the built program on real and hostile files, its streams and
// exit statuses, and what it leaves on disk.

#include "RunSupport.h"
#include "Verifying.h"

#include <nlohmann/json.hpp>

#include "duzadezi/Zip/ZipWriter.h"

#include <algorithm>

#include <gtest/gtest.h>
#include "CalverinTestCorpora.h"

using namespace rezitest;

namespace {

// Tests compare this in two ways: rfind(prefix, 0) == 0 only asks that the error output starts
// with it, while an exact comparison also fixes the wording and the closing newline.
const std::string prefix = "calverin-rezi: ";

// The text is read from the source tree at run time, so new usage wording needs a new golden file
// but no change here. Callers add the final newline that the program prints after it.
std::string usageText() {
  return slurp(fs::path(CALVERIN_SOURCE_DIR) / "calverin-rezi" / "tests" / "golden" / "usage.txt");
}

// Makes the missing parent folders first, because copy_file does not. copy_file without options
// also throws when the target exists, so one name can be used once per folder. Returns the full
// path of the copy; an empty `as` keeps the corpus name.
fs::path copyIn(const std::string& corpusName, const fs::path& folder, const std::string& as = "") {
  const fs::path target = folder / (as.empty() ? corpusName : as);
  fs::create_directories(target.parent_path());
  fs::copy_file(corpus(corpusName), target);
  return target;
}

// Run through python(): python-docx raises on a package it cannot open, which ends the interpreter
// with a nonzero status, so 0 means the file opened.
const char* opensInWord = "import docx,sys; docx.Document(sys.argv[1])";

// With the verifier in the build, a sound output passes; without it, every output fails V-0.
int cleanStatus() { return calverin::rezi::verifierIsBuilt() ? 0 : 2; }

}  // namespace

TEST(Entry, UsageHelpAndUnknownCommands) {
  TempFolder folder;
  const std::string usage = usageText();
  // Guards the comparisons below: with an empty golden text they would only check that a bare
  // newline was printed.
  ASSERT_FALSE(usage.empty());

  // Running without a command prints the same text on the same stream as asking for help; only the
  // status tells them apart, 1 here against 0 below.
  const auto none = run({}, folder.path());
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.out, usage + "\n");
  EXPECT_EQ(none.err, "");

  for (const std::string word : {"help", "-h", "--help"}) {
    const auto help = run({word}, folder.path());
    EXPECT_EQ(help.status, 0) << word;
    EXPECT_EQ(help.out, usage + "\n") << word;
    EXPECT_EQ(help.err, "") << word;
  }

  // Command names are matched by case, so HELP is unknown. The prefix is expected twice, before
  // the message and again before the usage text, and all of it goes to the error stream.
  const auto upper = run({"HELP"}, folder.path());
  EXPECT_EQ(upper.status, 1);
  EXPECT_EQ(upper.out, "");
  EXPECT_EQ(upper.err, prefix + "unknown command: HELP\n" + prefix + usage + "\n");
}

TEST(Entry, CommandLineMistakesEndWithStatusOne) {
  TempFolder folder;
  // Each row pairs the words with the exact message. No a.docx exists in the folder, so a message
  // about the option shows that option values are checked before the file is opened. In "inspect
  // --json" the flag does not count as a file. Both spellings, with s and with z, reach the same
  // command, whose message uses the s.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
      {{"inspect"}, "inspect needs at least one file"},
      {{"inspect", "--json"}, "inspect needs at least one file"},
      {{"clean"}, "clean needs at least one file"},
      {{"clean", "a.docx", "--hidden-cells", "Clear"}, "--hidden-cells is clear, unhide or keep"},
      {{"clean", "a.docx", "--tracked-changes", "yes"}, "--tracked-changes is accept or reject"},
      {{"pseudonymise"}, "pseudonymise needs --project <name>"},
      {{"pseudonymize", "a.docx"}, "pseudonymise needs --project <name>"},
      {{"pseudonymise", "--project", "p"}, "pseudonymise needs at least one file"},
      {{"restore"}, "restore needs --project <name>"},
      {{"project"}, "project list | forget <name>"},
      {{"project", "show"}, "project list | forget <name>"},
      {{"project", "forget"}, "project forget <name>"},
  };
  for (const auto& [words, message] : cases) {
    const auto result = run(words, folder.path());
    EXPECT_EQ(result.status, 1) << words[0];
    EXPECT_EQ(result.out, "") << words[0];
    // Compared whole, so a second line, such as the usage text that follows an unknown command,
    // would fail here.
    EXPECT_EQ(result.err, prefix + message + "\n") << words[0];
  }
  // Nothing was read or made: the bad option stops clean before any file.
  EXPECT_TRUE(entries(folder.path()).empty());
}

TEST(Inspect, TextReportOfARealDocument) {
  CALVERIN_SKIP_WITHOUT_CORPORA();
  TempFolder folder;
  copyIn("dirty.docx", folder.path());
  const auto result = run({"inspect", "dirty.docx"}, folder.path());
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  // rfind with position 0 can only match at the start, so this is a starts-with test: the heading
  // must be the first thing printed.
  EXPECT_EQ(result.out.rfind("dirty.docx — DOCX\n", 0), 0u) << result.out;
  EXPECT_NE(result.out.find("  examined "), std::string::npos);
  EXPECT_NE(result.out.find(" unrecognised, which Clean removes\n"), std::string::npos);
  // The last two characters are both newlines, so a report closes with an empty line.
  EXPECT_EQ(result.out.substr(result.out.size() - 2), "\n\n");
  // Finding lines: id and risk in columns of six.
  EXPECT_EQ(result.out.find("  PKG-1 "), std::string::npos);
  // Inspect only reads: the input must still be the only entry in the folder.
  EXPECT_EQ(entries(folder.path()), std::vector<std::string>{"dirty.docx"});
}

// The program reads documents from anywhere with the network switched off: its status, read while
// it is ended but not yet reaped, shows the filter in force.
TEST(Inspect, ReadsDocumentsWithTheNetworkSwitchedOff) {
  CALVERIN_SKIP_WITHOUT_CORPORA();
  TempFolder folder;
  copyIn("dirty.docx", folder.path());
  // The program is spawned by hand because the test needs the ended process to stay unreaped for a
  // moment. The file actions run in the child: its input and output go to /dev/null, and the
  // change of folder makes the relative name dirty.docx resolve.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&actions, folder.path().c_str());
  std::vector<std::string> words{reziBinary(), "inspect", "dirty.docx"};
  // The pointers lead into the strings of `words`, so that vector must stay unchanged until the
  // spawn is done. The closing null pointer marks the end of the list for posix_spawn.
  std::vector<char*> argv;
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, reziBinary().c_str(), &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  siginfo_t ended{};
  // WNOWAIT waits for the end but leaves the child as a zombie, which keeps its /proc entry
  // readable. An ordinary wait would reap it, and the status read on the next line would find
  // nothing.
  ASSERT_EQ(waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOWAIT), 0);
  const std::string status = slurp("/proc/" + std::to_string(pid) + "/status");
  // Reaps the child now that its status text is copied. The result can be dropped, since `ended`
  // already holds the exit code.
  waitpid(pid, nullptr, 0);
  EXPECT_EQ(ended.si_code, CLD_EXITED);
  EXPECT_EQ(ended.si_status, 0);
  // On Linux the value 2 in this line stands for filter mode. The newlines on both sides pin the
  // whole line. This proves that a filter is loaded, not which calls it stops.
  EXPECT_NE(status.find("\nSeccomp:\t2\n"), std::string::npos) << status;
}

TEST(Inspect, JSONArrayInCommandLineOrder) {
  CALVERIN_SKIP_WITHOUT_CORPORA();
  TempFolder folder;
  copyIn("dirty.docx", folder.path());
  copyIn("revision.docx", folder.path());
  // The flag stands between the two files, so options may come anywhere among them. revision.docx
  // is named before dirty.docx, so an array sorted by name would fail the order checks below.
  const auto result = run({"inspect", "revision.docx", "--json", "dirty.docx"}, folder.path());
  ASSERT_EQ(result.status, 0) << result.err;
  const auto array = nlohmann::json::parse(result.out);
  ASSERT_TRUE(array.is_array());
  ASSERT_EQ(array.size(), 2u);
  EXPECT_EQ(array[0]["file"], "revision.docx");
  EXPECT_EQ(array[1]["file"], "dirty.docx");
  for (const auto& object : array) {
    EXPECT_EQ(object["format"], "docx");
    EXPECT_EQ(object["can_clean"], true);
    for (const char* member : {"findings", "decisions_needed", "unrecognised_parts", "not_examined_parts"})
      EXPECT_TRUE(object[member].is_array()) << member;
  }
  // Searching the serialised text finds the decision's name without tying the test to the shape of
  // the objects around it.
  EXPECT_NE(array[0]["decisions_needed"].dump().find("trackedChanges"), std::string::npos);
  // The text form lists the same decision.
  const auto text = run({"inspect", "revision.docx"}, folder.path());
  EXPECT_NE(text.out.find("  decide: "), std::string::npos) << text.out;
}

TEST(Inspect, NamesFromDiskAreEscaped) {
  CALVERIN_SKIP_WITHOUT_CORPORA();
  TempFolder folder;
  // ESC ] 0 ; up to BEL is the sequence with which a terminal sets its window title. Both control
  // bytes are legal in a Linux file name, so the name reaches the program unchanged.
  const std::string hostile = "x\x1b]0;owned\x07.docx";
  copyIn("dirty.docx", folder.path(), hostile);
  const auto result = run({"inspect", hostile}, folder.path());
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out.find('\x1b'), std::string::npos);
  // Each control byte comes out as four visible characters. The doubled backslash in this literal
  // is a single one in the output, as in \x1B.
  EXPECT_EQ(result.out.rfind("x\\x1B]0;owned\\x07.docx — DOCX\n", 0), 0u) << result.out;
}

TEST(Clean, OpenTrackedChangesNeedADecisionAndWriteNothing) {
  CALVERIN_SKIP_WITHOUT_CORPORA();
  TempFolder folder;
  copyIn("revision.docx", folder.path() / "in");
  // Runs once without and once with --strict, because strict gives no answer to tracked changes.
  // --keep-anyway does not stand in for that answer either, so both runs end with status 3.
  for (const std::vector<std::string>& extra : {std::vector<std::string>{}, std::vector<std::string>{"--strict"}}) {
    std::vector<std::string> words{"clean", "in/revision.docx", "--report", "--keep-anyway"};
    words.insert(words.end(), extra.begin(), extra.end());
    const auto result = run(words, folder.path());
    EXPECT_EQ(result.status, 3) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err.rfind(prefix, 0), 0u);
    // Not even an export folder may appear. The second pass works in the same folder, so it would
    // also show anything the first had left.
    EXPECT_EQ(entries(folder.path()), (std::vector<std::string>{"in", "in/revision.docx"}));
  }
}

TEST(Clean, UnsupportedEncryptedAndDamagedFilesWriteNothing) {
  CALVERIN_SKIP_WITHOUT_CORPORA();
  TempFolder folder;
  const fs::path in = folder.path() / "in";
  fs::create_directories(in);
  // An encrypted Office file is a compound file, like the old binary formats.
  std::string compound("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
  // Zeros fill the file up to 4096 bytes, so the signature is all there is to recognise it by.
  compound.resize(4096, '\0');
  spit(in / "locked.docx", compound);
  spit(in / "notes.docx", "just some text, not a package\n");
  const std::string real = slurp(corpus("dirty.docx"));
  // A ZIP archive keeps its central directory at the end, so the first half of the file has lost
  // the list of its entries.
  spit(in / "cut.docx", real.substr(0, real.size() / 2));
  std::string scrambled = real;
  // Flips bits in 64 bytes starting a third of the way in. XOR with a nonzero value changes each
  // byte it touches, and the length of the file stays the same.
  for (std::size_t i = scrambled.size() / 3; i < scrambled.size() / 3 + 64; ++i)
    scrambled[i] = static_cast<char>(scrambled[i] ^ 0x5A);
  spit(in / "scrambled.docx", scrambled);

  // Taken after the four inputs are written and compared after all the runs, so any output, folder
  // or pending file from any of them shows up.
  const auto before = entries(folder.path());
  for (const std::string name : {"locked.docx", "notes.docx"}) {
    for (const std::string command : {"inspect", "clean"}) {
      const auto result = run({command, "in/" + name}, folder.path());
      EXPECT_EQ(result.status, 4) << command << " " << name << ": " << result.err;
      EXPECT_EQ(result.out, "");
      EXPECT_EQ(result.err.rfind(prefix, 0), 0u);
      // Asks for more than ten characters after the prefix: some real message must be there, but
      // its wording is left open.
      EXPECT_GT(result.err.size(), prefix.size() + 10);
    }
  }
  for (const std::string name : {"cut.docx", "scrambled.docx"}) {
    for (const std::string command : {"inspect", "clean"}) {
      // Tracked changes are answered in advance, so an open decision cannot be what ends the
      // command; the damage has to be.
      const auto result = run({command, "in/" + name, "--keep-anyway", "--tracked-changes", "accept"}, folder.path());
      EXPECT_NE(result.status, 0) << command << " " << name;
      // Status 2 belongs to an output that was made and then failed verification. Damaged input
      // must be turned down earlier, so neither 0 nor 2 is accepted, while the exact error status
      // is left open.
      EXPECT_NE(result.status, 2) << command << " " << name << ": " << result.out;
      EXPECT_EQ(result.err.rfind(prefix, 0), 0u) << result.err;
    }
  }
  EXPECT_EQ(entries(folder.path()), before);
}

TEST(Clean, UnverifiedOutputIsNeverDelivered) {
  CALVERIN_SKIP_WITHOUT_CORPORA();
  // The V-0 failure checked below arises only in a build without the verifier, so the test has no
  // subject in the other build.
  if (calverin::rezi::verifierIsBuilt()) GTEST_SKIP() << "the verifier is built: outputs are verified";
  TempFolder folder;
  copyIn("dirty.docx", folder.path() / "in");
  const auto result = run({"clean", "in/dirty.docx", "--report", "--tracked-changes", "accept"}, folder.path());
  EXPECT_EQ(result.status, 2) << result.err;
  // The input is shown by its file name alone, without the "in/" that was typed, and "(nothing
  // written)" takes the place of the output path.
  EXPECT_EQ(result.out.rfind("dirty.docx → (nothing written)  [FAILED verification — not delivered]\n", 0), 0u)
      << result.out;
  EXPECT_NE(result.out.find("\n  V-0 failed: "), std::string::npos);
  // --report was asked for, but a report goes only with an output that was written, so no report
  // line may appear.
  EXPECT_EQ(result.out.find("report:"), std::string::npos);
  EXPECT_EQ(entries(folder.path()), (std::vector<std::string>{"in", "in/dirty.docx"}));
}

TEST(Clean, KeptAnywayOutputOpensAndCarriesItsReport) {
  CALVERIN_SKIP_WITHOUT_CORPORA();
  TempFolder folder;
  const fs::path input = copyIn("dirty.docx", folder.path() / "in");
  const std::string original = slurp(input);
  // --keep-anyway has the output written in either build, so the same checks on the files serve
  // both; only the status and the bracketed text differ.
  const auto result =
      run({"clean", "in/dirty.docx", "--out", "out", "--report", "--keep-anyway", "--tracked-changes", "reject"},
          folder.path());
  EXPECT_EQ(result.status, cleanStatus()) << result.out << result.err;
  const fs::path output = folder.path() / "out" / "dirty.docx";
  const fs::path report = folder.path() / "out" / "dirty.report.json";
  // The first text is left open after "[verified", so whatever follows it on that line is not
  // compared. The second is the complete marker.
  const std::string status =
      calverin::rezi::verifierIsBuilt() ? "  [verified" : "  [FAILED verification — kept anyway]";
  // --out was given as the relative "out", yet the line must show the path with the run's folder
  // in front.
  EXPECT_EQ(result.out.rfind("dirty.docx → " + output.string() + status, 0), 0u) << result.out;
  EXPECT_NE(result.out.find("  report: " + report.string() + "\n"), std::string::npos) << result.out;
  ASSERT_TRUE(fs::is_regular_file(output));
  EXPECT_EQ(python(opensInWord, output), 0);
  const auto json = nlohmann::json::parse(slurp(report));
  EXPECT_EQ(json["schemaVersion"], "calverin-rezi-report/2");
  // The input must be byte for byte what it was, whatever happened to the output.
  EXPECT_EQ(slurp(input), original);
  // Only the output and its report: no pending files left behind.
  EXPECT_EQ(entries(folder.path() / "out"), (std::vector<std::string>{"dirty.docx", "dirty.report.json"}));
}

// Two outputs that differ only in extension each keep their own report.
TEST(Clean, ReportsOfSameNamedFilesStayApart) {
  CALVERIN_SKIP_WITHOUT_CORPORA();
  TempFolder folder;
  copyIn("dirty.docx", folder.path() / "in");
  copyIn("dirty.odt", folder.path() / "in");
  const auto result = run({"clean", "in/dirty.docx", "in/dirty.odt", "--out", "out", "--report", "--keep-anyway",
                           "--tracked-changes", "accept"},
                          folder.path());
  EXPECT_EQ(result.status, cleanStatus()) << result.out << result.err;
  // Both outputs have the stem "dirty". The first takes dirty.report.json; the second keeps its
  // extension in the report name and becomes dirty.odt.report.json, so it does not overwrite the
  // first.
  const fs::path first = folder.path() / "out" / "dirty.report.json";
  const fs::path second = folder.path() / "out" / "dirty.odt.report.json";
  EXPECT_NE(result.out.find("  report: " + first.string() + "\n"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("  report: " + second.string() + "\n"), std::string::npos) << result.out;
  EXPECT_EQ(entries(folder.path() / "out"),
            (std::vector<std::string>{"dirty.docx", "dirty.odt", "dirty.odt.report.json", "dirty.report.json"}));
  const auto docx = nlohmann::json::parse(slurp(first));
  const auto odt = nlohmann::json::parse(slurp(second));
  // Reading the format inside each report shows that it describes the file it is named after,
  // which the two names alone would not prove.
  EXPECT_EQ(docx["input"]["format"], "docx");
  EXPECT_EQ(odt["input"]["format"], "odt");
}

TEST(Clean, ReportNeverGoesThroughAPlantedLink) {
  CALVERIN_SKIP_WITHOUT_CORPORA();
  TempFolder folder;
  copyIn("dirty.docx", folder.path() / "in");
  fs::create_directories(folder.path() / "out");
  spit(folder.path() / "victim.txt", "keep me");
  // The link stands at exactly the path the report would take and leads to a file outside the
  // output folder.
  fs::create_symlink(folder.path() / "victim.txt", folder.path() / "out" / "dirty.report.json");
  const auto result =
      run({"clean", "in/dirty.docx", "--out", "out", "--report", "--keep-anyway", "--tracked-changes", "accept"},
          folder.path());
  EXPECT_EQ(result.status, 1) << result.out;
  EXPECT_EQ(result.err.rfind(prefix, 0), 0u);
  // Two ways of going wrong are told apart: writing through the link would change victim.txt, and
  // replacing the link would leave a regular file where the next check wants a link.
  EXPECT_EQ(slurp(folder.path() / "victim.txt"), "keep me");
  EXPECT_TRUE(fs::is_symlink(folder.path() / "out" / "dirty.report.json"));
}

TEST(Clean, OutputFolderMayNotBeAnInputFolder) {
  CALVERIN_SKIP_WITHOUT_CORPORA();
  TempFolder folder;
  copyIn("dirty.docx", folder.path() / "in");
  // in/../in is the input's own folder under another spelling, so comparing the typed words "in"
  // and "in/../in" would not notice that they are the same place.
  const auto result = run(
      {"clean", "in/dirty.docx", "--out", "in/../in", "--keep-anyway", "--tracked-changes", "accept"}, folder.path());
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err.rfind(prefix, 0), 0u);
  // The refusal comes before any writing: the input is still the only file, with no second copy
  // beside it.
  EXPECT_EQ(entries(folder.path()), (std::vector<std::string>{"in", "in/dirty.docx"}));
}

TEST(Clean, SampleLetterLosesItsHiddenContent) {
  TempFolder folder;
  const fs::path in = folder.path() / "in";
  fs::create_directories(in);
  // The sample comes from the source tree, so this test runs without the corpora and has no skip.
  fs::copy_file(fs::path(CALVERIN_SOURCE_DIR) / "samples" / "letter.docx", in / "letter.docx");
  const auto inspected = run({"inspect", "in/letter.docx"}, folder.path());
  ASSERT_EQ(inspected.status, 0) << inspected.err;

  // Neither --out nor --tracked-changes is given. Strict does not answer tracked changes, so the
  // run could end with status 3 if the sample had any open.
  const auto result = run({"clean", "in/letter.docx", "--strict", "--keep-anyway"}, folder.path());
  EXPECT_EQ(result.status, cleanStatus()) << result.out << result.err;
  // Without --out the output goes into a folder named "Calverin Exports" next to the input. The
  // space in that name is why the shell commands below put the paths in quotes.
  const fs::path output = in / "Calverin Exports" / "letter.docx";
  ASSERT_TRUE(fs::is_regular_file(output)) << result.out << result.err;
  EXPECT_EQ(python(opensInWord, output), 0);
  // No part of the package still holds the author, the reviewer, the comment or the hidden run.
  const char* leftovers =
      "import sys,zipfile; z=zipfile.ZipFile(sys.argv[1]); "
      "data=b\"\".join(z.read(n) for n in z.namelist()); "
      "sys.exit(any(w in data for w in (b\"P. Fictief\", b\"Jan Reviewer\", b\"legal first\", b\"margin 42\", "
      "b\"confidential\")))";
  // The script joins the unpacked bytes of all entries, since a search of the compressed file
  // would miss the words. sys.exit turns True into status 1, so 0 means that none of the phrases
  // was found.
  EXPECT_EQ(python(leftovers, output), 0);
  // Three -s switches make exiftool print bare values without tag names, so a file that has none
  // of these properties yields an empty string.
  const auto exiftool = [](const fs::path& file) {
    const std::string command =
        "exiftool -s -s -s -Creator -LastModifiedBy -Description -Keywords -Title '" + file.string() + "' 2>/dev/null";
    std::string exif;
    // A pipe that cannot be opened also yields an empty string, as does a missing exiftool. The
    // check on the original file below rules both out before an empty answer is trusted.
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
      char buffer[256];
      while (std::fgets(buffer, sizeof buffer, pipe)) exif += buffer;
      ::pclose(pipe);
    }
    return exif;
  };
  // exiftool reads the original's properties, so an empty answer for the output means something.
  ASSERT_NE(exiftool(in / "letter.docx").find("Pim Fictief"), std::string::npos);
  EXPECT_EQ(exiftool(output), "");

  // LibreOffice opens it too, with the visible text and without the hidden run.
  const fs::path converted = folder.path() / "converted";
  // LibreOffice gets a profile folder of its own, apart from the user's settings and any running
  // instance. timeout ends it after 180 seconds and kills it 10 seconds later if it is still
  // there; either way the status is nonzero and the assertion stops the test.
  const std::string soffice = "cd '" + folder.path().string() +
                              "' && timeout -k 10 180 soffice --headless -env:UserInstallation=file://" +
                              (folder.path() / "profile").string() + " --convert-to txt:Text --outdir '" +
                              converted.string() + "' '" + output.string() + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(soffice.c_str()), 0);
  const std::string text = slurp(converted / "letter.txt");
  // The visible sentence is checked first: the absence of the hidden words means something only if
  // the conversion produced the letter's text.
  EXPECT_NE(text.find("Thank you for your order of 12 March."), std::string::npos) << text;
  EXPECT_EQ(text.find("margin 42"), std::string::npos) << text;
}

TEST(Clean, WorkbookWithAHiddenSheetNeedsAnAnswer) {
  TempFolder folder;
  const fs::path book = folder.path() / "in" / "book.xlsx";
  fs::create_directories(book.parent_path());
  const char* make =
      "import openpyxl,sys; wb=openpyxl.Workbook(); ws=wb.active; ws.title=\"Prices\"; ws[\"A1\"]=\"Item\"; "
      "h=wb.create_sheet(\"Margins\"); h[\"A1\"]=\"secret margin\"; h.sheet_state=\"hidden\"; "
      "wb.properties.creator=\"Pim Fictief\"; wb.save(sys.argv[1])";
  // The workbook is built on the spot with one visible sheet, one hidden sheet and a creator
  // property, so the test needs no corpus file.
  ASSERT_EQ(python(make, book), 0);

  const auto inspected = run({"inspect", "in/book.xlsx"}, folder.path());
  EXPECT_EQ(inspected.status, 0);
  EXPECT_NE(inspected.out.find("book.xlsx — XLSX\n"), std::string::npos) << inspected.out;
  EXPECT_NE(inspected.out.find("\n  decide: "), std::string::npos) << inspected.out;

  // Neither --hidden-sheets nor --strict is given, so the hidden sheet stays an open question and
  // clean stops with status 3 before it writes the book.
  const auto open = run({"clean", "in/book.xlsx", "--out", "out"}, folder.path());
  EXPECT_EQ(open.status, 3);
  EXPECT_EQ(open.out, "");
  EXPECT_FALSE(fs::exists(folder.path() / "out" / "book.xlsx"));

  // Strict answers the question by removing hidden sheets. --keep-anyway is left out, so in a
  // build without the verifier the output is held back.
  const auto strict = run({"clean", "in/book.xlsx", "--out", "out", "--strict"}, folder.path());
  EXPECT_EQ(strict.status, cleanStatus()) << strict.out << strict.err;
  const fs::path output = folder.path() / "out" / "book.xlsx";
  // A missing output is accepted only in the build without the verifier; with it, the file must be
  // there to be examined.
  ASSERT_TRUE(fs::exists(output) || !calverin::rezi::verifierIsBuilt());
  if (fs::exists(output)) {
    const char* check =
        "import openpyxl,sys; wb=openpyxl.load_workbook(sys.argv[1]); "
        "sys.exit(wb.sheetnames != [\"Prices\"] or wb.properties.creator == \"Pim Fictief\")";
    // The script exits with True, status 1, unless "Prices" is the only sheet left and the creator
    // is gone, so 0 confirms both.
    EXPECT_EQ(python(check, output), 0);
  }
}

TEST(Inspect, AnErrorStopsAtThatFileAndKeepsEarlierText) {
  CALVERIN_SKIP_WITHOUT_CORPORA();
  TempFolder folder;
  copyIn("dirty.docx", folder.path());
  copyIn("revision.docx", folder.path());
  spit(folder.path() / "notes.docx", "plain text\n");

  // The file that cannot be read stands in the middle. Text is printed file by file, so the first
  // report is already out when the error comes, and the third file must not be mentioned.
  const auto text = run({"inspect", "dirty.docx", "notes.docx", "revision.docx"}, folder.path());
  EXPECT_EQ(text.status, 4);
  EXPECT_EQ(text.out.rfind("dirty.docx — DOCX\n", 0), 0u);
  EXPECT_EQ(text.out.find("revision.docx"), std::string::npos);
  EXPECT_EQ(text.err.rfind(prefix, 0), 0u);
  // Exactly one newline means one error line: the command stops there and does not go on to report
  // about the rest.
  EXPECT_EQ(std::count(text.err.begin(), text.err.end(), '\n'), 1);

  // The JSON form prints nothing when any file fails.
  const auto json = run({"inspect", "--json", "dirty.docx", "notes.docx"}, folder.path());
  EXPECT_EQ(json.status, 4);
  // dirty.docx comes first and can be read, yet nothing of it is printed here, unlike in the text
  // form above.
  EXPECT_EQ(json.out, "");
}

TEST(Clean, AnErrorKeepsEarlierOutputsAndStopsThere) {
  CALVERIN_SKIP_WITHOUT_CORPORA();
  TempFolder folder;
  copyIn("dirty.docx", folder.path() / "in");
  copyIn("revision.docx", folder.path() / "in");
  copyIn("comment.docx", folder.path() / "in");
  // Strict leaves tracked changes open, so revision.docx ends the run with status 3 between a file
  // that can be cleaned and one that is not reached.
  const auto result = run(
      {"clean", "in/dirty.docx", "in/revision.docx", "in/comment.docx", "--out", "out", "--strict", "--keep-anyway"},
      folder.path());
  // The second file has open tracked changes: the third is never looked at.
  EXPECT_EQ(result.status, 3) << result.out << result.err;
  // The output finished before the error stays on disk; a later failure does not undo it.
  EXPECT_TRUE(fs::exists(folder.path() / "out" / "dirty.docx"));
  EXPECT_FALSE(fs::exists(folder.path() / "out" / "revision.docx"));
  EXPECT_FALSE(fs::exists(folder.path() / "out" / "comment.docx"));
  EXPECT_EQ(result.out.find("comment.docx"), std::string::npos);
}

TEST(Clean, SeveralFilesAreDeliveredAndNamedInTheOrderGiven) {
  CALVERIN_SKIP_WITHOUT_CORPORA();
  TempFolder folder;
  // dirty.docx goes in twice, once under the shared name and once under its own, so the last check
  // can tell whose content same.docx received.
  copyIn("dirty.docx", folder.path() / "in" / "a", "same.docx");
  copyIn("comment.docx", folder.path() / "in" / "b", "same.docx");
  copyIn("dirty.docx", folder.path() / "in");
  const auto result =
      run({"clean", "in/a/same.docx", "in/b/same.docx", "in/dirty.docx", "--out", "out", "--strict", "--keep-anyway"},
          folder.path());
  EXPECT_EQ(result.status, 0) << result.out << result.err;
  // Names are taken in argument order, whichever file was ready first.
  const auto first = result.out.find("same.docx → " + (folder.path() / "out" / "same.docx").string());
  // The second file of the same name gets " 2" before its extension and does not replace the
  // first.
  const auto second = result.out.find("same.docx → " + (folder.path() / "out" / "same 2.docx").string());
  const auto third = result.out.find("dirty.docx → " + (folder.path() / "out" / "dirty.docx").string());
  ASSERT_NE(first, std::string::npos) << result.out;
  ASSERT_NE(second, std::string::npos) << result.out;
  ASSERT_NE(third, std::string::npos) << result.out;
  EXPECT_LT(first, second);
  EXPECT_LT(second, third);
  // The first output is the first input's: the cleaned copy of dirty.docx, not of comment.docx.
  EXPECT_EQ(slurp(folder.path() / "out" / "same.docx"), slurp(folder.path() / "out" / "dirty.docx"));
}

TEST(Clean, SeveralFilesAtOnceGiveTheBytesAndLinesOfOneAtATime) {
  CALVERIN_SKIP_WITHOUT_CORPORA();
  // Files cleaned together on the shared pool are written, verified and reported exactly as
  // each is when cleaned on its own.
  TempFolder folder;
  // The names all differ, so no output needs a number added, which would otherwise depend on which
  // files share a run.
  const std::vector<std::string> names{
      "comment.docx",  "dangling_rels.docx", "dirty.docx", "dirty_with_nsid.docx", "embedded.docx",
      "revision.docx", "dangling_rels.xlsx", "dirty.odt",  "embedded.odt",         "revision.odt"};
  std::vector<std::string> together{"clean"};
  for (const auto& name : names) together.push_back("in/" + copyIn(name, folder.path() / "in").filename().string());
  // Both ways of running get the same flags. Together they settle the open decisions and have the
  // outputs written in either build, so neither a question nor a held-back file can cause a
  // difference.
  const std::vector<std::string> flags{"--strict", "--tracked-changes", "accept", "--keep-anyway"};
  together.insert(together.end(), {"--out", "together"});
  together.insert(together.end(), flags.begin(), flags.end());
  const auto all = run(together, folder.path());
  ASSERT_EQ(all.status, cleanStatus()) << all.out << all.err;

  std::string lines;
  for (const auto& name : names) {
    // Each file gets a run of its own, but they all write into the one folder "alone", and their
    // printed lines are gathered in the same order as in the joint run.
    std::vector<std::string> one{"clean", "in/" + name, "--out", "alone"};
    one.insert(one.end(), flags.begin(), flags.end());
    const auto alone = run(one, folder.path());
    ASSERT_EQ(alone.status, cleanStatus()) << name << alone.out << alone.err;
    lines += alone.out;
  }
  const std::string from = (folder.path() / "alone").string(), to = (folder.path() / "together").string();
  // The lines name the full output path, so the folder has to be swapped before they can be
  // compared. The search goes on behind the inserted text: after ".../alone" becomes
  // ".../together", three characters longer, it resumes at the file name.
  for (std::size_t at = lines.find(from); at != std::string::npos; at = lines.find(from, at + to.size()))
    lines.replace(at, from.size(), to);
  EXPECT_EQ(all.out, lines);
  EXPECT_EQ(all.err, "");

  const auto written = entries(folder.path() / "together");
  // Stops here if the sets of names differ, since the loop below reads each name from both
  // folders.
  ASSERT_EQ(written, entries(folder.path() / "alone"));
  // One output per input and nothing else: no --report was given, so an eleventh entry would be a
  // leftover.
  EXPECT_EQ(written.size(), names.size());
  for (const auto& name : written)
    EXPECT_EQ(slurp(folder.path() / "together" / name), slurp(folder.path() / "alone" / name)) << name;
}

namespace {

// A Word package around the given main document part.
std::string wordPackage(const std::string& document) {
  duzadezi::ZipWriter writer;
  auto add = [&](const std::string& name, const std::string& text) {
    // The parts are deflated, which the tests of the packing limit depend on: stored entries would
    // be no smaller than their content.
    writer.add(name, std::vector<std::uint8_t>(text.begin(), text.end()), duzadezi::ZipWriter::Method::deflated);
  };
  // The content types and the root relationship are fixed and name word/document.xml as the main
  // part, so the files built here differ only in the document text passed in.
  add("[Content_Types].xml",
      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
      "<Override PartName=\"/word/document.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/></Types>");
  add("_rels/.rels",
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rId1\" "
      "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
      "Target=\"word/document.xml\"/></Relationships>");
  add("word/document.xml", document);
  const auto bytes = writer.finish();
  return std::string(bytes.begin(), bytes.end());
}

// Leaves the root element open; each caller adds the body and the closing tag.
const std::string wordRoot = "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">";

// An OpenDocument text whose many tracked insertions all stay open over all of its text.
std::string openChangesText(int count) {
  std::string paragraph;
  // All start marks come before the text and no end mark follows, so each span lies inside every
  // change. A count of 6000 gives 6000 spans under 6000 open changes, 36 million pairs, from less
  // than a megabyte of XML.
  for (int i = 0; i < count; ++i) paragraph += "<text:change-start text:change-id=\"c" + std::to_string(i) + "\"/>";
  for (int i = 0; i < count; ++i) paragraph += "<text:span>word " + std::to_string(i) + "</text:span>";
  const std::string content =
      "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
      "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
      "office:version=\"1.3\"><office:body><office:text><text:tracked-changes><text:changed-region "
      "text:id=\"c0\"><text:insertion><office:change-info><dc:creator>R</dc:creator></office:change-info>"
      "</text:insertion></text:changed-region></text:tracked-changes><text:p>" +
      paragraph + "</text:p></office:text></office:body></office:document-content>";
  const std::string manifest =
      "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" "
      "manifest:version=\"1.3\"><manifest:file-entry manifest:full-path=\"/\" "
      "manifest:media-type=\"application/vnd.oasis.opendocument.text\"/><manifest:file-entry "
      "manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/></manifest:manifest>";
  duzadezi::ZipWriter writer;
  // The order matters: OpenDocument wants mimetype as the first entry, uncompressed. Storing
  // content.xml as well keeps its packed size equal to its real size, so the packing limit is not
  // what refuses this file.
  for (const auto& [name, text] :
       std::vector<std::pair<std::string, std::string>>{{"mimetype", "application/vnd.oasis.opendocument.text"},
                                                        {"META-INF/manifest.xml", manifest},
                                                        {"content.xml", content}})
    writer.add(name, std::vector<std::uint8_t>(text.begin(), text.end()), duzadezi::ZipWriter::Method::stored);
  const auto bytes = writer.finish();
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace

// Every file the engine refuses as unsafe ends the command with status 4, and the message says
// which limit the file passed.
TEST(Entry, UnsafeFilesEndWithStatusFourAndNameTheLimit) {
  TempFolder folder;
  std::string nested;
  // 200000 times seven characters is 1.4 million bytes of one repeated tag, which deflate shrinks
  // by far more than 200 times. The tags are never closed, but the expected message is the one
  // about packing, so the size check has to come before the nesting matters.
  for (int i = 0; i < 200000; ++i) nested += "<w:sdt>";
  // The third document holds 60 << 20, or 62914560, equal letters in a single run of text: it is
  // well formed and flat, so only its packing can be the reason for refusal.
  std::vector<std::pair<std::string, std::string>> cases{
      {wordPackage("<!DOCTYPE w:document [<!ELEMENT w:document ANY>]>" + wordRoot + "<w:body/></w:document>"),
       "word/document.xml declares a document type, which office files never do"},
      {wordPackage(wordRoot + "<w:body>" + nested + "</w:body></w:document>"),
       "This file is packed far more tightly than any Word, Excel or LibreOffice document (word/document.xml "
       "would inflate to more than 200 times its packed size), so Calverin did not open it."},
      {wordPackage(wordRoot + "<w:body><w:p><w:r><w:t>" + std::string(60 << 20, 'a') +
                   "</w:t></w:r></w:p></w:body></w:document>"),
       "This file is packed far more tightly than any Word, Excel or LibreOffice document (word/document.xml "
       "would inflate to more than 200 times its packed size), so Calverin did not open it."},
  };
  // Beyond the limits, a file that would take far more work than its size explains.
  cases.emplace_back(openChangesText(6000),
                     "This file would take far longer to go through than any Word, Excel or LibreOffice document of "
                     "its size, so Calverin stopped and did not open it.");
  for (const auto& [bytes, message] : cases) {
    // Each case overwrites the same file, so the folder holds one input at a time.
    spit(folder.path() / "hostile.docx", bytes);
    for (const std::string command : {"inspect", "clean"}) {
      // --keep-anyway concerns outputs that fail verification and does not lift a refusal to open
      // the file, so both commands must give the same message.
      const auto result = run({command, "hostile.docx", "--keep-anyway"}, folder.path());
      EXPECT_EQ(result.status, 4) << command << ": " << result.err;
      EXPECT_EQ(result.out, "") << command;
      EXPECT_EQ(result.err, prefix + message + "\n") << command;
    }
  }
  // No export folder or pending file may remain from any of the runs. The two dotted names are
  // tolerated next to the input.
  for (const std::string& name : entries(folder.path()))
    EXPECT_TRUE(name == "hostile.docx" || name == ".stdout" || name == ".stderr") << name;
}
