#pragma once
// The app as the producer of records: its identity, the tool record reports carry, and the
// Ed25519 key that signs them (an organisation's key when one is deployed, else the app's own,
// kept in the keyring and made on first use).
#include "calverin/kit/Records/RedactionReport.h"
#include "Common/Views/Identity/KeychainItem.h"

#include <nlohmann/json.hpp>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace duzadezi {
struct Report;
}

namespace calverin::app {

struct ProductIdentity {
  std::string productName = "Calverin";
  std::string bundleName = "Calverin";
  std::string keychainService = "com.tollerbylab.calverin";
  static const ProductIdentity& shared();
};

struct OrganisationKey {
  std::string name;
  platform::SecureBytes privateKey;  // 32-byte Ed25519 seed
};

class Identity {
public:
  static constexpr const char* kSigningKeyAccount = "report-signing-key";

  // `organisationKey` is asked afresh for every signature, so a key deployed or withdrawn while
  // the app runs counts from the next one.
  Identity(KeychainItem keychain, std::function<std::optional<OrganisationKey>()> organisationKey);
  // The app's keyring and the organisation key named by the managed settings.
  static Identity& shared();

  static kit::ToolRecord producer();

  struct SigningKey {
    platform::SecureBytes privateKey;
    // False when the keyring could not keep it: this key signs once and is gone.
    bool stored = false;
  };
  // The app's own key: read from the keyring, or made and stored there.
  SigningKey signingKey();

  // Signs a record in its JSON form: the organisation name (when an organisation key signs) is
  // set, "signature" is removed, the rest is encoded canonically (keys sorted, no added space,
  // "/" as is) and signed; the record comes back with its "signature" member.
  nlohmann::json signRecord(nlohmann::json record);
  // The canonical bytes a record's signature covers.
  static std::string signedBytes(nlohmann::json record);
  // Checks a signed record against its own public key.
  static bool verifyRecord(const nlohmann::json& record);

  // Told when a signature was made with a key the keyring could not keep.
  void setUnstoredKeyNotice(std::function<void()> notice) { unstoredNotice_ = std::move(notice); }
  // The public keys a checker may trust: this user's stored key and the organisation's.
  std::vector<std::array<std::uint8_t, 32>> trustedPublicKeys();
  // Whether a signature made here with this public key (Base64) used a key the keyring could not
  // keep: neither the stored key nor the organisation's. No later signature shares such a key.
  bool signedWithOneTimeKey(std::string_view publicKeyBase64);
  // The same for a signed Office report; an organisation's signature is never one.
  bool signedWithOneTimeKey(const duzadezi::Report& signedReport);

private:
  KeychainItem keychain_;
  std::function<std::optional<OrganisationKey>()> organisationKey_;
  std::function<void()> unstoredNotice_;
};

// Reads the organisation's key as the managed settings name it: "organisationName" and
// "organisationSigningKeyFile", a file owned by `requiredOwner` that others cannot read, holding
// the Base64 of the 32-byte key. A key written into the managed settings themselves is ignored.
std::optional<OrganisationKey> readOrganisationKey(const platform::Settings& managed, uid_t requiredOwner = 0);

}  // namespace calverin::app
