#pragma once
// Which Bates numbers have been used under each prefix on this computer, so that a production
// continues where the last one stopped and a reuse is noticed before an export. Kept as one
// sealed record; each user loads a fresh copy, changes it and saves the whole value back.
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include <calverin/kit/Records/DeletionReceipt.h>
#include <calverin/kit/Review/SealedStore.h>

namespace calverin::kit {

// A range whose numbers do not fit in a signed 64-bit integer; nothing was recorded.
class BatesLedgerError : public std::runtime_error {
public:
  enum class Kind { numbersExhausted };
  explicit BatesLedgerError(Kind kind);
  Kind kind() const noexcept { return kind_; }

private:
  Kind kind_;
};

struct BatesLedger {
  using Date = std::chrono::system_clock::time_point;

  struct Use {
    std::int64_t first = 0;
    std::int64_t last = 0;  // inclusive
    Date date;
    friend bool operator==(const Use&, const Use&) = default;
  };

  static constexpr const char* service = "com.tollerbylab.calverin.bates";
  static constexpr const char* recordID = "ledger";
  static constexpr const char* directory = "Productions";

  // Uses per normalised prefix, each list in recorded order.
  std::map<std::string, std::vector<Use>> uses;

  // White space and line breaks trimmed from both ends, then lower-cased.
  static std::string normalisedPrefix(std::string_view prefix);

  // The greater of the proposed start and one past the largest recorded number. Throws
  // BatesLedgerError when that number does not fit.
  std::int64_t nextStart(std::string_view prefix, std::int64_t atLeast) const;
  // The recorded uses that share a number with start…start+count−1, in recorded order.
  std::vector<Use> overlaps(std::string_view prefix, std::int64_t start, std::int64_t count) const;
  // Appends one use; a count below 1 records nothing. Throws BatesLedgerError, before changing
  // anything, when the last number does not fit.
  void record(std::string_view prefix, std::int64_t start, std::int64_t count, Date date);
  std::vector<std::string> prefixes() const;
  // Removes the prefix's entry in memory; answers how many uses it held.
  std::int64_t forget(std::string_view prefix);

  // The stored ledger, or an empty one when nothing is stored; throws the sealed store's errors
  // and DecodingError for a record that does not decode.
  static BatesLedger load(const SealedStore::Environment& environment = SealedStore::Environment::system());
  void save(const SealedStore::Environment& environment = SealedStore::Environment::system()) const;
  static DeletionReceipt deletePrefix(std::string_view prefix,
                                      const SealedStore::Environment& environment = SealedStore::Environment::system());
  // Never throws.
  static DeletionReceipt deleteAll(const SealedStore::Environment& environment = SealedStore::Environment::system());
  static std::optional<Date> fileDate(const SealedStore::Environment& environment = SealedStore::Environment::system());

  // Compact JSON; dates as seconds since 2001-01-01 00:00:00 UTC.
  std::string json() const;
  // Throws DecodingError when "uses" or any member of a use is missing or mistyped.
  static BatesLedger fromJSON(std::string_view json);

  friend bool operator==(const BatesLedger&, const BatesLedger&) = default;
};

}  // namespace calverin::kit
