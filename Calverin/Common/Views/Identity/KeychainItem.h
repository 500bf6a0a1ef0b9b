#pragma once
// The app's own small secrets in the user's keyring, one item per account under the app's
// service, behind one gate per process: a locked keyring is not asked, and the first unexpected
// failure switches keyring access off for the rest of the run.
#include "calverin/platform/Crypto.h"
#include "calverin/platform/Settings.h"
#include "calverin/platform/SecretStore.h"

#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

namespace calverin::app {

// Thrown by a read that the gate did not let through.
class KeychainUnavailable : public std::runtime_error {
public:
  KeychainUnavailable() : std::runtime_error("The keyring is locked or not available.") {}
};

class KeychainGate {
public:
  bool isUnavailable() const;
  // Marks the gate switched off; it stays so until the process ends.
  void switchOff();
  std::mutex& lock() { return lock_; }

private:
  mutable std::mutex state_;
  bool unavailable_ = false;
  std::mutex lock_;
};

class KeychainItem {
public:
  // `store` is the keyring; `service` the app's own service name.
  KeychainItem(std::shared_ptr<platform::SecretStore> store, std::string service, KeychainGate& gate);

  // Nothing when the item does not exist; throws KeychainUnavailable when the keyring is locked,
  // switched off, or answers with a failure (which switches it off).
  std::optional<platform::SecureBytes> read(const std::string& account);
  // True when written. A locked keyring is left alone; a failure switches access off.
  bool write(platform::ByteView data, const std::string& account);

  static KeychainGate& processGate();

private:
  std::shared_ptr<platform::SecretStore> store_;
  std::string service_;
  KeychainGate& gate_;
};

}  // namespace calverin::app
