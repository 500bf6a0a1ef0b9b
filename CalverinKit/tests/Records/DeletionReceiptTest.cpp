/*
 * Follows a deletion receipt from its canonical JSON through signing and checking to the printed
 * PDF page. The signature tests work on the stored bytes next to the parsed receipt, since a check
 * needs both. The page test writes PDFs to a temporary folder and inspects them with pdfinfo,
 * pdftotext, pdffonts and qpdf, so those programs must be installed where it runs.
 */
#include "../Evidence/EvidenceTestSupport.h"

#include <calverin/kit/Records/DeletionReceipt.h>
#include <calverin/kit/Evidence/EvidenceContext.h>
#include <calverin/kit/Records/Coding.h>
#include <calverin/kit/Evidence/DeletionReceiptPDF.h>
#include <calverin/kit/Evidence/EvidenceText.h>
#include <calverin/platform/Crypto.h>

#include <gtest/gtest.h>

namespace calverin::kit {
namespace {

using namespace testing;
using Part = DeletionReceipt::Item::Part;
namespace fs = std::filesystem;

// The fixed time makes the JSON reproducible, so tests can compare it byte for byte.
DeletionReceipt receipt(std::vector<DeletionReceipt::Item> items, std::optional<std::int64_t> count = std::nullopt) {
  DeletionReceipt r;
  r.kind = DeletionReceipt::Kind::officeProject;
  r.count = count;
  r.deletedAt = std::chrono::system_clock::time_point(std::chrono::seconds(1797024938));  // 2026-12-11T21:35:38Z
  r.items = std::move(items);
  return r;
}

// The span only points into the text, so the string must outlive it. Callers pass named strings,
// not temporaries.
std::span<const std::uint8_t> bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(DeletionReceiptTest, CanonicalJSONAndReading) {
  // Object keys come out sorted and without spaces, items keep the order given, and a missing
  // count is left out entirely.
  const auto unsigned_ = receipt({{Part::key, true}, {Part::file, false}});
  EXPECT_EQ(
      unsigned_.json(),
      R"({"deletedAt":"2026-12-11T21:35:38Z","items":[{"deleted":true,"part":"key"},{"deleted":false,"part":"file"}],"kind":"office-project"})");
  EXPECT_FALSE(unsigned_.allDeleted());
  // With no items there is nothing left undeleted, so the answer is true.
  EXPECT_TRUE(receipt({}).allDeleted());
  // A count of 0 is written out, which keeps it distinct from no count.
  EXPECT_EQ(receipt({}, 0).json().rfind("{\"count\":0,", 0), 0u);
  EXPECT_EQ(DeletionReceipt::fromJSON(receipt({{Part::record, true}}, 7).json()), receipt({{Part::record, true}}, 7));
  EXPECT_THROW(DeletionReceipt::fromJSON(R"({"kind":"everything","deletedAt":"2026-12-11T21:35:38Z","items":[]})"),
               DecodingError);
}

TEST(DeletionReceiptTest, SignedBytesCheckAndAnyChangeBreaksThem) {
  const auto own = platform::crypto::ed25519Generate();
  const auto other = platform::crypto::ed25519Generate();
  const auto once = receipt({{Part::key, true}}, 2).signedWith(own.privateKey.view());
  // Ed25519 signatures are deterministic, so signing the same content with the same key again must
  // give identical bytes.
  const auto twice = once.signedWith(own.privateKey.view());
  const std::string stored = once.json();
  EXPECT_EQ(stored, twice.json()) << "the old signature is left out of what is signed";
  EXPECT_NE(stored.find(",\"signature\":{\"algorithm\":\"ed25519\""), std::string::npos);
  const auto read = DeletionReceipt::fromJSON(stored);
  EXPECT_TRUE(read.hasValidSignature(bytes(stored)));
  const std::vector<std::array<std::uint8_t, 32>> trusted{own.publicKey};
  EXPECT_EQ(read.signatureTrust(bytes(stored), trusted), DeletionReceipt::SignatureTrust::trusted);
  // Signed correctly, but with a key outside the trusted list: this must be told apart from a
  // broken signature.
  const std::string strangers = receipt({}).signedWith(other.privateKey.view()).json();
  EXPECT_EQ(DeletionReceipt::fromJSON(strangers).signatureTrust(bytes(strangers), trusted),
            DeletionReceipt::SignatureTrust::unknownSigner);
  // A receipt without a signature ranks as invalid, not as an unknown signer.
  const std::string plain = receipt({}).json();
  EXPECT_EQ(DeletionReceipt::fromJSON(plain).signatureTrust(bytes(plain), trusted),
            DeletionReceipt::SignatureTrust::invalid);

  // The extra space leaves the JSON readable with the same values. The check must still fail,
  // because it covers the bytes as stored and not just the parsed content.
  std::string spaced = stored;
  spaced.insert(spaced.find(",\"items\""), " ");
  EXPECT_FALSE(DeletionReceipt::fromJSON(spaced).hasValidSignature(bytes(spaced)));
  std::string flipped = stored;
  // "True" is not valid JSON, so these bytes are checked against the receipt parsed earlier
  // instead of being read again.
  flipped[flipped.find("true")] = 'T';
  EXPECT_FALSE(read.hasValidSignature(bytes(flipped)));
  DeletionReceipt otherAlgorithm = read;
  // The key, signature and bytes are still the good ones; the algorithm name alone must make the
  // check fail.
  otherAlgorithm.signature->algorithm = "ed448";
  EXPECT_FALSE(otherAlgorithm.hasValidSignature(bytes(stored)));
}

TEST(DeletionReceiptTest, ReceiptPageWithEmbeddedReportFonts) {
  TempDir dir;
  const auto key = platform::crypto::ed25519Generate();
  struct Case {
    const char* name;
    DeletionReceipt receipt;
    PaperSize paper;
    const char* size;
    std::vector<const char*> present;
    std::vector<const char*> absent;
  };
  // The first receipt has no items, so it reads as complete, like allDeleted on an empty list. The
  // second has a count of 0 and must still show "Records". A phrase is found only if it stands on
  // one line of the extracted text, so new wording or line breaks on the page can fail here.
  const std::vector<Case> cases{
      {"unsigned-a4",
       receipt({}),
       PaperSize::a4,
       "595 x 842",
       {"Every part listed is gone", "This receipt is not signed."},
       {"Records", "Public key"}},
      {"signed-letter",
       receipt({{Part::key, true}, {Part::file, false}}, 0).signedWith(key.privateKey.view()),
       PaperSize::letter,
       "612 x 792",
       {"A part listed as not", "Not deleted", "Records", "Public key", "This signature shows"},
       {"not signed"}},
  };
  for (const Case& c : cases) {
    const fs::path file = dir.path / (std::string(c.name) + ".pdf");
    writeFile(file, deletionReceiptPDF(c.receipt, EvidenceText::english(), c.paper));
    const auto info = run("pdfinfo " + quoted(file));
    EXPECT_NE(info.output.find(c.size), std::string::npos) << info.output;
    EXPECT_NE(info.output.find("Pages:           1\n"), std::string::npos) << info.output;
    EXPECT_NE(info.output.find("Tagged:          yes\n"), std::string::npos) << info.output;
    EXPECT_NE(info.output.find("Deletion receipt"), std::string::npos) << info.output;
    const auto text = run("pdftotext -layout " + quoted(file) + " -");
    for (const char* p : c.present) EXPECT_NE(text.output.find(p), std::string::npos) << c.name << ": " << p;
    for (const char* a : c.absent) EXPECT_EQ(text.output.find(a), std::string::npos) << c.name << ": " << a;
    const auto fonts = run("pdffonts " + quoted(file));
    EXPECT_NE(fonts.output.find("SourceSerif4-Regular"), std::string::npos) << fonts.output;
    // Visits each Source Serif entry in the font list; the search resumes one character on so that
    // it does not find the same entry again.
    for (std::size_t at = fonts.output.find("SourceSerif4"); at != std::string::npos;
         at = fonts.output.find("SourceSerif4", at + 1)) {
      // On a last line without a line break, find gives npos and the length is still large enough
      // to take the rest.
      const std::string line = fonts.output.substr(at, fonts.output.find('\n', at) - at);
      EXPECT_NE(line.find(" yes "), std::string::npos) << "embedded: " << line;
    }
    // qpdf exits with a non-zero status for warnings as well as errors, so the file must pass
    // without either.
    EXPECT_EQ(run("qpdf --check " + quoted(file)).status, 0);
  }
}

}  // namespace
}  // namespace calverin::kit
