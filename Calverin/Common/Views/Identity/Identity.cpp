/*
 * Signs JSON records with Ed25519 and checks such signatures. signRecord picks the key, an
 * organisation's before the app's own, and signs the bytes that signedBytes makes; verifyRecord
 * rebuilds the same bytes, so both must go on sharing that function. The app's own key comes
 * through a KeychainItem, and when the keyring cannot supply or keep it, signing goes on with a
 * fresh key marked as not stored. trustedPublicKeys gathers the public halves of both keys, and
 * signedWithOneTimeKey tests a key against that list.
 */
#include "Common/Views/Identity/Identity.h"

#include "calverin/platform/ManagedSettings.h"
#include "calverin/platform/Crypto.h"
#include "duzadezi/Report.h"
#include "calverin/platform/Version.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>

namespace calverin::app {

namespace {

// A stored value of another length counts as no key: signingKey replaces it and trustedPublicKeys
// leaves it out.
bool isValidKey(const platform::SecureBytes& key) { return key.size() == 32; }

platform::SecureBytes freshKey() { return platform::crypto::ed25519Generate().privateKey; }

// The whole file, when it is small, a regular file owned by `owner`, and unreadable to others.
std::optional<std::string> readPrivateFile(const std::string& path, uid_t owner) {
  // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link. The checks
  // below ask the descriptor, not the path, so they judge the very file that is read even if the
  // path is replaced meanwhile.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return std::nullopt;
  std::string content;
  struct stat info {};
  // 0007 tests only the permission bits of others, so mode 0640 passes and 0644 does not.
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == owner && (info.st_mode & 0007) == 0 &&
      info.st_size <= 4096) {
    content.resize(static_cast<std::size_t>(info.st_size));
    const ssize_t got = ::read(fd, content.data(), content.size());
    // A short read or an error counts as no content, so part of a key file never reaches the
    // decoder.
    if (got != static_cast<ssize_t>(content.size())) content.clear();
  }
  ::close(fd);
  if (content.empty()) return std::nullopt;
  return content;
}

}  // namespace

const ProductIdentity& ProductIdentity::shared() {
  static const ProductIdentity identity;
  return identity;
}

Identity::Identity(KeychainItem keychain, std::function<std::optional<OrganisationKey>()> organisationKey)
    : keychain_(std::move(keychain)), organisationKey_(std::move(organisationKey)) {}

Identity& Identity::shared() {
  // The item uses the process-wide gate, so a failure that closes it for one item closes it for
  // the others built on that gate too.
  static Identity identity(
      KeychainItem(platform::SecretStore::system(), ProductIdentity::shared().keychainService,
                   KeychainItem::processGate()),
      []() -> std::optional<OrganisationKey> { return readOrganisationKey(platform::ManagedSettings()); });
  return identity;
}

kit::ToolRecord Identity::producer() {
  const std::string version(platform::versionString());
  const std::string build(platform::buildNumber());
  return kit::ToolRecord{"Calverin", version.empty() ? "0.0.0" : version, build.empty() ? "0" : build, "MurkveilCore"};
}

Identity::SigningKey Identity::signingKey() {
  std::optional<platform::SecureBytes> stored;
  try {
    stored = keychain_.read(kSigningKeyAccount);
  } catch (const KeychainUnavailable&) {
    // Returning without a write leaves alone a key that the keyring may hold but cannot hand out
    // now.
    return {freshKey(), false};
  }
  if (stored && isValidKey(*stored)) return {std::move(*stored), true};
  // Reached when the item is missing, empty or not 32 bytes long. A failed write still yields a
  // key that can sign, with `stored` false.
  platform::SecureBytes key = freshKey();
  const bool written = keychain_.write(key.view(), kSigningKeyAccount);
  return {std::move(key), written};
}

// Works on its own copy, so the caller's record keeps its signature. Erasing an absent member of
// an object does nothing, which lets signing and verifying share this function. The strict handler
// throws on invalid UTF-8 instead of signing altered text.
std::string Identity::signedBytes(nlohmann::json record) {
  record.erase("signature");
  // Objects keep their keys sorted; dump() adds no space, leaves "/" and UTF-8 as they are.
  return record.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
}

nlohmann::json Identity::signRecord(nlohmann::json record) {
  platform::SecureBytes key;
  if (auto organisation = organisationKey_ ? organisationKey_() : std::nullopt) {
    // Set before the bytes are taken, so the signature covers the name and a later change to it
    // makes verifyRecord fail.
    record["organisation"] = organisation->name;
    key = std::move(organisation->privateKey);
  } else {
    SigningKey own = signingKey();
    // Runs synchronously and again for each record signed with an unstored key.
    if (!own.stored && unstoredNotice_) unstoredNotice_();
    key = std::move(own.privateKey);
  }
  const std::string bytes = signedBytes(record);
  const auto message = platform::ByteView(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  const auto signature = platform::crypto::ed25519Sign(key.view(), message);
  const auto publicKey = platform::crypto::ed25519PublicKey(key.view());
  nlohmann::json signatureRecord = nlohmann::json::object();
  signatureRecord["algorithm"] = "ed25519";
  signatureRecord["publicKey"] = platform::base64Encode(publicKey);
  signatureRecord["signature"] = platform::base64Encode(signature);
  // Added last, because the signature cannot cover itself; on a record that was signed before, it
  // replaces the old one.
  record["signature"] = std::move(signatureRecord);
  return record;
}

// True shows that the record still matches the key it carries, not whose key that is; comparing
// the key with trustedPublicKeys answers that.
bool Identity::verifyRecord(const nlohmann::json& record) {
  if (!record.is_object() || !record.contains("signature")) return false;
  const auto& signature = record["signature"];
  if (!signature.is_object() || signature.value("algorithm", "") != "ed25519") return false;
  const auto publicKey = platform::base64Decode(signature.value("publicKey", ""));
  const auto bytes = platform::base64Decode(signature.value("signature", ""));
  if (!publicKey || publicKey->size() != 32 || !bytes || bytes->size() != 64) return false;
  const std::string message = signedBytes(record);
  return platform::crypto::ed25519Verify(
      *publicKey, platform::ByteView(reinterpret_cast<const std::uint8_t*>(message.data()), message.size()), *bytes);
}

// Never makes a key, unlike signingKey. A keyring that cannot be read only leaves the app's own
// key out, so the list may hold two keys, one or none.
std::vector<std::array<std::uint8_t, 32>> Identity::trustedPublicKeys() {
  std::vector<std::array<std::uint8_t, 32>> keys;
  try {
    if (auto stored = keychain_.read(kSigningKeyAccount); stored && isValidKey(*stored)) {
      keys.push_back(platform::crypto::ed25519PublicKey(stored->view()));
    }
  } catch (const KeychainUnavailable&) {}
  if (auto organisation = organisationKey_ ? organisationKey_() : std::nullopt) {
    keys.push_back(platform::crypto::ed25519PublicKey(organisation->privateKey.view()));
  }
  return keys;
}

bool Identity::signedWithOneTimeKey(std::string_view publicKeyBase64) {
  const auto key = platform::base64Decode(publicKeyBase64);
  // A key that does not decode to 32 bytes gives false, the same answer as a known key.
  if (!key || key->size() != 32) return false;
  for (const auto& trusted : trustedPublicKeys())
    if (std::equal(trusted.begin(), trusted.end(), key->begin(), key->end())) return false;
  return true;
}

bool Identity::signedWithOneTimeKey(const duzadezi::Report& signedReport) {
  // The organisation test comes first, so such a report is answered without asking the keyring.
  return signedReport.signature && !signedReport.organisation &&
         signedWithOneTimeKey(signedReport.signature->publicKey);
}

std::optional<OrganisationKey> readOrganisationKey(const platform::Settings& managed, uid_t requiredOwner) {
  const auto name = managed.string("organisationName");
  const auto file = managed.string("organisationSigningKeyFile");
  // Only an absolute path is taken, so the result does not depend on the working directory.
  if (!name || name->empty() || !file || file->empty() || file->front() != '/') return std::nullopt;
  auto content = readPrivateFile(*file, requiredOwner);
  if (!content) return std::nullopt;
  while (!content->empty() && std::isspace(static_cast<unsigned char>(content->back()))) content->pop_back();
  auto decoded = platform::base64Decode(*content);
  // Wiped before the length check, so the Base64 text is cleared whether or not it held a usable
  // key.
  platform::wipe(content->data(), content->size());
  if (!decoded || decoded->size() != 32) return std::nullopt;
  OrganisationKey key{*name, platform::SecureBytes(*decoded)};
  platform::wipe(decoded->data(), decoded->size());
  return key;
}

}  // namespace calverin::app
