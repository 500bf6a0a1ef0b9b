/*
 * Keeps secrets in a map keyed by service and account, with one mutex guarding the map and the
 * flag that makes the store act as if no keyring were there. Reading, storing and removing take
 * the lock first and check the flag second, so it cannot change between the check and the map
 * access.
 */
#include "calverin/platform/SecretStore.h"

namespace calverin::platform {

// Reads the flag without locking, so the caller must already hold the mutex.
void InMemorySecretStore::check() const {
  if (unavailable_) throw SecretStoreError(SecretStoreError::Kind::unavailable, "the keyring is not available");
}

std::optional<SecureBytes> InMemorySecretStore::get(std::string_view service, std::string_view account) {
  std::lock_guard lock(mutex_);
  check();
  auto it = items_.find({std::string(service), std::string(account)});
  if (it == items_.end()) return std::nullopt;
  return it->second;
}

void InMemorySecretStore::set(std::string_view service, std::string_view account, ByteView secret) {
  std::lock_guard lock(mutex_);
  check();
  items_[{std::string(service), std::string(account)}] = SecureBytes(secret);
}

bool InMemorySecretStore::remove(std::string_view service, std::string_view account) {
  std::lock_guard lock(mutex_);
  check();
  return items_.erase({std::string(service), std::string(account)}) > 0;
}

void InMemorySecretStore::makeUnavailable(bool unavailable) noexcept {
  std::lock_guard lock(mutex_);
  unavailable_ = unavailable;
}

std::size_t InMemorySecretStore::size() const {
  std::lock_guard lock(mutex_);
  return items_.size();
}

}  // namespace calverin::platform
