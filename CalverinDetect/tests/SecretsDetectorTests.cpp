#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "PageReadingSupport.h"
#include "calverin/detect/Detectors/SecretsDetector.h"

#include "TempFolder.h"

namespace secrets_detector_tests {

using namespace calverin::detect;
using namespace calverin::detect::testing;

namespace {

const std::filesystem::path kList = std::filesystem::path(CALVERIN_RESOURCES_DIR) / "secrets-patterns.json";

std::string run(char first, size_t n) {
  static const std::string alphabet = "aB3dE5fG7hJ9kLmN2pQ4rS6tU8vWxYz0";
  std::string out;
  for (size_t i = 0; i < n; ++i) out.push_back(alphabet[(static_cast<size_t>(first) + i * 7) % alphabet.size()]);
  return out;
}

std::string hex(size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out.push_back("0123456789abcdef"[(i * 5 + 3) % 16]);
  return out;
}

std::shared_ptr<const SecretPatternList> shippedList() {
  static auto list = std::make_shared<const SecretPatternList>(SecretPatternList::load(kList));
  return list;
}

EngineConfiguration config(std::set<DetectionTier> tiers = {DetectionTier::deterministic, DetectionTier::fuzzy}) {
  EngineConfiguration c = EngineConfiguration::defaultConfiguration();
  c.enabledTiers = std::move(tiers);
  return c;
}

std::vector<DetectionResult> detect(const OCRResult& ocr, const EngineConfiguration& c = config()) {
  SecretsDetector d("SecretsDetector", shippedList());
  return d.detect(PageImage::blank(1, 1), &ocr, c);
}

TEST(SecretPatterns, ShippedListLoadsAndEveryPatternCompiles) {
  auto list = shippedList();
  EXPECT_FALSE(list->version().empty());
  EXPECT_TRUE(list->uncompiled().empty());
  for (const auto& e : list->entries()) {
    auto category = piiCategoryFromRaw(e.category);
    ASSERT_TRUE(category) << e.category;
    EXPECT_EQ(e.tier, rawValue(tier(*category))) << e.category;
    EXPECT_TRUE(!e.requiresContext || !e.contextKeywords.empty()) << e.category;
  }
}

TEST(SecretPatterns, EveryPatternFindsItsSample) {
  // One sample per entry, in file order.
  const std::vector<std::string> samples = {
      "AKIAIOSFODNN7EXAMPLE",
      "aws_secret_access_key = wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY",
      "sk-proj-" + run('a', 48),
      "sk-" + run('b', 20) + "T3BlbkFJ" + run('c', 20),
      "sk-ant-api03-" + run('d', 95),
      "ghp_" + run('e', 36),
      "github_pat_" + run('f', 82),
      "ghs_" + run('g', 36),
      "sk_live_" + run('h', 24),
      "pk_live_" + run('i', 24),
      "sk_test_" + run('j', 24),
      "xoxb-1234567890-1234567890123-" + run('k', 24),
      "https://hooks.slack.com/services/T00000000/B00000000/" + run('l', 24),
      "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0NTY3ODkwIn0.dozjgNryP4J3jVmNHl0w5N_XgL0n3I9PlFUP0THsR8U",
      "AIza" + run('m', 35),
      "AC" + hex(32),
      "twilio auth token " + hex(32),
      "SG." + run('n', 22) + "." + run('o', 43),
      "heroku key 01234567-89ab-cdef-0123-456789abcdef",
      "HRKU-" + run('p', 60),
      "shpat_" + hex(32),
      "npm_" + run('q', 36),
      "pypi-AgEIcHlwaS5vcmc" + run('r', 60),
      "-----BEGIN RSA PRIVATE KEY-----",
      "DB_PASSWORD=s3cr3tPassw0rd",
      "postgres://app:pa55word@db.internal:5432/app",
  };
  const auto& entries = shippedList()->entries();
  ASSERT_EQ(entries.size(), samples.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    const auto u = icu::UnicodeString::fromUTF8(samples[i]);
    EXPECT_TRUE(entries[i].regex->search(u)) << i << " " << entries[i].category;
    auto found = detect(lines({"config: " + samples[i] + " end"}));
    const auto category = *piiCategoryFromRaw(entries[i].category);
    bool seen = false;
    for (const auto& r : found)
      if (r.category() == category && r.detectorID() == "SecretsDetector." + entries[i].category) seen = true;
    EXPECT_TRUE(seen) << i << " " << entries[i].category;
  }
}

TEST(SecretPatterns, ContextIsRequiredWhereListed) {
  const std::string token = hex(32);
  auto with = detect(lines({"TWILIO auth: " + token}));
  auto without = detect(lines({"checksum " + token}));
  auto count = [](const std::vector<DetectionResult>& rs) {
    return std::count_if(rs.begin(), rs.end(),
                         [](const auto& r) { return r.category() == PIICategory::twilioAuthToken; });
  };
  EXPECT_EQ(count(with), 1);
  EXPECT_EQ(count(without), 0);
  std::string far = "twilio" + std::string(70, ' ') + token;
  EXPECT_EQ(count(detect(lines({far}))), 0);
}

TEST(SecretPatterns, LoadFailuresAreErrors) {
  const calverin::platform::testing::TempFolder scratch;
  const auto dir = scratch.path();
  try {
    SecretPatternList::load(dir / "absent.json");
    FAIL();
  } catch (const DetectorError& e) {
    EXPECT_EQ(e.kind(), DetectorError::Kind::patternFileNotFound);
    EXPECT_EQ(e.detail(), "secrets-patterns.json");
  }
  auto expectInvalid = [](const std::string& json) {
    try {
      SecretPatternList::parse(json);
      ADD_FAILURE() << json;
    } catch (const DetectorError& e) {
      EXPECT_EQ(e.kind(), DetectorError::Kind::invalidPatternJSON);
    }
  };
  expectInvalid("{");
  expectInvalid("[]");
  expectInvalid(R"({"patterns": []})");
  expectInvalid(R"({"version": 1, "patterns": []})");
  expectInvalid(
      R"({"version": "1", "patterns": [{"category": "npm_token", "pattern": "x", "requiresContext": false, "contextKeywords": []}]})");
  expectInvalid(
      R"({"version": "1", "patterns": [{"category": "npm_token", "pattern": "x", "requiresContext": "no", "contextKeywords": [], "tier": 1}]})");
  expectInvalid(
      R"({"version": "1", "patterns": [{"category": "npm_token", "pattern": "x", "requiresContext": false, "contextKeywords": [1], "tier": 1}]})");
  auto list = SecretPatternList::parse(
      R"({"version": "1", "extra": true, "patterns": [{"category": "no_such", "pattern": "abc", "requiresContext": false, "contextKeywords": [], "tier": 1},
          {"category": "npm_token", "pattern": "(broken", "requiresContext": false, "contextKeywords": [], "tier": 1}]})");
  EXPECT_EQ(list.entries().size(), 1u);
  EXPECT_EQ(list.uncompiled(), std::vector<size_t>{1});
  // An unknown category contributes nothing.
  SecretsDetector d("SecretsDetector", std::make_shared<const SecretPatternList>(list));
  auto ocr = lines({"abc"});
  auto found = d.detect(PageImage::blank(1, 1), &ocr, config());
  EXPECT_TRUE(found.empty());
  std::ofstream(dir / "big.json") << std::string(SecretPatternList::maximumFileSize + 1, ' ');
  EXPECT_THROW(SecretPatternList::load(dir / "big.json"), DetectorError);
}

TEST(Secrets, RepeatedCredentialGetsABoxAtEachPlace) {
  const std::string key = "AKIAIOSFODNN7EXAMPLE";
  auto ocr = lines({"first " + key, "unrelated text", "again " + key});
  std::vector<Rect> boxes;
  for (const auto& r : detect(ocr))
    if (r.category() == PIICategory::awsAccessKeyID) boxes.push_back(r.bounds());
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_NEAR(boxes[0].y, ocr.textBlocks[0].bounds().y, 1e-9);
  EXPECT_NEAR(boxes[1].y, ocr.textBlocks[2].bounds().y, 1e-9);
}

TEST(Secrets, HighEntropyAssignments) {
  auto of = [](const std::string& line) {
    std::vector<DetectionResult> out;
    for (const auto& r : detect(lines({line})))
      if (r.category() == PIICategory::genericHighEntropySecret) out.push_back(r);
    return out;
  };
  auto strong = of("api_key = Xk9mP2qR7vL4nW8z");
  ASSERT_EQ(strong.size(), 1u);
  EXPECT_EQ(*strong[0].matchedText(), "Xk9mP2qR7vL4nW8z");
  EXPECT_FLOAT_EQ(strong[0].confidence(), 0.9f);
  EXPECT_EQ(strong[0].detectorID(), "SecretsDetector.genericHighEntropySecret");
  auto weak = of("api_key = aaaabbbbaaaabbbb");
  ASSERT_EQ(weak.size(), 1u);
  EXPECT_FLOAT_EQ(weak[0].confidence(), 0.8f);
  EXPECT_TRUE(of("colour = abcdefgh").empty());       // entropy exactly 3.0
  EXPECT_EQ(of("colour = abcdefgh1234").size(), 1u);  // log2 12
  EXPECT_TRUE(of("colour = abcdefgh123").empty());    // log2 11
  EXPECT_TRUE(of("token = https://example.org/a/b/c").empty());
  EXPECT_TRUE(of("token = FTP://example.org/a/b/c").empty());
  EXPECT_TRUE(of("token = Xk9mP2q").empty());
  EXPECT_NEAR(SecretsDetector::shannonEntropy(icu::UnicodeString::fromUTF8("abcdefgh")), 3.0, 1e-12);
  EXPECT_EQ(SecretsDetector::shannonEntropy(icu::UnicodeString()), 0.0);
  auto c = config();
  c.disabledCategories.insert(PIICategory::genericHighEntropySecret);
  auto ocr = lines({"api_key = Xk9mP2qR7vL4nW8z"});
  for (const auto& r : detect(ocr, c)) EXPECT_NE(r.category(), PIICategory::genericHighEntropySecret);
}

struct SecretCase {
  std::string line;
  std::string found;  // empty: no finding
};

// Each line alone: the high-entropy secret found in it, or none.
template <std::size_t N>
void expectSecretFindings(const SecretCase (&cases)[N]) {
  for (const auto& c : cases) {
    std::vector<std::string> found;
    for (const auto& r : detect(lines({c.line})))
      if (r.category() == PIICategory::genericHighEntropySecret) found.push_back(*r.matchedText());
    if (c.found.empty()) {
      EXPECT_TRUE(found.empty()) << c.line << " gave " << (found.empty() ? "" : found[0]);
    } else {
      EXPECT_EQ(found, std::vector<std::string>{c.found}) << c.line;
    }
  }
}

// Text of manuals that looks like an assignment but holds no credential, beside credentials written the same way.
TEST(Secrets, NoCredentialInOptionSyntaxAddressesMasksOrPlaceholders) {
  const SecretCase cases[] = {
      {"Debug::pkgAcquire::Worker", ""},
      {"Acquire::https::CAInfo::Rechner", ""},
      {"https://savannah.nongnu.org/bugs/?group=man-db", ""},
      {"gs://my-bucket/dir*/**/log.txt", ""},
      {"password: ********", ""},
      {"password = \u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022", ""},
      {"usage: [--flag=S3_CLOUDFRONT_DOMAIN]", ""},
      {"usage: [EXTERNAL_IPV6_ADDRESS]", ""},
      {"usage: --folder=FOLDER", ""},
      {"usage: [--mount-path=MOUNTPATH", ""},
      // Beside them, the credentials are still found.
      {"password::Xk9mP2qR7vL4nW8z", ":Xk9mP2qR7vL4nW8z"},
      {"colour: :Xk9mP2qR7vL4nW8z", ":Xk9mP2qR7vL4nW8z"},
      {"https://user:Xk9mP2qR7vL4@host.example/x", "//user:Xk9mP2qR7vL4@host.example/x"},
      {"https://api.example/v1?access_token=Xk9mP2qR7vL4nW8z", "//api.example/v1?access_token=Xk9mP2qR7vL4nW8z"},
      {"https://store.example/c?sv=2020&sig=Xk9mP2qR7vL4nW8z", "//store.example/c?sv=2020&sig=Xk9mP2qR7vL4nW8z"},
      {"password = aaaaaaaaaa", "aaaaaaaaaa"},
      {"secret_key = EXTERNAL_IPV6_ADDRESS", "EXTERNAL_IPV6_ADDRESS"},
      {"usage: --password=DB_PASSWORD_VALUE", "--password=DB_PASSWORD_VALUE"},
      {"usage: QX7Z_PL8M_T9KV", "QX7Z_PL8M_T9KV"},
      {"usage: K8F2_Q1Z9_X9P3", "K8F2_Q1Z9_X9P3"},
      {"usage: --folder=Xk9mP2qR7vL4nW8z", "--folder=Xk9mP2qR7vL4nW8z"},
  };
  expectSecretFindings(cases);
}

TEST(Secrets, NamesPathsAndIdentifiersOfSoftwareAreNoCredentials) {
  const SecretCase cases[] = {
      {"Documentation=man:systemd-timesyncd.service(8)", ""},
      {"PATH=/opt/foo/bin:$PATH", ""},
      {"LD_LIBRARY_PATH=$LD_LIBRARY_PATH:/pad/naar/de/map/", ""},
      {"XDG_DATA_DIRS=/opt/foo/share:${XDG_DATA_DIRS:-/usr/local/share/:/usr/share/}", ""},
      {"BPFProgram=bind6:/sys/fs/bpf/sock-addr-hook", ""},
      {"arn:aws:sqs:region:account_id:queue_name", ""},
      {"pw_name:pw_passwd:pw_uid:pw_gid:pw_gecos:pw_dir:pw_shell", ""},
      {"vu-rawhide-0:*:20119552:65534:vu-rawhide-0:/:/usr/sbin/nologin", ""},
      {"Error: org.freedesktop.systemd1.LoadFailed:", ""},
      {"desc = \"HP5590-Scanner-Familie\"", ""},
      {"Range: entries=Position[[:Ausl_Anz]:Eintrag_Anz]", ""},
      {"XZ_DEFAULTS=--memlimit=150MiB.", ""},
      {"LZMA-SDK: <http://7-zip.org/sdk.html>", ""},
      {"wOS:/usr/share/man:/usr/local/man/newOS:/usr/local/man.", ""},
      {"ssh://[[Benutzer][:Passwort]@]Rechner[:Port]/", ""},
      {"arch=liste-d'architectures", ""},
      {"einer: \"Schei\u00dfjapaner!\"", ""},
      {"file:        application/x-executable", ""},
      {"Prefix=2602::/24", ""},
      {"\"buildId\" : \"7c895ecd2a271f93e96268f479fdc3c64a2ec4ee\"", ""},
      {"\"boot_id\" : \"3d3c9efaf556496a9b04259ee35df7f7\",", ""},
      {"root = \"UUID=18843936-00f9-4df0-a373-000d05a5dd44\"", ""},
      {"PublicKey=RDf+LSpeEre7YEIKaxg+wbpsNV7du+ktR99uBEtIiCA=", ""},
      {"SSLKey::example.org \"/path/to/key.pem\"", ""},
      // A chart's key: what its lines stand for, quantities and ranges of them.
      {"Key: 0.003-0.03", ""},
      {"Key: 0.03\u20130.2", ""},
      {"Keys: 12.5%-25.0%", ""},
      // Credentials written the same ways are still found.
      {"PrivateKey=EEGlnEPYJV//kbvvIqxKkQwOiS+UENyPncC4bF46ong=", "EEGlnEPYJV//kbvvIqxKkQwOiS+UENyPncC4bF46ong="},
      {"client_secret = d2c1a7f0e4b93c58a6f1e0d7b9c2a4e6", "d2c1a7f0e4b93c58a6f1e0d7b9c2a4e6"},
      {"session_id = 3d3c9efaf556496a9b04259ee35df7f7", "3d3c9efaf556496a9b04259ee35df7f7"},
      {"cookie = wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLE", "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLE"},
      {"colour = Xk9-mP2-qR7-vL4", "Xk9-mP2-qR7-vL4"},
      {"colour = abcdefgh1234", "abcdefgh1234"},
      {"wifi_pass: correct.horse.battery.staple.42", "correct.horse.battery.staple.42"},
      {"PIN=Winter-Garden-2024", "Winter-Garden-2024"},
      {"db_pw=Winter-Garden-2024", "Winter-Garden-2024"},
      {"usage: --pass=Winter-Garden-2024", "--pass=Winter-Garden-2024"},
      {"session = 01234567-89ab-cdef-0123-456789abcdef", "01234567-89ab-cdef-0123-456789abcdef"},
      {"heroku_api_key = 01234567-89ab-cdef-0123-456789abcdef", "01234567-89ab-cdef-0123-456789abcdef"},
      {"ftp://backup:Summer-Holiday-24@files.example.org/", "//backup:Summer-Holiday-24@files.example.org/"},
      {"password::Xk9mP2qR7vL4nW8z", ":Xk9mP2qR7vL4nW8z"},
      {"usage: --folder=Xk9mP2qR7vL4nW8z", "--folder=Xk9mP2qR7vL4nW8z"},
      {"Key: 0123-4567-8910", "0123-4567-8910"},
      {"Key: 0.003-0.03x9Q", "0.003-0.03x9Q"},
      {"password: 0.003-0.03", "0.003-0.03"},
  };
  expectSecretFindings(cases);
}

TEST(Secrets, NoConnectionCredentialInASynopsis) {
  auto credentials = [](const std::string& line) {
    std::vector<std::string> out;
    for (const auto& r : detect(lines({line})))
      if (r.category() == PIICategory::envCredential) out.push_back(*r.matchedText());
    return out;
  };
  EXPECT_TRUE(credentials("ftp://[[user][:pass]@]host[:port]/.").empty());
  EXPECT_TRUE(credentials("ftp://[[Benutzer][:Passwort]@]Rechner[:Port]/").empty());
  EXPECT_EQ(credentials("ftp://backup:pa55w0rd@files.example.org/"),
            std::vector<std::string>{"ftp://backup:pa55w0rd@files.example.org"});
}

TEST(Secrets, AuthorisationHeaders) {
  EXPECT_EQ(SecretsDetector::authHeaderPattern().size(), 241u);
  const std::string token = run('z', 40);
  auto found = detect(lines({"Authorization: Bearer " + token}));
  std::vector<DetectionResult> headers;
  for (const auto& r : found)
    if (r.detectorID() == "SecretsDetector.authHeader") headers.push_back(r);
  ASSERT_EQ(headers.size(), 1u);
  EXPECT_EQ(*headers[0].matchedText(), token);
  EXPECT_FLOAT_EQ(headers[0].confidence(), 0.85f);
  EXPECT_EQ(headers[0].category(), PIICategory::envCredential);
  for (const auto& r : detect(lines({"Authorization: Bearer " + run('z', 11)})))
    EXPECT_NE(r.detectorID(), "SecretsDetector.authHeader");
  for (const auto& r : detect(lines({"Authorization: Bearer " + token}), config({DetectionTier::deterministic})))
    EXPECT_NE(r.detectorID(), "SecretsDetector.authHeader");
}

TEST(Secrets, AlternativeReadingsAndTextChoice) {
  const std::string key = "AKIAIOSFODNN7EXAMPLE";
  auto alt = reading({block("AKlAIOSFODNN7EXAMPLE!", {0.1, 0.1, 0.5, 0.03}, {key + "!"})});
  auto found = detect(alt);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_FLOAT_EQ(found[0].confidence(), 0.95f);
  EXPECT_EQ(found[0].detectorID(), "SecretsDetector.aws_access_key_id.altCandidate");
  // Also in the page text: only the page result.
  auto both = reading({block(key, {0.1, 0.1, 0.5, 0.03}, {key})});
  auto once = detect(both);
  ASSERT_EQ(once.size(), 1u);
  EXPECT_EQ(once[0].detectorID(), "SecretsDetector.aws_access_key_id");
  // Fuzzy entries read the text as read; deterministic ones the normalised text.
  auto wide = lines({"DB_PASSWORD\uFF1Ds3cr3tPassw0rd \uFF21KIAIOSFODNN7EXAMPLE"});
  bool env = false, aws = false;
  for (const auto& r : detect(wide)) {
    env |= r.category() == PIICategory::envCredential;
    aws |= r.category() == PIICategory::awsAccessKeyID;
  }
  EXPECT_FALSE(env);
  EXPECT_TRUE(aws);
}

}  // namespace

namespace {

TEST(SecretPatterns, LogsCarryNoPatternText) {
  ::testing::internal::CaptureStderr();
  auto list = SecretPatternList::parse(
      R"({"version": "1", "patterns": [{"category": "npm_token", "pattern": "(npm_SECRETVALUE123", "requiresContext": false, "contextKeywords": [], "tier": 1}]})");
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(list.uncompiled().size(), 1u);
  EXPECT_NE(log.find("does not compile"), std::string::npos);
  EXPECT_EQ(log.find("SECRETVALUE"), std::string::npos);
}

}  // namespace

}  // namespace secrets_detector_tests
