/*
 * Checks two secret stores through the same get, set and remove calls, one held in memory and one
 * backed by the session keyring. Both must keep three outcomes apart: a secret that is there, one
 * that is not (an empty optional, or false from remove), and a failure, thrown as
 * SecretStoreError. The tests share only the small byte helpers, and each makes its own store. The
 * keyring test skips itself when no bus address is set.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "calverin/platform/SecretStore.h"
#include "calverin/platform/Uuid.h"

using namespace calverin::platform;

namespace {

Bytes bytesOf(std::string_view s) { return Bytes(s.begin(), s.end()); }

// Binary on purpose: NUL bytes, high bytes and invalid UTF-8 must survive the round trip.
Bytes binarySecret() {
  Bytes secret = crypto::randomBytes(32);
  // 0xFF never occurs in valid UTF-8, so the secret is invalid text whatever the random bytes are.
  // The NULs at index 0 and 31, the last of 32, expose code that stops at or trims a terminator.
  secret[0] = 0x00;
  secret[1] = 0xFF;
  secret[2] = 0xC3;
  secret[31] = 0x00;
  return secret;
}

}  // namespace

TEST(InMemorySecretStoreTest, KeepsNotFoundApartFromFailure) {
  InMemorySecretStore store;
  EXPECT_FALSE(store.get("svc", "acct").has_value());
  EXPECT_FALSE(store.remove("svc", "acct"));
  const Bytes secret = binarySecret();
  store.set("svc", "acct", secret);
  store.set("svc", "other", bytesOf("x"));
  auto found = store.get("svc", "acct");
  ASSERT_TRUE(found.has_value());
  EXPECT_TRUE(found->equals(secret));
  store.set("svc", "acct", bytesOf("replaced"));
  EXPECT_TRUE(store.get("svc", "acct")->equals(bytesOf("replaced")));
  // Three sets so far but two names: the second set of "acct" replaced its entry.
  EXPECT_EQ(store.size(), 2u);

  store.makeUnavailable(true);
  try {
    (void)store.get("svc", "acct");
    FAIL() << "an unavailable store must not read as not found";
  } catch (const SecretStoreError& e) {
    EXPECT_EQ(e.kind(), SecretStoreError::Kind::unavailable);
  }
  EXPECT_THROW(store.set("svc", "acct", secret), SecretStoreError);
  EXPECT_THROW(store.remove("svc", "acct"), SecretStoreError);
  store.makeUnavailable(false);
  // True here shows that the remove that threw did not delete the entry.
  EXPECT_TRUE(store.remove("svc", "acct"));
  EXPECT_FALSE(store.get("svc", "acct").has_value());
}

TEST(SecretServiceStoreTest, RejectsNamesTheBusCannotCarry) {
  SecretServiceStore store;
  // The length 3 keeps the bytes from the NUL onwards; without it the view would end after "a".
  for (std::string_view bad : {std::string_view(""), std::string_view("a\0b", 3), std::string_view("\xFF\xFE")}) {
    try {
      (void)store.get(bad, "account");
      ADD_FAILURE() << "accepted a bad service name";
    } catch (const SecretStoreError& e) {
      EXPECT_EQ(e.kind(), SecretStoreError::Kind::failed);
    }
    EXPECT_THROW(store.set("service", bad, bytesOf("x")), SecretStoreError);
  }
}

// Runs against the real keyring that the test command starts (dbus-run-session plus
// scripts/with-keyring). Without any session bus there is nothing to talk to.
TEST(SecretServiceStoreIntegration, StoresFindsAndDeletesThroughTheKeyring) {
  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (bus == nullptr || *bus == '\0') GTEST_SKIP() << "no D-Bus session bus";

  SecretServiceStore store;
  // A fresh UUID per run keeps the first lookup empty, whatever earlier runs left in the keyring.
  const std::string service = "org.calverin.test." + Uuid::random().toString();
  const std::string account = "seal-key";
  const Bytes secret = binarySecret();

  EXPECT_FALSE(store.get(service, account).has_value());
  store.set(service, account, secret);
  auto found = store.get(service, account);
  ASSERT_TRUE(found.has_value());
  EXPECT_TRUE(found->equals(secret)) << hexEncode(found->view());

  // Same service, other account: a separate item.
  store.set(service, "other", bytesOf("second"));
  EXPECT_TRUE(store.get(service, "other")->equals(bytesOf("second")));
  EXPECT_TRUE(store.get(service, account)->equals(secret));

  // Setting again replaces the secret instead of adding a second item.
  store.set(service, account, bytesOf("rotated"));
  EXPECT_TRUE(store.get(service, account)->equals(bytesOf("rotated")));
  EXPECT_TRUE(store.remove(service, account));
  EXPECT_FALSE(store.get(service, account).has_value());
  EXPECT_FALSE(store.remove(service, account));

  // A zero-length secret still counts as stored, so get must return a value that is empty, not an
  // empty optional.
  store.set(service, "empty", Bytes{});
  auto empty = store.get(service, "empty");
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->empty());

  EXPECT_TRUE(store.remove(service, "other"));
  EXPECT_TRUE(store.remove(service, "empty"));
  EXPECT_FALSE(store.get(service, "other").has_value());
}
