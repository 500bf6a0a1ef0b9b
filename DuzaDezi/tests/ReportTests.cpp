/*
 * Exercises the report on a cleaned document: how its finding lines are counted, how it is written
 * and read as JSON, how it is signed, and how a file is later held against it. A fixture document
 * serves as input and output at once, so its own inspection supplies the expected counts. Most
 * tests build a report with Report::make, turn it into canonical text, decode that and then change
 * one thing to see which check notices. The signature tests need the text exactly as it was
 * stored, because one form of the check works on those bytes and the other on a fresh encoding.
 */
#include "ExportTestSupport.h"

#include "duzadezi/Detect.h"
#include "duzadezi/Report.h"

#include <calverin/platform/Crypto.h>

namespace report_tests {

using namespace duzadezi;
using namespace exporttest;
namespace crypto = calverin::platform::crypto;

namespace {

using TC = CleanChoices::TrackedChanges;

std::string str(const Bytes& b) { return std::string(b.begin(), b.end()); }
Bytes bytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

struct Made {
  Bytes source;
  OfficePackage package;
  Inventory outputInventory;
  Bytes outputData;
};

// The hidden-content fixture as input, and as "output" the same file (so
// its own inspection gives the retained counts).
Made madeFromFixture() {
  // The bytes have to be read first, since the package is opened from them and the inventory is
  // taken from the package. The empty braces are filled in that order below.
  Made m{ooxmltest::readFile(wordFixture("hidden-content.docx")), {}, {}, {}};
  m.package = ooxmltest::openPackage(m.source);
  m.outputData = m.source;
  m.outputInventory = Inspector::inspect(m.package, std::nullopt);
  return m;
}

Report sampleReport() {
  auto m = madeFromFixture();
  // Input and output counts come from one inspection, so each finding line of this report has
  // found equal to retained and nothing removed.
  Inventory input = m.outputInventory;
  Verification v;
  v.checks = {{"V-1", "passed", "archive, parts, relationships and references all resolve"}};
  v.notExamined = {{"word/media/a.bin", "not a part Calverin reads"}};
  return Report::make("/in/Report.docx", m.source, m.package, input, fs::path("/out/folder/Report.docx"), m.outputData,
                      DocumentFormat::docx, CleanChoices::sendingToTheOtherSide(TC::acceptAll), v, false);
}

}  // namespace

TEST(Report, LinesCountWhatTheOutputRetains) {
  auto m = madeFromFixture();
  // The next lines index findings 0 and 1, so the test stops here if the fixture yields fewer.
  ASSERT_GE(m.outputInventory.findings.size(), 2u);
  const auto& a = m.outputInventory.findings[0];
  const auto& b = m.outputInventory.findings[1];
  Inventory input;
  // The three inputs cover the ways of counting: two more than the output holds (removed 2
  // whatever the fixture's count), just one, and an id the output lacks, where 4 found and 0
  // retained make 4 removed.
  input.findings = {Finding{a.id, a.title, a.risk, a.count + 2, {"x"}}, Finding{b.id, b.title, b.risk, 1, {"x"}},
                    Finding{"Z-9", "Nowhere in the output", Risk::low, 4, {"x"}}};
  Verification v;
  auto r = Report::make("/in/a.docx", m.source, m.package, input, std::nullopt, m.outputData, DocumentFormat::docx,
                        CleanChoices{}, v, false);
  ASSERT_EQ(r.findings.size(), 3u);
  EXPECT_EQ(r.findings[0].found, a.count + 2);
  EXPECT_EQ(r.findings[0].retained, a.count);
  EXPECT_EQ(r.findings[0].removed, 2);
  EXPECT_EQ(r.findings[1].retained, b.count);
  // Removed never drops below zero. With 1 found and 3 retained the plain difference would be -2,
  // and the line says 0; with 1 found and 1 retained it is 0 as well.
  EXPECT_EQ(r.findings[1].removed, b.count > 1 ? 0 : 1 - b.count);
  EXPECT_EQ(r.findings[2].retained, 0);
  EXPECT_EQ(r.findings[2].removed, 4);
  // Without an output path there is nothing to take a folder or a name from, so both stay absent
  // instead of becoming empty strings.
  EXPECT_FALSE(r.output.folder);
  EXPECT_FALSE(r.output.nameHash);
  EXPECT_EQ(r.operation, "clean");
  EXPECT_EQ(r.tool.engineVersion, "duzadezi 0.1.0");
  EXPECT_EQ(r.verification.scope, Verification::scope);

  // Output bytes that are no package: everything counts as removed.
  auto broken = Report::make("/in/a.docx", m.source, m.package, input, std::nullopt, bytes("not a zip"),
                             DocumentFormat::docx, CleanChoices{}, v, false);
  for (const auto& line : broken.findings) {
    EXPECT_EQ(line.retained, 0);
    EXPECT_EQ(line.removed, line.found);
  }
  // The size is that of the bytes given, readable or not: "not a zip" has nine characters.
  EXPECT_EQ(broken.output.size, 9);
  EXPECT_EQ(Report::hash(std::string("abc")),
            "sha256:ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(Report, JSONRoundTripAndCanonicalForm) {
  auto r = sampleReport();
  Report::Pseudonymization p;
  p.entitiesByType = {{"person_name", 2}, {"email", 1}};
  p.replacements = 7;
  r.pseudonymization = p;
  r.operation = "pseudonymize";
  // The document format decides the text source, and the model counts as calibrated when its
  // calibratedOn list names that source. The same list that fits xlsx here does not fit docx
  // below.
  r.detection = Report::Detection::make(
      nlohmann::json{{"id", "m"}, {"calibratedOn", {"cleanTable"}}, {"operatingPoint", 0.5}}, DocumentFormat::xlsx);
  EXPECT_EQ(r.detection->textSource, "cleanTable");
  EXPECT_TRUE(r.detection->modelCalibrated);
  EXPECT_FALSE(
      Report::Detection::make(nlohmann::json{{"calibratedOn", {"cleanTable"}}}, DocumentFormat::docx).modelCalibrated);
  r.unattended = true;

  const auto pretty = r.json();
  EXPECT_EQ(Report::decode(pretty), r);
  const auto canonical = str(r.canonicalJSON());
  EXPECT_EQ(Report::decode(bytes(canonical)), r);
  // Slashes stay as they are; no white space outside strings.
  EXPECT_NE(canonical.find("\"/out/folder\""), std::string::npos);
  EXPECT_EQ(str(pretty).find("\\/"), std::string::npos);
  // Collects the characters outside string literals, so that spaces inside values such as the
  // statement do not disturb the white space check.
  std::string outside;
  bool inString = false;
  for (std::size_t i = 0; i < canonical.size(); ++i) {
    char c = canonical[i];
    if (inString) {
      // A backslash escapes the next character, which is skipped with it. Otherwise the quote in
      // \" would seem to close the string and the rest of the text would be judged inside out.
      if (c == '\\')
        ++i;
      else if (c == '"')
        inString = false;
    } else if (c == '"') {
      inString = true;
    } else {
      outside += c;
    }
  }
  EXPECT_EQ(outside.find_first_of(" \n\t"), std::string::npos);
  // Top-level members in sorted order.
  std::vector<std::string> order;
  const auto parsed = nlohmann::json::parse(canonical);
  // The parsed object sorts its keys by itself, so comparing them settles which members exist. The
  // order in the written text is tested by the search further down.
  for (auto it = parsed.begin(); it != parsed.end(); ++it) order.push_back(it.key());
  std::vector<std::string> expected = {"decisions",   "detection", "findings",   "generatedAt",      "input",
                                       "notExamined", "operation", "output",     "pseudonymization", "schemaVersion",
                                       "statement",   "tool",      "unattended", "verification"};
  EXPECT_EQ(order, expected);
  std::size_t at = 0;
  for (const auto& key : expected) {
    // Each search starts where the previous key was found, so a key has to turn up at or after its
    // predecessor in the text.
    auto next = canonical.find("\"" + key + "\":", at);
    ASSERT_NE(next, std::string::npos) << key;
    at = next;
  }
  // The test never sets this value, so it comes from the defaults of Pseudonymization.
  EXPECT_NE(canonical.find("\"keyProtection\":\"aes-256-gcm, key in this computer's keyring\""), std::string::npos);
  // Never "unattended": false, never absent members as null.
  r.unattended.reset();
  r.pseudonymization.reset();
  EXPECT_EQ(str(r.json()).find("unattended"), std::string::npos);
  EXPECT_EQ(str(r.json()).find("null"), std::string::npos);
}

TEST(Report, ReadsOlderAndSnakeCaseForms) {
  auto j = nlohmann::json::parse(str(sampleReport().canonicalJSON()));
  auto legacy = j;
  // Builds the older shape: schema for schemaVersion, created for generatedAt, and tool.engine for
  // tool.engineVersion. The missing build must read as an empty string, and the unknown member
  // must be passed over without an error.
  legacy.erase("schemaVersion");
  legacy["schema"] = "calverin-rezi-report/1";
  legacy.erase("generatedAt");
  legacy["created"] = "2025-03-01T09:30:00Z";
  legacy["tool"].erase("build");
  legacy["tool"].erase("engineVersion");
  legacy["tool"]["engine"] = "duzadezi 0.0.9";
  legacy["somethingNew"] = {1, 2};
  auto r = Report::decode(bytes(legacy.dump()));
  EXPECT_EQ(r.schemaVersion, "calverin-rezi-report/1");
  EXPECT_EQ(r.generatedAt, "2025-03-01T09:30:00Z");
  EXPECT_EQ(r.tool.build, "");
  EXPECT_EQ(r.tool.engineVersion, "duzadezi 0.0.9");

  // Snake case member names read like camel case; entity types stay.
  nlohmann::json snake = j;
  // Each value is copied to its snake case name before the camel case one is erased, so the reader
  // finds a single spelling and cannot fall back on the other.
  snake["schema_version"] = snake["schemaVersion"];
  snake.erase("schemaVersion");
  snake["not_examined"] = snake["notExamined"];
  snake.erase("notExamined");
  snake["verification"]["kept_anyway"] = snake["verification"]["keptAnyway"];
  snake["verification"].erase("keptAnyway");
  snake["pseudonymization"] = {{"method", "consistent-placeholders"},
                               {"domain", "project"},
                               {"key_protection", "k"},
                               {"entities_by_type", {{"person_name", 1}}},
                               {"replacements", 1}};
  auto s = Report::decode(bytes(snake.dump()));
  EXPECT_EQ(s.notExamined, sampleReport().notExamined);
  ASSERT_TRUE(s.pseudonymization);
  // person_name is a key of the data and not a member name. Turning it into camel case while
  // reading would change the entity type.
  EXPECT_EQ(s.pseudonymization->entitiesByType.count("person_name"), 1u);
  EXPECT_FALSE(s.pseudonymization->projectHash);

  // With neither schemaVersion nor schema present the report is refused, while a missing build was
  // accepted above.
  auto missing = j;
  missing.erase("schemaVersion");
  EXPECT_THROW(Report::decode(bytes(missing.dump())), ReportError);
  // Unknown values for risk and result raise an error and are not replaced by a default.
  auto badRisk = j;
  badRisk["findings"][0]["risk"] = "severe";
  EXPECT_THROW(Report::decode(bytes(badRisk.dump())), ReportError);
  auto badResult = j;
  badResult["verification"]["result"] = "passedWithLimits";
  EXPECT_THROW(Report::decode(bytes(badResult.dump())), ReportError);
  // Well-formed JSON that is no object and text that breaks off both surface as ReportError, so a
  // caller has one type to catch.
  EXPECT_THROW(Report::decode(bytes("[1]")), ReportError);
  EXPECT_THROW(Report::decode(bytes("{\"schema")), ReportError);
}

TEST(Report, SignaturesAndTrust) {
  auto producer = crypto::ed25519Generate();
  auto stranger = crypto::ed25519Generate();
  const std::vector<Report::PublicKey> trusted = {crypto::ed25519PublicKey(producer.privateKey.view())};

  auto signedReport = sampleReport().signedWith(producer.privateKey.view(), "Example Org");
  EXPECT_EQ(signedReport.organisation, "Example Org");
  const auto stored = str(signedReport.canonicalJSON());
  auto read = Report::decode(bytes(stored));
  // Without an argument the check encodes the report again and gives an optional: true, false, or
  // no value when unsigned. With the stored text it gives a plain bool.
  EXPECT_EQ(read.signatureIsValid(), true);
  EXPECT_TRUE(read.signatureIsValid(stored));
  EXPECT_EQ(read.trust(trusted, stored), Report::Trust::trusted);
  // The signature stands between schemaVersion and statement.
  EXPECT_LT(stored.find("\"schemaVersion\""), stored.find("\"signature\""));
  EXPECT_LT(stored.find("\"signature\""), stored.find("\"statement\""));

  // Edited and re-signed with another key: valid, but nobody we know.
  auto edited = read;
  // One count raised by 1 is enough to break the signature, and a broken signature is reported
  // before the question of who signed arises.
  edited.findings.at(0).retained += 1;
  EXPECT_EQ(edited.signatureIsValid(), false);
  EXPECT_EQ(edited.trust(trusted), Report::Trust::invalidOrUnsigned);
  // Signing again replaces the earlier signature and its public key, so the result verifies but no
  // longer leads back to the trusted key.
  auto resigned = edited.signedWith(stranger.privateKey.view());
  EXPECT_EQ(resigned.organisation, "Example Org");  // kept when none is given
  EXPECT_EQ(resigned.signatureIsValid(), true);
  EXPECT_EQ(resigned.trust(trusted), Report::Trust::unknownSigner);
  EXPECT_EQ(resigned.signature->publicKey,
            calverin::platform::base64Encode(crypto::ed25519PublicKey(stranger.privateKey.view())));

  // A flipped byte inside the stored report.
  auto flipped = stored;
  auto at = flipped.find("This report");
  // Changing the case of one letter keeps the JSON well formed and its length the same. Decoding
  // therefore succeeds, and the signature is what reveals the change.
  flipped[at] = 't';
  auto readFlipped = Report::decode(bytes(flipped));
  EXPECT_EQ(readFlipped.signatureIsValid(), false);
  EXPECT_FALSE(readFlipped.signatureIsValid(flipped));
  EXPECT_EQ(readFlipped.trust(trusted, flipped), Report::Trust::invalidOrUnsigned);

  // Organisation is covered; algorithm case matters; unsigned is not valid.
  auto otherOrg = read;
  otherOrg.organisation = "Another Org";
  EXPECT_EQ(otherOrg.signatureIsValid(), false);
  auto upper = read;
  upper.signature->algorithm = "Ed25519";
  EXPECT_EQ(upper.signatureIsValid(), false);
  EXPECT_EQ(sampleReport().signatureIsValid(), std::nullopt);
  EXPECT_EQ(sampleReport().trust(trusted), Report::Trust::invalidOrUnsigned);
  auto spaced = read;
  // The key text is taken as it stands; a leading space is not trimmed away.
  spaced.signature->publicKey = " " + spaced.signature->publicKey;
  EXPECT_EQ(spaced.signatureIsValid(), false);

  // Stored pretty: the stored-bytes check fails, the re-encoding one holds.
  const auto pretty = str(signedReport.json());
  EXPECT_FALSE(read.signatureIsValid(pretty));
  // check still accepts a report stored in indented form, because the signature holds once the
  // report is encoded canonically again.
  EXPECT_EQ(read.check(Bytes{}, pretty).signatureValid, true);
  EXPECT_FALSE(sampleReport().signatureIsValid(str(sampleReport().canonicalJSON())));
}

TEST(Report, WithoutMember) {
  // The brace inside the string value must not end the member early. One comma goes with the
  // member: the one before it here, the one after it when it comes first.
  EXPECT_EQ(withoutMember("signature", R"({"a":1,"signature":{"x":"}"},"z":[1,2]})"), R"({"a":1,"z":[1,2]})");
  EXPECT_EQ(withoutMember("signature", R"({"a":1,"signature":"s"})"), R"({"a":1})");
  EXPECT_EQ(withoutMember("signature", R"({"signature":"s","b":2})"), R"({"b":2})");
  // A member of a nested object, or the name inside a string value, is not the top-level member.
  // No value means that nothing was taken out.
  EXPECT_EQ(withoutMember("signature", R"({"a":{"signature":1}})"), std::nullopt);
  EXPECT_EQ(withoutMember("signature", R"({"a":"\"signature\":1"})"), std::nullopt);
  // White space after the opening brace already makes the text unsuitable, since canonical text
  // has none there.
  EXPECT_EQ(withoutMember("signature", R"({ "signature":1})"), std::nullopt);
  EXPECT_EQ(withoutMember("signature", "not json"), std::nullopt);
}

TEST(Report, CheckAFileAgainstItsReport) {
  auto m = madeFromFixture();
  Inventory input = m.outputInventory;
  auto r = Report::make("/in/a.docx", m.source, m.package, input, std::nullopt, m.outputData, DocumentFormat::docx,
                        CleanChoices{}, Verification{}, false);
  auto same = r.check(m.outputData);
  EXPECT_TRUE(same.fileMatches);
  EXPECT_TRUE(same.reread);
  EXPECT_TRUE(same.returned.empty());
  EXPECT_FALSE(same.signatureValid);

  // The report said 0 were kept of the first finding: it has come back.
  r.findings.at(0).retained = 0;
  auto back = r.check(m.outputData);
  ASSERT_EQ(back.returned.size(), 1u);
  EXPECT_EQ(back.returned[0].category, r.findings[0].category);
  EXPECT_EQ(back.returned[0].kept, 0);
  EXPECT_EQ(back.returned[0].found, input.findings[0].count);

  auto changed = m.outputData;
  // Flipping one bit leaves the size as it was, so the match has to depend on the content.
  changed.back() ^= 1;
  EXPECT_FALSE(r.check(changed).fileMatches);
  // A file that cannot be read returns no findings either. The empty list means something only
  // together with reread.
  auto junk = r.check(bytes("not an office file"));
  EXPECT_FALSE(junk.reread);
  EXPECT_TRUE(junk.returned.empty());
  EXPECT_FALSE(junk.fileMatches);
}

}  // namespace report_tests
