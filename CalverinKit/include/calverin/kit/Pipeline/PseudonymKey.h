#pragma once
// The pseudonym key: every label with its true value (and, for raster outputs, the unredacted
// picture under each pseudonymised box), sealed under a passphrase chosen at export. The
// passphrase is never stored. Key files live in one private folder, never beside an output.
#include <chrono>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <calverin/detect/Models/Rect.h>
#include <calverin/kit/Records/DeletionReceipt.h>
#include <calverin/kit/Review/Pseudonyms.h>
#include <calverin/platform/Crypto.h>

namespace calverin::kit {

class PseudonymError : public std::runtime_error {
public:
  enum class Kind { passphraseTooShort, sealFailed, notAKeyFile, wrongPassphrase, derivationFailed };
  explicit PseudonymError(Kind kind);
  Kind kind() const noexcept { return kind_; }

private:
  Kind kind_;
};

struct PseudonymKey {
  PseudonymKey() = delete;

  static constexpr int minimumPassphraseLength = 12;

  struct Place {
    std::string file;  // "sha256:" and the hex digest of the written output file
    int page = 0;
    detect::Rect bounds;
    platform::Bytes png;
    friend bool operator==(const Place&, const Place&) = default;
  };

  struct Contents {
    std::vector<Pseudonyms::Assignment> assignments;
    std::vector<Place> places;
    friend bool operator==(const Contents&, const Contents&) = default;
  };

  static platform::Bytes seal(const std::vector<Pseudonyms::Assignment>& assignments, const std::vector<Place>& places,
                              std::string_view passphrase);
  static platform::Bytes seal(const Pseudonyms& pseudonyms, const std::vector<Place>& places,
                              std::string_view passphrase);
  static Contents open(platform::ByteView file, std::string_view passphrase);
  static std::vector<Pseudonyms::Assignment> assignments(platform::ByteView file, std::string_view passphrase);
};

class PseudonymKeyStore {
public:
  struct Key {
    std::filesystem::path url;
    std::string name;
    std::optional<std::chrono::system_clock::time_point> savedAt;
    friend bool operator==(const Key&, const Key&) = default;
  };

  explicit PseudonymKeyStore(std::filesystem::path folder) : folder_(std::move(folder)) {}
  // <application support>/Pseudonym Keys.
  static PseudonymKeyStore standard();

  const std::filesystem::path& folder() const noexcept { return folder_; }
  // Never replaces a file: a taken name gets " 2", " 3", ... before ".json".
  std::filesystem::path save(platform::ByteView sealed, const std::string& name) const;
  // Newest first; a missing or unreadable folder gives none.
  std::vector<Key> keys() const;
  DeletionReceipt remove(const Key& key) const;

private:
  std::filesystem::path folder_;
};

}  // namespace calverin::kit
