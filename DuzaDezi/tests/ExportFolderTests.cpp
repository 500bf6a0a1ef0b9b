/*
 * Checks the rules for where an export may write and what its file is called, without cleaning a
 * document. A folder is refused when it resolves to the folder of an input. Names are built from
 * the input's name, the format and an optional suffix, then numbered past those already taken.
 * Making and discarding work as a pair: what makeFolder returns tells discard whether the folder
 * may go as well.
 */
#include "ExportTestSupport.h"

using namespace duzadezi;
using namespace exporttest;

namespace {

// Expects the failure to name the resolved folder, both as its path and in its message, not the
// spelling that was passed in. An accepted folder is recorded as a failure and the test goes on
// with the next one.
void expectRefused(const fs::path& folder, const std::vector<fs::path>& inputs, const fs::path& resolved) {
  try {
    Export::checkFolder(folder, inputs);
    ADD_FAILURE() << "accepted " << folder;
  } catch (const Export::Failure& f) {
    EXPECT_EQ(f.kind(), Export::Failure::Case::outputFolderIsAnInputFolder);
    EXPECT_EQ(f.path(), resolved.string());
    EXPECT_NE(f.description().find(resolved.string()), std::string::npos);
  }
}

}  // namespace

TEST(ExportFolder, InputFoldersAreRefusedHoweverTheyAreWritten) {
  TempDir dir;
  const auto in = dir.path / "in";
  fs::create_directories(in / "sub");
  const auto input = in / "Report.docx";
  ooxmltest::writeFile(input, {1});
  fs::create_directory_symlink(in, dir.path / "link");
  // Resolved through the file system as well, because the temporary folder may itself lie behind a
  // link.
  const auto resolved = fs::canonical(in);

  expectRefused(in, {input}, resolved);
  expectRefused(dir.path / "link", {input}, resolved);
  expectRefused(in / "sub" / "..", {input}, resolved);
  expectRefused(in / ".", {input}, resolved);
  // Several inputs: the first whose folder matches decides.
  expectRefused(in, {dir.path / "other" / "a.docx", input}, resolved);

  // Only the input's own folder is refused. Folders below it and above it are fine, which is what
  // lets the default folder sit right next to the originals. "IN" is another name than "in", and
  // without inputs there is nothing to clash with.
  EXPECT_NO_THROW(Export::checkFolder(in / "sub", {input}));
  EXPECT_NO_THROW(Export::checkFolder(Export::defaultFolder(input), {input}));
  EXPECT_NO_THROW(Export::checkFolder(dir.path, {input}));
  EXPECT_NO_THROW(Export::checkFolder(dir.path / "IN", {input}));
  EXPECT_NO_THROW(Export::checkFolder(in, {}));
  EXPECT_EQ(Export::defaultFolder(input), in / "Calverin Exports");
}

// The extension comes from the format, not from the input: .xlsm becomes .xlsx and .dotx becomes
// .docx. Only the last extension is cut, so "Minutes.final" keeps its dot. Slashes and control
// characters are dropped, which turns "../../etc/x" into "....etcx". Leading dots go too, and
// "..docx" leaves no name at all, so "Document" stands in.
TEST(ExportFolder, OutputNames) {
  struct Case {
    const char* input;
    DocumentFormat format;
    std::optional<std::string> suffix;
    const char* expected;
  } cases[] = {
      {"/x/Report.docx", DocumentFormat::docx, std::nullopt, "Report.docx"},
      {"/x/Report.docx", DocumentFormat::docx, "", "Report.docx"},
      {"/x/Report.docx", DocumentFormat::docx, "for client", "Report for client.docx"},
      {"/x/Notes", DocumentFormat::odt, std::nullopt, "Notes.odt"},
      {"/x/Budget 2024.xlsm", DocumentFormat::xlsx, "clean", "Budget 2024 clean.xlsx"},
      {"/x/Letter.dotx", DocumentFormat::docx, std::nullopt, "Letter.docx"},
      {"/x/Minutes.final.docx", DocumentFormat::docx, "clean", "Minutes.final clean.docx"},
      // Names built from values never leave the folder or hide themselves.
      {"/x/Report.docx", DocumentFormat::docx, "../../etc/x", "Report ....etcx.docx"},
      {"/x/Report.docx", DocumentFormat::docx, std::string("a\nb\0c", 5), "Report abc.docx"},
      {"/x/.hidden.docx", DocumentFormat::docx, std::nullopt, "hidden.docx"},
      {"/x/..docx", DocumentFormat::docx, std::nullopt, "Document.docx"},
  };
  for (const auto& c : cases) EXPECT_EQ(Export::outputName(c.input, c.format, c.suffix), c.expected) << c.input;

  const auto longName =
      Export::outputName("/x/" + std::string(400, 'a') + ".docx", DocumentFormat::docx, std::string(100, 'b'));
  // The limit holds for the name before the extension; the 5 is the length of ".docx".
  EXPECT_LE(longName.size(), Export::maxNameBytes + 5);
  EXPECT_TRUE(longName.ends_with(".docx"));
  // A cut never splits a character.
  const auto accented =
      Export::outputName("/x/" + std::string(199, 'a') + "\xC3\xA9\xC3\xA9.docx", DocumentFormat::docx);
  // The stem is 199 letters and two accented characters of two bytes each. The first of them would
  // end at byte 201, so it is left out whole rather than cut in half.
  EXPECT_EQ(accented, std::string(199, 'a') + ".docx");
}

TEST(ExportFolder, NumberingSkipsTakenNames) {
  TempDir dir;
  // This file does not exist and need not: only its name is used.
  const fs::path input = "/elsewhere/Report.docx";
  EXPECT_EQ(Export::outputURL(input, DocumentFormat::docx, dir.path), dir.path / "Report.docx");
  ooxmltest::writeFile(dir.path / "Report.docx", {1});
  EXPECT_EQ(Export::outputURL(input, DocumentFormat::docx, dir.path), dir.path / "Report 2.docx");
  fs::create_directory(dir.path / "Report 2.docx");
  EXPECT_EQ(Export::outputURL(input, DocumentFormat::docx, dir.path), dir.path / "Report 3.docx");
  // A dangling link takes its name as well.
  fs::create_symlink(dir.path / "nowhere", dir.path / "Report 3.docx");
  // Following the link would report that nothing is there, so the link itself has to be looked at.
  EXPECT_EQ(Export::outputURL(input, DocumentFormat::docx, dir.path), dir.path / "Report 4.docx");
}

TEST(ExportFolder, MakeAndDiscard) {
  TempDir dir;
  const auto nested = dir.path / "a" / "b" / "c";
  // Returns true when it made the folder and false when it was already there. A file in the way is
  // an error.
  EXPECT_TRUE(Export::makeFolder(nested));
  EXPECT_TRUE(fs::is_directory(nested));
  EXPECT_FALSE(Export::makeFolder(nested));
  ooxmltest::writeFile(dir.path / "file", {1});
  EXPECT_THROW(Export::makeFolder(dir.path / "file"), std::exception);

  // made: the folder goes only when it is empty afterwards.
  ooxmltest::writeFile(nested / "out", {1});
  // The last argument says whether this run made the folder. With true, the folder goes once it is
  // empty; in "kept" another file holds it in place.
  Export::discard(nested / "out", nested, true);
  EXPECT_FALSE(fs::exists(nested));
  const auto kept = dir.path / "kept";
  fs::create_directory(kept);
  ooxmltest::writeFile(kept / "out", {1});
  ooxmltest::writeFile(kept / "other", {1});
  Export::discard(kept / "out", kept, true);
  EXPECT_TRUE(fs::exists(kept / "other"));
  // The folder is empty after this call, but it stays, because it was not made by the run.
  Export::discard(kept / "other", kept, false);
  EXPECT_TRUE(fs::is_directory(kept));
  Export::discard(kept / "missing", kept, false);  // no failure
}

TEST(ExportFolder, FailureMessagesAndEquality) {
  EXPECT_EQ(Export::Failure::verificationFailed(Verification{}).description(),
            "Verification failed, so the file was not delivered.");
  EXPECT_EQ(Export::Failure::valuesRemainInText().description(),
            "A value from the project is still in this file's text, so nothing was copied.");
  EXPECT_EQ(Export::Failure::outputFolderIsAnInputFolder("/a").description(),
            "The output folder can't be the folder an original is in (/a). Choose another, so a cleaned file "
            "is never confused with its original.");
  // Equality looks at what a failure carries, not just its kind: the path, compared with its case,
  // and the verification result.
  EXPECT_EQ(Export::Failure::outputFolderIsAnInputFolder("/a"), Export::Failure::outputFolderIsAnInputFolder("/a"));
  EXPECT_FALSE(Export::Failure::outputFolderIsAnInputFolder("/a") ==
               Export::Failure::outputFolderIsAnInputFolder("/A"));
  EXPECT_FALSE(Export::Failure::verificationFailed(FakeVerifier::passed()) ==
               Export::Failure::verificationFailed(FakeVerifier::failed()));
}
