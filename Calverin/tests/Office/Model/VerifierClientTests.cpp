// The verifier client against the real helper and against stand-ins that misbehave: every way of
// not answering properly must come back as a failed verification, with the helper reaped.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

#include <sys/stat.h>
#include <sys/wait.h>

#include "calverin/verifier/Wire.h"
#include "CalverinTestCorpora.h"
#include "duzadezi/Export.h"
#include "duzadezi/Pseudonymize.h"
#include "Office/Model/VerifierClient.h"
#include "TempFolder.h"

namespace verifier_client_tests {

namespace {

namespace fs = std::filesystem;
namespace VC = calverin::app::VerifierClient;
using calverin::platform::testing::ScopedEnv;
using calverin::platform::testing::TempFolder;
using duzadezi::CleanChoices;
using duzadezi::Export;
using duzadezi::Verification;
namespace wire = calverin::verifier::wire;

// Tests that read from here first call CALVERIN_SKIP_WITHOUT_CORPORA, so a checkout without the
// corpora skips them instead of failing.
const fs::path corpus = fs::path(CALVERIN_CORPORA_DIR) / "office-mat2";

CleanChoices everything() { return CleanChoices::sendingToTheOtherSide(CleanChoices::TrackedChanges::acceptAll); }

// The stream is a temporary, closed at the end of its statement. That matters for scripts: Linux
// refuses to execute a file that is still open for writing.
void writeFile(const fs::path& path, const std::string& text, bool executable = false) {
  std::ofstream(path, std::ios::binary) << text;
  if (executable) fs::permissions(path, fs::perms::owner_all);
}

// No child of this test program is left, running or unreaped.
bool noChildLeft() {
  // With WNOHANG a child that still runs makes waitid return 0, and so does an exited one that
  // nobody has reaped; -1 with ECHILD means there is no child at all. WNOWAIT keeps this check
  // from reaping a leftover itself, which would hide it from the next check.
  siginfo_t info{};
  return ::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) == -1 && errno == ECHILD;
}

std::string frame(const nlohmann::json& body) { return wire::encodeFrame(body); }

// The smallest answer that decodes as passed. Cases that expect a failure wrap this same answer,
// so the failure must come from the envelope or the exit status and not from the verdict.
nlohmann::json passing() {
  Verification v;
  v.result = Verification::Result::passed;
  v.checks = {{"V-1", "passed", "the package opens"}};
  return v.toJSON();
}

class StandIns : public ::testing::Test {
protected:
  TempFolder dir;
  // Built from dir, so dir has to stay declared above it.
  fs::path output = dir / "out.docx";
  void SetUp() override { writeFile(output, "not looked at by stand-ins"); }

  // A stand-in helper: a shell script, with any frames it sends kept in files beside it.
  fs::path standIn(const std::string& name, const std::string& body, const std::vector<std::string>& frames = {}) {
    // Like the real helper, it reads the request before anything else: one that ended before the
    // request was sent (two busy cores) would be a helper that stopped, whatever it wrote.
    std::string script = "#!/bin/sh\nhead -c 1 <&3 >/dev/null\n";
    // Frames contain zero bytes, which a shell script cannot carry in its text, so each goes to
    // its own file and is copied to descriptor 3, the helper's end of the socket.
    for (std::size_t i = 0; i < frames.size(); ++i) {
      const fs::path f = dir / (name + std::to_string(i) + ".frame");
      writeFile(f, frames[i]);
      script += "/bin/cat '" + f.string() + "' >&3\n";
    }
    // The body comes after the frames, so a case can answer first and then fail. With an empty
    // body the script ends with the status of its last command, the cat that sent the frame.
    script += body + "\n";
    const fs::path path = dir / name;
    writeFile(path, script, true);
    return path;
  }

  Verification run(const fs::path& helper, std::chrono::milliseconds deadline = std::chrono::seconds(60),
                   std::stop_token stop = {}) {
    VC::Options options;
    options.helper = helper;
    options.deadline = deadline;
    return VC::verifyClean(output, {1, 2, 3}, everything(), stop, options);
  }
};

// The size is asserted before checks[0] is read, so an empty list ends this function instead of
// being indexed. A failure made by the client carries this one check and nothing else.
void expectFailedWith(const Verification& v, const std::string& id, const std::string& detail) {
  EXPECT_EQ(v.result, Verification::Result::failed);
  ASSERT_EQ(v.checks.size(), 1u);
  EXPECT_EQ(v.checks[0].id, id);
  EXPECT_EQ(v.checks[0].result, "failed");
  EXPECT_EQ(v.checks[0].detail, detail);
  EXPECT_TRUE(v.notExamined.empty());
}

TEST_F(StandIns, EveryWayOfNotAnsweringIsAFailedVerification) {
  // A frame starts with a four-byte length, highest byte first. Setting the second byte to 0x50
  // adds 0x50 * 65536 = 5,242,880 to it, while the body that follows stays a few bytes long. The
  // client has to refuse on the claimed length instead of waiting for the rest.
  std::string oversized = frame({{"v", 1}, {"op", "reply"}});
  oversized[0] = '\x00';
  oversized[1] = '\x50';  // claims 5 MiB
  nlohmann::json valid{{"v", 1}, {"op", "reply"}, {"verification", passing()}};
  struct Case {
    std::string name;
    std::string body;
    std::vector<std::string> frames;
    std::string detail;
  };
  // The not-json text is given its length, 7, because a string built from the bare literal would
  // stop at the first zero byte and be empty. It claims three bytes and sends three that do not
  // parse. In the garbage case the letters "garb" are themselves read as a length, about 1.7
  // billion. The two answers-then cases show that a valid frame does not count when the helper
  // then ends badly, by exit status or by signal.
  const std::vector<Case> cases = {
      {"exits", "exit 1", {}, "the verifier stopped"},
      {"exits-clean-silent", "exit 0", {}, "the verifier stopped"},
      {"garbage", "printf 'garbage' >&3", {}, "the verifier did not answer"},
      {"not-json", "", {std::string("\0\0\0\x03{[}", 7)}, "the verifier did not answer"},
      {"wrong-version",
       "",
       {frame({{"v", 2}, {"op", "reply"}, {"verification", passing()}})},
       "the verifier did not answer"},
      {"oversized", "", {oversized}, "the verifier did not answer"},
      {"second-frame", "", {frame(valid), frame(valid)}, "the verifier did not answer"},
      {"answers-then-fails", "exit 1", {frame(valid)}, "the verifier stopped"},
      {"answers-then-crashes", "kill -SEGV $$", {frame(valid)}, "the verifier stopped"},
      {"undecodable",
       "",
       {frame({{"v", 1}, {"op", "reply"}, {"verification", {{"result", "fine"}}}})},
       "the verifier did not answer"},
      {"error-text",
       "",
       {frame({{"v", 1}, {"op", "reply"}, {"error", "the output is not a regular file"}})},
       "the output is not a regular file"},
      {"wrong-op",
       "",
       {frame({{"v", 1}, {"op", "verifyClean"}, {"verification", passing()}})},
       "the verifier did not answer"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expectFailedWith(run(standIn(c.name, c.body, c.frames)), "V-0", c.detail);
    // Checked inside the loop, so a child left behind is reported under the case that left it.
    EXPECT_TRUE(noChildLeft());
  }
}

TEST_F(StandIns, AVerificationWithAnErrorTextStandsAsStated) {
  // When a reply has both keys the verification wins and the error text is dropped; the error
  // counts in the error-text case above because no verification comes with it.
  const auto v =
      run(standIn("both", "", {frame({{"v", 1}, {"op", "reply"}, {"verification", passing()}, {"error", "ignored"}})}));
  EXPECT_EQ(v, Verification::fromJSON(passing()));
  EXPECT_TRUE(noChildLeft());
}

TEST_F(StandIns, AHelperThatCannotStartFailsAtOnce) {
  // Three reasons why a program cannot be executed: nothing at the path, a folder, and a file
  // without the execute bit. Each must end like a helper that stopped, well before the 60 seconds
  // are over.
  expectFailedWith(run(dir / "missing"), "V-0", "the verifier stopped");
  fs::create_directory(dir / "folder");
  expectFailedWith(run(dir / "folder"), "V-0", "the verifier stopped");
  writeFile(dir / "not-executable", "#!/bin/sh\nexit 0\n");
  expectFailedWith(run(dir / "not-executable"), "V-0", "the verifier stopped");
  EXPECT_TRUE(noChildLeft());
}

TEST_F(StandIns, SilenceEndsAtTheDeadlineAndTheHelperIsKilled) {
  // The exec turns the shell itself into sleep, so the process the client kills is the one that
  // sleeps. Without it sleep would be a grandchild, which could outlive the kill and which
  // noChildLeft() cannot see.
  const auto v = run(standIn("silent", "exec /bin/sleep 1000"), std::chrono::milliseconds(200));
  // The message counts in whole minutes and does not go down to 0: a deadline of 200 ms is worded
  // as 1.
  expectFailedWith(v, "V-0", "the verifier did not answer within 1 minutes");
  EXPECT_TRUE(noChildLeft());
}

TEST_F(StandIns, TheDefaultDeadlineIsWordedAsTenMinutes) {
  // A stop already requested ends the wait at once; the deadline's wording is checked apart.
  std::stop_source stop;
  // Requested before the call, so the client meets a stop that is already there and no
  // notification arrives during the wait.
  stop.request_stop();
  VC::Options options;
  options.helper = standIn("silent", "exec /bin/sleep 1000");
  // Read from fresh Options that this test has not given a deadline, so it pins the default
  // itself.
  EXPECT_EQ(options.deadline, std::chrono::minutes(10));
  expectFailedWith(VC::verifyClean(output, {}, everything(), stop.get_token(), options), "V-0",
                   "the export was stopped");
  EXPECT_TRUE(noChildLeft());
}

TEST_F(StandIns, StoppingWhileTheHelperWorksEndsTheWait) {
  std::stop_source stop;
  std::thread stopper([&] {
    // Waits until the helper is running, then stops the caller.
    for (int i = 0; i < 2000 && !fs::exists(dir / "started"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The loop gives up after 2000 * 5 ms = 10 seconds and stops the caller anyway, so a helper
    // that never starts cannot hold the test for the full 60 seconds.
    stop.request_stop();
  });
  const auto v = run(standIn("busy", ": > '" + (dir / "started").string() + "'; exec /bin/sleep 1000"),
                     std::chrono::seconds(60), stop.get_token());
  // A std::thread that is still joinable when destroyed ends the program, so the join comes before
  // the checks.
  stopper.join();
  expectFailedWith(v, "V-0", "the export was stopped");
  EXPECT_TRUE(noChildLeft());
}

TEST_F(StandIns, AnOutputThatIsGoneFailsV1WithoutStartingTheHelper) {
  const fs::path marker = dir / "ran";
  // The script is written while the output still exists, and the output is removed afterwards. Had
  // the helper been started, its first own command would have created the marker.
  const fs::path helper = standIn("marks", ": > '" + marker.string() + "'");
  fs::remove(output);
  expectFailedWith(run(helper), "V-1", "the output could not be read back from disk");
  EXPECT_FALSE(fs::exists(marker));
}

TEST_F(StandIns, TheHelperGetsAnEmptyEnvironmentAndOnlyItsSocket) {
  const fs::path env = dir / "env";
  const fs::path fdList = dir / "fds";
  run(standIn("looks",
              "/usr/bin/env > '" + env.string() + "'; exec /bin/ls -1 /proc/self/fd > '" + fdList.string() + "'"));
  std::ifstream envIn(env);
  std::stringstream envText;
  envText << envIn.rdbuf();
  // dash sets PWD itself; nothing comes from the app's environment.
  EXPECT_EQ(envText.str().find("HOME="), std::string::npos) << envText.str();
  EXPECT_EQ(envText.str().find("PATH="), std::string::npos) << envText.str();
  // stdin, stdout, stderr, the socket, and the folder ls itself reads.
  std::ifstream fdIn(fdList);
  // A descriptor leaked from the test program would show up as an extra number and break the
  // equality.
  std::vector<int> fds;
  for (std::string line; std::getline(fdIn, line);) fds.push_back(std::stoi(line));
  EXPECT_EQ(fds, (std::vector<int>{0, 1, 2, 3, 4}));
}

// --- the real helper ---

class RealHelper : public ::testing::Test {
protected:
  TempFolder dir;
  // The reader is installed before each test because export and verification have to see a
  // document's visible content in the same way for their results to be comparable.
  void SetUp() override { Export::visibleContentReader() = duzadezi::Verifier::exportVisibleContentReader(); }
};

TEST_F(RealHelper, IsInstalledBesideTheProgramAndNotTakenFromPath) {
  // The name and the parent folder are checked apart from the prefix, which differs between a
  // build tree and an installation.
  EXPECT_TRUE(fs::exists(VC::installedHelper())) << VC::installedHelper();
  EXPECT_EQ(VC::installedHelper().filename(), "calverin-verifier");
  EXPECT_EQ(VC::installedHelper().parent_path().filename(), "calverin");
}

TEST_F(RealHelper, VerifiesACleanedDocumentAsTheEngineDoesInProcessSandboxed) {
  CALVERIN_SKIP_WITHOUT_CORPORA();
  const fs::path input = dir / "comment.docx";
  fs::copy_file(corpus / "comment.docx", input);
  // A stand-in on PATH must never be what runs.
  const fs::path bin = dir / "bin";
  fs::create_directory(bin);
  const fs::path marker = dir / "path-helper-ran";
  writeFile(bin / "calverin-verifier", "#!/bin/sh\n: > '" + marker.string() + "'\n", true);
  ScopedEnv path("PATH", bin.c_str());

  std::string seccomp;
  VC::Options options;
  // Called with the helper's process id while its /proc entry can still be read. If the helper
  // were reaped first, the file would be gone, seccomp would stay empty and the comparison below
  // would fail.
  options.onAnswer = [&](pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
      if (line.rfind("Seccomp:", 0) == 0) seccomp = line;
  };
  std::optional<Verification> inProcess;
  // Runs the engine in this process and then the client on the same three arguments, and hands the
  // client's answer to the export. The two can then be compared whole.
  Export::Verify verify = [&](const fs::path& output, const Export::Bytes& source, const CleanChoices& choices) {
    inProcess = duzadezi::Verifier::verifyClean(output, source, choices);
    return VC::verifyClean(output, source, choices, {}, options);
  };
  const auto outcome = Export::clean(input, dir / "out", everything(), std::nullopt, false, false, verify);
  ASSERT_TRUE(outcome.url.has_value());
  ASSERT_TRUE(inProcess.has_value());
  EXPECT_NE(outcome.verification.result, Verification::Result::failed);
  EXPECT_EQ(outcome.verification, *inProcess);
  // In /proc status, mode 2 means that a seccomp filter is in force; 0 would mean none.
  EXPECT_EQ(seccomp, "Seccomp:\t2");
  EXPECT_FALSE(fs::exists(marker));
  EXPECT_TRUE(noChildLeft());
}

TEST_F(RealHelper, FailsAnOutputThatStillHoldsWhatWasToBeRemoved) {
  CALVERIN_SKIP_WITHOUT_CORPORA();
  // The "output" is the uncleaned original: its comments are still there.
  const fs::path output = dir / "out.docx";
  fs::copy_file(corpus / "comment.docx", output);
  // Source and output are the same bytes here, so nothing that the choices remove has been
  // removed.
  const auto source = Export::readFile(output);
  const auto v = VC::verifyClean(output, source, everything());
  EXPECT_EQ(v.result, Verification::Result::failed);
  EXPECT_FALSE(v.failures().empty());
  EXPECT_EQ(v, duzadezi::Verifier::verifyClean(output, source, everything()));
}

TEST_F(RealHelper, RefusesAnOutputThatIsNoRegularFile) {
  // A plain open for reading blocks on a FIFO that has no writer. The refusal therefore has to
  // come from looking at the kind of file and not from trying to read it.
  const fs::path fifo = dir / "x.docx";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  expectFailedWith(VC::verifyClean(fifo, {}, everything()), "V-0", "the output is not a regular file");
  EXPECT_TRUE(noChildLeft());
}

TEST_F(RealHelper, VerifiesAPseudonymisedDocumentAgainstTheMapping) {
  CALVERIN_SKIP_WITHOUT_CORPORA();
  const fs::path input = dir / "dirty.docx";
  fs::copy_file(corpus / "dirty.docx", input);
  const std::string text = Export::text(Export::readFile(input));
  // A word of the document's own text, found nowhere in its package structure, becomes a value.
  const std::string value = "please";
  // Guards the premise: if the corpus file no longer held the word, nothing would be replaced and
  // the comparison below would show little.
  ASSERT_NE(text.find(value), std::string::npos) << text;
  duzadezi::Mapping mapping;
  mapping.add("TERM", {value});
  std::optional<Verification> inProcess;
  // This kind of verification takes the mapping where the cleaning one takes the source bytes, so
  // it has a callback type of its own. As above, both verifiers see the same arguments.
  Export::VerifyPseudonymized verify = [&](const fs::path& output, const duzadezi::Mapping& m,
                                           const CleanChoices& choices) {
    inProcess = duzadezi::Verifier::verifyPseudonymized(output, m, choices);
    return VC::verifyPseudonymized(output, m, choices);
  };
  const auto outcomes = Export::pseudonymize({input}, dir / "out", mapping, everything(), std::string("Case"),
                                             std::nullopt, std::nullopt, false, verify);
  ASSERT_EQ(outcomes.size(), 1u);
  ASSERT_TRUE(inProcess.has_value());
  EXPECT_EQ(outcomes[0].verification, *inProcess);
  EXPECT_TRUE(outcomes[0].url.has_value());
  EXPECT_NE(outcomes[0].verification.result, Verification::Result::failed) << outcomes[0].verification.toJSON().dump();
}

}  // namespace

// Run by the install check from the installed layout, with the installed helper replaced by a
// stand-in; skipped in the build tree.
TEST(InstalledHelper, AStandInInThePrefixWithholdsTheOutput) {
  CALVERIN_SKIP_WITHOUT_CORPORA();
  const char* detail = std::getenv("CALVERIN_INSTALLED_STANDIN_DETAIL");
  if (!detail) GTEST_SKIP() << "run by the install check";
  TempFolder dir;
  const fs::path input = dir / "comment.docx";
  fs::copy_file(corpus / "comment.docx", input);
  VC::Options options;
  options.deadline = std::chrono::seconds(2);
  Export::Verify verify = [&](const fs::path& output, const Export::Bytes& source, const CleanChoices& choices) {
    return VC::verifyClean(output, source, choices, {}, options);
  };
  const auto outcome = Export::clean(input, dir / "out", everything(), std::nullopt, false, false, verify);
  EXPECT_FALSE(outcome.url.has_value());
  expectFailedWith(outcome.verification, "V-0", detail);
  // The output folder may or may not have been made, and an empty one is acceptable. What must not
  // remain is a regular file at any depth, such as a temporary copy.
  std::size_t files = 0;
  if (fs::exists(dir / "out"))
    for (const auto& entry : fs::recursive_directory_iterator(dir / "out")) files += entry.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 0u);
  EXPECT_TRUE(noChildLeft());
}

}  // namespace verifier_client_tests
