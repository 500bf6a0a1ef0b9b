/*
 * Exercises the redaction report from building through canonical JSON, reading, schema versioning
 * and signing. Most tests start from a small report made by the support helpers or from
 * fullReport(), change one thing and check what follows. Canonical JSON is the hinge: the bytes
 * that are signed are the canonical form without the signature, so any drift in member order,
 * spacing or time format also breaks signatures. The last test repeats the signature check with
 * Python and the openssl command, which must both be available on the machine.
 */
#include "../Evidence/EvidenceTestSupport.h"

#include <calverin/kit/Records/RedactionReport.h>
#include <calverin/platform/Crypto.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace calverin::kit {
namespace redaction_report_test {
namespace {

using nlohmann::json;
using namespace testing;

// The caller varies just the list of text sources the model was calibrated on, because that list
// decides modelCalibrated in RecordInvariants.
TextModelRecord model(std::vector<std::string> calibratedOn) {
  TextModelRecord m;
  m.id = "names-v2";
  m.sha256 = std::string(64, 'b');
  m.calibrationVersion = "c3";
  m.operatingPoint = 0.35f;
  m.computeUnit = "cpuOnly";
  m.languagesValidated = {"en"};
  m.calibratedOn = std::move(calibratedOn);
  return m;
}

// A report holding every optional record, so encoding and reading see each member.
RedactionReportV3 fullReport() {
  // The last argument, "Jan", is the text that was read in the region.
  // FullReportRoundTripsAndIsCanonical searches the encoded report for it and expects no match, so
  // it must not be reused in another field here.
  ApprovedRegion produced("r1", "person_name", {0.125, 0.25, 0.5, 0.0625}, "5.1.2e", RegionSource::textLayer,
                          "Person-1", DecisionOrigin::reviewer, "Jan");
  produced.handling = Handling::pseudonymise;
  UnitRecord u = unit(0, {ApprovedRegionRecord::from(produced)});
  u.unit.pageCount = 2;
  u.unit.renderedAtDPI = 300;
  // The right side reads u.detection.approvedRegions before the assignment replaces u.detection,
  // which is how the region made above stays in the new record.
  u.detection = DetectionRecord::make({{"person_name", 2}, {"email", 1}}, 1, 1, u.detection.approvedRegions,
                                      model({"ocr"}), "ocr", 1);
  u.verification = VerificationRecord(VerificationOutcome::passed(), {"en"}, 1);
  u.verificationAfterWrite = u.verification;
  u.coverage = CoverageRecord{1, {{0.1, 0.2, 0.3, 0.04}}, {"en"}, 2};
  u.searchableText = SearchableTextRecord::make(10, 9, 1);
  u.textLayerVerification = u.verification;
  DocumentRecord d = document("doc-1", {u});
  d.inputSHA256 = "sha256:" + std::string(64, 'c');
  d.inputInventory.hasTextLayer = true;
  d.inputInventory.annotationsBySubtype = {{"Link", 2}};
  d.outputContainer.tagged = true;
  // False is a value here and differs from an absent member: it is written out and, as the schema
  // version test shows, it raises the required version.
  d.outputContainer.archival = false;
  d.outputContainer.extractedTextEmpty = false;
  RedactionReportV3 r = report({d});
  r.profile = ProfileRecord{"p", "Standard", 3, false};
  r.reasonCodeSet = ReasonCodeSetRecord{"woo", "Woo", "2024", "sha256:" + std::string(64, 'd'), true};
  r.guarantees = {GuaranteeRecord::irreversibleFill(), GuaranteeRecord::metadataClean(true, true, false)};
  r.keptAnyway = std::vector<KeptAnywayRecord>{{"doc-1", r.generatedAt, "Readable text found."}};
  r.pseudonymKeyWritten = true;
  // A named string keeps the bytes alive while the span below points into it.
  const std::string key = "sealed key";
  r.pseudonymisation = PseudonymisationRecord::make(
      PseudonymisationRecord::Domain::batch, std::span(reinterpret_cast<const std::uint8_t*>(key.data()), key.size()));
  r.signOff = SignOffRecord::make("A. Reviewer", "B/Approver");
  r.disclosure = DisclosureRecord::make("Court", "Ref 1");
  r.job = "for-the-file";
  // assembled() sets the schema version from the content, so it has to come after the last field
  // is filled in. With the handling set above the result is "3.2".
  return RedactionReportV3::assembled(r);
}

TEST(RedactionReportTest, MinimalReportHasNoOptionalMembers) {
  // An empty list of documents is enough to encode and read a report; each optional member is then
  // left out, not written as null.
  const RedactionReportV3 r = RedactionReportV3::assembled(report({}));
  const json j = json::parse(r.canonicalJSON());
  for (const char* absent : {"profile", "reasonCodeSet", "organisation", "keptAnyway", "pseudonymKeyWritten",
                             "pseudonymisation", "signOff", "disclosure", "job", "signature"})
    EXPECT_FALSE(j.contains(absent)) << absent;
  EXPECT_EQ(j.at("schemaVersion"), "3.0");
  EXPECT_EQ(j.at("generatedAt"), "2026-01-01T00:00:00Z");
  EXPECT_EQ(RedactionReportV3::fromJSON(r.canonicalJSON()), r);
}

TEST(RedactionReportTest, FullReportRoundTripsAndIsCanonical) {
  RedactionReportV3 r = fullReport();
  // The written time has whole seconds. The 700 ms added here are lost in the text, so the report
  // read back is 700 ms earlier than this one.
  r.generatedAt += std::chrono::milliseconds(700);
  const std::string text = r.canonicalJSON();
  // The next three checks look for the traces of a pretty printer: a line break, a space after a
  // colon and a space after a comma between members.
  EXPECT_EQ(text.find('\n'), std::string::npos);
  EXPECT_EQ(text.find("\": "), std::string::npos);
  EXPECT_EQ(text.find(", \""), std::string::npos);
  EXPECT_NE(text.find("\"B/Approver\""), std::string::npos) << "slash is not escaped";
  EXPECT_NE(text.find("\"source\":\"text-layer\""), std::string::npos);
  EXPECT_NE(text.find("\"handling\":\"pseudonymised\""), std::string::npos);
  EXPECT_EQ(text.find("\"Jan\""), std::string::npos) << "the value never enters the report";
  // With start position 0, rfind can match at the very beginning and nowhere else, so this is a
  // prefix test.
  EXPECT_EQ(text.rfind("{\"disclosure\":{\"disclosedTo\"", 0), 0u) << "members sorted by name";
  RedactionReportV3 read = RedactionReportV3::fromJSON(text);
  EXPECT_EQ(read.generatedAt, r.generatedAt - std::chrono::milliseconds(700));
  // Puts the lost fraction back, so that the comparison below covers all the other fields without
  // failing on the time.
  read.generatedAt = r.generatedAt;
  EXPECT_EQ(read, r);
  // Reading and writing again must give the same bytes, otherwise a signature over a stored report
  // would not survive a round trip.
  EXPECT_EQ(RedactionReportV3::fromJSON(text).canonicalJSON(), text);
  EXPECT_EQ(r.schemaVersion, "3.2");
}

TEST(RedactionReportTest, ReadingToleratesNullAndUnknownMembersButNotMissingOnes) {
  json j = json::parse(fullReport().canonicalJSON());
  // Null on an optional member counts as absent, at the top level and deep inside a unit alike,
  // and a member the reader does not know is skipped.
  j["job"] = nullptr;
  j["profile"] = nullptr;
  j["somethingNew"] = {1, 2};
  j["documents"][0]["units"][0]["coverage"] = nullptr;
  const auto read = RedactionReportV3::fromJSON(j.dump());
  EXPECT_FALSE(read.job);
  EXPECT_FALSE(read.profile);
  EXPECT_FALSE(read.documents[0].units[0].coverage);

  // A required member is different: leaving it out throws, and the error names the member. FAIL()
  // catches the case where nothing is thrown.
  j.erase("documents");
  try {
    RedactionReportV3::fromJSON(j.dump());
    FAIL();
  } catch (const ReportDecodingError& e) {
    EXPECT_EQ(e.member(), "documents");
  }
  // Valid JSON that is not an object and text that breaks off midway both end in
  // ReportDecodingError, so a caller needs no separate handler for parser exceptions.
  EXPECT_THROW(RedactionReportV3::fromJSON("[1]"), ReportDecodingError);
  EXPECT_THROW(RedactionReportV3::fromJSON("{\"schemaVersion\":"), ReportDecodingError);
}

TEST(RedactionReportTest, ReviewModes) {
  json j = json::parse(report({}).canonicalJSON());
  // The mode picks which members are read. In interactive mode the profileID is ignored and the
  // result holds 3 pages viewed out of 5.
  j["review"] = {{"mode", "interactive"}, {"pagesViewed", 3}, {"pageCount", 5}, {"profileID", "ignored"}};
  EXPECT_EQ(RedactionReportV3::fromJSON(j.dump()).review.mode,
            (std::variant<ReviewRecord::Interactive, ReviewRecord::Unattended>(ReviewRecord::Interactive{3, 5})));
  // The unattended mode cannot stand alone: with no further member it is refused.
  j["review"] = {{"mode", "unattended"}};
  EXPECT_THROW(RedactionReportV3::fromJSON(j.dump()), ReportDecodingError);
  j["review"] = {{"mode", "manual"}};
  try {
    RedactionReportV3::fromJSON(j.dump());
    FAIL();
  } catch (const ReportDecodingError& e) {
    EXPECT_EQ(e.description(), "unknown review mode manual");
  }
  UnitRecord seen = unit(0), unseen = unit(1);
  unseen.viewedByReviewer = false;
  std::vector<DocumentRecord> documents{document("a", {seen, unseen}), document("b", {seen})};
  // Units are counted across all documents: three in total, of which the one marked unseen is left
  // out of the first number, giving 2 of 3.
  EXPECT_EQ(ReviewRecord::interactive(documents).mode,
            (std::variant<ReviewRecord::Interactive, ReviewRecord::Unattended>(ReviewRecord::Interactive{2, 3})));
}

TEST(RedactionReportTest, RecordInvariants) {
  // Writing 12 words where 10 were expected gives 0 dropped, not -2. A placeholder count of zero
  // becomes an absent member, whereas 10 words with 7 written gives 3 dropped.
  const auto text = SearchableTextRecord::make(10, 12, 0);
  EXPECT_EQ(text.wordsDropped, 0);
  EXPECT_FALSE(text.placeholdersWritten);
  EXPECT_FALSE(json(text).contains("placeholdersWritten"));
  EXPECT_EQ(SearchableTextRecord::make(10, 7, 2).wordsDropped, 3);

  // Without a model the text source is discarded even though "ocr" was passed, and calibration is
  // left absent instead of false.
  const auto noModel = DetectionRecord::make({}, 0, 0, {}, std::nullopt, "ocr", std::nullopt);
  EXPECT_FALSE(noModel.textSource);
  EXPECT_FALSE(noModel.modelCalibrated);
  // With a model, calibration is true when the text source is in the model's list. "ocr" against
  // "textLayer" gives false, and so does an unknown source. Comparing the optional with false also
  // fails if it is empty, so absent and false stay distinct.
  EXPECT_EQ(DetectionRecord::make({}, 0, 0, {}, model({"textLayer"}), "ocr", std::nullopt).modelCalibrated, false);
  EXPECT_EQ(DetectionRecord::make({}, 0, 0, {}, model({"ocr"}), "ocr", std::nullopt).modelCalibrated, true);
  EXPECT_EQ(DetectionRecord::make({}, 0, 0, {}, model({"ocr"}), std::nullopt, std::nullopt).modelCalibrated, false);

  ApprovedRegion plain("p", "email", {0.1, 0.2, 0.3, 0.4}, std::nullopt, RegionSource::manual, std::nullopt,
                       std::nullopt, "a@b.c");
  // A placeholder alone is not enough to produce a label. This region has no handling set, so
  // from() leaves out both members and the string set here does not reach the JSON.
  plain.placeholder = "never";
  const auto record = ApprovedRegionRecord::from(plain);
  EXPECT_EQ(record.bounds, (std::vector<double>{0.1, 0.2, 0.3, 0.4}));
  EXPECT_FALSE(record.handling);
  EXPECT_FALSE(record.label);
  EXPECT_EQ(json(record).dump(), R"({"bounds":[0.1,0.2,0.3,0.4],"category":"email","id":"p","source":"manual"})");

  DocumentRecord d = document("d", {unit(0, {region("x", {0, 0, 1, 1}, "A"), region("x", {0, 0, 1, 1})}),
                                    unit(1, {region("x", {0, 0, 1, 1}, "B")})});
  // Codes come in region order across the units, and a region without a code shows up as an empty
  // entry instead of being skipped.
  EXPECT_EQ(d.reasonCodes(), (std::vector<std::optional<std::string>>{"A", std::nullopt, "B"}));
}

TEST(RedactionReportTest, AllChecksPassedNeedsSomethingChecked) {
  // Nothing checked is not a pass. A report without documents, or with documents that have no
  // units, returns false.
  EXPECT_FALSE(report({}).allChecksPassed());
  EXPECT_FALSE(report({document("a", {})}).allChecksPassed());
  EXPECT_FALSE(document("a", {}).allChecksPassed());
  // An empty document does not spoil the result as long as another document holds a unit whose
  // checks passed.
  EXPECT_TRUE(report({document("a", {unit(0)}), document("b", {})}).allChecksPassed());
  // One unit is enough to fail the report, and the check of the text layer counts like the others.
  // Below, a check after writing that did not run counts as not passed too.
  UnitRecord textLayerFailed = unit(1);
  textLayerFailed.textLayerVerification = VerificationRecord(VerificationOutcome::failed({{"r", "c"}}), {}, 1);
  EXPECT_FALSE(report({document("a", {unit(0), textLayerFailed})}).allChecksPassed());
  UnitRecord notRunAfterWrite = unit(1);
  notRunAfterWrite.verificationAfterWrite.outcome = VerificationOutcome::notRun("x");
  EXPECT_FALSE(document("a", {notRunAfterWrite}).allChecksPassed());
}

TEST(RedactionReportTest, SchemaVersionFollowsWhatTheReportCarries) {
  RedactionReportV3 r = report({document("a", {unit(0, {region("x", {0, 0, 1, 1})})})});
  // Reason codes, an organisation and a sign-off are all part of "3.0", so filling them in must
  // not raise the version.
  r.reasonCodeSet = ReasonCodeSetRecord{"s", "S", "1", std::nullopt, std::nullopt};
  r.organisation = "Org";
  r.signOff = SignOffRecord{"x", std::nullopt};
  EXPECT_EQ(r.requiredSchemaVersion(), "3.0");
  r.documents[0].units[0].searchableText = SearchableTextRecord::make(3, 3, 0);
  EXPECT_EQ(r.requiredSchemaVersion(), "3.0");
  r.job = "for-the-file";
  EXPECT_EQ(r.requiredSchemaVersion(), "3.1");
  // Clearing the job first makes sure that the next "3.1" comes from the container field alone.
  // Its value is false, which shows that presence decides and not the value.
  r.job.reset();
  r.documents[0].outputContainer.archival = false;
  EXPECT_EQ(r.requiredSchemaVersion(), "3.1");
  r.documents[0].units[0].detection.approvedRegions[0].handling = "pseudonymised";
  EXPECT_EQ(r.requiredSchemaVersion(), "3.2");
  // The handling goes before the next field is set, for the same reason. An undecided count of 0
  // is present, so it still asks for "3.2".
  r.documents[0].units[0].detection.approvedRegions[0].handling.reset();
  r.documents[0].units[0].detection.undecidedLeftVisible = 0;
  EXPECT_EQ(RedactionReportV3::assembled(r).schemaVersion, "3.2");
}

TEST(RedactionReportTest, RecordsFromTexts) {
  // Texts made up of white space count as empty, and with both empty there is no record at all.
  EXPECT_FALSE(SignOffRecord::make(" \n", "\t"));
  // One usable text is enough for a record. The ends are trimmed, the double space inside the name
  // stays, and the blank reviewer becomes absent.
  const auto signOff = SignOffRecord::make("  ", "\n Anna  de Vries \r\n");
  ASSERT_TRUE(signOff);
  EXPECT_FALSE(signOff->reviewer);
  EXPECT_EQ(signOff->approver, "Anna  de Vries");

  // The zero-width space between the two words turns into an ordinary space, so the words do not
  // run together. On its own it becomes a space that is then trimmed away, which is why the record
  // below is not made.
  const auto disclosure = DisclosureRecord::make("Gemeente\u200BUtrecht", "REF-1\t");
  ASSERT_TRUE(disclosure);
  EXPECT_EQ(disclosure->disclosedTo, "Gemeente Utrecht");
  EXPECT_EQ(disclosure->reference, "REF-1");
  EXPECT_FALSE(DisclosureRecord::make("\u200B", ""));
  EXPECT_EQ(replacingInvisibleCharacters("a\u2028b\u0007c\u00ADd\u00E9"), "a b c d\u00E9");
  EXPECT_TRUE(isInvisibleScalar(U'\u2029'));
  EXPECT_FALSE(isInvisibleScalar(U'x'));

  // Without key bytes there is nothing to protect or to hash, so both key members stay absent
  // while the method is still recorded.
  const auto none = PseudonymisationRecord::make(PseudonymisationRecord::Domain::document, std::nullopt);
  EXPECT_FALSE(none.keyProtection);
  EXPECT_FALSE(none.keyFileSHA256);
  EXPECT_EQ(none.method, "consistent-labels");
  const std::string abc = "abc";
  const auto keyed = PseudonymisationRecord::make(PseudonymisationRecord::Domain::run,
                                                  std::span(reinterpret_cast<const std::uint8_t*>(abc.data()), 3));
  EXPECT_EQ(keyed.keyProtection, "aes-256-gcm, key from pbkdf2-hmac-sha256 with 600000 iterations");
  // This is the well-known SHA-256 test value for "abc", so the bytes are hashed as given, with
  // nothing added, and the "sha256:" prefix goes on afterwards.
  EXPECT_EQ(keyed.keyFileSHA256, "sha256:ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

// The view does not own the text, so the string must outlive it. A temporary passed in the same
// expression lives long enough.
platform::ByteView bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(RedactionReportTest, SigningAndCheckingBySignedBytes) {
  const auto key = platform::crypto::ed25519Generate();
  const RedactionReportV3 r = fullReport();
  // signedWith() returns a signed copy and leaves r without a signature, which is what lets
  // r.canonicalJSON() serve as the expected message below.
  const RedactionReportV3 once = r.signedWith(key.privateKey.view());
  const RedactionReportV3 twice = r.signedWith(key.privateKey.view());
  EXPECT_FALSE(r.signature);
  ASSERT_TRUE(once.signature);
  EXPECT_EQ(once.signature->algorithm, "ed25519");
  // Base64 turns each started group of 3 bytes into 4 characters: the 32-byte key needs 11 groups,
  // so 44, and the 64-byte signature needs 22, so 88.
  EXPECT_EQ(once.signature->publicKey.size(), 44u);
  EXPECT_EQ(once.signature->signature.size(), 88u);
  EXPECT_TRUE(once.hasValidSignature());
  EXPECT_TRUE(twice.hasValidSignature());
  EXPECT_FALSE(r.hasValidSignature());

  const std::string stored = once.canonicalJSON();
  EXPECT_EQ(once.signingBytes(), r.canonicalJSON());
  // There are two ways to check: without an argument the message is rebuilt from the record, with
  // one the stored bytes themselves are judged.
  EXPECT_TRUE(once.hasValidSignature(bytes(stored)));
  EXPECT_TRUE(RedactionReportV3::fromJSON(stored).hasValidSignature());

  // Each case starts again from the signed report, so one change at a time is tested: an altered
  // number, a removed member and an added one all break the signature.
  RedactionReportV3 changed = once;
  changed.documents[0].units[0].detection.approvedCount += 1;
  EXPECT_FALSE(changed.hasValidSignature());
  changed = once;
  changed.job.reset();
  EXPECT_FALSE(changed.hasValidSignature());
  changed = once;
  changed.organisation = "Added";
  EXPECT_FALSE(changed.hasValidSignature());
  changed = once;
  // The algorithm name is compared exactly, so a capital letter is enough for a refusal.
  changed.signature->algorithm = "Ed25519";
  EXPECT_FALSE(changed.hasValidSignature());
  changed = once;
  // This key is proper base64 but decodes to 31 bytes instead of 32. A wrong length, like the
  // undecodable signature below, gives false and no exception.
  changed.signature->publicKey = platform::base64Encode(std::vector<std::uint8_t>(31, 1));
  EXPECT_FALSE(changed.hasValidSignature());
  changed = once;
  changed.signature->signature = "not base64";
  EXPECT_FALSE(changed.hasValidSignature());

  // The organisation is written into the report before signing, so the signature covers it and
  // taking it out afterwards makes the check fail.
  const RedactionReportV3 organisation = r.signedWith(key.privateKey.view(), "Gemeente Utrecht");
  EXPECT_EQ(organisation.organisation, "Gemeente Utrecht");
  EXPECT_TRUE(organisation.hasValidSignature());
  changed = organisation;
  changed.organisation.reset();
  EXPECT_FALSE(changed.hasValidSignature());

  // A pretty-printed copy is not the signed bytes.
  const std::string pretty = json::parse(stored).dump(2);
  EXPECT_FALSE(once.hasValidSignature(bytes(pretty)));
  EXPECT_FALSE(once.hasValidSignature(bytes(r.canonicalJSON())));
}

// The stored file minus its signature member is what any Ed25519 tool verifies.
TEST(RedactionReportTest, OpenSSLVerifiesTheStoredBytes) {
  TempDir dir;
  const auto key = platform::crypto::ed25519Generate();
  const RedactionReportV3 signedReport = fullReport().signedWith(key.privateKey.view());
  writeFile(dir.path / "report.json", signedReport.canonicalJSON());
  // Another writer takes the member out of the stored file.
  const auto strip =
      run("python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); del d[\"signature\"]; "
          "sys.stdout.write(json.dumps(d, sort_keys=True, separators=(\",\", \":\"), ensure_ascii=False))' " +
          quoted(dir.path / "report.json") + " > " + quoted(dir.path / "message"));
  // The file "message" is read next, so a failed Python run has to stop the test here and show its
  // output.
  ASSERT_EQ(strip.status, 0) << strip.output;
  const std::string message = readFile(dir.path / "message");
  // Python's sorted, compact dump has to match byte for byte. With ensure_ascii off, text outside
  // ASCII stays as UTF-8 instead of becoming escapes.
  EXPECT_EQ(message, signedReport.signingBytes());
  const auto signature = platform::base64Decode(signedReport.signature->signature);
  writeFile(dir.path / "sig", std::string(signature->begin(), signature->end()));
  // The openssl command takes the key from a PEM file. The 32 raw bytes go behind a fixed 12-byte
  // DER prefix, and the 44 bytes together are encoded as base64 between the marker lines.
  auto pem = [](const std::array<std::uint8_t, 32>& raw) {
    std::vector<std::uint8_t> der{0x30, 0x2a, 0x30, 0x05, 0x06, 0x03, 0x2b, 0x65, 0x70, 0x03, 0x21, 0x00};
    der.insert(der.end(), raw.begin(), raw.end());
    return "-----BEGIN PUBLIC KEY-----\n" + platform::base64Encode(der) + "\n-----END PUBLIC KEY-----\n";
  };
  writeFile(dir.path / "pub.pem", pem(key.publicKey));
  writeFile(dir.path / "other.pem", pem(platform::crypto::ed25519Generate().publicKey));
  // -rawin hands over the message itself and not a digest of it, which fits Ed25519, where hashing
  // is part of the signature scheme. The signature file is the same in each call; only key and
  // message vary.
  auto verify = [&](const char* pub, const char* file) {
    return run("openssl pkeyutl -verify -rawin -pubin -inkey " + quoted(dir.path / pub) + " -in " +
               quoted(dir.path / file) + " -sigfile " + quoted(dir.path / "sig"));
  };
  const auto ok = verify("pub.pem", "message");
  EXPECT_EQ(ok.status, 0) << ok.output;
  EXPECT_NE(ok.output.find("Signature Verified Successfully"), std::string::npos);

  std::string flipped = message;
  // Changing a single bit in the middle of the message must make the check fail, and so must the
  // right message with another key.
  flipped[flipped.size() / 2] ^= 0x01;
  writeFile(dir.path / "flipped", flipped);
  EXPECT_NE(verify("pub.pem", "flipped").status, 0);
  EXPECT_NE(verify("other.pem", "message").status, 0);
}

}  // namespace
}  // namespace redaction_report_test
}  // namespace calverin::kit
