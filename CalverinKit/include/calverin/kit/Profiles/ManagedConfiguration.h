#pragma once
// What an organisation fixes through its managed settings: locked profiles (and whether only
// they may be used), the key that signs reports in the organisation's name, and switches for
// mapping export, update checks and recent documents. Every unusable value is reported and left
// unmanaged; nothing here stops the app.
#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <calverin/kit/Profiles/RedactionProfile.h>
#include <calverin/platform/Crypto.h>
#include <calverin/platform/Settings.h>

namespace calverin::kit {

// The organisation's name and its Ed25519 report-signing key (raw 32-byte private key).
class OrganisationKey {
public:
  // None when the text is not strict base64 of exactly 32 bytes.
  static std::optional<OrganisationKey> make(std::string name, std::string_view signingKeyBase64);

  const std::string& name() const noexcept { return name_; }
  const platform::SecureBytes& privateKey() const noexcept { return privateKey_; }
  // Raw 32-byte public key, standard base64 with padding.
  std::string publicKeyBase64() const;

  friend bool operator==(const OrganisationKey& a, const OrganisationKey& b) noexcept {
    return a.name_ == b.name_ && a.privateKey_.size() == b.privateKey_.size() &&
           a.privateKey_.equals(b.privateKey_.view());
  }

private:
  OrganisationKey(std::string name, platform::SecureBytes key) : name_(std::move(name)), privateKey_(std::move(key)) {}
  std::string name_;
  platform::SecureBytes privateKey_;
};

class ManagedConfiguration {
public:
  // Managed setting names.
  enum class Key {
    lockedProfiles,
    organisationName,
    organisationSigningKey,
    organisationSigningKeyFile,
    onlyLockedProfiles,
    mappingExportDisabled,
    updateChecksDisabled,
    recentDocumentsDisabled,
  };
  static std::string_view rawValue(Key key) noexcept;

  using Report = std::function<void(const std::string& message)>;

  // Stores its arguments; onlyLockedProfiles becomes false without locked profiles.
  ManagedConfiguration(std::vector<RedactionProfile> lockedProfiles, std::optional<OrganisationKey> organisationKey,
                       bool onlyLockedProfiles, bool mappingExportDisabled, bool updateChecksDisabled,
                       bool recentDocumentsDisabled);
  static const ManagedConfiguration& unmanaged();

  // Reads the managed settings; messages go to `report` one at a time, in a fixed order. The
  // signing key is read only from the key file the settings name, and only when that file
  // belongs to `keyFileOwner` (root unless a test says otherwise) and others cannot read it.
  static ManagedConfiguration read(const platform::Settings& settings, const Report& report = {},
                                   uid_t keyFileOwner = 0);

  // The profile to use: the given one unless only locked profiles are allowed; then the locked
  // profile with the same id, or else the first locked profile.
  const RedactionProfile& resolve(const RedactionProfile& profile) const;

  const std::vector<RedactionProfile>& lockedProfiles() const noexcept { return lockedProfiles_; }
  const std::optional<OrganisationKey>& organisationKey() const noexcept { return organisationKey_; }
  bool onlyLockedProfiles() const noexcept { return onlyLockedProfiles_; }
  bool mappingExportDisabled() const noexcept { return mappingExportDisabled_; }
  bool updateChecksDisabled() const noexcept { return updateChecksDisabled_; }
  bool recentDocumentsDisabled() const noexcept { return recentDocumentsDisabled_; }

  friend bool operator==(const ManagedConfiguration&, const ManagedConfiguration&) = default;

private:
  std::vector<RedactionProfile> lockedProfiles_;
  std::optional<OrganisationKey> organisationKey_;
  bool onlyLockedProfiles_ = false;
  bool mappingExportDisabled_ = false;
  bool updateChecksDisabled_ = false;
  bool recentDocumentsDisabled_ = false;
};

}  // namespace calverin::kit
