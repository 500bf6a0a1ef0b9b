/*
 * Runs the export of a cleaned Word document from end to end in a temporary folder, then checks
 * the files left on disk and the report. An original goes into its own folder, Export::clean
 * produces the output, and a verifier callback is handed the unfinished output together with the
 * source bytes. Its verdict decides whether the output gets its final name or is thrown away.
 * Several tests use that callback as a hook into the middle of a run: to cancel it, to take the
 * chosen name, to look at the folder or to kill the process.
 */
#include "ExportTestSupport.h"

#include "duzadezi/Package/CleanError.h"

#include <calverin/platform/Executor.h>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

using namespace duzadezi;
using namespace exporttest;

namespace {

using TC = CleanChoices::TrackedChanges;

const std::string wordDocument = "wordprocessingml.document.main+xml";
const std::string wordTemplate = "wordprocessingml.template.main+xml";

// Gives each test its own folder for originals and names an output folder without making it, so a
// test can tell whether the export created one. dir has to stay the first member, because the two
// paths are initialised from it.
struct Fixture {
  TempDir dir;
  fs::path inputs = dir.path / "originals";
  fs::path out = dir.path / "out";
  Fixture() { fs::create_directories(inputs); }

  fs::path place(const std::string& name, const Bytes& bytes) {
    auto p = inputs / name;
    ooxmltest::writeFile(p, bytes);
    return p;
  }
};

// Tracked changes are answered here, so the export has no reason to stop and ask about them.
CleanChoices everything() { return CleanChoices::sendingToTheOtherSide(TC::acceptAll); }

}  // namespace

TEST(ExportClean, DeliversAVerifiedOutputUnderAFreeName) {
  Fixture f;
  const Bytes original = ooxmltest::readFile(wordFixture("hidden-content.docx"));
  const auto input = f.place("Report.docx", original);
  FakeVerifier verifier{FakeVerifier::passed()};

  // The two flags are keep-anyway and unattended, in that order; the optional before them is a
  // suffix for the name.
  auto outcome = Export::clean(input, f.out, everything(), std::nullopt, false, false, verifier.function());
  ASSERT_TRUE(outcome.url);
  EXPECT_EQ(*outcome.url, f.out / "Report.docx");
  // The verifier read the output, not yet named in the output folder, and the source bytes.
  EXPECT_TRUE(verifier.pendingExisted);
  // Either form of unfinished output is accepted: a file without a name, reached through its
  // descriptor, or one under a pending name.
  EXPECT_TRUE(verifier.seen.string().starts_with("/proc/self/fd/") ||
              verifier.seen.filename().string().ends_with(".calverin-pending"))
      << verifier.seen;
  EXPECT_EQ(verifier.seenSource, original);
  EXPECT_EQ(folderNames(f.out), std::vector<std::string>{"Report.docx"});
  EXPECT_EQ(ooxmltest::readFile(input), original);

  const Bytes delivered = ooxmltest::readFile(*outcome.url);
  // The hash is compared with the bytes read back from disk, so the report must describe the
  // delivered file itself. The folder is recorded in plain text, the file names as hashes.
  EXPECT_EQ(outcome.report.output.sha256, Report::hash(delivered));
  EXPECT_EQ(outcome.report.output.folder, f.out.string());
  EXPECT_EQ(outcome.report.output.nameHash, Report::hash(std::string("Report.docx")));
  EXPECT_EQ(outcome.report.input.nameHash, Report::hash(std::string("Report.docx")));
  EXPECT_EQ(outcome.report.input.sha256, Report::hash(original));
  EXPECT_FALSE(outcome.report.verification.keptAnyway);
  EXPECT_FALSE(outcome.report.unattended);
  ASSERT_FALSE(outcome.report.findings.empty());
  // Each finding has to balance: whatever was found was either removed or retained.
  for (const auto& line : outcome.report.findings) EXPECT_EQ(line.removed + line.retained, line.found) << line.id;

  // A second run numbers its output.
  auto second = Export::clean(input, f.out, everything(), std::nullopt, false, false, verifier.function());
  // "Report.docx" is taken by the first run, so counting goes on at 2. The suffix in the next run
  // makes a name that is still free, so that one gets no number.
  EXPECT_EQ(second.url, f.out / "Report 2.docx");
  auto suffixed = Export::clean(input, f.out, everything(), "final", false, false, verifier.function());
  EXPECT_EQ(suffixed.url, f.out / "Report final.docx");
}

TEST(ExportClean, AFailedOutputIsDiscardedAndTheOriginalUntouched) {
  Fixture f;
  const Bytes original = ooxmltest::readFile(wordFixture("hidden-content.docx"));
  const auto input = f.place("Report.docx", original);
  FakeVerifier verifier{FakeVerifier::failed()};

  auto outcome = Export::clean(input, f.out, everything(), std::nullopt, false, false, verifier.function());
  EXPECT_FALSE(outcome.url);
  // A failed verification is returned as an outcome, not thrown, so the caller still gets a
  // report. That report names no output.
  EXPECT_EQ(outcome.verification.result, Verification::Result::failed);
  EXPECT_FALSE(fs::exists(f.out));  // made by the call, empty, removed again
  EXPECT_EQ(ooxmltest::readFile(input), original);
  EXPECT_EQ(folderNames(f.inputs), std::vector<std::string>{"Report.docx"});
  EXPECT_FALSE(outcome.report.output.folder);
  EXPECT_FALSE(outcome.report.output.nameHash);
  EXPECT_FALSE(outcome.report.verification.keptAnyway);
  EXPECT_EQ(outcome.report.verification.result, Verification::Result::failed);

  // A folder that existed, or holds other files, stays.
  fs::create_directories(f.out);
  ooxmltest::writeFile(f.out / "other.txt", {1});
  outcome = Export::clean(input, f.out, everything(), std::nullopt, false, false, verifier.function());
  EXPECT_EQ(folderNames(f.out), std::vector<std::string>{"other.txt"});

  // Kept anyway: delivered and said so.
  outcome = Export::clean(input, f.out, everything(), std::nullopt, true, false, verifier.function());
  ASSERT_TRUE(outcome.url);
  EXPECT_TRUE(fs::exists(*outcome.url));
  // The verdict is the same failure as before; only the keep-anyway flag differs, and the report
  // has to say that it was used.
  EXPECT_TRUE(outcome.report.verification.keptAnyway);
  EXPECT_TRUE(outcome.report.output.folder);
}

TEST(ExportClean, PassedWithLimitsDelivers) {
  Fixture f;
  const auto input = f.place("Report.docx", ooxmltest::readFile(wordFixture("hidden-content.docx")));
  Verification limited;
  limited.result = Verification::Result::passedWithLimits;
  FakeVerifier verifier{limited};
  auto outcome = Export::clean(input, f.out, everything(), std::nullopt, false, false, verifier.function());
  EXPECT_TRUE(outcome.url);
  // A pass with limits is delivered without the keep-anyway flag, so the report must not claim
  // that someone overrode the verdict.
  EXPECT_FALSE(outcome.report.verification.keptAnyway);
}

TEST(ExportClean, RefusalsWriteNothing) {
  Fixture f;
  const auto input = f.place("Report.docx", ooxmltest::readFile(wordFixture("tracked-changes.docx")));
  FakeVerifier verifier{FakeVerifier::passed()};

  // The output folder is the folder of the original here, which is refused before a file appears
  // in it.
  EXPECT_THROW(Export::clean(input, f.inputs, everything(), std::nullopt, false, false, verifier.function()),
               Export::Failure);
  EXPECT_EQ(folderNames(f.inputs), std::vector<std::string>{"Report.docx"});

  // Tracked changes unanswered.
  try {
    // This document has tracked changes and the answer for them is left open, so the error must
    // name that one choice.
    Export::clean(input, f.out, CleanChoices::sendingToTheOtherSide(std::nullopt), std::nullopt, false, false,
                  verifier.function());
    ADD_FAILURE();
  } catch (const CleanError& e) {
    EXPECT_EQ(e.choices(), std::vector<Choice>{Choice::trackedChanges});
  }
  EXPECT_FALSE(fs::exists(f.out));

  // Unattended gate, before anything is read.
  auto all = everything();
  struct Case {
    CleanChoices choices;
    std::vector<Choice> open;
  };
  auto noSheets = all;
  noSheets.hiddenSheets.reset();
  noSheets.allowUnattended = true;
  // Two separate reasons to refuse an unattended run. In the first case all questions are answered
  // but allowUnattended was not set, so the list of open choices is empty; in the second it is set
  // but the answer on hidden sheets is missing, so that choice is listed.
  for (const auto& c : {Case{all, {}}, Case{noSheets, {Choice::hiddenSheets}}}) {
    try {
      // The input does not exist, so a run that read it before checking the choices would end in a
      // different error.
      Export::clean(f.inputs / "missing.docx", f.out, c.choices, std::nullopt, false, true, verifier.function());
      ADD_FAILURE();
    } catch (const CleanError& e) {
      EXPECT_EQ(e.kind(), CleanError::Case::choiceRequired);
      EXPECT_EQ(e.choices(), c.open);
    }
  }
  all.allowUnattended = true;
  auto outcome = Export::clean(input, f.out, all, std::nullopt, false, true, verifier.function());
  EXPECT_TRUE(outcome.url);
  EXPECT_EQ(outcome.report.unattended, true);

  // Not an Office file.
  const auto text = f.place("notes.docx", Bytes{'h', 'e', 'l', 'l', 'o'});
  // The name ends in .docx, but the content is five letters of plain text, and the content
  // decides.
  EXPECT_THROW(Export::clean(text, f.dir.path / "out2", everything(), std::nullopt, false, false, verifier.function()),
               UnsupportedFormat);
}

TEST(ExportClean, CancellationBeforeDeliveryLeavesNothing) {
  Fixture f;
  const auto input = f.place("Report.docx", ooxmltest::readFile(wordFixture("hidden-content.docx")));
  std::stop_source stop;
  fs::path seen;
  // The callback still reports a pass, so the exception can only come from the stop request being
  // looked at again after verification and before delivery.
  auto verify = [&](const fs::path& output, const Bytes&, const CleanChoices&) {
    seen = output;
    stop.request_stop();  // cancelled while verifying
    return FakeVerifier::passed();
  };
  EXPECT_THROW(Export::clean(input, f.out, everything(), std::nullopt, false, false, verify, stop.get_token()),
               calverin::platform::CancellationError);
  EXPECT_FALSE(seen.empty());
  // The path the verifier was given must be gone too, whether it was a pending name or a
  // descriptor that is now closed.
  EXPECT_FALSE(fs::exists(seen));
  EXPECT_FALSE(fs::exists(f.out));
}

// A stop asked for before the cleaning ends it there: the document is not cleaned on, nor handed to
// the verifier, and nothing is written.
TEST(ExportClean, AStopEndsTheRunBeforeTheOutputIsVerified) {
  Fixture f;
  const auto input = f.place("Report.docx", ooxmltest::readFile(wordFixture("hidden-content.docx")));
  std::stop_source stop;
  stop.request_stop();
  bool verified = false;
  auto verify = [&](const fs::path&, const Bytes&, const CleanChoices&) {
    verified = true;
    return FakeVerifier::passed();
  };
  EXPECT_THROW(Export::clean(input, f.out, everything(), std::nullopt, false, false, verify, stop.get_token()),
               calverin::platform::CancellationError);
  EXPECT_FALSE(verified);
  EXPECT_FALSE(fs::exists(f.out));
}

TEST(ExportClean, AFinalNameTakenMeanwhileIsNeverOverwritten) {
  Fixture f;
  const auto input = f.place("Report.docx", ooxmltest::readFile(wordFixture("hidden-content.docx")));
  fs::create_directories(f.out);
  // The output's name was chosen before this callback runs. Giving the file that name at the end
  // must therefore fail when the name exists, rather than replace what is there.
  auto verify = [&](const fs::path&, const Bytes&, const CleanChoices&) {
    // Another program takes the chosen name while verification runs.
    ooxmltest::writeFile(f.out / "Report.docx", {'m', 'i', 'n', 'e'});
    return FakeVerifier::passed();
  };
  EXPECT_THROW(Export::clean(input, f.out, everything(), std::nullopt, false, false, verify), std::system_error);
  EXPECT_EQ(ooxmltest::text(ooxmltest::readFile(f.out / "Report.docx")), "mine");
  EXPECT_EQ(folderNames(f.out), std::vector<std::string>{"Report.docx"});
}

TEST(ExportClean, AnOutputHasNoNameUntilVerifiedAndTheModeOfANewFile) {
  Fixture f;
  const auto input = f.place("Report.docx", ooxmltest::readFile(wordFixture("hidden-content.docx")));
  fs::create_directories(f.out);
  // Starts with a marker, so that the empty list expected below also proves the callback was
  // called in the first round.
  std::vector<std::string> whileVerifying{"not called"};
  Export::Verify verify = [&](const fs::path& output, const Bytes&, const CleanChoices&) {
    whileVerifying = folderNames(f.out);
    EXPECT_FALSE(ooxmltest::readFile(output).empty());
    return FakeVerifier::passed();
  };
  // A new file gets 0666 without the bits of the mask: 022 gives 0644, 077 gives 0600 and 002
  // gives 0664. The output has to end up with the same mode as a file made in the ordinary way.
  for (const auto& [mask, mode] : std::vector<std::pair<mode_t, mode_t>>{{022, 0644}, {077, 0600}, {002, 0664}}) {
    // The mask belongs to the whole process, so it is put back before an assertion can leave the
    // test. The mode doubles as the suffix, in decimal: 0644 becomes "Report 420.docx".
    const mode_t before = ::umask(mask);
    auto outcome = Export::clean(input, f.out, everything(), std::to_string(mode), false, false, verify);
    ::umask(before);
    ASSERT_TRUE(outcome.url);
    EXPECT_EQ(fs::status(*outcome.url).permissions() & fs::perms::all, static_cast<fs::perms>(mode))
        << std::oct << mask;
    // Not even a pending name may show during verification.
    EXPECT_EQ(whileVerifying, std::vector<std::string>{});
    // The next round expects an empty folder while its verifier runs.
    fs::remove(*outcome.url);
  }
}

TEST(ExportClean, ARunKilledDuringVerificationLeavesNoFile) {
  // The fast style forks the child from this point, so parent and child share the fixture's
  // folder. The threadsafe style would run the test again from the top in a new process, with
  // another temporary folder, and the check at the end would look in the wrong place.
  GTEST_FLAG_SET(death_test_style, "fast");
  Fixture f;
  const auto input = f.place("Report.docx", ooxmltest::readFile(wordFixture("hidden-content.docx")));
  fs::create_directories(f.out);
  Export::Verify dies = [](const fs::path&, const Bytes&, const CleanChoices&) -> Verification {
    ::raise(SIGKILL);
    return FakeVerifier::passed();
  };
  EXPECT_EXIT((void)Export::clean(input, f.out, everything(), std::nullopt, false, false, dies),
              ::testing::KilledBySignal(SIGKILL), "");
  // SIGKILL can't be caught, so no cleanup code ran in the child. The folder is empty because the
  // unfinished output never had a name in it.
  EXPECT_EQ(folderNames(f.out), std::vector<std::string>{});
}

TEST(ExportClean, PendingFilesOfRunsThatDiedAreRemovedByTheNextRun) {
  Fixture f;
  const auto input = f.place("Report.docx", ooxmltest::readFile(wordFixture("hidden-content.docx")));
  fs::create_directories(f.out);
  // The first two names have the form a run gives its pending files, the third has only the
  // ending. Just the first may be removed: the second is locked, and the third could belong to
  // somebody else.
  const std::string dead = ".0B1A2C3D-0000-4000-8000-000000000001.calverin-pending";
  const std::string living = ".0B1A2C3D-0000-4000-8000-000000000002.calverin-pending";
  const std::string other = ".notes.calverin-pending";
  for (const auto& name : {dead, living, other}) ooxmltest::writeFile(f.out / name, {1});
  // A run still at work holds a lock on its pending file.
  const int held = ::open((f.out / living).c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  // A flock lock belongs to the open file description, so it also holds against the export opening
  // the same file in this process. It has to stay held until the export returns.
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  FakeVerifier verifier{FakeVerifier::passed()};
  auto outcome = Export::clean(input, f.out, everything(), std::nullopt, false, false, verifier.function());
  ::close(held);
  ASSERT_TRUE(outcome.url);
  EXPECT_EQ(folderNames(f.out), (std::vector<std::string>{living, other, "Report.docx"}));
}
