#pragma once
// Detached CMS signatures (SignedData, DER, content not included) made with a person's or an
// organisation's certificate identity, and their offline check. Identities are PKCS#12 files in
// the data folder whose passphrases live in the keyring.
#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace calverin::platform {
class SecretStore;
}

namespace calverin::kit::CertificateSignature {

// A certificate with its private key. Copies share the same key.
class SigningIdentity {
public:
  // Reads a PKCS#12 file's bytes; throws Failure(signing) when they or the passphrase are wrong.
  static SigningIdentity fromPKCS12(std::span<const std::uint8_t> data, std::string_view passphrase);
  // The certificate's common name, or "Unnamed certificate".
  const std::string& name() const noexcept { return name_; }

  struct State;
  const State& state() const noexcept { return *state_; }

private:
  explicit SigningIdentity(std::shared_ptr<const State> state, std::string name)
      : state_(std::move(state)), name_(std::move(name)) {}
  std::shared_ptr<const State> state_;
  std::string name_;
};

class Failure : public std::exception {
public:
  enum class Case { signing, unreadable };
  Failure(Case c, unsigned long status) : case_(c), status_(status), text_(describe(c, status)) {}
  Case kind() const noexcept { return case_; }
  // The crypto library's error code; 0 when it gave none.
  unsigned long status() const noexcept { return status_; }
  const std::string& description() const noexcept { return text_; }
  const char* what() const noexcept override { return text_.c_str(); }
  friend bool operator==(const Failure& a, const Failure& b) noexcept {
    return a.case_ == b.case_ && a.status_ == b.status_;
  }

private:
  static std::string describe(Case c, unsigned long status);
  Case case_;
  unsigned long status_;
  std::string text_;
};

struct Check {
  bool signatureValid = false;      // matches the content, signed by the certificate it names
  bool certificateTrusted = false;  // the chain ends at a trusted anchor, judged offline
  std::optional<std::string> signer;
  std::optional<std::chrono::system_clock::time_point> signedAt;
  friend bool operator==(const Check&, const Check&) = default;
};

// Where trust comes from: the system's certificate authorities and the app's own anchors.
struct TrustAnchors {
  bool systemAuthorities = true;
  std::vector<std::filesystem::path> files;  // PEM files of extra anchors
  std::optional<std::filesystem::path> folder;
  // The system authorities plus every PEM file of the data folder's "Trust Anchors".
  static TrustAnchors standard();
};

// SHA-256, detached, binary, the signing-time attribute, no S/MIME capabilities, the signer's
// certificate only. Throws Failure(signing).
std::vector<std::uint8_t> sign(std::span<const std::uint8_t> content, const SigningIdentity& identity);

// Throws Failure(unreadable) for bytes that are not a signature with a signer; a signature over
// other content is a result with signatureValid false.
Check check(std::span<const std::uint8_t> signature, std::span<const std::uint8_t> content,
            const TrustAnchors& anchors = TrustAnchors::standard());

// The identities of the folder's PKCS#12 files (".p12", ".pfx") whose passphrase the keyring
// holds under service `passphraseService` and the file name; files that do not open are left out.
inline constexpr const char* passphraseService = "Calverin signing identity";
std::vector<std::pair<std::string, SigningIdentity>> identities(platform::SecretStore& store,
                                                                const std::filesystem::path& folder);
// The same for the data folder's "Signing Identities" and the system keyring; never throws.
std::vector<std::pair<std::string, SigningIdentity>> identities();

}  // namespace calverin::kit::CertificateSignature
