/*
 * Keeps a JSON record as an AES-GCM sealed file, with its 32-byte key held apart in the secret
 * store under the record's service and id. Saving reuses the stored key or makes one, seals the
 * text and replaces the file; loading needs both key and file and gives nothing when either is
 * absent. Removal takes the key first, then the file, and looks at both again to report the
 * outcome. The static functions work on a whole folder, recognising records by file name to list,
 * date or sweep them.
 */
#include "calverin/kit/Review/SealedStore.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <system_error>

#include <calverin/platform/FileWriter.h>
#include <calverin/platform/Paths.h>

namespace calverin::kit {

namespace fs = std::filesystem;
using platform::SecureBytes;

namespace {

constexpr std::size_t kKeySize = 32;
// fileURL spells out the same ending; the folder listing finds saved records only while the two
// agree.
constexpr std::string_view kExtension = ".resume";

const char* describe(ResumeError::Kind kind) {
  return kind == ResumeError::Kind::encryptionFailed ? "the record could not be sealed"
                                                     : "the keyring is locked or unavailable";
}

const char* describe(SealedRecordError::Kind kind) {
  return kind == SealedRecordError::Kind::incorrectParameterSize ? "the record is too short to be a sealed record"
                                                                 : "the record does not open with its key";
}

bool isLowerHex(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// `modified` is empty when the path is not a regular file or cannot be examined. Such an entry
// still appears in `ids`, but sweep and modificationDates pass over it.
struct Entry {
  std::string id;
  std::optional<SealedStore::TimePoint> modified;
};

std::optional<SealedStore::TimePoint> modificationTime(const fs::path& path) {
  struct stat info {};
  // lstat looks at the entry itself, so a symbolic link is not a regular file here and gets no
  // date, whatever it points to.
  if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  using namespace std::chrono;
  return SealedStore::TimePoint(
      duration_cast<system_clock::duration>(seconds(info.st_mtim.tv_sec) + nanoseconds(info.st_mtim.tv_nsec)));
}

// The record files of one folder in listing order; a folder that cannot be listed has none.
std::vector<Entry> listRecords(const std::string& directory, const SealedStore::Environment& environment) {
  std::vector<Entry> out;
  std::error_code error;
  fs::directory_iterator it(environment.applicationSupport / directory, error);
  if (error) return out;
  // An error in the middle of the listing ends the walk without throwing, and the records found so
  // far are returned.
  for (; it != fs::directory_iterator(); it.increment(error)) {
    if (error) break;
    const std::string name = it->path().filename().string();
    // The name must be longer than the ending, so a file called just ".resume" does not yield an
    // empty id. "abc.resume" gives "abc".
    if (name.size() <= kExtension.size() || !name.ends_with(kExtension)) continue;
    std::string id = name.substr(0, name.size() - kExtension.size());
    if (!SealedStore::acceptsID(directory, id)) continue;
    out.push_back(Entry{std::move(id), modificationTime(it->path())});
  }
  return out;
}

// symlink_status does not follow links, so a dangling link counts as present. loadJSON then fails
// to open it and throws, rather than reporting that there is no record.
bool pathExists(const fs::path& path) {
  std::error_code error;
  return fs::exists(fs::symlink_status(path, error));
}

}  // namespace

ResumeError::ResumeError(Kind kind) : std::runtime_error(describe(kind)), kind_(kind) {}
SealedRecordError::SealedRecordError(Kind kind) : std::runtime_error(describe(kind)), kind_(kind) {}

SealedStore::Environment SealedStore::Environment::system() {
  return Environment{platform::SecretStore::system(), platform::paths::applicationSupportFolder()};
}

SealedStore::SealedStore(std::string service, std::string id, std::string directory, Environment environment)
    : service_(std::move(service)),
      id_(std::move(id)),
      directory_(std::move(directory)),
      environment_(std::move(environment)) {
  // The id becomes a file name: it must never lead out of the folder.
  if (id_.empty() || id_ == "." || id_ == ".." || id_.find('/') != std::string::npos ||
      id_.find('\0') != std::string::npos)
    throw std::invalid_argument("a sealed record's id must be one file-name component");
}

fs::path SealedStore::fileURL() const { return environment_.applicationSupport / directory_ / (id_ + ".resume"); }

// "Documents" takes ids of exactly 64 lowercase hex digits and "Productions" only "ledger"; any
// other folder takes any id that is not empty.
bool SealedStore::acceptsID(std::string_view directory, std::string_view id) {
  if (directory == "Documents") return id.size() == 64 && isLowerHex(id);
  if (directory == "Productions") return id == "ledger";
  return !id.empty();
}

// Keeps "no key" apart from "cannot tell": nullopt means the keyring answered and holds none,
// while a failing keyring throws. saveJSON makes a new key on nullopt, and doing that during a
// failure would leave the existing file sealed under a key that had been replaced.
std::optional<SecureBytes> readKeyringKey(platform::SecretStore& secrets, std::string_view service,
                                          std::string_view account) {
  std::optional<SecureBytes> key;
  try {
    key = secrets.get(service, account);
  } catch (const platform::SecretStoreError&) {
    throw ResumeError(ResumeError::Kind::keychainUnavailable);
  }
  // A key of the wrong length is an error and not an absent key, so that saveJSON does not go on
  // to replace it.
  if (key && key->size() != kKeySize) throw ResumeError(ResumeError::Kind::keychainUnavailable);
  return key;
}

std::optional<SecureBytes> SealedStore::storedKey() const {
  return readKeyringKey(*environment_.secrets, service_, id_);
}

SecureBytes SealedStore::makeKey() const {
  SecureBytes key(kKeySize);
  platform::crypto::fillRandom(key.data(), key.size());
  try {
    environment_.secrets->remove(service_, id_);
  } catch (const platform::SecretStoreError&) {
    // Replaced below, or the add fails and says so.
  }
  try {
    // The key is returned only once the keyring has accepted it, so no record is sealed under a
    // key that was not stored.
    environment_.secrets->set(service_, id_, key.view());
  } catch (const platform::SecretStoreError&) {
    throw ResumeError(ResumeError::Kind::keychainUnavailable);
  }
  return key;
}

std::optional<std::string> SealedStore::loadJSON() const {
  auto key = storedKey();
  if (!key) return std::nullopt;
  const fs::path path = fileURL();
  // A key without a file is an ordinary state: saveJSON stores a new key before it writes the
  // file, and may stop in between.
  if (!pathExists(path)) return std::nullopt;
  // A record that exists but cannot be read is an error: answering "nothing" would let the next
  // save replace a review that was never read.
  std::ifstream in(path, std::ios::binary);
  if (!in)
    throw fs::filesystem_error("cannot read the sealed record", path, std::error_code(errno, std::generic_category()));
  platform::Bytes sealed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad())
    throw fs::filesystem_error("cannot read the sealed record", path, std::make_error_code(std::errc::io_error));
  // A sealed empty text is exactly minimumFileSize long, so anything shorter cannot be a record.
  // It is reported apart from a record that fails authentication.
  if (sealed.size() < minimumFileSize) throw SealedRecordError(SealedRecordError::Kind::incorrectParameterSize);
  auto plain = platform::crypto::aesGcmOpen(key->view(), sealed);
  if (!plain) throw SealedRecordError(SealedRecordError::Kind::authenticationFailure);
  std::string json(plain->begin(), plain->end());
  platform::wipe(plain->data(), plain->size());
  return json;
}

void SealedStore::saveJSON(std::string_view json) const {
  auto key = storedKey();
  if (!key) key = makeKey();
  const platform::ByteView plain(reinterpret_cast<const std::uint8_t*>(json.data()), json.size());
  platform::Bytes sealed;
  try {
    sealed = platform::crypto::aesGcmSeal(key->view(), plain);
  } catch (const platform::CryptoError&) {
    throw ResumeError(ResumeError::Kind::encryptionFailed);
  }
  // Sealing must add exactly minimumFileSize bytes. This is checked before the disk is touched, so
  // an unexpected result leaves the previous record in place.
  if (sealed.size() != json.size() + minimumFileSize) throw ResumeError(ResumeError::Kind::encryptionFailed);
  platform::paths::ensurePrivateFolder(fileURL().parent_path());
  // Mode 0600 lets only the owner read and write the file.
  platform::replaceFile(fileURL(), std::span<const std::uint8_t>(sealed), 0600);
}

// The key goes first: if the file then cannot be deleted, what remains no longer has its key in
// the keyring.
SealedStore::Removal SealedStore::remove() const {
  try {
    environment_.secrets->remove(service_, id_);
  } catch (const platform::SecretStoreError&) {
    // Reported through keyRemoved below.
  }
  std::error_code ignored;
  fs::remove(fileURL(), ignored);
  Removal result;
  try {
    // The outcome is read back instead of being taken from the calls above. A key that never
    // existed counts as removed, and a keyring that cannot answer counts as not removed.
    result.keyRemoved = !environment_.secrets->get(service_, id_).has_value();
  } catch (const platform::SecretStoreError&) {
    result.keyRemoved = false;
  }
  result.fileRemoved = !pathExists(fileURL());
  return result;
}

std::vector<SealedStore::Removal> SealedStore::sweep(const std::string& directory, const std::string& service,
                                                     int olderThanDays, const Environment& environment) {
  // The day count is widened before multiplying: 25,000 days are 2,160,000,000 seconds, more than
  // a 32-bit int can hold.
  const TimePoint cutoff =
      std::chrono::system_clock::now() - std::chrono::seconds(static_cast<std::int64_t>(olderThanDays) * 86400);
  std::vector<Removal> results;
  // The listing is complete before the first removal, so deleting files does not disturb the
  // directory walk.
  for (const auto& entry : listRecords(directory, environment)) {
    // Only records strictly older than the cutoff go; one without a known date is left alone.
    if (!entry.modified || !(*entry.modified < cutoff)) continue;
    results.push_back(SealedStore(service, entry.id, directory, environment).remove());
  }
  return results;
}

std::vector<std::string> SealedStore::ids(const std::string& directory, const Environment& environment) {
  std::vector<std::string> out;
  for (auto& entry : listRecords(directory, environment)) out.push_back(std::move(entry.id));
  // Directory listings come in no particular order, so the ids are sorted to give a stable result.
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<SealedStore::TimePoint> SealedStore::modificationDates(const std::string& directory,
                                                                   const Environment& environment) {
  std::vector<TimePoint> out;
  for (const auto& entry : listRecords(directory, environment))
    if (entry.modified) out.push_back(*entry.modified);
  return out;
}

}  // namespace calverin::kit
