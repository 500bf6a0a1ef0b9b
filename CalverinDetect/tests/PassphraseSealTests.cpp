#include <calverin/detect/Utilities/PassphraseSeal.h>

#include <calverin/platform/Crypto.h>
#include <calverin/platform/Iso8601.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "TempFolder.h"

namespace passphrase_seal_tests {

using calverin::detect::PassphraseSeal;
using Case = PassphraseSeal::Failure::Case;
using calverin::platform::Bytes;
using nlohmann::json;
namespace crypto = calverin::platform::crypto;

namespace {

const std::string kPass = "correct horse battery";

Bytes bytesOf(std::string_view s) { return Bytes(s.begin(), s.end()); }
std::string textOf(const Bytes& b) { return std::string(b.begin(), b.end()); }

// Builds an envelope independently of the sealing code: compact JSON, unescaped slashes,
// any iteration count and salt.
Bytes makeEnvelope(std::string_view payload, std::string_view passphrase, std::int64_t iterations, const Bytes& salt,
                   std::optional<std::string> kind = std::nullopt) {
  const auto key = PassphraseSeal::derive(passphrase, salt, iterations);
  const Bytes box = crypto::aesGcmSeal(key.view(), bytesOf(payload));
  json j{{"version", 1},
         {"created", "2026-03-01T09:30:00Z"},
         {"kdf", "pbkdf2-hmac-sha256"},
         {"iterations", iterations},
         {"salt", calverin::platform::base64Encode(salt)},
         {"sealed", calverin::platform::base64Encode(box)}};
  if (kind) j["kind"] = *kind;
  return bytesOf(j.dump());
}

template <typename F>
std::optional<Case> failureOf(F&& f) {
  try {
    f();
  } catch (const PassphraseSeal::Failure& failure) {
    return failure.failureCase();
  }
  return std::nullopt;
}

std::optional<Case> openFailure(const Bytes& envelope, std::string_view pass = kPass,
                                const std::optional<std::string>& kind = std::nullopt) {
  return failureOf([&] { (void)PassphraseSeal::open(envelope, pass, kind); });
}

Bytes edited(const Bytes& envelope, const std::function<void(json&)>& edit) {
  json j = json::parse(envelope.begin(), envelope.end());
  edit(j);
  return bytesOf(j.dump(2));
}

}  // namespace

TEST(PassphraseSeal, SealOpensAgainAndKeepsTheFileFormat) {
  const std::string payload = "{\"PERSON_1\":\"Ada Lovelace\"}";
  const Bytes envelope = PassphraseSeal::seal(bytesOf(payload), kPass, std::nullopt);
  EXPECT_EQ(textOf(PassphraseSeal::open(envelope, kPass, std::nullopt)), payload);

  const std::string text = textOf(envelope);
  const json j = json::parse(text);
  std::vector<std::string> keys;
  for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"created", "iterations", "kdf", "salt", "sealed", "version"}));
  // Written in sorted order, pretty-printed.
  EXPECT_LT(text.find("\"created\""), text.find("\"iterations\""));
  EXPECT_LT(text.find("\"salt\""), text.find("\"sealed\""));
  EXPECT_LT(text.find("\"sealed\""), text.find("\"version\""));
  EXPECT_NE(text.find('\n'), std::string::npos);
  EXPECT_TRUE(j["version"].is_number_integer());
  EXPECT_EQ(j["version"], 1);
  EXPECT_EQ(j["kdf"], "pbkdf2-hmac-sha256");
  EXPECT_EQ(j["iterations"], 600000);
  // Whole seconds with a zone: "2026-03-01T09:30:00Z".
  const std::string createdText = j["created"].get<std::string>();
  ASSERT_EQ(createdText.size(), 20u) << createdText;
  EXPECT_EQ(createdText[10], 'T');
  EXPECT_EQ(createdText.back(), 'Z');
  const auto created = calverin::platform::iso8601::parse(j["created"].get<std::string>());
  ASSERT_TRUE(created);
  EXPECT_LT(std::chrono::abs(std::chrono::system_clock::now() - *created), std::chrono::minutes(5));
  const auto salt = calverin::platform::base64Decode(j["salt"].get<std::string>());
  ASSERT_TRUE(salt);
  EXPECT_EQ(salt->size(), 16u);
  const auto box = calverin::platform::base64Decode(j["sealed"].get<std::string>());
  ASSERT_TRUE(box);
  EXPECT_EQ(box->size(), 12 + payload.size() + 16);
  // A slash in base64 text is written escaped; no bare slash appears anywhere.
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '/') {
      EXPECT_EQ(text[i - 1], '\\') << text;
    }
  }
}

TEST(PassphraseSeal, EmptyPayloadAndFreshSaltEachTime) {
  const Bytes a = PassphraseSeal::seal({}, kPass, std::nullopt);
  const Bytes b = PassphraseSeal::seal({}, kPass, std::nullopt);
  EXPECT_TRUE(PassphraseSeal::open(a, kPass, std::nullopt).empty());
  const json ja = json::parse(a.begin(), a.end());
  const json jb = json::parse(b.begin(), b.end());
  EXPECT_NE(ja["salt"], jb["salt"]);
  EXPECT_NE(ja["sealed"], jb["sealed"]);
  EXPECT_EQ(calverin::platform::base64Decode(ja["sealed"].get<std::string>())->size(), 28u);
}

TEST(PassphraseSeal, ShortPassphraseIsRefusedWhenSealing) {
  EXPECT_EQ(failureOf([] { (void)PassphraseSeal::seal(bytesOf("x"), "elevenchars", std::nullopt); }),
            Case::passphraseTooShort);
  EXPECT_EQ(failureOf([] { (void)PassphraseSeal::seal(bytesOf("x"), "", std::nullopt); }), Case::passphraseTooShort);
  // Eleven family emoji are many bytes but eleven characters.
  std::string families;
  for (int i = 0; i < 11; ++i) families += "\U0001F468\u200D\U0001F469\u200D\U0001F467";
  EXPECT_EQ(failureOf([&] { (void)PassphraseSeal::seal(bytesOf("x"), families, std::nullopt); }),
            Case::passphraseTooShort);
  // Eleven characters where one is "e" plus a combining accent.
  EXPECT_EQ(failureOf([] { (void)PassphraseSeal::seal(bytesOf("x"), "abcdefghije\u0301", std::nullopt); }),
            Case::passphraseTooShort);

  std::string twelveMultiByte;
  for (int i = 0; i < 12; ++i) twelveMultiByte += "\u00FC";
  const Bytes sealed = PassphraseSeal::seal(bytesOf("payload"), twelveMultiByte, std::nullopt);
  EXPECT_EQ(textOf(PassphraseSeal::open(sealed, twelveMultiByte, std::nullopt)), "payload");
}

TEST(PassphraseSeal, WrongPassphraseTamperedBytesAndEditedKeyInputs) {
  const Bytes salt(16, 0x5A);
  const Bytes envelope = makeEnvelope("secret mapping", kPass, 100000, salt);
  ASSERT_EQ(textOf(PassphraseSeal::open(envelope, kPass, std::nullopt)), "secret mapping");

  EXPECT_EQ(openFailure(envelope, "correct horse battery!"), Case::wrongPassphrase);
  EXPECT_EQ(openFailure(envelope, "short"), Case::wrongPassphrase);  // no length check when opening

  const json original = json::parse(envelope.begin(), envelope.end());
  const Bytes box = *calverin::platform::base64Decode(original["sealed"].get<std::string>());
  // A byte of the nonce, of the ciphertext and of the tag.
  for (std::size_t i : {std::size_t{0}, std::size_t{12}, box.size() - 1}) {
    Bytes damaged = box;
    damaged[i] ^= 0x01;
    const Bytes tampered = edited(envelope, [&](json& j) { j["sealed"] = calverin::platform::base64Encode(damaged); });
    EXPECT_EQ(openFailure(tampered), Case::wrongPassphrase) << "byte " << i;
  }
  // A box too short to hold nonce and tag is damaged, not a different kind of file.
  EXPECT_EQ(openFailure(edited(envelope, [](json& j) { j["sealed"] = "AAAA"; })), Case::wrongPassphrase);

  // Other accepted key inputs derive another key.
  EXPECT_EQ(openFailure(edited(envelope, [](json& j) { j["iterations"] = 100001; })), Case::wrongPassphrase);
  EXPECT_EQ(
      openFailure(edited(envelope, [](json& j) { j["salt"] = calverin::platform::base64Encode(Bytes(16, 0x5B)); })),
      Case::wrongPassphrase);
}

TEST(PassphraseSeal, EnvelopeFieldsOutsideTheAcceptedRangeAreNotASealedFile) {
  const Bytes envelope = makeEnvelope("p", kPass, 100000, Bytes(16, 1));
  const std::vector<std::pair<const char*, std::function<void(json&)>>> edits = {
      {"version 2", [](json& j) { j["version"] = 2; }},
      {"version 0", [](json& j) { j["version"] = 0; }},
      {"version as text", [](json& j) { j["version"] = "1"; }},
      {"kdf", [](json& j) { j["kdf"] = "pbkdf2-hmac-sha512"; }},
      {"kdf case", [](json& j) { j["kdf"] = "PBKDF2-HMAC-SHA256"; }},
      {"iterations 99999", [](json& j) { j["iterations"] = 99999; }},
      {"iterations 2000001", [](json& j) { j["iterations"] = 2000001; }},
      {"iterations negative", [](json& j) { j["iterations"] = -600000; }},
      {"iterations huge", [](json& j) { j["iterations"] = 18446744073709551615ULL; }},
      {"iterations fraction", [](json& j) { j["iterations"] = 100000.5; }},
      {"salt 15 bytes", [](json& j) { j["salt"] = calverin::platform::base64Encode(Bytes(15, 1)); }},
      {"salt 65 bytes", [](json& j) { j["salt"] = calverin::platform::base64Encode(Bytes(65, 1)); }},
      {"salt not base64", [](json& j) { j["salt"] = "not base64!"; }},
      {"salt unpadded", [](json& j) { j["salt"] = "AQEBAQEBAQEBAQEBAQEBAQ"; }},
      {"sealed not base64", [](json& j) { j["sealed"] = "@@@@"; }},
      {"no sealed", [](json& j) { j.erase("sealed"); }},
      {"no salt", [](json& j) { j.erase("salt"); }},
      {"no created", [](json& j) { j.erase("created"); }},
      {"created not a date", [](json& j) { j["created"] = "yesterday"; }},
      {"no kdf", [](json& j) { j.erase("kdf"); }},
      {"no version", [](json& j) { j.erase("version"); }},
      {"no iterations", [](json& j) { j.erase("iterations"); }},
      {"kind of another type", [](json& j) { j["kind"] = 5; }},
      {"unexpected kind", [](json& j) { j["kind"] = "calverin-office-mapping"; }},
  };
  for (const auto& [name, edit] : edits) EXPECT_EQ(openFailure(edited(envelope, edit)), Case::notASealedFile) << name;

  for (std::string_view junk : {"", "not json", "[]", "null", "{\"sealed\":", "\xFF\xFE{}"}) {
    EXPECT_EQ(openFailure(bytesOf(junk)), Case::notASealedFile) << junk;
  }
  // Deep nesting is refused without a fault.
  EXPECT_EQ(openFailure(bytesOf(std::string(100000, '[') + std::string(100000, ']'))), Case::notASealedFile);

  // Unknown members are ignored; a null kind reads as no kind; a float spelling of an integer is an integer.
  EXPECT_EQ(textOf(PassphraseSeal::open(edited(envelope,
                                               [](json& j) {
                                                 j["comment"] = {1, 2};
                                               }),
                                        kPass, std::nullopt)),
            "p");
  EXPECT_EQ(textOf(PassphraseSeal::open(edited(envelope, [](json& j) { j["kind"] = nullptr; }), kPass, std::nullopt)),
            "p");
  EXPECT_EQ(textOf(PassphraseSeal::open(edited(envelope, [](json& j) { j["version"] = 1.0; }), kPass, std::nullopt)),
            "p");
}

TEST(PassphraseSeal, IterationBoundsOpen) {
  for (std::int64_t iterations : {std::int64_t{100000}, std::int64_t{2000000}}) {
    const Bytes envelope = makeEnvelope("edge", kPass, iterations, Bytes(64, 7));
    EXPECT_EQ(textOf(PassphraseSeal::open(envelope, kPass, std::nullopt)), "edge") << iterations;
  }
}

TEST(PassphraseSeal, KindsMustMatch) {
  const std::optional<std::string> office = "calverin-office-mapping";
  const Bytes withKind = PassphraseSeal::seal(bytesOf("m"), kPass, office);
  const json j = json::parse(withKind.begin(), withKind.end());
  EXPECT_EQ(j["kind"], "calverin-office-mapping");
  EXPECT_EQ(textOf(PassphraseSeal::open(withKind, kPass, office)), "m");
  EXPECT_EQ(openFailure(withKind, kPass, std::nullopt), Case::notASealedFile);
  EXPECT_EQ(openFailure(withKind, kPass, std::string("other")), Case::notASealedFile);
  EXPECT_EQ(openFailure(withKind, "wrong passphrase here", std::nullopt), Case::notASealedFile);

  const Bytes withoutKind = makeEnvelope("m", kPass, 100000, Bytes(16, 2));
  EXPECT_EQ(openFailure(withoutKind, kPass, office), Case::notASealedFile);
}

TEST(PassphraseSeal, DeriveBoundsAndKnownVector) {
  for (std::int64_t bad : {std::int64_t{0}, std::int64_t{-1}, std::int64_t{4294967296}}) {
    EXPECT_EQ(failureOf([&] { (void)PassphraseSeal::derive(kPass, Bytes(16, 0), bad); }), Case::derivationFailed)
        << bad;
  }
  // Inside the accepted range of the operation but beyond what the library can run.
  EXPECT_EQ(failureOf([] { (void)PassphraseSeal::derive(kPass, Bytes(16, 0), 4294967295); }), Case::derivationFailed);
  // PBKDF2-HMAC-SHA256 known answer ("password", "salt", 1 iteration).
  const auto key = PassphraseSeal::derive("password", bytesOf("salt"), 1);
  EXPECT_EQ(calverin::platform::hexEncode(key.view()),
            "120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b");
}

TEST(PassphraseSeal, FailuresHaveTheirOwnCaseAndText) {
  const PassphraseSeal::Failure f(Case::wrongPassphrase);
  EXPECT_EQ(f.failureCase(), Case::wrongPassphrase);
  EXPECT_STRNE(f.what(), PassphraseSeal::Failure(Case::notASealedFile).what());
}

// Another implementation of the same format (Python's cryptography package) reads what we
// write and writes what we read.
TEST(PassphraseSeal, InteroperatesWithAnIndependentImplementation) {
  if (std::system("/usr/bin/python3 -c 'import cryptography' 2>/dev/null") != 0) {
    GTEST_SKIP() << "python3-cryptography is not installed";
  }
  const calverin::platform::testing::TempFolder scratch;
  const auto dir = scratch.path();
  const auto script = dir / "peer.py";
  std::ofstream(script) << R"PY(
import base64, hashlib, json, os, sys
from cryptography.hazmat.primitives.ciphers.aead import AESGCM
mode, path, passphrase = sys.argv[1], sys.argv[2], sys.argv[3].encode()
if mode == "open":
    f = json.load(open(path))
    key = hashlib.pbkdf2_hmac("sha256", passphrase, base64.b64decode(f["salt"]), f["iterations"], 32)
    box = base64.b64decode(f["sealed"])
    sys.stdout.write(AESGCM(key).decrypt(box[:12], box[12:], None).decode())
else:
    salt, nonce = os.urandom(16), os.urandom(12)
    key = hashlib.pbkdf2_hmac("sha256", passphrase, salt, 600000, 32)
    box = nonce + AESGCM(key).encrypt(nonce, "from the peer/äö".encode(), None)
    json.dump({"version": 1, "created": "2026-03-01T09:30:00+01:00", "kdf": "pbkdf2-hmac-sha256",
               "iterations": 600000, "salt": base64.b64encode(salt).decode(),
               "sealed": base64.b64encode(box).decode(), "kind": "calverin-office-mapping"},
              open(path, "w"))
)PY";
  const std::string payload = "payload with / and ümlauts";
  const Bytes ours = PassphraseSeal::seal(bytesOf(payload), kPass, std::nullopt);
  std::ofstream(dir / "ours.json", std::ios::binary)
      .write(reinterpret_cast<const char*>(ours.data()), static_cast<std::streamsize>(ours.size()));
  const std::string cmd =
      "/usr/bin/python3 " + script.string() + " open " + (dir / "ours.json").string() + " '" + kPass + "'";
  std::string output;
  if (FILE* pipe = ::popen(cmd.c_str(), "r")) {
    char buffer[256];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
    EXPECT_EQ(::pclose(pipe), 0);
  }
  EXPECT_EQ(output, payload);

  const std::string writeCmd =
      "/usr/bin/python3 " + script.string() + " seal " + (dir / "theirs.json").string() + " '" + kPass + "'";
  ASSERT_EQ(std::system(writeCmd.c_str()), 0);
  std::ifstream in(dir / "theirs.json", std::ios::binary);
  const Bytes theirs((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(textOf(PassphraseSeal::open(theirs, kPass, std::string("calverin-office-mapping"))), "from the peer/äö");
}

}  // namespace passphrase_seal_tests
