/*
 * Passes reads and writes to the secret store under the gate's lock, so items sharing a gate use
 * the keyring one at a time. An `unavailable` error leaves the gate open for a later try, and
 * other store errors close it. Reads report failure by throwing, writes by returning false.
 */
#include "Common/Views/Identity/KeychainItem.h"

namespace calverin::app {

// Guarded by its own mutex, because KeychainItem calls this while holding the one from lock(), and
// a std::mutex cannot be locked twice by one thread.
bool KeychainGate::isUnavailable() const {
  std::lock_guard guard(state_);
  return unavailable_;
}

void KeychainGate::switchOff() {
  std::lock_guard guard(state_);
  unavailable_ = true;
}

KeychainGate& KeychainItem::processGate() {
  static KeychainGate gate;
  return gate;
}

KeychainItem::KeychainItem(std::shared_ptr<platform::SecretStore> store, std::string service, KeychainGate& gate)
    : store_(std::move(store)), service_(std::move(service)), gate_(gate) {}

std::optional<platform::SecureBytes> KeychainItem::read(const std::string& account) {
  std::lock_guard guard(gate_.lock());
  if (gate_.isUnavailable() || !store_) throw KeychainUnavailable();
  try {
    auto value = store_->get(service_, account);
    // An empty value counts as a missing item.
    if (value && value->empty()) return std::nullopt;
    return value;
  } catch (const platform::SecretStoreError& error) {
    // Locked: not asked again until it is unlocked; anything else switches access off.
    if (error.kind() != platform::SecretStoreError::Kind::unavailable) gate_.switchOff();
    throw KeychainUnavailable();
  }
}

bool KeychainItem::write(platform::ByteView data, const std::string& account) {
  std::lock_guard guard(gate_.lock());
  if (gate_.isUnavailable() || !store_) return false;
  try {
    store_->set(service_, account, data);
    return true;
  } catch (const platform::SecretStoreError& error) {
    if (error.kind() != platform::SecretStoreError::Kind::unavailable) gate_.switchOff();
    return false;
  }
}

}  // namespace calverin::app
