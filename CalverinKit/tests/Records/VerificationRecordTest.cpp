/*
 * Fixes the wording, JSON form and merging rules of verification outcomes and guarantees. The
 * sentences are compared whole because they are what a reader of the report sees, so a change of
 * text has to be made here as well. Outcomes are built directly, turned into an explanation or a
 * summary, then written and read back. Decoding tests check that a wrong value is refused, in some
 * cases together with the member that the error names.
 */
#include <calverin/kit/Records/GuaranteeRecord.h>
#include <calverin/kit/Records/ReportDecodingError.h>
#include <calverin/kit/Records/VerificationRecord.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace calverin::kit {
namespace {

using nlohmann::json;

TEST(VerificationRecordTest, ExplanationsCountAndAgree) {
  // The count in a failure sentence comes from the regions listed as failed. The 3 regions that
  // were checked do not appear in it.
  const VerificationRecord failedOne(VerificationOutcome::failed({{"r1", "person_name"}}), {}, 3);
  EXPECT_EQ(failedOne.explanation(), "Readable text found in 1 redacted region. Do not share this file.");
  const VerificationRecord failedTwo(VerificationOutcome::failed({{"a", "x"}, {"b", "y"}}), {}, 3);
  EXPECT_EQ(failedTwo.explanation(), "Readable text found in 2 redacted regions. Do not share this file.");
  // Text read where no box stands (no region, the place read) is never called a redacted region.
  const VerificationRecord outsideOne(VerificationOutcome::failed({{"", "postal_address", {0.1, 0.2, 0.3, 0.02}}}), {},
                                      3);
  EXPECT_EQ(outsideOne.explanation(), "Readable text found in 1 place outside every box. Do not share this file.");
  const VerificationRecord outsideTwo(
      VerificationOutcome::failed({{"", "a", {0.1, 0.2, 0.3, 0.02}}, {"", "b", {0.1, 0.5, 0.3, 0.02}}}), {}, 3);
  EXPECT_EQ(outsideTwo.explanation(), "Readable text found in 2 places outside every box. Do not share this file.");
  // An entry with an id counts as a region and one with an empty id as a place. Each gets its own
  // number, so one of both gives "1 redacted region and in 1 place" and not "2 regions".
  const VerificationRecord both(VerificationOutcome::failed({{"r1", "x"}, {"", "b", {0.1, 0.5, 0.3, 0.02}}}), {}, 3);
  EXPECT_EQ(both.explanation(),
            "Readable text found in 1 redacted region and in 1 place outside every box. Do not share this file.");
  const VerificationRecord notRun(VerificationOutcome::notRun("page could not be rendered"), {}, 1);
  // The reason is stored without a full stop, since the sentence adds one.
  EXPECT_EQ(notRun.explanation(), "The check could not run: page could not be rendered.");
  const VerificationRecord none(VerificationOutcome::passed(), {}, 0);
  // Zero takes the plural, "0 regions"; the singular is used for exactly one.
  EXPECT_EQ(none.explanation(), "No readable text remains in the 0 regions that were redacted.");
  const VerificationRecord one(VerificationOutcome::passed(), {"en"}, 1);
  EXPECT_EQ(one.explanation(), "No readable text remains in the 1 region that was redacted.");
  // A number passed in replaces the record's own count, here 5 instead of 1, and the grammar
  // follows the number passed.
  EXPECT_EQ(one.explanation(5), "No readable text remains in the 5 regions that were redacted.");
  EXPECT_EQ(one.scope, VerificationScope::standard());
}

TEST(VerificationRecordTest, SummaryOnlyWhenEveryPagePassed) {
  // No pages means no summary, so an empty list cannot be read as a success.
  std::vector<VerificationRecord> none;
  EXPECT_FALSE(VerificationRecord::summary(none));
  std::vector<VerificationRecord> pages{{VerificationOutcome::passed(), {}, 2}, {VerificationOutcome::passed(), {}, 3}};
  // The counts of the pages are added, 2 + 3 = 5, and go into the same sentence that explanation()
  // gives.
  EXPECT_EQ(VerificationRecord::summary(pages), "No readable text remains in the 5 regions that were redacted.");
  // One page that was not checked withdraws the summary for the whole list, even though the two
  // others passed.
  pages.push_back({VerificationOutcome::notRun("x"), {}, 1});
  EXPECT_FALSE(VerificationRecord::summary(pages));
  // An outcome can be failed with no regions listed. The kind of outcome decides, not the length
  // of the list.
  std::vector<VerificationRecord> failedAlone{{VerificationOutcome::failed({}), {}, 1}};
  EXPECT_FALSE(VerificationRecord::summary(failedAlone));
}

TEST(VerificationRecordTest, JSONFormNestsOutcomeAndRoundTrips) {
  const VerificationRecord passed(VerificationOutcome::passed(), {"en", "nl"}, 4);
  const json j = passed;
  // The member "outcome" holds an object that has an "outcome" of its own. This leaves room beside
  // it for what belongs to one kind, such as the regions or the reason.
  EXPECT_EQ(j.at("outcome"), json({{"outcome", "passed"}}));
  EXPECT_EQ(j.at("checkedRegionCount"), 4);
  EXPECT_EQ(j.at("scope").at("certifies"), VerificationScope::standard().certifies);
  // One record of each kind goes through JSON and back, plus a failure with an empty list, which
  // must not turn into a missing member.
  for (const VerificationRecord& r : {passed, VerificationRecord(VerificationOutcome::failed({{"r", "c"}}), {}, 1),
                                      VerificationRecord(VerificationOutcome::failed({}), {}, 0),
                                      VerificationRecord(VerificationOutcome::notRun("why"), {"fr"}, 2)})
    EXPECT_EQ(verificationRecordFromJSON(json(r)), r);

  // A stored scope is kept as it is; unknown and needless members are ignored.
  json stored = j;
  stored["scope"]["certifies"] = "Something else.";
  stored["outcome"]["reason"] = "ignored";
  stored["later"] = true;
  const auto read = verificationRecordFromJSON(stored);
  EXPECT_EQ(read.scope.certifies, "Something else.");
  EXPECT_TRUE(read.outcome.isPassed());
}

TEST(VerificationRecordTest, DecodingNamesWhatIsWrong) {
  try {
    // The unknown word is repeated in the message, so whoever reads the error sees what the file
    // contained.
    verificationOutcomeFromJSON(json{{"outcome", "skipped"}});
    FAIL();
  } catch (const ReportDecodingError& e) {
    EXPECT_EQ(e.member(), "outcome");
    EXPECT_EQ(e.description(), "unknown outcome skipped");
  }
  try {
    // A failure has to carry its regions. An empty list is accepted, as the round trip shows, but
    // a missing one is an error.
    verificationOutcomeFromJSON(json{{"outcome", "failed"}});
    FAIL();
  } catch (const ReportDecodingError& e) {
    EXPECT_EQ(e.member(), "regions");
    EXPECT_EQ(e.description(), "is missing");
  }
  json record = VerificationRecord(VerificationOutcome::passed(), {}, 1);
  // A number written as a string is refused, not converted.
  record["checkedRegionCount"] = "1";
  EXPECT_THROW(verificationRecordFromJSON(record), ReportDecodingError);
}

TEST(GuaranteeRecordTest, CatalogueIsWordForWord) {
  using E = GuaranteeRecord::Establishment;
  EXPECT_EQ(GuaranteeRecord::irreversibleFill(),
            (GuaranteeRecord{"irreversible-fill", "Redactions are opaque fills composited into a new raster.",
                             E::construction, true}));
  EXPECT_EQ(GuaranteeRecord::freshContainer().id, "fresh-container");
  // The argument ends up as the last field of the record. The claim reads the same whether it
  // holds or not, so the wording alone does not tell the result.
  EXPECT_EQ(
      GuaranteeRecord::noNetworkMainProcess(false),
      (GuaranteeRecord{"no-network-main-process", "The process that handled the document had no network entitlement.",
                       E::construction, false}));
  struct Case {
    bool accessible, archival;
    const char* claim;
  };
  // The two flags choose among four sentences, and each names exactly the metadata that is left in
  // the output. A claim of no metadata at all is right only when both flags are false.
  for (const Case& c : {
           Case{false, false, "The output carries no document or image metadata."},
           Case{false, true, "The output carries no metadata from the original: only the PDF/A conformance."},
           Case{true, false,
                "The output carries no metadata from the original: only the title the reviewer set and the PDF/UA "
                "identifier."},
           Case{true, true,
                "The output carries no metadata from the original: only the title the reviewer set, the PDF/UA "
                "identifier and the PDF/A conformance."},
       }) {
    const auto g = GuaranteeRecord::metadataClean(true, c.accessible, c.archival);
    EXPECT_EQ(g.claim, c.claim);
    EXPECT_EQ(g.establishedBy, E::runtimeReadBack);
  }
}

TEST(GuaranteeRecordTest, MergingKeepsFirstPlaceAndAnyFailure) {
  using E = GuaranteeRecord::Establishment;
  // Both records share an id but differ in every other field, so the comparison below tells which
  // of the two was kept.
  const GuaranteeRecord allowOK{"container-allowlist", "ok", E::runtimeReadBack, true};
  const GuaranteeRecord allowBad{"container-allowlist", "bad", E::buildTimeAudit, false};
  // An absent list contributes nothing. The other three hold five records with three different
  // ids.
  std::vector<std::optional<std::vector<GuaranteeRecord>>> lists{
      std::vector{GuaranteeRecord::irreversibleFill(), allowOK},
      std::nullopt,
      std::vector{allowBad, GuaranteeRecord::freshContainer()},
      std::vector{allowOK},
  };
  const auto merged = GuaranteeRecord::merged(lists);
  ASSERT_EQ(merged.size(), 3u);
  EXPECT_EQ(merged[0].id, "irreversible-fill");
  // The failed record takes over the second place, where the id first appeared, and the later
  // success in the last list does not displace it. Order follows first appearance.
  EXPECT_EQ(merged[1], allowBad);
  EXPECT_EQ(merged[2].id, "fresh-container");
}

TEST(GuaranteeRecordTest, JSONUsesRawValuesAndRejectsUnknownOnes) {
  const auto g = GuaranteeRecord::metadataClean(false, true, false);
  const json j = g;
  EXPECT_EQ(j.at("establishedBy"), "runtime-read-back");
  EXPECT_EQ(guaranteeRecordFromJSON(j), g);
  json stored = j;
  stored["establishedBy"] = "build-time-audit";
  EXPECT_EQ(guaranteeRecordFromJSON(stored).establishedBy, GuaranteeRecord::Establishment::buildTimeAudit);
  // This is the spelling of the C++ enumerator. JSON uses the hyphenated form, and the reader
  // accepts no other.
  stored["establishedBy"] = "runtimeReadBack";
  EXPECT_THROW(guaranteeRecordFromJSON(stored), ReportDecodingError);

  // All four flags are false by default, which means nothing was found. A single true flag is
  // enough to make the record not clean.
  const MetadataCleanRecord clean{};
  EXPECT_TRUE(clean.isClean());
  const MetadataCleanRecord gps{true, false, false, false};
  EXPECT_FALSE(gps.isClean());
  EXPECT_EQ(metadataCleanRecordFromJSON(json(gps)), gps);
  // Flags that are false are written as well, so the object has four members whatever was found.
  EXPECT_EQ(json(gps).size(), 4u);
}

}  // namespace
}  // namespace calverin::kit
