/*
 * Keeps each project's mapping as an AES-GCM sealed file in one folder, with the key for it in a
 * secret store under the encoded project name. Public calls first turn the name into a file path,
 * then take the folder lock, then work through loadUnlocked and saveUnlocked, which rely on their
 * caller for locking. Reading needs both halves, file and key, so forget removes both and reports
 * what it finds afterwards. Keyring errors raised while keys are fetched, stored or removed are
 * turned into the store's own Failure.
 */
#include "duzadezi/Pseudonymize.h"

#include "duzadezi/Model/ModelJSON.h"

#include <calverin/platform/AsciiText.h>
#include <calverin/platform/FileWriter.h>
#include <calverin/platform/Iso8601.h>
#include <calverin/platform/Paths.h>
#include <calverin/platform/Text.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace duzadezi {

namespace stdfs = std::filesystem;
namespace platform = calverin::platform;

namespace {

// 32 bytes are 256 bits. key() makes fresh keys of this length and refuses stored ones of any
// other.
constexpr std::size_t keyBytes = 32;
// Longest file name the folder's file system takes, less the extension.
constexpr std::size_t maxSafeNameBytes = 255 - 8;
// A mapping file is a few kilobytes; anything far larger is not one of ours.
constexpr off_t maxFileBytes = 256L * 1024 * 1024;

// The payload's meaning depends on the case: a project name for noSuchProject, keyMissing and
// unreadable, but a reason for keyring, keyringUnavailable and invalidName.
std::string failureDescription(MappingStore::Failure::Case kind, const std::string& payload) {
  using Case = MappingStore::Failure::Case;
  switch (kind) {
    case Case::noSuchProject:
      return "There is no project called " + payload + " on this computer.";
    case Case::keyMissing:
      return "The key for " + payload +
             " is not in this computer's keyring, so its mapping can't be read. Restore only works on the "
             "computer that made it.";
    case Case::keyring:
      return "The keyring refused (" + payload + ").";
    case Case::unreadable:
      return "The mapping for " + payload + " could not be decrypted.";
    case Case::keyringUnavailable:
      return "No keyring is available to keep the project keys (" + payload +
             "). Start or unlock the desktop keyring (Secret Service) and try again; project keys are never "
             "kept in a file.";
    case Case::invalidName:
      return "This project name can't be used: " + payload + ".";
  }
  // Reached only by a value outside the enumeration, since each case above returns.
  return {};
}

// Keyring trouble reaches the person as one of the store's own messages.
[[noreturn]] void rethrowKeyring(const platform::SecretStoreError& error) {
  using Case = MappingStore::Failure::Case;
  throw MappingStore::Failure(
      error.kind() == platform::SecretStoreError::Kind::unavailable ? Case::keyringUnavailable : Case::keyring,
      error.what());
}

// Undoes percent-encoding; none for a stray "%" or bytes that are not UTF-8.
std::optional<std::string> percentDecoded(std::string_view text) {
  auto out = platform::text::percentDecoded(text);
  if (!out || !platform::text::isValidUtf8(*out)) return std::nullopt;
  return out;
}

// lstat: a symlink counts as present (and is never followed).
bool projectFilePresent(const stdfs::path& file) {
  struct stat info {};
  return ::lstat(file.c_str(), &info) == 0;
}

// The whole file, never through a symlink; none when it cannot be read.
std::optional<platform::Bytes> readSealedFile(const stdfs::path& file) {
  // Non-blocking, so that a FIFO planted at the name cannot stall the reader.
  const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  platform::Bytes bytes;
  struct stat info {};
  // The checks use the open descriptor, not the path, so they apply to the very file that is read.
  // A FIFO or device is refused here, before any read.
  bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= maxFileBytes;
  if (ok) {
    bytes.resize(static_cast<std::size_t>(info.st_size));
    std::size_t done = 0;
    while (ok && done < bytes.size()) {
      const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      // Zero means the file ended before the size fstat gave, for instance because it was cut
      // short meanwhile. That counts as failure, so a partly filled buffer is never returned.
      if (n <= 0)
        ok = false;
      else
        done += static_cast<std::size_t>(n);
    }
  }
  ::close(fd);
  if (!ok) return std::nullopt;
  return bytes;
}

}  // namespace

// ---------------------------------------------------------------------------

MappingStore::Failure::Failure(Case kind, std::string payload)
    : kind_(kind), payload_(std::move(payload)), description_(failureDescription(kind_, payload_)) {}

nlohmann::ordered_json MappingStore::Receipt::toJSON() const {
  nlohmann::ordered_json json;
  json["projectIDHash"] = projectIDHash;
  json["keyDeleted"] = keyDeleted;
  json["fileDeleted"] = fileDeleted;
  json["at"] = at;
  return json;
}

// The time stays plain text: forget writes it with the ISO 8601 formatter and nothing here parses
// it.
MappingStore::Receipt MappingStore::Receipt::fromJSON(const nlohmann::json& json) {
  if (!json.is_object()) throw ModelJSONError("a receipt is a JSON object");
  Receipt receipt;
  receipt.projectIDHash = ModelJSON::text(json, "projectIDHash");
  receipt.keyDeleted = ModelJSON::boolean(json, "keyDeleted");
  receipt.fileDeleted = ModelJSON::boolean(json, "fileDeleted");
  receipt.at = ModelJSON::text(json, "at");
  return receipt;
}

// The service argument is ignored: entries are told apart by account alone. The value is returned
// while the guard is still held.
std::optional<platform::SecureBytes> MappingStore::MemoryKeys::get(std::string_view, std::string_view account) {
  std::lock_guard guard(lock_);
  const auto found = keys_.find(account);
  if (found == keys_.end()) return std::nullopt;
  return found->second;
}

void MappingStore::MemoryKeys::set(std::string_view, std::string_view account, platform::ByteView secret) {
  std::lock_guard guard(lock_);
  keys_.insert_or_assign(std::string(account), platform::SecureBytes(secret));
}

bool MappingStore::MemoryKeys::remove(std::string_view, std::string_view account) {
  std::lock_guard guard(lock_);
  const auto found = keys_.find(account);
  if (found == keys_.end()) return false;
  keys_.erase(found);
  return true;
}

// ---------------------------------------------------------------------------

// flock on the folder's lock file. Separate opens exclude each other, so two
// stores in one process are serialised as well as two processes.
struct MappingStore::FolderLock {
  int fd = -1;
  std::string key;

  // Shared for readers, exclusive for writers. A reader whose folder has no
  // lock file yet (or cannot make one) reads without it; a writer must lock.
  // Nested use on one thread (an edit that loads another project) reuses the
  // lock it already holds instead of waiting for itself.
  FolderLock(const stdfs::path& folder, bool exclusive) : key(folder.lexically_normal().string()) {
    // Only the outermost lock on a folder opens the lock file; nested ones raise the count and
    // keep fd at -1. If update's edit calls load, the count goes from 1 to 2 and back to 1, and
    // the flock stays until update ends. The key is the normalised path, so "a/./b" and "a/b"
    // share a count.
    if (held()[key]++ > 0) return;
    try {
      acquire(folder, exclusive);
    } catch (...) {
      // A constructor that throws gets no destructor call, so the count raised above must be taken
      // back here. Left standing, it would make later locks on this thread skip the flock.
      release();
      throw;
    }
  }
  ~FolderLock() { release(); }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

private:
  static std::map<std::string, int>& held() {
    // The count is per thread, so a second thread starts at zero and has to wait for the flock. A
    // FolderLock must therefore be destroyed on the thread that made it.
    thread_local std::map<std::string, int> folders;
    return folders;
  }

  void acquire(const stdfs::path& folder, bool exclusive) {
    const stdfs::path path = folder / lockFileName;
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (!exclusive) return;
      throw std::system_error(errno, std::generic_category(), "cannot open the lock file " + path.string());
    }
    while (::flock(fd, exclusive ? LOCK_EX : LOCK_SH) != 0) {
      if (errno == EINTR) continue;
      // Saved first because close may overwrite errno before the exception is built.
      const int error = errno;
      ::close(fd);
      fd = -1;
      if (!exclusive) return;
      throw std::system_error(error, std::generic_category(), "cannot lock " + path.string());
    }
  }

  void release() noexcept {
    auto& folders = held();
    const auto found = folders.find(key);
    if (found != folders.end() && --found->second <= 0) folders.erase(found);
    // Closing the descriptor gives up the flock. A nested lock has none to close, so the outer one
    // keeps its hold.
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

MappingStore::MappingStore(stdfs::path directory, std::string service)
    : MappingStore(std::move(directory), std::move(service), platform::SecretStore::system()) {}

MappingStore::MappingStore(stdfs::path directory, std::string service, std::shared_ptr<platform::SecretStore> secrets)
    : directory_(std::move(directory)), service_(std::move(service)), secrets_(std::move(secrets)) {
  // "Projects/" and "Projects" are one folder: files are checked against it.
  while (directory_.has_relative_path() && !directory_.has_filename()) directory_ = directory_.parent_path();
}

// Only the keys live in memory; sealed files still go to the given directory. secrets_ and memory_
// point to the same object, so keys written through the store can be seen through memory_.
MappingStore MappingStore::inMemory(stdfs::path directory, std::string service) {
  auto memory = std::make_shared<MemoryKeys>();
  MappingStore store(std::move(directory), std::move(service), memory);
  store.memory_ = std::move(memory);
  return store;
}

MappingStore MappingStore::standard() {
  return MappingStore(platform::paths::dataHome() / "Calverin" / "Projects", standardService);
}

std::string MappingStore::safe(std::string_view name) {
  if (name.empty()) throw Failure(Failure::Case::invalidName, "it is empty");
  if (!platform::text::isValidUtf8(name)) throw Failure(Failure::Case::invalidName, "it is not valid text");
  const std::string out = platform::paths::fileNameComponent(name);
  // The limit applies to the encoded name, in bytes: 247 pass and 248 are refused. Characters that
  // the encoding lengthens use it up sooner.
  if (out.size() > maxSafeNameBytes) throw Failure(Failure::Case::invalidName, "it is too long to name a file");
  return out;
}

stdfs::path MappingStore::fileFor(std::string_view name) const {
  const std::string fileName = safe(name) + fileExtension;
  const stdfs::path file = directory_ / fileName;
  // The encoding leaves no separator or dot-only name, so this only guards
  // against a change to it: a project file never lies outside the folder.
  if (fileName.find('/') != std::string::npos || file.parent_path() != directory_ ||
      file.filename() != stdfs::path(fileName))
    throw Failure(Failure::Case::invalidName, "it would name a file outside the projects folder");
  return file;
}

std::vector<std::string> MappingStore::projects() const {
  std::vector<std::string> names;
  std::error_code error;
  stdfs::directory_iterator it(directory_, error);
  if (error) return names;
  const std::string_view extension = fileExtension;
  for (; it != stdfs::directory_iterator(); it.increment(error)) {
    if (error) break;
    const std::string fileName = it->path().filename().string();
    // A name must be longer than the extension, so a file called just by the extension, with no
    // project name before it, is skipped.
    if (fileName.size() <= extension.size() ||
        fileName.compare(fileName.size() - extension.size(), extension.size(), extension) != 0)
      continue;
    std::error_code statError;
    // symlink_status doesn't follow links, so a symlink is not listed even when its target is a
    // regular file. This agrees with readSealedFile, which opens with O_NOFOLLOW.
    if (!stdfs::is_regular_file(it->symlink_status(statError)) || statError) continue;
    const std::string stem = fileName.substr(0, fileName.size() - extension.size());
    const auto name = percentDecoded(stem);
    if (!name) continue;
    // Only the canonical spelling can be loaded again under the listed name.
    try {
      // Encoding the decoded name must give back the same stem. If "A" encodes as "A", a file with
      // the stem "%41" is left out, because loading "A" would look for a different file.
      if (safe(*name) != stem) continue;
    } catch (const Failure&) {
      continue;
    }
    names.push_back(*name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::optional<std::chrono::system_clock::time_point> MappingStore::savedAt(std::string_view name) const {
  stdfs::path file;
  try {
    file = fileFor(name);
  } catch (const Failure&) {
    return std::nullopt;
  }
  struct stat info {};
  if (::lstat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  const auto since = std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec);
  // The cast fits the nanosecond sum to the system clock's own tick; where that tick is coarser,
  // the rest is cut off.
  return std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(since));
}

// Gives none only when the key is absent and create is false. Callers that pass create hold the
// exclusive folder lock, so two cooperating writers can't each make a key for the same project.
std::optional<platform::SecureBytes> MappingStore::key(const std::string& safeName, bool create) const {
  try {
    auto found = secrets_->get(service_, safeName);
    if (found) {
      if (found->size() != keyBytes) throw Failure(Failure::Case::keyring, "the stored key is not a 256-bit key");
      return found;
    }
    if (!create) return std::nullopt;
    platform::SecureBytes fresh(keyBytes);
    platform::crypto::fillRandom(fresh.data(), fresh.size());
    // The keyring must accept the key before anything is sealed with it. If set throws, saving
    // stops with the old file untouched.
    secrets_->set(service_, safeName, fresh.view());
    return fresh;
  } catch (const platform::SecretStoreError& error) {
    rethrowKeyring(error);
  }
}

Mapping MappingStore::loadUnlocked(std::string_view name, const std::string& safeName, const stdfs::path& file) const {
  const std::string project(name);
  // The file is looked for before the key, so an unknown project is reported as noSuchProject, and
  // keyMissing means the file is there without its key.
  if (!projectFilePresent(file)) throw Failure(Failure::Case::noSuchProject, project);
  const auto found = key(safeName, false);
  if (!found) throw Failure(Failure::Case::keyMissing, project);
  try {
    const auto sealed = readSealedFile(file);
    // A sealed file holds at least a nonce and a tag; anything shorter, an empty file included, is
    // refused before decryption.
    if (!sealed || sealed->size() < platform::crypto::kGcmNonceSize + platform::crypto::kGcmTagSize)
      throw Failure(Failure::Case::unreadable, project);
    auto plain = platform::crypto::aesGcmOpen(found->view(), *sealed);
    if (!plain) throw Failure(Failure::Case::unreadable, project);
    const platform::SecureBytes clear(*plain);
    platform::wipe(plain->data(), plain->size());
    return Mapping::decoded(std::string_view(reinterpret_cast<const char*>(clear.data()), clear.size()));
  } catch (const Failure&) {
    throw;
  } catch (const std::exception&) {
    // Other exceptions, such as a decoding error in the clear text, become unreadable too, so
    // callers meet one kind of failure for a damaged file.
    throw Failure(Failure::Case::unreadable, project);
  }
}

void MappingStore::saveUnlocked(const Mapping& mapping, const std::string& safeName, const stdfs::path& file) const {
  // Fetched before the mapping is encoded, so a refusing keyring ends the save before any clear
  // JSON exists.
  const auto found = key(safeName, true);
  std::string json = mapping.encoded();
  const platform::Bytes sealed = platform::crypto::aesGcmSeal(
      found->view(), platform::ByteView(reinterpret_cast<const std::uint8_t*>(json.data()), json.size()));
  platform::wipe(json.data(), json.size());
  platform::replaceFile(file, std::span<const std::uint8_t>(sealed), 0600);
}

Mapping MappingStore::load(std::string_view name) const {
  const stdfs::path file = fileFor(name);
  std::optional<FolderLock> lock;
  // Without a folder there is nothing to lock, and a read shouldn't create one; loadUnlocked then
  // reports noSuchProject.
  if (std::error_code error; stdfs::is_directory(directory_, error)) lock.emplace(directory_, false);
  return loadUnlocked(name, safe(name), file);
}

Mapping MappingStore::loadOrCreate(std::string_view name) const {
  const stdfs::path file = fileFor(name);
  std::optional<FolderLock> lock;
  if (std::error_code error; stdfs::is_directory(directory_, error)) lock.emplace(directory_, false);
  // Only a missing file gives an empty mapping. A file that exists but lacks its key or can't be
  // decrypted still throws, so it isn't mistaken for a new project.
  if (!projectFilePresent(file)) return Mapping{};
  return loadUnlocked(name, safe(name), file);
}

void MappingStore::save(const Mapping& mapping, std::string_view name) const {
  const stdfs::path file = fileFor(name);
  // The folder has to exist first, because the lock file is created inside it and a writer that
  // can't open that file throws.
  platform::paths::ensurePrivateFolder(directory_);
  FolderLock lock(directory_, true);
  saveUnlocked(mapping, safe(name), file);
}

// One exclusive lock covers reading, editing and writing, so a change saved by another update
// can't fall between them and be lost. If edit throws, nothing is written. An existing file whose
// key is missing fails in loadUnlocked, before saveUnlocked could make a new key for it.
Mapping MappingStore::update(std::string_view name, const std::function<void(Mapping&)>& edit) const {
  const stdfs::path file = fileFor(name);
  platform::paths::ensurePrivateFolder(directory_);
  FolderLock lock(directory_, true);
  Mapping mapping = projectFilePresent(file) ? loadUnlocked(name, safe(name), file) : Mapping{};
  edit(mapping);
  saveUnlocked(mapping, safe(name), file);
  return mapping;
}

MappingStore::Receipt MappingStore::forget(std::string_view name) const {
  const stdfs::path file = fileFor(name);
  const std::string safeName = safe(name);
  std::optional<FolderLock> lock;
  // A missing folder doesn't end the call: a key may remain in the keyring without its file, and
  // it is still removed.
  if (std::error_code error; stdfs::is_directory(directory_, error)) lock.emplace(directory_, true);

  const bool hadFile = projectFilePresent(file);
  bool hadKey = false;
  try {
    // A keyring that refuses leaves the file alone: it stays readable.
    hadKey = secrets_->remove(service_, safeName);
  } catch (const platform::SecretStoreError& error) {
    rethrowKeyring(error);
  }
  // Either half alone is enough to go on, so a forget that stopped after removing the key can be
  // run again to remove the file.
  if (!hadFile && !hadKey) throw Failure(Failure::Case::noSuchProject, std::string(name));
  ::unlink(file.c_str());

  Receipt receipt;
  try {
    // The receipt records what is true now, not what the calls returned: a key that was already
    // absent counts as deleted, and so does a file.
    receipt.keyDeleted = !secrets_->get(service_, safeName).has_value();
  } catch (const platform::SecretStoreError&) {
    // Not knowing is not proof of deletion.
    receipt.keyDeleted = false;
  }
  receipt.fileDeleted = !projectFilePresent(file);
  // The hash covers the name as the caller gave it, not its encoded file name, so matching a
  // receipt to a project means hashing the same raw bytes.
  const auto digest =
      platform::crypto::sha256(platform::ByteView(reinterpret_cast<const std::uint8_t*>(name.data()), name.size()));
  receipt.projectIDHash = "sha256:" + platform::hexEncode(digest);
  receipt.at = platform::iso8601::format(std::chrono::system_clock::now());
  return receipt;
}

}  // namespace duzadezi
