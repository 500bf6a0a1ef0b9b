#pragma once
// One sealed file per pseudonymisation project. Each file holds the project's
// mapping as JSON, sealed with AES-256-GCM under a random key of its own; the
// key lives only in the desktop keyring (Secret Service), never in a file, so
// a project file copied elsewhere cannot be read. Forgetting a project deletes
// both and hands back a receipt.
//
// Several processes (the app and calverin-rezi) may use one folder at once: a
// lock file in the folder serialises key creation, saving and forgetting, and
// `update` re-reads the project under that lock before applying an edit, so
// no writer loses another's values.

#include "duzadezi/Pseudonymize/Mapping.h"

#include <calverin/platform/Crypto.h>
#include <calverin/platform/SecretStore.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace duzadezi {

class MappingStore {
public:
  // What went wrong; the description is the message the person reads.
  class Failure : public std::exception {
  public:
    enum class Case {
      noSuchProject,       // payload: project name
      keyMissing,          // payload: project name
      keyring,             // payload: the keyring's reason
      unreadable,          // payload: project name
      keyringUnavailable,  // payload: the keyring's reason
      invalidName,         // payload: why the name cannot be used
    };

    Failure(Case kind, std::string payload);
    Case kind() const noexcept { return kind_; }
    const std::string& payload() const noexcept { return payload_; }
    const std::string& description() const noexcept { return description_; }
    const char* what() const noexcept override { return description_.c_str(); }
    friend bool operator==(const Failure& a, const Failure& b) noexcept {
      return a.kind_ == b.kind_ && a.payload_ == b.payload_;
    }

  private:
    Case kind_;
    std::string payload_;
    std::string description_;
  };

  // Proof of forgetting a project.
  struct Receipt {
    std::string projectIDHash;  // "sha256:" + hex digest of the name's UTF-8 bytes
    bool keyDeleted = false;    // no key is found after the deletion
    bool fileDeleted = false;   // no project file is left
    std::string at;             // ISO 8601, UTC, whole seconds

    bool operator==(const Receipt&) const = default;
    // Members in the order above.
    nlohmann::ordered_json toJSON() const;
    // Strict: throws ModelJSONError for a missing member or a wrong type.
    static Receipt fromJSON(const nlohmann::json& json);
  };

  // Keys held in process memory instead of the keyring, for tests: copies of
  // a store share one table. Keyed by the project's safe name.
  class MemoryKeys final : public calverin::platform::SecretStore {
  public:
    std::optional<calverin::platform::SecureBytes> get(std::string_view service, std::string_view account) override;
    void set(std::string_view service, std::string_view account, calverin::platform::ByteView secret) override;
    bool remove(std::string_view service, std::string_view account) override;

  private:
    std::mutex lock_;
    std::map<std::string, calverin::platform::SecureBytes, std::less<>> keys_;
  };

  static constexpr const char* standardService = "com.tollerbylab.calverin.mapping";
  static constexpr const char* fileExtension = ".mapping";
  // Serialises writers of the folder across processes; not a project file.
  static constexpr const char* lockFileName = ".projects.lock";

  // A store over the desktop keyring.
  MappingStore(std::filesystem::path directory, std::string service);
  // A store over any secret store (the keyring, or a test double).
  MappingStore(std::filesystem::path directory, std::string service,
               std::shared_ptr<calverin::platform::SecretStore> secrets);

  // Keys in a fresh, empty in-memory table. For tests only: keys vanish with
  // the process, and with them every project saved through this store.
  static MappingStore inMemory(std::filesystem::path directory, std::string service = standardService);

  // $XDG_DATA_HOME/Calverin/Projects over the keyring, service
  // "com.tollerbylab.calverin.mapping"; the same for the app and the tool.
  static MappingStore standard();

  // The name used for the project's file and as its keyring account: every
  // character percent-encoded (UTF-8 bytes, upper-case hex) except letters,
  // marks and numbers of any script, "-", "_" and space. Throws
  // Failure(invalidName) for an empty name, text that is not UTF-8, or a name
  // too long for a file name once encoded: it is never used unencoded.
  static std::string safe(std::string_view name);

  const std::filesystem::path& directory() const noexcept { return directory_; }
  const std::string& service() const noexcept { return service_; }
  // The in-memory key table, when this store has one.
  const std::shared_ptr<MemoryKeys>& memory() const noexcept { return memory_; }

  // The project's file: directory / safe name + ".mapping". Throws
  // Failure(invalidName) when the name cannot be used.
  std::filesystem::path fileFor(std::string_view name) const;

  // Names of all projects in the folder, sorted by code point. Files whose
  // name is not the canonical encoding of a name are left out. Never fails.
  std::vector<std::string> projects() const;

  // When the project file was last written; none when there is no such file.
  std::optional<std::chrono::system_clock::time_point> savedAt(std::string_view name) const;

  // Throws Failure: noSuchProject, keyMissing, keyring/keyringUnavailable,
  // unreadable, invalidName.
  Mapping load(std::string_view name) const;
  // An empty mapping when the project has no file yet; creates nothing.
  Mapping loadOrCreate(std::string_view name) const;

  // Seals and writes the mapping as the named project, creating its key on
  // first use. The earlier file stays intact when this fails. It replaces
  // whatever is stored: editors of a project use `update`, which cannot lose
  // another process's values. Throws Failure, or the platform's error for
  // the folder or the write.
  void save(const Mapping& mapping, std::string_view name) const;

  // Read, edit and write one project under the folder lock: the edit sees
  // what is stored now (or an empty mapping), so concurrent editors in other
  // processes lose nothing. Returns the mapping as saved. An edit that
  // throws leaves the project as it was; an edit may use this store itself.
  Mapping update(std::string_view name, const std::function<void(Mapping&)>& edit) const;

  // Deletes the key and the file. Throws Failure(noSuchProject) when neither
  // exists, so a mistyped name is never reported as forgotten.
  Receipt forget(std::string_view name) const;

private:
  struct FolderLock;

  std::optional<calverin::platform::SecureBytes> key(const std::string& safeName, bool create) const;
  Mapping loadUnlocked(std::string_view name, const std::string& safeName, const std::filesystem::path& file) const;
  void saveUnlocked(const Mapping& mapping, const std::string& safeName, const std::filesystem::path& file) const;

  std::filesystem::path directory_;
  std::string service_;
  std::shared_ptr<MemoryKeys> memory_;
  std::shared_ptr<calverin::platform::SecretStore> secrets_;
};

}  // namespace duzadezi
