// The audit record beside an output: its exact members, page numbering, sources, its name and
// place, and that it replaces only a regular file. jq and sha256sum check the written files.
#include <calverin/kit/Evidence/AuditSidecar.h>
#include <calverin/platform/Crypto.h>
#include <calverin/platform/FileWriter.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "EvidenceTestSupport.h"

namespace calverin::kit {
namespace {

using testing::TempDir;
namespace fs = std::filesystem;

// Fixed, so that generatedAt can be compared as an exact string.
const ReportTime at = std::chrono::system_clock::time_point(std::chrono::seconds(1740821400));  // 2025-03-01T09:30Z

// Takes a region from the test support and changes only its source, so the cases differ just in
// what they are about.
ApprovedRegionRecord regionFrom(RegionSource source, std::string category, std::vector<double> bounds) {
  auto r = testing::region(std::move(category), std::move(bounds));
  r.source = source;
  return r;
}

TEST(AuditSidecar, MembersPagesAndSourcesFollowTheRecord) {
  struct Case {
    const char* name;
    std::vector<UnitRecord> units;
    nlohmann::json regions;
  };
  // The page is the index plus one, and 1 where there is no index, as for an image. The last case
  // has a single unit with index 4 and expects page 5, so the number comes from the index and not
  // from the place in the list. The source names are spelled out because they are part of the
  // format: textLayer is written as "text-layer".
  const std::vector<Case> cases = {
      {"no regions", {testing::unit(0), testing::unit(1)}, nlohmann::json::array()},
      {"manual box on page 2",
       {testing::unit(0),
        testing::unit(1, {regionFrom(RegionSource::manual, "manual_redaction", {0.1, 0.2, 0.3, 0.4})})},
       nlohmann::json::parse(
           R"([{"bounds":[0.1,0.2,0.3,0.4],"category":"manual_redaction","page":2,"source":"manual"}])")},
      {"image without page index",
       {testing::unit(std::nullopt, {regionFrom(RegionSource::detector, "email_address", {0, 0, 1, 1}),
                                     regionFrom(RegionSource::textLayer, "iban", {0.5, 0.5, 0.25, 0.125})})},
       nlohmann::json::parse(R"([{"bounds":[0.0,0.0,1.0,1.0],"category":"email_address","page":1,"source":"detector"},
                                 {"bounds":[0.5,0.5,0.25,0.125],"category":"iban","page":1,"source":"text-layer"}])")},
      {"propagated",
       {testing::unit(4, {regionFrom(RegionSource::propagated, "personal_name", {0.1, 0.1, 0.1, 0.1})})},
       nlohmann::json::parse(
           R"([{"bounds":[0.1,0.1,0.1,0.1],"category":"personal_name","page":5,"source":"propagated"}])")},
  };
  for (const auto& c : cases) {
    const auto record = testing::document("D", c.units);
    // Parsing first leaves spacing and member order out of the comparison; this test is about
    // names and values.
    const auto json = nlohmann::json::parse(AuditSidecar::text(record, "2.1.0", at));
    EXPECT_EQ(json["regions"], c.regions) << c.name;
    EXPECT_EQ(json["version"], "1.0");
    EXPECT_EQ(json["generatedAt"], "2025-03-01T09:30:00Z");
    EXPECT_EQ(json["appVersion"], "2.1.0");
    EXPECT_EQ(json["outputHash"], record.outputSHA256);
    EXPECT_EQ(json["redactionStyle"], "solidFill");
    // The six members are the five checked above and the regions. A seventh would fail here even
    // if all of these were right.
    EXPECT_EQ(json.size(), 6u) << c.name;
    EXPECT_TRUE(json["regions"].is_array());
    // The JSON library treats 2 and 2.0 as equal, so the comparison above would let a fractional
    // page number through. The type is therefore checked separately.
    for (const auto& r : json["regions"]) EXPECT_TRUE(r["page"].is_number_integer()) << c.name;
  }
  // An empty version does not stay empty in the record; it becomes "0.0.0".
  EXPECT_EQ(nlohmann::json::parse(AuditSidecar::text(testing::document("D", {}), "", at))["appVersion"], "0.0.0");
}

TEST(AuditSidecar, NameDropsOnlyTheLastExtension) {
  EXPECT_EQ(AuditSidecar::url("/x/Letter redacted.pdf"), fs::path("/x/Letter redacted.calverin-audit.json"));
  // Only ".tiff" is dropped and ".final" stays, so outputs that differ in an inner part of the
  // name keep separate records.
  EXPECT_EQ(AuditSidecar::url("/x/scan.final.tiff"), fs::path("/x/scan.final.calverin-audit.json"));
  EXPECT_EQ(AuditSidecar::url("/x/noext"), fs::path("/x/noext.calverin-audit.json"));
}

TEST(AuditSidecar, WrittenRecordMatchesTheOutputForTheRealTools) {
  TempDir dir;
  const fs::path output = dir.path / "Letter redacted.pdf";
  const std::string bytes = "%PDF-1.7 pretend output\n";
  testing::writeFile(output, bytes);
  // The record stores the hash with its "sha256:" prefix. It is computed here from the bytes in
  // memory, and sha256sum later computes it from the file on disk.
  const std::string digest = "sha256:" + platform::hexEncode(platform::crypto::sha256(platform::ByteView(
                                             reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())));
  auto record = testing::document(
      "D",
      {testing::unit(0),
       testing::unit(1, {regionFrom(RegionSource::manual, "manual_redaction", {0.1, 0.2, 0.3, 0.4})})},
      digest);
  // An earlier record of the same name is replaced.
  testing::writeFile(AuditSidecar::url(output), "old");
  // The returned path is the one the tools below read, so it is compared with the expected place
  // first.
  const fs::path written = AuditSidecar::write(record, output, "1.0.0", at);
  ASSERT_EQ(written, dir.path / "Letter redacted.calverin-audit.json");

  // jq lists the member names of the record and then those of each region, sorted and on one line.
  // There is one region, so exactly two lists are expected, and any additional member would show
  // up.
  const auto keys = testing::run("jq -S -c '[keys, (.regions[] | keys)]' " + testing::quoted(written));
  ASSERT_EQ(keys.status, 0) << keys.output;
  EXPECT_EQ(keys.output,
            "[[\"appVersion\",\"generatedAt\",\"outputHash\",\"redactionStyle\",\"regions\",\"version\"],"
            "[\"bounds\",\"category\",\"page\",\"source\"]]\n");
  // sha256sum prints the file name after the digest, so cut keeps the first 64 characters, the
  // length of a SHA-256 in hex. The exit status of test becomes the status of the whole command,
  // so 0 means that both hashes agree.
  const auto hash =
      testing::run("cd " + testing::quoted(dir.path) + " && test \"$(jq -r .outputHash " + testing::quoted(written) +
                   ")\" = \"sha256:$(sha256sum 'Letter redacted.pdf' | cut -c1-64)\"");
  EXPECT_EQ(hash.status, 0) << hash.output;
}

TEST(AuditSidecar, NeverWritesThroughALinkOrOverAFolder) {
  TempDir dir;
  const fs::path output = dir.path / "out.pdf";
  testing::writeFile(output, "x");
  const fs::path target = dir.path / "elsewhere.txt";
  testing::writeFile(target, "keep");
  // The link stands exactly where the record would go. Writing through it would change
  // elsewhere.txt, and replacing it would remove the link, so both are checked after the refusal.
  fs::create_symlink(target, AuditSidecar::url(output));
  EXPECT_THROW(AuditSidecar::write(testing::document("D", {}), output, "1", at), platform::FileWriteError);
  EXPECT_EQ(testing::readFile(target), "keep");
  // is_symlink looks at the entry itself and does not follow it, so it shows that the link is
  // still there.
  EXPECT_TRUE(fs::is_symlink(AuditSidecar::url(output)));

  const fs::path other = dir.path / "b.pdf";
  // A folder in the record's place is refused in the same way and is still a folder afterwards.
  fs::create_directory(AuditSidecar::url(other));
  EXPECT_THROW(AuditSidecar::write(testing::document("D", {}), other, "1", at), platform::FileWriteError);
  EXPECT_TRUE(fs::is_directory(AuditSidecar::url(other)));
}

}  // namespace
}  // namespace calverin::kit
