/*
 * Checks that a delivered file can be re-verified against its redaction report: digest, signature,
 * signer, container and the pixels under each recorded region. The first test runs on a real PNG
 * that delivered() renders, reads back and blacks out once, and reportFor() wraps that PNG in a
 * report which the test signs before checking. The second feeds bytes that cannot be rendered, to
 * pin down how a document record is chosen and how unread pages are counted. The third fills a
 * result by hand, so only the wording and the counting are under test.
 */
#include "../Evidence/EvidenceTestSupport.h"

#include <calverin/kit/Audit/VerifyReport.h>
#include <calverin/kit/Intake/RecognitionScheduler.h>
#include <calverin/kit/Writers/ImageWriter.h>
#include <calverin/platform/Crypto.h>
#include <calverin/platform/ImageFile.h>
#include <calverin/platform/vision/TextRecognizer.h>

#include <gtest/gtest.h>

#include <cmath>

namespace calverin::kit {
namespace verify_report_test {
namespace {

using namespace testing;
using detect::Rect;

// Returns an empty result for whatever image it is given, so the test that uses it does not depend
// on a real recogniser.
class NoText final : public platform::TextRecognizer {
public:
  platform::RecognitionResult recognize(const platform::Image&, const platform::RecognitionRequest&) const override {
    return {};
  }
  std::vector<std::string> supportedLanguages() const override { return {"en"}; }
};

// As the check window passes it: 300 dpi, natively 200 to 600, a bounded page.
PDFRasteriser rasteriser() { return PDFRasteriser{300, {200, 600}, 100'000'000}; }

// The "sha256:" prefix is part of the value a document record holds. A record given this digest is
// the one that matches the file.
std::string digestOf(std::span<const std::uint8_t> bytes) {
  return "sha256:" + platform::hexEncode(platform::crypto::sha256(bytes));
}

// Region bounds are a plain list in the order x, y, width, height, as fractions of the page. The
// id is replaced because a failed outcome names the region by it, as "utrecht" does below.
ApprovedRegionRecord regionAt(std::string id, const Rect& r) {
  ApprovedRegionRecord record = region("person_name", {r.x, r.y, r.width, r.height});
  record.id = std::move(id);
  return record;
}

// One rendered line of text as a PNG output, "Jansen" filled as the writer draws it.
struct Delivered {
  std::vector<std::uint8_t> png;
  // Fractions of the page, not pixels. The test asserts a positive width for utrecht first, since
  // a word the recogniser missed would never be assigned here.
  Rect jansen, utrecht;
};

// Built on the first call and kept for the rest of the process. If a tool fails, the lambda
// throws, the static stays unset and a later call tries again.
const Delivered& delivered() {
  static const Delivered made = [] {
    TempDir dir;
    // The script writes a five-object PDF by hand, noting each object's offset before appending it
    // because the xref table needs them. It contains no single quotes, since the shell argument is
    // wrapped in them. The baseline at 700 of 792 points lies 92 points from the top, about pixel
    // 192 at 150 dpi, so the strip of 120 rows from row 140 holds the whole line.
    const auto pdf =
        run("python3 -c 'import sys\n"
            "s=b\"BT /F1 28 Tf 60 700 Td (Invoice for Jansen in Utrecht) Tj ET\"\n"
            "o=[b\"<< /Type /Catalog /Pages 2 0 R >>\",b\"<< /Type /Pages /Kids [4 0 R] /Count 1 >>\","
            "b\"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>\","
            "b\"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 5 0 R /Resources << /Font << /F1 3 0 R "
            ">> >> >>\","
            "b\"<< /Length %d >>\\nstream\\n\" % len(s) + s + b\"\\nendstream\"]\n"
            "out=bytearray(b\"%PDF-1.4\\n\"); offs=[]\n"
            "for i,b in enumerate(o,1): offs.append(len(out)); out+=b\"%d 0 obj\\n\" % i + b + b\"\\nendobj\\n\"\n"
            "x=len(out); out+=b\"xref\\n0 6\\n0000000000 65535 f \\n\"+b\"\".join(b\"%010d 00000 n \\n\" % v for v in "
            "offs)\n"
            "out+=b\"trailer\\n<< /Size 6 /Root 1 0 R >>\\nstartxref\\n%d\\n%%%%EOF\\n\" % x\n"
            "open(sys.argv[1],\"wb\").write(out)' " +
            quoted(dir.path / "page.pdf") + " && pdftoppm -r 150 -y 140 -H 120 -png -singlefile " +
            quoted(dir.path / "page.pdf") + " " + quoted(dir.path / "page"));
    // The two commands are joined with &&, so a failure of either python3 or pdftoppm ends up here
    // with its output as the message.
    if (pdf.status != 0) throw std::runtime_error(pdf.output);
    const std::string png = readFile(dir.path / "page.png");
    platform::Image page = platform::ImageFile::decode(
        std::span(reinterpret_cast<const std::uint8_t*>(png.data()), png.size()), 0, 100'000'000);
    RecognitionScheduler scheduler(1);
    Delivered out;
    // The words are located with the same kind of pass, and the same language, that later checks
    // the file, so the recorded boxes are where that pass finds text. Only an exact match counts;
    // "Jansen" joined to a neighbour would be skipped.
    for (const auto& w : VerificationPass(scheduler).recognise(page, {"en"})) {
      if (w.text == "Jansen") out.jansen = w.bounds;
      if (w.text == "Utrecht") out.utrecht = w.bounds;
    }
    // Three pixels of margin on every side, turned into fractions. On a strip 120 pixels high my
    // is 0.025, and the height grows by twice that because the top edge has also moved up.
    const double mx = 3.0 / page.width(), my = 3.0 / page.height();
    out.jansen = {out.jansen.x - mx, out.jansen.y - my, out.jansen.width + 2 * mx, out.jansen.height + 2 * my};
    // Left and top round down, right and bottom round up, so each pixel the box touches is
    // painted. An edge at 637.6 starts at 637 on the left but ends at 638 on the right.
    const int left = static_cast<int>(std::floor(out.jansen.minX() * page.width()));
    const int top = static_cast<int>(std::floor(out.jansen.minY() * page.height()));
    page.fillRect(left, top, static_cast<int>(std::ceil(out.jansen.maxX() * page.width())) - left,
                  static_cast<int>(std::ceil(out.jansen.maxY() * page.height())) - top, 0, 0, 0);
    out.png = ImageWriter::encode({page}, ImageOutputFormat::png);
    return out;
  }();
  return made;
}

// Describes the file as a single image unit and stores the file's own digest, so the hash matches
// by construction and a test varies only the regions and the signing key.
RedactionReportV3 reportFor(const std::vector<std::uint8_t>& file, std::vector<ApprovedRegionRecord> regions) {
  UnitRecord u = unit(std::nullopt, std::move(regions));
  u.unit.kind = UnitKind::image;
  u.verification.recognitionLanguages = {"en"};
  DocumentRecord d = document("doc", {u}, digestOf(file));
  d.outputContainer.format = "png";
  return report({d});
}

TEST(VerifyReportTest, DeliveredFileIsRecheckedAgainstTheReport) {
  const Delivered& file = delivered();
  ASSERT_GT(file.utrecht.width, 0);
  const auto own = platform::crypto::ed25519Generate();
  const std::vector<std::array<std::uint8_t, 32>> trusted{own.publicKey};
  RecognitionScheduler scheduler(1);
  const VerificationPass pass(scheduler);

  // Signing comes last, because a field changed afterwards invalidates the signature, as the leaky
  // report shows.
  const RedactionReportV3 good =
      reportFor(file.png, {regionAt("jansen", file.jansen)}).signedWith(own.privateKey.view());
  const auto result = VerifyReport::check(file.png, good, std::nullopt, std::nullopt, rasteriser(), pass, trusted);
  EXPECT_TRUE(result.hashMatches);
  EXPECT_EQ(result.signatureValid, true);
  EXPECT_TRUE(result.signerTrusted);
  EXPECT_TRUE(result.container.allowlistPassed) << result.container.explanation();
  ASSERT_EQ(result.verification.size(), 1u);
  EXPECT_TRUE(result.verification[0].outcome.isPassed()) << result.verification[0].explanation();
  EXPECT_TRUE(result.passed());
  const auto lines = result.summary();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "This is the file the report describes.");
  EXPECT_EQ(lines[1], "The report has not been altered since it was signed.");
  EXPECT_EQ(lines[3], "Nothing readable remains where the report says a redaction was applied.");

  // The same report signed by a key this computer does not know never passes.
  const auto stranger = platform::crypto::ed25519Generate();
  const RedactionReportV3 unknown =
      reportFor(file.png, {regionAt("jansen", file.jansen)}).signedWith(stranger.privateKey.view());
  const auto unknownResult =
      VerifyReport::check(file.png, unknown, std::nullopt, std::nullopt, rasteriser(), pass, trusted);
  // The signature itself is sound; only the signer is unknown. Validity and trust are separate
  // answers, and passing needs both.
  EXPECT_EQ(unknownResult.signatureValid, true);
  EXPECT_FALSE(unknownResult.passed());
  EXPECT_NE(unknownResult.summary()[1].find("not one this computer knows"), std::string::npos);

  // A region over a word that is still there fails; altering the signed report is caught.
  RedactionReportV3 leaky = reportFor(file.png, {regionAt("jansen", file.jansen), regionAt("utrecht", file.utrecht)})
                                .signedWith(own.privateKey.view());
  // One changed field after signing is enough to break the signature. The pages are still re-read,
  // so the leak is reported alongside it.
  leaky.job = "for-the-file";
  const auto leak = VerifyReport::check(file.png, leaky, std::nullopt, std::nullopt, rasteriser(), pass, trusted);
  EXPECT_EQ(leak.signatureValid, false);
  // Units are counted, not regions: two regions lie on this one page, and only the uncovered one
  // is listed in the outcome.
  EXPECT_EQ(leak.failedUnits(), 1);
  EXPECT_EQ(leak.verification[0].outcome, VerificationOutcome::failed({{"utrecht", "person_name"}}));
  EXPECT_EQ(leak.summary()[1], "The report's signature does not check out. It has been altered.");
  EXPECT_EQ(leak.summary()[3], "1 page still has readable text where a redaction was recorded.");
  EXPECT_EQ(leak.job, "for-the-file");
}

TEST(VerifyReportTest, RecordChoiceAndPagesThatCannotBeRead) {
  RecognitionScheduler scheduler(1);
  const VerificationPass pass(scheduler, 2, 0.35, 0.2, 0.004, std::make_shared<NoText>());
  const std::vector<std::uint8_t> bytes{'n', 'o', 't', ' ', 'a', ' ', 'p', 'd', 'f'};

  // With no document record there is nothing to compare the digest with, and the missing signature
  // gets its own summary line, distinct from the one for an altered report.
  const auto none = VerifyReport::check(bytes, report({}), std::nullopt, std::nullopt, rasteriser(), pass, {});
  EXPECT_FALSE(none.hashMatches);
  EXPECT_FALSE(none.signatureValid);
  EXPECT_TRUE(none.verification.empty());
  EXPECT_FALSE(none.passed());
  const auto noneLines = none.summary();
  ASSERT_EQ(noneLines.size(), 4u);
  // Finding the text at position 0 tests only the start of the line, so the rest may vary.
  EXPECT_EQ(noneLines[0].rfind("This file does not match the report.", 0), 0u);
  EXPECT_EQ(noneLines[1], "The report is not signed, so there is nothing to check it against.");
  EXPECT_EQ(noneLines[3], "The pages could not be re-read, so the redactions were not re-checked.");

  // The second record of a batch is found by digest, also when the given identifier names none.
  DocumentRecord first = document("first", {unit(0)});
  DocumentRecord second = document("second", {unit(0, {region("x", {0.1, 0.1, 0.2, 0.1})}), unit(1)}, digestOf(bytes));
  const RedactionReportV3 batch = report({first, second});
  const auto matched = VerifyReport::check(bytes, batch, std::nullopt, std::string("nobody"), rasteriser(), pass, {});
  EXPECT_TRUE(matched.hashMatches);
  ASSERT_EQ(matched.verification.size(), 2u);
  EXPECT_EQ(matched.verification[0],
            VerificationRecord(VerificationOutcome::notRun("page could not be rendered"), {}, 1));
  // Both units count as not run, although only the first one has a region.
  EXPECT_EQ(matched.unitsNotRun(), 2);
  EXPECT_FALSE(matched.container.allowlistPassed);
  const auto lines = matched.summary();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[3], "2 pages could not be re-read, so their redactions were not re-checked.");
  // Named by identifier, the first record is used and the digest does not match it.
  const auto named = VerifyReport::check(bytes, batch, std::nullopt, std::string("first"), rasteriser(), pass, {});
  // A given identifier that exists wins over the digest. The single verification entry confirms
  // it: "first" has one unit, while the record matching the bytes has two.
  EXPECT_FALSE(named.hashMatches);
  EXPECT_EQ(named.verification.size(), 1u);

  // A region whose bounds are short cannot be checked.
  DocumentRecord shortBounds = document("d", {unit(0, {region("x", {0.1, 0.1})})}, digestOf(bytes));
  const auto cut =
      VerifyReport::check(bytes, report({shortBounds}), std::nullopt, std::nullopt, rasteriser(), pass, {});
  EXPECT_EQ(cut.verification.at(0).outcome.kind, VerificationOutcome::Kind::notRun);
}

TEST(VerifyReportTest, SummaryCountsAndDisclosureLines) {
  VerifyReport::Result r;
  r.hashMatches = true;
  r.container.format = "pdf";
  // A failed outcome counts even with an empty region list. Two failed, one not run and one passed
  // give one plural line and one singular line after the three opening ones; the passed unit adds
  // none.
  r.verification = {VerificationRecord(VerificationOutcome::failed({}), {}, 1),
                    VerificationRecord(VerificationOutcome::failed({}), {}, 1),
                    VerificationRecord(VerificationOutcome::notRun("x"), {}, 1),
                    VerificationRecord(VerificationOutcome::passed(), {}, 1)};
  const auto lines = r.summary();
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[3], "2 pages still have readable text where a redaction was recorded.");
  EXPECT_EQ(lines[4], "1 page could not be re-read, so its redactions were not re-checked.");
  EXPECT_FALSE(r.passed());

  EXPECT_TRUE(r.disclosureLines().empty());
  // The unset first member produces no line, so the reference is the only pair.
  r.disclosure = DisclosureRecord{std::nullopt, "REF-7"};
  EXPECT_EQ(r.disclosureLines(), (std::vector<std::pair<std::string, std::string>>{{"Reference", "REF-7"}}));
}

}  // namespace
}  // namespace verify_report_test
}  // namespace calverin::kit
