/*
 * Stores secrets in the desktop keyring through libsecret's blocking calls. Getting, storing and
 * removing follow one path: check the names and build the lookup attributes, take the mutex,
 * connect, then search for matching items before acting on them. A locked keyring is reported as
 * unavailable and is not unlocked. GLib results are put into owning pointers right after the call,
 * so a later throw still releases them.
 */
#include <libsecret/secret.h>

#include <memory>

#include "calverin/platform/SecretStore.h"

namespace calverin::platform {

namespace {

using Kind = SecretStoreError::Kind;

struct GErrorFree {
  void operator()(GError* e) const noexcept { g_error_free(e); }
};
struct GObjectUnref {
  void operator()(gpointer o) const noexcept { g_object_unref(o); }
};
struct HashTableUnref {
  void operator()(GHashTable* t) const noexcept { g_hash_table_unref(t); }
};
struct ValueUnref {
  void operator()(SecretValue* v) const noexcept { secret_value_unref(v); }
};
// Drops the reference held on each item as well as freeing the list nodes.
struct ItemListFree {
  void operator()(GList* l) const noexcept { g_list_free_full(l, g_object_unref); }
};
using ErrorPtr = std::unique_ptr<GError, GErrorFree>;
using ServicePtr = std::unique_ptr<SecretService, GObjectUnref>;
using CollectionPtr = std::unique_ptr<SecretCollection, GObjectUnref>;
using AttributesPtr = std::unique_ptr<GHashTable, HashTableUnref>;
using ValuePtr = std::unique_ptr<SecretValue, ValueUnref>;
using ItemListPtr = std::unique_ptr<GList, ItemListFree>;

const SecretSchema* schema() {
  // Static, because callers keep using the returned pointer after this function ends. With
  // SECRET_SCHEMA_NONE the schema name takes part in matching, so items stored under another
  // schema are not found even when service and account agree. The entry with a null name ends the
  // attribute list.
  static const SecretSchema value = {SecretServiceStore::kSchemaName,
                                     SECRET_SCHEMA_NONE,
                                     {
                                         {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                     },
                                     0,
                                     nullptr,
                                     nullptr,
                                     nullptr,
                                     nullptr,
                                     nullptr,
                                     nullptr,
                                     nullptr};
  return &value;
}

std::string describe(const char* what, const GError* error) {
  return std::string(what) + (error != nullptr && error->message != nullptr ? std::string(": ") + error->message : "");
}

// D-Bus strings must be UTF-8 without NUL; anything else would abort inside GLib.
void checkName(std::string_view name, const char* what) {
  // The names are later passed on as C strings, which end at the first NUL. A name made of "a",
  // NUL and "b" must be refused here, or it would stand for the entry "a".
  if (name.empty() || name.find('\0') != std::string_view::npos ||
      !g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr)) {
    throw SecretStoreError(Kind::failed, std::string("invalid secret ") + what);
  }
}

AttributesPtr attributes(std::string_view service, std::string_view account) {
  checkName(service, "service name");
  checkName(account, "account name");
  // A string_view need not end in NUL, so the call gets terminated copies. The closing nullptr
  // marks the end of the name and value pairs.
  const std::string s(service);
  const std::string a(account);
  return AttributesPtr(secret_attributes_build(schema(), "service", s.c_str(), "account", a.c_str(), nullptr));
}

// Connects with an encrypted transfer session. No service on the bus (or no bus) is
// "unavailable".
ServicePtr connect() {
  GError* raw = nullptr;
  ServicePtr service(secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &raw));
  // Takes ownership before the test below, so the GError is freed when the throw unwinds;
  // describe() has copied its message by then.
  ErrorPtr error(raw);
  if (!service) throw SecretStoreError(Kind::unavailable, describe("the keyring is not available", error.get()));
  return service;
}

// The matching items without unlocking anything. Throws when a match is locked.
ItemListPtr findUnlocked(SecretService* service, GHashTable* attrs, bool loadSecrets) {
  GError* raw = nullptr;
  // Without SECRET_SEARCH_ALL the search stops at one match, so a locked duplicate would go
  // unnoticed and remove() would leave further matches behind.
  const auto flags = static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | (loadSecrets ? SECRET_SEARCH_LOAD_SECRETS : 0));
  ItemListPtr items(secret_service_search_sync(service, schema(), attrs, flags, nullptr, &raw));
  ErrorPtr error(raw);
  if (error) throw SecretStoreError(Kind::failed, describe("searching the keyring failed", error.get()));
  // One locked match is enough to refuse, even if others are open. No match at all is a null list:
  // the loop is skipped and the callers read the null pointer as "not found".
  for (GList* l = items.get(); l != nullptr; l = l->next) {
    if (secret_item_get_locked(SECRET_ITEM(l->data))) {
      throw SecretStoreError(Kind::unavailable, "the keyring is locked");
    }
  }
  return items;
}

// The collection new items go to must exist and be unlocked already: creating or unlocking it
// would ask the user.
void requireUnlockedDefaultCollection(SecretService* service) {
  GError* raw = nullptr;
  CollectionPtr collection(
      secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &raw));
  ErrorPtr error(raw);
  if (error) throw SecretStoreError(Kind::unavailable, describe("the keyring is not available", error.get()));
  // An alias with no collection behind it gives null without setting an error, so this needs its
  // own test.
  if (!collection) throw SecretStoreError(Kind::unavailable, "the keyring has no default collection");
  if (secret_collection_get_locked(collection.get())) {
    throw SecretStoreError(Kind::unavailable, "the keyring is locked");
  }
}

}  // namespace

std::optional<SecureBytes> SecretServiceStore::get(std::string_view service, std::string_view account) {
  // Done before locking and connecting, so an invalid name fails without any traffic on the bus.
  AttributesPtr attrs = attributes(service, account);
  std::lock_guard lock(mutex_);
  ServicePtr connection = connect();
  // The secrets must be loaded with the search: secret_item_get_secret() only hands out what the
  // item already holds and gives null otherwise.
  ItemListPtr items = findUnlocked(connection.get(), attrs.get(), true);
  if (!items) return std::nullopt;
  // If several items match, the first one in the list is used.
  ValuePtr value(secret_item_get_secret(SECRET_ITEM(items->data)));
  if (!value) throw SecretStoreError(Kind::failed, "the keyring returned an item without its secret");
  gsize length = 0;
  // The length comes from libsecret because a secret is raw bytes and may contain NUL.
  const gchar* data = secret_value_get(value.get(), &length);
  return SecureBytes(ByteView(reinterpret_cast<const std::uint8_t*>(data), length));
}

void SecretServiceStore::set(std::string_view service, std::string_view account, ByteView secret) {
  AttributesPtr attrs = attributes(service, account);
  std::lock_guard lock(mutex_);
  ServicePtr connection = connect();
  // Called only for its throw on a locked match; the items found are released at once.
  findUnlocked(connection.get(), attrs.get(), false);
  requireUnlockedDefaultCollection(connection.get());
  static const char empty = 0;
  // An empty secret may have a null data pointer, so a static byte stands in for it, with length
  // 0. The length must be passed explicitly, since a negative one would make libsecret look for a
  // terminating NUL.
  ValuePtr value(secret_value_new(secret.empty() ? &empty : reinterpret_cast<const gchar*>(secret.data()),
                                  static_cast<gssize>(secret.size()), "application/octet-stream"));
  const std::string label = std::string(service);
  GError* raw = nullptr;
  // An item with the same attributes in that collection is updated in place.
  const gboolean stored = secret_service_store_sync(connection.get(), schema(), attrs.get(), SECRET_COLLECTION_DEFAULT,
                                                    label.c_str(), value.get(), nullptr, &raw);
  ErrorPtr error(raw);
  if (!stored) throw SecretStoreError(Kind::failed, describe("storing in the keyring failed", error.get()));
}

bool SecretServiceStore::remove(std::string_view service, std::string_view account) {
  AttributesPtr attrs = attributes(service, account);
  std::lock_guard lock(mutex_);
  ServicePtr connection = connect();
  ItemListPtr items = findUnlocked(connection.get(), attrs.get(), false);
  if (!items) return false;
  bool removed = false;
  // Deletes each match, so duplicates go too. A failure part-way throws, and the items deleted
  // before it stay deleted.
  for (GList* l = items.get(); l != nullptr; l = l->next) {
    GError* raw = nullptr;
    const gboolean ok = secret_item_delete_sync(SECRET_ITEM(l->data), nullptr, &raw);
    ErrorPtr error(raw);
    if (!ok) throw SecretStoreError(Kind::failed, describe("removing from the keyring failed", error.get()));
    removed = true;
  }
  return removed;
}

std::shared_ptr<SecretStore> SecretStore::system() {
  // Built on the first call, and later calls share the same store.
  static const std::shared_ptr<SecretStore> store = std::make_shared<SecretServiceStore>();
  return store;
}

}  // namespace calverin::platform
