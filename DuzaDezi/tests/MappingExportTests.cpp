// Mapping exports sealed under a passphrase: round trips, refusals, and the
// envelope checked both ways against python3-cryptography.

#include <gtest/gtest.h>

#include "duzadezi/Pseudonymize.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include <sys/wait.h>
#include <unistd.h>

#include "TempFolder.h"

namespace mapping_export_tests {

namespace {

namespace fs = std::filesystem;
namespace platform = calverin::platform;
using duzadezi::Mapping;
using duzadezi::MappingSealed;
using duzadezi::MappingSealFailure;
using Case = MappingSealFailure::Case;

// At 21 characters it is above the minimum of twelve. It holds no single quote, which lets it
// stand between single quotes in the shell commands below.
constexpr const char* passphrase = "correct horse battery";

// The view borrows the string's memory. A call such as view(edited.dump()) works because the
// temporary lives until the full expression ends; a view kept in a variable would outlast it.
platform::ByteView view(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

Mapping sample() {
  Mapping mapping;
  mapping.add("PERSON", {"Ann Lee", "A. Lee"});
  mapping.add("ORG", {"Acme Ltd"});
  mapping.add("ID", {"12345"});
  return mapping;
}

// Any other exception type passes through and fails the test. When nothing is thrown, the failure
// is recorded and sealFailed is returned, a case that no test here expects, so the comparison
// fails as well.
Case failureOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const MappingSealFailure& failure) {
    return failure.failureCase();
  }
  ADD_FAILURE() << "no MappingSealFailure";
  return Case::sealFailed;
}

// The order of the members matters: they are initialised as declared, and path is read from
// folder.
struct Folder {
  calverin::platform::testing::TempFolder folder;
  fs::path path = folder.path();
};

// The shell runs the command, and its output is read to the end before pclose waits for the exit
// status. Standard error is not captured. The status is -1 when the pipe can't be opened or the
// shell does not exit normally.
std::pair<std::string, int> run(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return {"", -1};
  std::array<char, 4096> buffer{};
  std::size_t n = 0;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) out.append(buffer.data(), n);
  const int status = ::pclose(pipe);
  return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

}  // namespace

// In the combining accent case below, the text has twelve code points but only eleven visible
// characters, so a count of code points would wrongly accept it.
TEST(MappingExport, RoundTripsAndRefuses) {
  const Mapping mapping = sample();
  const auto first = duzadezi::sealMapping(mapping, "Dossier Müller", passphrase);
  const auto second = duzadezi::sealMapping(mapping, "Dossier Müller", passphrase);
  EXPECT_NE(first, second) << "salt and nonce must be fresh";
  // Both open although their bytes differ, because salt and nonce travel inside the envelope.
  for (const auto& bytes : {first, second}) {
    const MappingSealed opened = duzadezi::openSealedMapping(bytes, passphrase);
    EXPECT_EQ(opened.project, "Dossier Müller");
    EXPECT_EQ(opened.mapping, mapping);
  }
  const std::string text(first.begin(), first.end());
  EXPECT_EQ(text.find("Ann Lee"), std::string::npos);
  const auto envelope = nlohmann::json::parse(text);
  // These fields stay readable without the passphrase, since an opener needs them to know how to
  // derive the key.
  EXPECT_EQ(envelope["kind"], "calverin-office-mapping");
  EXPECT_EQ(envelope["iterations"], 600000);
  EXPECT_EQ(envelope["kdf"], "pbkdf2-hmac-sha256");
  EXPECT_EQ(envelope["version"], 1);

  // Only the case of the last letter differs. That gives another key, so decryption fails its
  // authentication check, the same result as for damaged content further down.
  EXPECT_EQ(failureOf([&] { (void)duzadezi::openSealedMapping(first, "correct horse batterY"); }),
            Case::wrongPassphrase);
  // Eleven characters are refused on export; opening never checks the length.
  EXPECT_EQ(failureOf([&] { (void)duzadezi::sealMapping(mapping, "p", "elevenchars"); }), Case::passphraseTooShort);
  EXPECT_EQ(failureOf([&] { (void)duzadezi::openSealedMapping(first, "short"); }), Case::wrongPassphrase);
  // Twelve characters counted as people see them: "é" written with a combining accent is one.
  EXPECT_EQ(failureOf([&] { (void)duzadezi::sealMapping(mapping, "p", "abcdefghije\xCC\x81"); }),
            Case::passphraseTooShort);

  // Another kind of sealed file is not a mapping; a damaged one does not open.
  const auto other = duzadezi::MappingSealEnvelope::seal(view("{}"), passphrase, std::string("pseudonym-key"));
  // The passphrase is right, so the kind alone causes the refusal. An envelope without a kind,
  // next, must be refused in the same way.
  EXPECT_EQ(failureOf([&] { (void)duzadezi::openSealedMapping(other, passphrase); }), Case::notASealedFile);
  const auto unkinded = duzadezi::MappingSealEnvelope::seal(view("{}"), passphrase, std::nullopt);
  EXPECT_EQ(failureOf([&] { (void)duzadezi::openSealedMapping(unkinded, passphrase); }), Case::notASealedFile);
  EXPECT_EQ(failureOf([&] { (void)duzadezi::openSealedMapping(view("not json"), passphrase); }), Case::notASealedFile);
  auto edited = envelope;
  // If this count were used, it would derive a different key and the failure would be
  // wrongPassphrase. Expecting notASealedFile shows that the number itself is refused.
  edited["iterations"] = 2000001;
  EXPECT_EQ(failureOf([&] { (void)duzadezi::openSealedMapping(view(edited.dump()), passphrase); }),
            Case::notASealedFile);
  // Start from the intact envelope again, or the iteration count would still be what stops the
  // opening.
  edited = envelope;
  std::string sealed = edited["sealed"];
  // The swap always changes the character and keeps the base64 valid. Character 20 starts at bit
  // 120, which is byte 15, so the damage lies beyond the 12-byte nonce, in the encrypted data.
  sealed[20] = sealed[20] == 'A' ? 'B' : 'A';
  edited["sealed"] = sealed;
  EXPECT_EQ(failureOf([&] { (void)duzadezi::openSealedMapping(view(edited.dump()), passphrase); }),
            Case::wrongPassphrase);

  // An empty mapping travels too.
  const auto empty = duzadezi::sealMapping(Mapping{}, "", passphrase);
  EXPECT_EQ(duzadezi::openSealedMapping(empty, passphrase), (MappingSealed{"", Mapping{}}));

  // Opened content that is no sealed mapping is a decoding error.
  const auto notMapping = duzadezi::MappingSealEnvelope::seal(view(R"({"project":"x"})"), passphrase,
                                                              std::string("calverin-office-mapping"));
  // Kind and passphrase are right, so the envelope opens. The payload has a project but no
  // mapping, which makes this an error of decoding and not of the seal.
  EXPECT_THROW((void)duzadezi::openSealedMapping(notMapping, passphrase), duzadezi::MappingDecodeError);

  // The expected text is exactly 52 characters long, so the wording after it can change without
  // breaking this check.
  EXPECT_EQ(duzadezi::mappingExportWarning().substr(0, 52), "This file re-identifies every document pseudonymised");
}

// python3-cryptography opens our export, and we open the one it seals.
TEST(MappingExport, PythonOpensAndSealsTheEnvelope) {
  Folder folder;
  const fs::path exported = folder.path / "Dossier.calverinmapping";
  {
    const auto bytes = duzadezi::sealMapping(sample(), "Dossier Müller", passphrase);
    // The stream is a temporary that is destroyed when the statement ends, so the file is flushed
    // and closed before Python reads it.
    std::ofstream(exported, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  const fs::path script = folder.path / "envelope.py";
  // The script treats the decoded sealed field as a 12-byte nonce followed by ciphertext and tag,
  // with no associated data. It seals with 150000 iterations where our export writes 600000, so
  // opening its file works only if the count is taken from the envelope.
  std::ofstream(script) << R"(import sys, json, base64, os, datetime
from cryptography.hazmat.primitives import hashes
from cryptography.hazmat.primitives.kdf.pbkdf2 import PBKDF2HMAC
from cryptography.hazmat.primitives.ciphers.aead import AESGCM
def key(passphrase, salt, n):
    return PBKDF2HMAC(algorithm=hashes.SHA256(), length=32, salt=salt, iterations=n).derive(passphrase.encode())
if sys.argv[1] == 'open':
    env = json.load(open(sys.argv[2], 'rb'))
    assert env['kind'] == 'calverin-office-mapping' and env['kdf'] == 'pbkdf2-hmac-sha256'
    box = base64.b64decode(env['sealed'])
    plain = AESGCM(key(sys.argv[3], base64.b64decode(env['salt']), env['iterations'])).decrypt(box[:12], box[12:], None)
    print(json.dumps(json.loads(plain), sort_keys=True))
else:
    salt, nonce = os.urandom(16), os.urandom(12)
    payload = json.dumps({'mapping': {'entities': [{'placeholder': '(PERSON-1)', 'type': 'PERSON', 'variants': ['Zoë Ng']}]}, 'project': 'From Python'}).encode()
    box = nonce + AESGCM(key(sys.argv[3], salt, 150000)).encrypt(nonce, payload, None)
    json.dump({'version': 1, 'created': '2024-05-01T09:30:00Z', 'kdf': 'pbkdf2-hmac-sha256', 'iterations': 150000,
               'salt': base64.b64encode(salt).decode(), 'sealed': base64.b64encode(box).decode(),
               'kind': 'calverin-office-mapping'}, open(sys.argv[2], 'w'))
)";
  const auto [out, status] =
      run("/usr/bin/python3 '" + script.string() + "' open '" + exported.string() + "' '" + passphrase + "'");
  // Stop on failure, since the output would not be the JSON that is parsed next.
  ASSERT_EQ(status, 0) << out;
  const auto payload = nlohmann::json::parse(out);
  // Python prints the ü as an escape, and parsing turns it back into the same UTF-8 text.
  EXPECT_EQ(payload["project"], "Dossier Müller");
  EXPECT_EQ(Mapping::fromJSON(payload["mapping"]), sample());

  const fs::path fromPython = folder.path / "python.calverinmapping";
  // Any first argument other than open makes the script seal.
  const auto [sealedOut, sealedStatus] =
      run("/usr/bin/python3 '" + script.string() + "' seal '" + fromPython.string() + "' '" + passphrase + "'");
  ASSERT_EQ(sealedStatus, 0) << sealedOut;
  std::ifstream in(fromPython, std::ios::binary);
  const platform::Bytes bytes(std::istreambuf_iterator<char>(in), {});
  const auto opened = duzadezi::openSealedMapping(bytes, passphrase);
  EXPECT_EQ(opened.project, "From Python");
  // The size must hold before element 0 is read below.
  ASSERT_EQ(opened.mapping.entities.size(), 1u);
  EXPECT_EQ(opened.mapping.entities[0].variants, std::vector<std::string>{"Zoë Ng"});
  EXPECT_EQ(failureOf([&] { (void)duzadezi::openSealedMapping(bytes, "not the passphrase"); }), Case::wrongPassphrase);
}

}  // namespace mapping_export_tests
