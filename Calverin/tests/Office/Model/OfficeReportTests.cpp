// The Office report as a recipient gets it: the signed JSON checked by openssl, the PDF by qpdf,
// pdfinfo and pdftotext.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>

#include <sys/wait.h>

#include "calverin/platform/Crypto.h"
#include "CalverinTestCorpora.h"
#include "duzadezi/Export.h"
#include "Office/Model/OfficeReport.h"
#include "TempFolder.h"

namespace office_report_tests {

namespace {

namespace fs = std::filesystem;
namespace crypto = calverin::platform::crypto;
using calverin::platform::testing::TempFolder;
using duzadezi::CleanChoices;
using duzadezi::Export;
using duzadezi::Report;

// Only a path is put together here; nothing is read until the shared report is made.
const fs::path corpus = fs::path(CALVERIN_CORPORA_DIR) / "office-mat2";

// Runs a shell command and returns what it prints. Error output is merged in, so a failed
// expectation can show the tool's own message.
std::string run(const std::string& command, int* exitCode = nullptr) {
  std::string out;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  // Output longer than the buffer is gathered over several passes, and the loop ends when a read
  // returns nothing.
  std::array<char, 4096> buffer{};
  while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) out.append(buffer.data(), n);
  // Waits for the command to end and returns its wait status, from which WEXITSTATUS takes the
  // exit code: a command ending with 1 typically gives 256 here and 1 below.
  const int status = ::pclose(pipe);
  if (exitCode) *exitCode = WEXITSTATUS(status);
  return out;
}

// The temporary stream is closed at the end of the statement, so the file is complete before an
// outside tool opens it.
void writeBytes(const fs::path& path, const void* data, std::size_t size) {
  std::ofstream(path, std::ios::binary).write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// One real report, made by cleaning a document with an author and body text.
class OfficeReport : public ::testing::Test {
protected:
  // Made on first use and shared by the tests of this class, so the file names they write there
  // must differ or be meant to be overwritten.
  static TempFolder& dir() {
    static TempFolder folder;
    return folder;
  }
  // Cleans the document once, on the first call, and hands the same report to each later caller. A
  // test that calls it must first check that the corpora are there, because the input is copied
  // from them. Should the cleaning throw, the next call tries again, and overwrite_existing lets
  // the copy be repeated.
  static const Report& report() {
    static const Report made = [] {
      // Installed before the cleaning starts, and stays in place for the rest of the process.
      Export::visibleContentReader() = duzadezi::Verifier::exportVisibleContentReader();
      const fs::path input = dir() / "Jane Roe contract.docx";
      fs::copy_file(corpus / "dirty.docx", input, fs::copy_options::overwrite_existing);
      // The output folder has a telling name, which the PDF test later searches for in the
      // report's text.
      const auto outcome = Export::clean(input, dir() / "Clients of Jane Roe" / "Calverin Exports",
                                         CleanChoices::sendingToTheOtherSide(CleanChoices::TrackedChanges::acceptAll),
                                         std::nullopt, false, false, duzadezi::Verifier::cleanVerify());
      return outcome.report;
    }();
    return made;
  }
};

// Signs the report, rebuilds the bytes the signature covers and lets openssl judge them, so the
// check does not rest on the project's own verification.
TEST_F(OfficeReport, TheSignedJsonVerifiesWithOpenssl) {
  CALVERIN_SKIP_WITHOUT_CORPORA();
  const auto keys = crypto::ed25519Generate();
  calverin::platform::InMemorySettings settings;
  // The signing function gets the private key through a callback, which copies it out of the key's
  // view. The settings are fresh, and no organisation is expected in the result.
  const Report signed_ = calverin::app::signedOfficeReport(report(), settings, [&] {
    return std::vector<std::uint8_t>(keys.privateKey.view().begin(), keys.privateKey.view().end());
  });
  ASSERT_TRUE(signed_.signature.has_value());
  EXPECT_FALSE(signed_.organisation.has_value());
  EXPECT_EQ(signed_.signature->publicKey, calverin::platform::base64Encode(keys.publicKey));

  // What the signature covers: the canonical form without the signature.
  Report unsignedCopy = signed_;
  // A signature cannot cover itself, so it is taken out before the canonical form is built. This
  // is done on a copy because signed_ is still needed below.
  unsignedCopy.signature.reset();
  const auto covered = unsignedCopy.canonicalJSON();
  const auto signature = calverin::platform::base64Decode(signed_.signature->signature);
  ASSERT_TRUE(signature.has_value());
  static const std::uint8_t spkiPrefix[] = {0x30, 0x2a, 0x30, 0x05, 0x06, 0x03, 0x2b, 0x65, 0x70, 0x03, 0x21, 0x00};
  std::vector<std::uint8_t> der(std::begin(spkiPrefix), std::end(spkiPrefix));
  // The raw public key follows the prefix directly; together they form the DER file named in the
  // openssl command.
  der.insert(der.end(), keys.publicKey.begin(), keys.publicKey.end());
  const fs::path d = dir().path();
  writeBytes(d / "pub.der", der.data(), der.size());
  writeBytes(d / "covered.json", covered.data(), covered.size());
  writeBytes(d / "sig.bin", signature->data(), signature->size());
  // With -rawin openssl takes the message itself and not a digest of it. The quotes keep a path
  // with spaces in one piece.
  const std::string verify = "openssl pkeyutl -verify -pubin -keyform DER -inkey '" + (d / "pub.der").string() +
                             "' -rawin -in '" + (d / "covered.json").string() + "' -sigfile '" +
                             (d / "sig.bin").string() + "'";
  // Starts at a value that is not success, so a code that was never set cannot pass.
  int code = -1;
  const std::string said = run(verify, &code);
  EXPECT_EQ(code, 0) << said;
  EXPECT_NE(said.find("Signature Verified Successfully"), std::string::npos) << said;

  // One changed byte and it no longer verifies.
  auto changed = covered;
  // Flips the lowest bit of the middle byte and leaves the length alone. The file is overwritten
  // under the same name, so the same command can run again with the same key and signature.
  changed[changed.size() / 2] ^= 1;
  writeBytes(d / "covered.json", changed.data(), changed.size());
  run(verify, &code);
  EXPECT_NE(code, 0);
}

TEST_F(OfficeReport, ThePdfIsA4TaggedAndHoldsNoDocumentValueOrFolderPath) {
  CALVERIN_SKIP_WITHOUT_CORPORA();
  const auto keys = crypto::ed25519Generate();
  calverin::platform::InMemorySettings settings;
  const Report signed_ = calverin::app::signedOfficeReport(report(), settings, [&] {
    return std::vector<std::uint8_t>(keys.privateKey.view().begin(), keys.privateKey.view().end());
  });
  // The file name is handed over separately from the report.
  const std::string pdf = calverin::app::officeReportPDF(signed_, "Jane Roe contract.docx");
  const fs::path file = dir() / "report.pdf";
  writeBytes(file, pdf.data(), pdf.size());
  int code = -1;
  const std::string check = run("qpdf --check '" + file.string() + "'", &code);
  EXPECT_EQ(code, 0) << check;
  const std::string info = run("pdfinfo '" + file.string() + "'");
  // A4 is about 595.28 by 841.89 points; the page is expected in whole points.
  EXPECT_NE(info.find("595 x 842"), std::string::npos) << info;
  const auto tagged = info.find("Tagged:");
  ASSERT_NE(tagged, std::string::npos) << info;
  // Only the rest of the "Tagged:" line is searched, because a "yes" on another line of the output
  // would prove nothing.
  EXPECT_NE(info.substr(tagged, info.find('\n', tagged) - tagged).find("yes"), std::string::npos) << info;
  const std::string text = run("pdftotext -layout '" + file.string() + "' -");
  EXPECT_NE(text.find("Cleaning report"), std::string::npos) << text;
  EXPECT_NE(text.find("Public key"), std::string::npos) << text;
  EXPECT_EQ(text.find("Not signed."), std::string::npos) << text;
  // The last two entries are the name of the output folder and the path of the temporary folder.
  // The search runs over the extracted text, since page content inside a PDF may be compressed.
  const std::vector<std::string> secrets = {"please love me", "text document", "Clients of Jane Roe",
                                            dir().path().string()};
  for (const auto& secret : secrets) EXPECT_EQ(text.find(secret), std::string::npos) << secret << "\n" << text;
  // Sixteen characters of the digest, from index 7 on, are enough, so a line break further along
  // does not fail the check.
  EXPECT_NE(text.find(signed_.output.sha256.substr(7, 16)), std::string::npos);
}

// Builds its reports by hand, so it needs no corpora. A decision is listed only where it applies
// to the format: the docx report has a choice for hidden sheets, yet the summary leaves it out.
TEST_F(OfficeReport, DecisionsAreSummarisedForTheInputsKind) {
  Report r;
  r.input.format = "docx";
  r.decisions.trackedChanges = CleanChoices::TrackedChanges::acceptAll;
  r.decisions.invisibleContent = CleanChoices::Invisible::remove;
  r.decisions.hiddenSheets = CleanChoices::HiddenSheets::keep;
  EXPECT_EQ(calverin::app::decisionSummary(r, false),
            "tracked changes: accepted; invisible content: remove; comments: removed; title: removed");
  Report ods;
  ods.input.format = "ods";
  ods.decisions.keepComments = true;
  EXPECT_EQ(calverin::app::decisionSummary(ods, false), "comments: kept, authors anonymised; title: removed");
  // The same report gains one entry, placed before the comments, once this choice is set.
  ods.decisions.hiddenRowsAndColumns = CleanChoices::HiddenCells::unhide;
  EXPECT_EQ(calverin::app::decisionSummary(ods, false),
            "hidden rows and columns: unhide; comments: kept, authors anonymised; title: removed");
}

TEST_F(OfficeReport, AnUnsignedReportSaysSo) {
  CALVERIN_SKIP_WITHOUT_CORPORA();
  // The shared report was never signed. Without a file name the text falls back on the format,
  // hence "The docx file" below.
  const std::string pdf = calverin::app::officeReportPDF(report(), std::nullopt);
  const fs::path file = dir() / "unsigned.pdf";
  writeBytes(file, pdf.data(), pdf.size());
  const std::string text = run("pdftotext '" + file.string() + "' -");
  EXPECT_NE(text.find("Not signed."), std::string::npos) << text;
  EXPECT_NE(text.find("The docx file"), std::string::npos) << text;
}

}  // namespace

}  // namespace office_report_tests
