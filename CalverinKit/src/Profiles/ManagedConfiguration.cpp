/*
 * Turns settings made by an administrator into one configuration: locked profiles, an organisation
 * signing key and a few switches. read() takes each setting in turn; a value it cannot use is
 * mostly reported through the callback and then treated as absent, so reading goes on with the
 * rest. The signing key is accepted only from a key file that passes the ownership and permission
 * checks, and only when an organisation name is set. Afterwards resolve() decides which profile
 * applies, relying on the constructor's rule that the lock is on only when the list has entries.
 */
#include "calverin/kit/Profiles/ManagedConfiguration.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <variant>

#include <nlohmann/json.hpp>

namespace calverin::kit {

namespace {

// Generous for the Base64 text of a 32-byte key, which is 44 characters, yet small enough to read
// into one fixed buffer.
constexpr std::size_t maximumKeyFileSize = 4096;

const std::string profilesUnreadable = "The managed profile list could not be read, so no profiles are locked.";
const std::string keyInvalid =
    "The organisation signing key is not a valid Ed25519 key, so reports will be signed with this computer's own key "
    "instead.";
const std::string keyInline =
    "The organisation signing key is written into the managed settings file, which every user can read, so it is "
    "ignored and reports will be signed with this computer's own key instead. Name a key file that only root and the "
    "signers' group can read.";
const std::string keyFileUntrusted =
    "The organisation signing key file is not owned by root or can be read by others, so it is ignored and reports "
    "will be signed with this computer's own key instead.";
const std::string keyFileUnreadable =
    "The organisation signing key file could not be read, so reports will be signed with this computer's own key "
    "instead.";
const std::string onlyLockedWithoutProfiles =
    "Only locked profiles are allowed, but there are none, so every profile stays available.";

void say(const ManagedConfiguration::Report& report, const std::string& message) {
  // The callback may be empty, in which case messages are dropped.
  if (report) report(message);
}

// Text preferences: text as it stands, a number as its text form; other kinds count as absent.
std::optional<std::string> text(const platform::Settings& settings, ManagedConfiguration::Key key) {
  const auto value = settings.value(ManagedConfiguration::rawValue(key));
  if (!value) return std::nullopt;
  if (const auto* s = std::get_if<std::string>(&*value)) return *s;
  if (const auto* i = std::get_if<std::int64_t>(&*value)) return std::to_string(*i);
  if (const auto* d = std::get_if<double>(&*value)) {
    char buffer[32];
    // to_chars ignores the locale and gives the shortest text that reads back as the same number,
    // so 2.5 becomes "2.5" whatever the decimal sign of the system.
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, *d);
    if (ec == std::errc{}) return std::string(buffer, end);
  }
  return std::nullopt;
}

// Boolean preferences count only as real booleans.
bool flag(const platform::Settings& settings, ManagedConfiguration::Key key,
          const ManagedConfiguration::Report& report) {
  const auto value = settings.value(ManagedConfiguration::rawValue(key));
  // An absent switch is simply off and gives no message; only a value of the wrong kind, such as
  // the text "true", is reported.
  if (!value) return false;
  if (const auto* b = std::get_if<bool>(&*value)) return *b;
  say(report, "The managed setting " + std::string(ManagedConfiguration::rawValue(key)) +
                  " is not true or false, so it is not applied.");
  return false;
}

struct KeyFileText {
  // Starts as unreadable, so each early return in readKeyFile that sets nothing else reports that
  // outcome.
  enum class Outcome { read, untrusted, unreadable } outcome = Outcome::unreadable;
  platform::SecureBytes text;
};

// The key file: an absolute path to a regular file that belongs to `owner`, that nobody but its
// owner and group can read and only its owner can write.
KeyFileText readKeyFile(const std::string& path, uid_t owner) {
  KeyFileText result;
  if (path.empty() || path.front() != '/') return result;
  // O_NOFOLLOW refuses a symbolic link as the last part of the path. O_NONBLOCK keeps the open
  // from hanging on a named pipe that has no writer; the regular-file check below then turns the
  // pipe away.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return result;
  struct stat info {};
  // The checks use the open descriptor, not the path, so they describe the very file that is read
  // even if the path is replaced meanwhile.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return result;
  }
  // The forbidden bits add up to 0027. Mode 0640 passes, 0644 fails because others can read, and
  // 0660 fails because the group can write.
  if (info.st_uid != owner || (info.st_mode & (S_IRWXO | S_IWGRP)) != 0) {
    ::close(fd);
    result.outcome = KeyFileText::Outcome::untrusted;
    return result;
  }
  if (static_cast<std::uint64_t>(info.st_size) > maximumKeyFileSize) {
    ::close(fd);
    return result;
  }
  // One byte more than the limit, because the file can grow after fstat: a 4097th byte proves it
  // too long. The spare byte also keeps the requested length above zero, since a read of zero
  // bytes would look like the end of the file.
  platform::SecureBytes buffer(maximumKeyFileSize + 1);
  std::size_t filled = 0;
  for (;;) {
    const ssize_t n = ::read(fd, buffer.data() + filled, buffer.size() - filled);
    // A signal interrupted the read before any data arrived, so it is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return result;
    }
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
    if (filled > maximumKeyFileSize) {
      ::close(fd);
      return result;
    }
  }
  ::close(fd);
  if (filled > 0 && buffer[filled - 1] == '\n') --filled;  // one final line break, as editors leave it
  // Copies just the filled part, so that the Base64 decoder does not see the unused rest of the
  // buffer.
  result.text = platform::SecureBytes(platform::ByteView(buffer.data(), filled));
  result.outcome = KeyFileText::Outcome::read;
  return result;
}

}  // namespace

// Gives no key unless the text decodes to exactly 32 bytes, the length of an Ed25519 private key.
// The caller has to strip a line break first, as readKeyFile does.
std::optional<OrganisationKey> OrganisationKey::make(std::string name, std::string_view signingKeyBase64) {
  auto decoded = platform::base64Decode(signingKeyBase64);
  if (!decoded) return std::nullopt;
  platform::SecureBytes key(platform::ByteView(decoded->data(), decoded->size()));
  // The plain decoded copy is wiped before the length check, so a key of the wrong length is
  // cleared from it too.
  platform::wipe(decoded->data(), decoded->size());
  if (key.size() != 32) return std::nullopt;
  return OrganisationKey(std::move(name), std::move(key));
}

std::string OrganisationKey::publicKeyBase64() const {
  // Derived from the private key on each call, so the two cannot drift apart.
  const auto publicKey = platform::crypto::ed25519PublicKey(privateKey_.view());
  return platform::base64Encode(platform::ByteView(publicKey.data(), publicKey.size()));
}

// These texts are the names looked up in the settings, so changing one makes existing managed
// settings go unnoticed. A value outside the enumeration gives an empty name.
std::string_view ManagedConfiguration::rawValue(Key key) noexcept {
  switch (key) {
    case Key::lockedProfiles:
      return "lockedProfiles";
    case Key::organisationName:
      return "organisationName";
    case Key::organisationSigningKey:
      return "organisationSigningKey";
    case Key::organisationSigningKeyFile:
      return "organisationSigningKeyFile";
    case Key::onlyLockedProfiles:
      return "onlyLockedProfiles";
    case Key::mappingExportDisabled:
      return "mappingExportDisabled";
    case Key::updateChecksDisabled:
      return "updateChecksDisabled";
    case Key::recentDocumentsDisabled:
      return "recentDocumentsDisabled";
  }
  return {};
}

ManagedConfiguration::ManagedConfiguration(std::vector<RedactionProfile> lockedProfiles,
                                           std::optional<OrganisationKey> organisationKey, bool onlyLockedProfiles,
                                           bool mappingExportDisabled, bool updateChecksDisabled,
                                           bool recentDocumentsDisabled)
    : lockedProfiles_(std::move(lockedProfiles)),
      organisationKey_(std::move(organisationKey)),
      onlyLockedProfiles_(onlyLockedProfiles && !lockedProfiles_.empty()),
      mappingExportDisabled_(mappingExportDisabled),
      updateChecksDisabled_(updateChecksDisabled),
      recentDocumentsDisabled_(recentDocumentsDisabled) {}

const ManagedConfiguration& ManagedConfiguration::unmanaged() {
  static const ManagedConfiguration value({}, std::nullopt, false, false, false, false);
  return value;
}

ManagedConfiguration ManagedConfiguration::read(const platform::Settings& settings, const Report& report,
                                                uid_t keyFileOwner) {
  std::vector<RedactionProfile> locked;
  if (const auto list = text(settings, Key::lockedProfiles)) {
    try {
      const auto parsed = nlohmann::json::parse(*list);
      if (!parsed.is_array()) throw ProfileReadError("not a list");
      // Collected apart from `locked`: if the third of three elements fails, the two already
      // decoded are dropped with it and `locked` stays empty.
      std::vector<RedactionProfile> decoded;
      for (const auto& element : parsed) decoded.push_back(RedactionProfile::fromJSON(element));
      locked = std::move(decoded);
    } catch (const std::exception&) {  // one bad element discards the whole list
      say(report, profilesUnreadable);
    }
  }

  std::optional<OrganisationKey> key;
  // Without an organisation name the key settings are not looked at, so they give no messages
  // either.
  if (auto name = text(settings, Key::organisationName)) {
    // Only the presence of an inline key matters, whatever its kind. Its value is not used, and a
    // key file named beside it is still read.
    if (settings.value(rawValue(Key::organisationSigningKey))) say(report, keyInline);
    if (const auto path = text(settings, Key::organisationSigningKeyFile)) {
      const KeyFileText file = readKeyFile(*path, keyFileOwner);
      switch (file.outcome) {
        case KeyFileText::Outcome::untrusted:
          say(report, keyFileUntrusted);
          break;
        case KeyFileText::Outcome::unreadable:
          say(report, keyFileUnreadable);
          break;
        case KeyFileText::Outcome::read:
          key = OrganisationKey::make(
              std::move(*name), std::string_view(reinterpret_cast<const char*>(file.text.data()), file.text.size()));
          if (!key) say(report, keyInvalid);
          break;
      }
    }
  }

  const bool onlyLocked = flag(settings, Key::onlyLockedProfiles, report);
  // Needs the finished list, so it comes after the profiles are read. The constructor then
  // switches the lock off, as the message says.
  if (onlyLocked && locked.empty()) say(report, onlyLockedWithoutProfiles);
  const bool mappingExport = flag(settings, Key::mappingExportDisabled, report);
  const bool updateChecks = flag(settings, Key::updateChecksDisabled, report);
  const bool recentDocuments = flag(settings, Key::recentDocumentsDisabled, report);
  return ManagedConfiguration(std::move(locked), std::move(key), onlyLocked, mappingExport, updateChecks,
                              recentDocuments);
}

// Returns a reference either to the argument or into this configuration, so the caller must keep
// both alive while using it.
const RedactionProfile& ManagedConfiguration::resolve(const RedactionProfile& profile) const {
  if (!onlyLockedProfiles_) return profile;
  // A copied id must not carry other settings past the lock: the locked copy is used.
  for (const auto& locked : lockedProfiles_) {
    if (locked.id == profile.id) return locked;
  }
  // A profile whose id is not in the list is replaced by the first locked one. front() is valid
  // because the lock is on only when the list has entries.
  return lockedProfiles_.front();
}

}  // namespace calverin::kit
