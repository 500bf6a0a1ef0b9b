/*
 * Carries a review between sessions as a tree: a Snapshot holds Units, a Unit holds Entries, and
 * the JSON functions at the end convert each level. A caller gets a string from documentHash and
 * passes that same string to save, load and remove, since it is what ties a record to its
 * document. The object's only state is the store environment, so a snapshot lives with the caller.
 */
#pragma once
// A review saved sealed on this computer and offered back when the same document is opened
// again. Recognised by content: the record name is a keyed digest of the document's hash, so
// the folder does not reveal which documents were reviewed.
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include <calverin/detect/Models/Rect.h>
#include <calverin/kit/Records/DeletionReceipt.h>
#include <calverin/kit/Records/Decision.h>
#include <calverin/kit/Records/Handling.h>
#include <calverin/kit/Review/ReviewRules.h>
#include <calverin/kit/Review/SealedStore.h>
#include <calverin/platform/Crypto.h>

namespace calverin::kit {

class DocumentResume {
public:
  static constexpr const char* service = "com.tollerbylab.calverin.document";
  static constexpr const char* directory = "Documents";
  static constexpr const char* saltAccount = "record-id-salt";
  static constexpr int keepDays = 30;

  struct Entry {
    std::string category;
    // A list rather than a Rect, so a stored list of the wrong length can still be held; three
    // numbers, for example, make rect() answer the empty rectangle.
    std::vector<double> bounds;
    Decision decision = Decision::undecided;
    std::optional<std::string> reasonCode;
    bool manual = false;
    std::optional<DecisionOrigin> origin;
    std::optional<bool> marksText;
    std::optional<Handling> handling;
    std::optional<std::string> placeholderName;
    std::optional<std::vector<int>> attachedTo;

    // Needed beside the long constructor because the JSON library default-constructs an Entry
    // before from_json fills it.
    Entry() = default;
    // Bounds written with non-negative width and height.
    Entry(std::string category, detect::Rect bounds, Decision decision, std::optional<std::string> reasonCode,
          bool manual, std::optional<DecisionOrigin> origin, std::optional<bool> marksText,
          std::optional<Handling> handling, std::optional<std::string> placeholderName,
          std::optional<std::vector<int>> attachedTo);
    // The empty rectangle unless exactly four numbers are stored.
    detect::Rect rect() const;
    friend bool operator==(const Entry&, const Entry&) = default;
  };

  struct Unit {
    int index = 0;
    bool viewed = false;
    std::vector<Entry> entries;
    friend bool operator==(const Unit&, const Unit&) = default;
  };

  struct Snapshot {
    std::string documentName;
    // Has no initializer of its own, so a fresh Snapshot holds the clock's epoch in 1970 until
    // this is set.
    std::chrono::system_clock::time_point savedAt;
    std::string profileID;
    int profileVersion = 0;
    int pageCount = 0;
    int currentIndex = 0;
    std::optional<std::string> defaultReasonCode;
    std::optional<std::string> reasonCodeSetID;
    // Absent and an empty map are different values here, and the comparison below tells them
    // apart.
    std::optional<std::map<std::string, ReviewRules::Action>> categoryRules;
    std::optional<HandlingMode> handlingMode;
    std::optional<Handling> hybridDefault;
    std::vector<Unit> units;

    bool hasWork() const;
    int decidedCount() const;
    // Includes savedAt, so the same work saved at two moments compares unequal.
    friend bool operator==(const Snapshot&, const Snapshot&) = default;
  };

  explicit DocumentResume(SealedStore::Environment environment = SealedStore::Environment::system());

  static std::string documentHash(platform::ByteView bytes);
  std::string recordID(const std::string& documentHash) const;
  void save(const Snapshot& snapshot, const std::string& documentHash) const;
  std::optional<Snapshot> load(const std::string& documentHash) const;
  // Neither throws nor returns a result, so the caller cannot learn from this call whether a
  // record went; removeAll hands back a receipt instead.
  void remove(const std::string& documentHash) const noexcept;
  void removeExpired() const noexcept;
  DeletionReceipt removeAll() const;
  std::vector<std::chrono::system_clock::time_point> storedFiles() const;
  std::size_t storedCount() const;

private:
  SealedStore store(const std::string& documentHash) const;
  SealedStore::Environment environment_;
};

// Dates as seconds since 2001-01-01 00:00:00 UTC, as sealed records write them.
double secondsSinceReferenceDate(std::chrono::system_clock::time_point time);
// Inverse of the function above: 0 gives the start of 2001, which is 978307200 seconds after the
// 1970 epoch, and negative values give earlier times.
std::chrono::system_clock::time_point fromReferenceDateSeconds(double seconds);

// The JSON library finds these overloads by argument-dependent lookup, so they must stay in the
// namespace that encloses DocumentResume.
void to_json(nlohmann::json& json, const DocumentResume::Entry& entry);
void from_json(const nlohmann::json& json, DocumentResume::Entry& entry);
void to_json(nlohmann::json& json, const DocumentResume::Unit& unit);
void from_json(const nlohmann::json& json, DocumentResume::Unit& unit);
void to_json(nlohmann::json& json, const DocumentResume::Snapshot& snapshot);
void from_json(const nlohmann::json& json, DocumentResume::Snapshot& snapshot);

}  // namespace calverin::kit
