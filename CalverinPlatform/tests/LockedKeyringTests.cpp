// A locked keyring must read as unavailable, and reading it must never ask the user to unlock.
// The test makes a second, locked collection on the test keyring through gnome-keyring's own
// interface (no prompt needed), so the shared default collection stays untouched.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "calverin/platform/SecretStore.h"
#include "calverin/platform/Uuid.h"

using namespace calverin::platform;

namespace {

constexpr const char* kBusName = "org.freedesktop.secrets";
constexpr const char* kServicePath = "/org/freedesktop/secrets";

// Drops the one reference a VariantPtr owns. Only full references belong in it, such as call
// replies and child values; the floating ones from g_variant_new are consumed by the call they are
// passed to.
struct VariantUnref {
  void operator()(GVariant* v) const noexcept { g_variant_unref(v); }
};
using VariantPtr = std::unique_ptr<GVariant, VariantUnref>;

// A session bus connection for requests the test makes itself, beside the store it is testing.
// Connecting may fail without throwing, so ok() has to be checked before call() is used.
class SecretBus {
public:
  SecretBus() {
    GError* error = nullptr;
    connection_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (error) {
      // The text is copied because g_error_free releases it with the error.
      message_ = error->message;
      g_error_free(error);
    }
  }
  ~SecretBus() {
    // g_bus_get_sync hands out a connection shared by the whole process, so this gives up one
    // reference and does not close it for others.
    if (connection_) g_object_unref(connection_);
  }
  bool ok() const { return connection_ != nullptr; }
  const std::string& message() const { return message_; }

  // Blocks for at most 10 seconds. An error is recorded as a test failure and comes back as null,
  // so callers test the result before unpacking it. Null parameters stand for a method without
  // arguments.
  VariantPtr call(const char* path, const char* interface, const char* method, GVariant* parameters) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(connection_, kBusName, path, interface, method, parameters, nullptr,
                                                  G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, &error);
    if (error) {
      ADD_FAILURE() << method << ": " << error->message;
      g_error_free(error);
      return nullptr;
    }
    return VariantPtr(reply);
  }

private:
  GDBusConnection* connection_ = nullptr;
  std::string message_;
};

// Packs a secret in the (oayays) form the service takes: session, parameters, value, content type.
// The parameters stay empty because the session is a plain one. The result is floating, so it must
// go straight into another g_variant_new.
GVariant* secretStruct(const std::string& session, const std::string& value, const char* contentType) {
  GVariant* parameters = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, nullptr, 0, 1);
  GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, value.data(), value.size(), 1);
  return g_variant_new("(o@ay@ays)", session.c_str(), parameters, bytes, contentType);
}

// Reads the string or object path at the given index, which need not be the first. The text is
// copied out before the child's reference is dropped.
std::string firstObjectPath(GVariant* reply, std::size_t index) {
  VariantPtr child(g_variant_get_child_value(reply, index));
  return g_variant_get_string(child.get(), nullptr);
}

}  // namespace

TEST(SecretServiceStoreIntegration, LockedItemsReadAsUnavailableWithoutPrompting) {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address == nullptr || *address == '\0') GTEST_SKIP() << "no D-Bus session bus";
  SecretBus bus;
  ASSERT_TRUE(bus.ok()) << bus.message();

  VariantPtr opened = bus.call(kServicePath, "org.freedesktop.Secret.Service", "OpenSession",
                               g_variant_new("(sv)", "plain", g_variant_new_string("")));
  ASSERT_TRUE(opened);
  // The reply holds a variant and then the session's path, hence index 1.
  const std::string session = firstObjectPath(opened.get(), 1);

  GVariantBuilder properties;
  g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&properties, "{sv}", "org.freedesktop.Secret.Collection.Label",
                        g_variant_new_string("calverin locked test"));
  VariantPtr created = bus.call(
      kServicePath, "org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface", "CreateWithMasterPassword",
      g_variant_new("(a{sv}@(oayays))", &properties, secretStruct(session, "locked-test-password", "text/plain")));
  ASSERT_TRUE(created);
  const std::string collection = firstObjectPath(created.get(), 0);
  // Leave no collection behind, even when run by hand against a desktop keyring.
  struct DeleteCollection {
    // Declared after the bus, so it is destroyed first and can still make its call, also when an
    // ASSERT leaves the test early.
    SecretBus& bus;
    std::string path;
    ~DeleteCollection() {
      VariantPtr deleted = bus.call(path.c_str(), "org.freedesktop.Secret.Collection", "Delete", nullptr);
      if (deleted) {
        // Delete answers with the path of a prompt, and "/" means that none is needed.
        EXPECT_EQ(firstObjectPath(deleted.get(), 0), "/") << "deleting asked for a prompt";
      }
    }
  } cleanup{bus, collection};

  // A fresh name for each run keeps items left by an earlier one from matching the searches below.
  const std::string service = "org.calverin.test." + Uuid::random().toString();
  GVariantBuilder attributes;
  g_variant_builder_init(&attributes, G_VARIANT_TYPE("a{ss}"));
  // The item is made without the store, so these three attributes must be the ones the store
  // searches by, or it would not find the item.
  g_variant_builder_add(&attributes, "{ss}", "xdg:schema", SecretServiceStore::kSchemaName);
  g_variant_builder_add(&attributes, "{ss}", "service", service.c_str());
  g_variant_builder_add(&attributes, "{ss}", "account", "key");
  GVariantBuilder itemProperties;
  g_variant_builder_init(&itemProperties, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&itemProperties, "{sv}", "org.freedesktop.Secret.Item.Label", g_variant_new_string("locked"));
  g_variant_builder_add(&itemProperties, "{sv}", "org.freedesktop.Secret.Item.Attributes",
                        g_variant_builder_end(&attributes));
  VariantPtr item = bus.call(collection.c_str(), "org.freedesktop.Secret.Collection", "CreateItem",
                             g_variant_new("(a{sv}@(oayays)b)", &itemProperties,
                                           secretStruct(session, "hidden", "application/octet-stream"), TRUE));
  ASSERT_TRUE(item);

  SecretServiceStore store;
  // While the collection is open the item is found.
  auto before = store.get(service, "key");
  // Proves that the attributes match; otherwise the refusals below could not be put down to the
  // lock.
  ASSERT_TRUE(before.has_value());
  EXPECT_EQ(std::string(before->view().begin(), before->view().end()), "hidden");

  const char* paths[] = {collection.c_str()};
  VariantPtr locked = bus.call(kServicePath, "org.freedesktop.Secret.Service", "Lock",
                               g_variant_new("(@ao)", g_variant_new_objv(paths, 1)));
  ASSERT_TRUE(locked);

  // Returning normally counts as a failure, so an empty result from get, or a set that put a
  // second item elsewhere, would be caught. An exception of another type escapes and fails the
  // test.
  auto expectUnavailable = [](auto&& operation, const char* what) {
    try {
      operation();
      ADD_FAILURE() << what << " succeeded on a locked item";
    } catch (const SecretStoreError& e) {
      EXPECT_EQ(e.kind(), SecretStoreError::Kind::unavailable) << what << ": " << e.what();
    }
  };
  expectUnavailable([&] { (void)store.get(service, "key"); }, "get");
  expectUnavailable([&] { store.set(service, "key", Bytes{1, 2, 3}); }, "set");
  expectUnavailable([&] { (void)store.remove(service, "key"); }, "remove");
  // Items elsewhere are unaffected.
  EXPECT_FALSE(store.get(service, "other").has_value());
}
