#pragma once
// One JSON value per record, sealed with AES-256-GCM under a key of its own that lives in the
// keyring. The file holds nonce, ciphertext and tag and nothing else.
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include <calverin/platform/Crypto.h>
#include <calverin/platform/SecretStore.h>

namespace calverin::kit {

// The keyring answered with anything but found or not found (locked, no service, refused), or
// a stored key is unusable; or sealing produced no box.
class ResumeError : public std::runtime_error {
public:
  enum class Kind { encryptionFailed, keychainUnavailable };
  explicit ResumeError(Kind kind);
  Kind kind() const noexcept { return kind_; }

private:
  Kind kind_;
};

// A record file that cannot be opened: too short to be a sealed box, or not authentic.
class SealedRecordError : public std::runtime_error {
public:
  enum class Kind { incorrectParameterSize, authenticationFailure };
  explicit SealedRecordError(Kind kind);
  Kind kind() const noexcept { return kind_; }

private:
  Kind kind_;
};

class SealedStore {
public:
  using TimePoint = std::chrono::system_clock::time_point;

  // Where records live and where their keys are kept; the app uses `system()`.
  struct Environment {
    std::shared_ptr<platform::SecretStore> secrets;
    std::filesystem::path applicationSupport;  // the records go under <this>/<directory>
    static Environment system();
  };

  struct Removal {
    bool keyRemoved = false;
    bool fileRemoved = false;
    friend bool operator==(const Removal&, const Removal&) = default;
  };

  static constexpr std::size_t minimumFileSize = 28;

  // `id` names the key item and the file; it must be one file-name component.
  SealedStore(std::string service, std::string id, std::string directory, Environment environment);

  const std::string& service() const noexcept { return service_; }
  const std::string& id() const noexcept { return id_; }
  const std::string& directory() const noexcept { return directory_; }
  std::filesystem::path fileURL() const;

  template <typename T>
  std::optional<T> load() const {
    auto json = loadJSON();
    if (!json) return std::nullopt;
    return nlohmann::json::parse(*json).get<T>();
  }

  template <typename T>
  void save(const T& value) const {
    saveJSON(nlohmann::json(value).dump());
  }

  // The decrypted JSON text, or none when no key or no file is stored.
  std::optional<std::string> loadJSON() const;
  void saveJSON(std::string_view json) const;
  Removal remove() const;

  static std::vector<Removal> sweep(const std::string& directory, const std::string& service, int olderThanDays,
                                    const Environment& environment);
  static std::vector<std::string> ids(const std::string& directory, const Environment& environment);
  static std::vector<TimePoint> modificationDates(const std::string& directory, const Environment& environment);

  // Whether a file stem found in `directory` can be one of its records.
  static bool acceptsID(std::string_view directory, std::string_view id);

  std::optional<platform::SecureBytes> storedKey() const;
  platform::SecureBytes makeKey() const;

private:
  std::string service_;
  std::string id_;
  std::string directory_;
  Environment environment_;
};

// Reads a key of exactly 32 bytes from the keyring; none when absent. Any keyring failure or a
// key of another size throws ResumeError::keychainUnavailable.
std::optional<platform::SecureBytes> readKeyringKey(platform::SecretStore& secrets, std::string_view service,
                                                    std::string_view account);

}  // namespace calverin::kit
