#pragma once
// Small secrets (keys, passphrases) kept by the desktop's keyring, addressed by service and
// account. "Not found" is an empty optional; everything else that goes wrong is a
// SecretStoreError. A locked keyring reads as unavailable: nothing here ever asks the user to
// unlock it, and nothing falls back to storing secrets in a file.
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "calverin/platform/Crypto.h"

namespace calverin::platform {

class SecretStoreError : public std::runtime_error {
public:
  enum class Kind {
    unavailable,  // no keyring service, or it is locked
    failed,       // the keyring answered with an error, or the request was invalid
  };
  SecretStoreError(Kind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
  Kind kind() const noexcept { return kind_; }

private:
  Kind kind_;
};

class SecretStore {
public:
  virtual ~SecretStore() = default;

  virtual std::optional<SecureBytes> get(std::string_view service, std::string_view account) = 0;
  // Creates the item or replaces its secret.
  virtual void set(std::string_view service, std::string_view account, ByteView secret) = 0;
  // Returns false when there was nothing to remove.
  virtual bool remove(std::string_view service, std::string_view account) = 0;

  // The Secret Service on the session bus (one shared instance).
  static std::shared_ptr<SecretStore> system();
};

// Secret Service (freedesktop.org) through libsecret: binary items with attributes "service"
// and "account" under this program's own schema.
class SecretServiceStore final : public SecretStore {
public:
  static constexpr const char* kSchemaName = "org.calverin.Secret";

  SecretServiceStore() = default;
  std::optional<SecureBytes> get(std::string_view service, std::string_view account) override;
  void set(std::string_view service, std::string_view account, ByteView secret) override;
  bool remove(std::string_view service, std::string_view account) override;

private:
  std::mutex mutex_;
};

// Process memory only; for unit tests. makeUnavailable() lets tests exercise failure paths.
class InMemorySecretStore final : public SecretStore {
public:
  std::optional<SecureBytes> get(std::string_view service, std::string_view account) override;
  void set(std::string_view service, std::string_view account, ByteView secret) override;
  bool remove(std::string_view service, std::string_view account) override;

  void makeUnavailable(bool unavailable) noexcept;
  std::size_t size() const;

private:
  void check() const;
  mutable std::mutex mutex_;
  std::map<std::pair<std::string, std::string>, SecureBytes> items_;
  bool unavailable_ = false;
};

}  // namespace calverin::platform
