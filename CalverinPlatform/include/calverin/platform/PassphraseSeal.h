#pragma once
// Seals a payload under a passphrase the user chooses, for files that leave the system's own
// stores (pseudonym key files, exported Office mappings). The result is a small JSON envelope:
// PBKDF2-HMAC-SHA256 derives an AES-256-GCM key from the passphrase and a random salt.
#include <calverin/platform/Crypto.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace calverin::platform {

class PassphraseSeal {
public:
  PassphraseSeal() = delete;

  // Iteration count written into new files.
  static constexpr std::uint32_t iterations = 600000;
  // Length of a new random salt.
  static constexpr std::size_t saltBytes = 16;
  // Fewest characters (grapheme clusters) a sealing passphrase may have.
  static constexpr std::size_t minimumPassphraseLength = 12;

  // What opening accepts; the upper bound caps the work an untrusted file can demand.
  static constexpr std::int64_t minimumAcceptedIterations = 100000;
  static constexpr std::int64_t maximumAcceptedIterations = 2000000;
  static constexpr std::size_t minimumAcceptedSaltBytes = 16;
  static constexpr std::size_t maximumAcceptedSaltBytes = 64;

  class Failure : public std::runtime_error {
  public:
    enum class Case {
      passphraseTooShort,
      sealFailed,
      notASealedFile,
      wrongPassphrase,
      derivationFailed,
    };
    explicit Failure(Case failureCase);
    Case failureCase() const noexcept { return case_; }
    static const char* description(Case failureCase) noexcept;

  private:
    Case case_;
  };

  // The envelope. Member names in the file are the field names; "kind" is left out when absent.
  struct File {
    std::int64_t version = 1;
    std::chrono::system_clock::time_point created;
    std::string kdf;
    std::int64_t iterations = 0;
    Bytes salt;
    Bytes sealed;  // nonce (12) || ciphertext || tag (16)
    std::optional<std::string> kind;
  };

  // Returns the envelope as pretty-printed JSON bytes with sorted keys.
  // Throws Failure (passphraseTooShort, derivationFailed, sealFailed), or the cipher's or the
  // JSON writer's own error unchanged.
  static Bytes seal(ByteView payload, std::string_view passphrase, const std::optional<std::string>& kind);

  // Returns the payload. Throws Failure (notASealedFile, derivationFailed, wrongPassphrase).
  // A wrong passphrase and damaged ciphertext are indistinguishable by design.
  static Bytes open(ByteView envelope, std::string_view passphrase, const std::optional<std::string>& kind);

  // PBKDF2-HMAC-SHA256 over the passphrase's UTF-8 bytes as given, 32 bytes of output.
  // Throws Failure(derivationFailed) for a count outside 1 to 4294967295 or a library failure.
  static SecureBytes derive(std::string_view passphrase, ByteView salt, std::int64_t iterations);
};

}  // namespace calverin::platform
