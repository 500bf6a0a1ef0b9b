/*
 * Compares the sentences and signature verdicts of hand-built audit records with exact expected
 * values. The first two tests turn check outcomes, word counts and review data into text, so a
 * change of wording fails here. The last signs one report with two fresh keys, then alters or
 * re-encodes its JSON to show which changes cost it its trust. The tests share no state.
 */
#include "../Evidence/EvidenceTestSupport.h"

#include <calverin/kit/Records/RedactionReport.h>
#include <calverin/platform/Crypto.h>

#include <gtest/gtest.h>

namespace calverin::kit {
namespace {

using namespace testing;

// Page numbers go in counted from zero and come out counted from one, so 0 is reported as page 1;
// nullopt leaves the page out of the sentence. Without a `textLayer` argument, the unit keeps
// whatever text layer record unit() gave it.
UnitRecord checked(std::optional<std::int64_t> page, VerificationOutcome before, VerificationOutcome after,
                   std::optional<VerificationOutcome> textLayer = std::nullopt) {
  UnitRecord u = unit(page);
  u.verification.outcome = std::move(before);
  u.verificationAfterWrite.outcome = std::move(after);
  if (textLayer) u.textLayerVerification = VerificationRecord(*textLayer, {}, 0);
  return u;
}

TEST(ReportTextsTest, FirstProblemOfADocument) {
  const auto ok = VerificationOutcome::passed();
  const auto bad = VerificationOutcome::failed({{"r", "c"}});
  const auto read = VerificationOutcome::failed({{"", "personal_name", {0.1, 0.2, 0.3, 0.02}}});
  // Holds both kinds of failure at once, to pin that text left in a box is reported ahead of a
  // value read outside the boxes.
  const auto boxAndRead = VerificationOutcome::failed({{"r", "c"}, {"", "personal_name", {0.1, 0.2, 0.3, 0.02}}});
  struct Case {
    std::vector<UnitRecord> units;
    std::optional<std::string> problem;
  };
  // Either check can supply the problem: a check that could not run before the write is reported
  // although the later one passed, and a failure before the write is reported although the later
  // check did not run.
  const std::vector<Case> cases{
      {{checked(0, ok, bad)}, "readable text remains in a redacted region on page 1"},
      {{checked(std::nullopt, ok, bad)}, "readable text remains in a redacted region"},
      {{checked(2, VerificationOutcome::notRun("R"), ok)}, "the check could not run on page 3: R"},
      {{checked(0, bad, VerificationOutcome::notRun("later"))}, "readable text remains in a redacted region on page 1"},
      {{checked(0, ok, ok), checked(1, ok, ok, bad)}, "readable text remains in the searchable text layer on page 2"},
      {{checked(0, ok, ok, ok), checked(1, ok, ok)}, std::nullopt},
      // A decided value read outside every box (no region, the place read) is no text left in a box.
      {{checked(0, ok, ok), checked(1, read, ok)}, "a value can still be read outside every box on page 2"},
      {{checked(0, ok, ok, read)}, "a value can still be read outside every box on page 1"},
      {{checked(0, boxAndRead, ok)}, "readable text remains in a redacted region on page 1"},
  };
  for (const Case& c : cases) EXPECT_EQ(document("d", c.units).problems(), c.problem);

  DocumentRecord container = document("d", {checked(0, ok, ok)});
  container.outputContainer.allowlistPassed = false;
  container.outputContainer.unexpected = {"A", "B"};
  EXPECT_EQ(container.problems(), "the written file contains objects it should not: A, B");
  // With no units left, the container's problem still comes ahead of the complaint that nothing
  // was checked.
  container.units.clear();
  EXPECT_EQ(container.problems(), "the written file contains objects it should not: A, B");
  // The flag alone decides: `unexpected` still lists A and B here, yet they are no longer
  // reported.
  container.outputContainer.allowlistPassed = true;
  // Nothing checked is not a pass.
  EXPECT_EQ(container.problems(), "the check could not run: no page was checked");
}

TEST(ReportTextsTest, SearchableTextReviewAndEscaping) {
  EXPECT_EQ(SearchableTextRecord::make(1, 1, 0).explanation(), "The text layer covers all 1 word read from the page.");
  EXPECT_EQ(SearchableTextRecord::make(12, 12, 0).explanation(),
            "The text layer covers all 12 words read from the page.");
  // Zero words read decides the sentence, whatever the other two counts are. Searching backwards
  // from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(SearchableTextRecord::make(0, 5, 3).explanation().rfind("No text could be read from this page", 0), 0u);
  // The shortfall is the first count less the second: 10 - 8 = 2.
  EXPECT_EQ(SearchableTextRecord::make(10, 8, 0).explanation(),
            "2 of 10 word(s) could not be written to the text layer \u2014 the standard font cannot represent them "
            "\u2014 so searching this page will not find them.");
  EXPECT_EQ(SearchableTextRecord::make(3, 3, 1).explanationWithPlaceholders(),
            "The text layer covers all 3 words read from the page. It also holds 1 placeholder, one for each "
            "pseudonymised box.");
  EXPECT_EQ(SearchableTextRecord::make(3, 3, 0).explanationWithPlaceholders(),
            SearchableTextRecord::make(3, 3, 0).explanation());

  // The outer parentheses keep the comma in {3, 5} from splitting the macro's arguments.
  EXPECT_EQ((ReviewRecord{ReviewRecord::Interactive{3, 5}}.summary()), "Pages viewed by the reviewer: 3 of 5.");
  EXPECT_EQ((ReviewRecord{ReviewRecord::Unattended{"woo"}}.summary()), "Applied without review, by profile woo.");

  EXPECT_EQ(escapingInvisibleCharacters("plain text, with spaces"), "plain text, with spaces");
  // The zero-width space, tab and newline become their code points in upper-case hex without
  // leading zeros, while the visible é is kept.
  EXPECT_EQ(escapingInvisibleCharacters("a\u200Bb\tc\nd\u00E9"), "a\\u{200B}b\\u{9}c\\u{A}d\u00E9");
  EXPECT_NE(organisationStatement("Gemeente").find("same on every computer they deploy"), std::string::npos);
}

TEST(ReportTextsTest, ThreeTrustStates) {
  const auto own = platform::crypto::ed25519Generate();
  const auto stranger = platform::crypto::ed25519Generate();
  const RedactionReportV3 r = report({document("d", {unit(0)})});
  const std::vector<std::array<std::uint8_t, 32>> trusted{own.publicKey};
  using Trust = RedactionReportV3::SignatureTrust;
  EXPECT_EQ(r.signatureTrust(trusted), Trust::invalid);
  EXPECT_EQ(r.signedWith(own.privateKey.view()).signatureTrust(trusted), Trust::trusted);
  // A signature that verifies but whose key is not in the list is kept apart from one that does
  // not verify at all.
  EXPECT_EQ(r.signedWith(stranger.privateKey.view()).signatureTrust(trusted), Trust::unknownSigner);
  RedactionReportV3 altered = r.signedWith(own.privateKey.view());
  // The change comes after signing, so the old signature no longer matches, although its key is in
  // the trusted list.
  altered.tool.version = "9";
  EXPECT_EQ(altered.signatureTrust(trusted), Trust::invalid);

  // An unknown member is ignored by readers, and so by the re-encoding check.
  std::string extra = r.signedWith(own.privateKey.view()).canonicalJSON();
  extra.insert(extra.find("\"tool\""), "\"extra\":1,");
  EXPECT_EQ(RedactionReportV3::fromJSON(extra).signatureTrust(trusted), Trust::trusted);

  // Another writer escaped a character: only the stored bytes verify.
  RedactionReportV3 named = r;
  named.organisation = "Caf\u00E9";
  std::string message = named.canonicalJSON();
  // Five is a count of bytes, not characters: C, a and f take one each and é takes two in UTF-8.
  message.replace(message.find("Caf\u00E9"), 5, "Caf\\u00e9");
  const auto sig = platform::crypto::ed25519Sign(
      own.privateKey.view(), std::span(reinterpret_cast<const std::uint8_t*>(message.data()), message.size()));
  // Dropping the last character removes the report's closing brace, so the signature can follow as
  // a final member; the two braces at the end close the signature and then the report.
  const std::string stored =
      message.substr(0, message.size() - 1) + ",\"signature\":{\"algorithm\":\"ed25519\",\"publicKey\":\"" +
      platform::base64Encode(own.publicKey) + "\",\"signature\":\"" + platform::base64Encode(sig) + "\"}}";
  const RedactionReportV3 read = RedactionReportV3::fromJSON(stored);
  EXPECT_EQ(read.organisation, "Caf\u00E9");
  // Parsing has turned the escape back into é, so encoding the report again gives other bytes than
  // those signed. Passing the stored bytes avoids that, which is why the two calls disagree.
  EXPECT_FALSE(read.hasValidSignature());
  const std::span bytes(reinterpret_cast<const std::uint8_t*>(stored.data()), stored.size());
  EXPECT_TRUE(read.hasValidSignature(bytes));
  EXPECT_EQ(read.signatureTrust(trusted, bytes), Trust::trusted);
  EXPECT_EQ(read.signatureTrust(trusted), Trust::invalid);
}

}  // namespace
}  // namespace calverin::kit
