#pragma once
// The record of deleted stored data: what, when, how many, and whether each part is gone.
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <calverin/kit/Records/SignatureRecord.h>

namespace calverin::kit {

struct DeletionReceipt {
  enum class Kind { officeProject, savedReviews, batesPrefix, batesLedger, pseudonymKey };

  struct Item {
    enum class Part { key, file, record, entry };
    Part part = Part::key;
    bool deleted = false;
    friend bool operator==(const Item&, const Item&) = default;
  };

  Kind kind = Kind::savedReviews;
  std::optional<std::int64_t> count;
  std::chrono::system_clock::time_point deletedAt;
  std::vector<Item> items;
  std::optional<SignatureRecord> signature;

  // True when every item is gone (and for a receipt without items).
  bool allDeleted() const noexcept;

  // Compact, members sorted at every level, dates to the second in UTC.
  std::string json() const;

  // A copy signed over its canonical form without a signature. Throws; this receipt is unchanged.
  DeletionReceipt signedWith(std::span<const std::uint8_t> privateKey) const;
  // The signature holds over `stored`, the bytes this receipt was read from, without its
  // "signature" member. Never throws.
  bool hasValidSignature(std::span<const std::uint8_t> stored) const noexcept;
  // Trusted when the valid signature's key is among `trustedKeys`; unknownSigner when valid under
  // another key; invalid when unsigned or not valid over `stored`.
  enum class SignatureTrust { trusted, unknownSigner, invalid };
  SignatureTrust signatureTrust(std::span<const std::uint8_t> stored,
                                std::span<const std::array<std::uint8_t, 32>> trustedKeys) const noexcept;

  // Throws DecodingError for a missing member, an unknown kind or part, or a bad date.
  static DeletionReceipt fromJSON(std::string_view json);

  friend bool operator==(const DeletionReceipt&, const DeletionReceipt&) = default;
};

inline constexpr std::array<DeletionReceipt::Kind, 5> allDeletionReceiptKinds{
    DeletionReceipt::Kind::officeProject, DeletionReceipt::Kind::savedReviews, DeletionReceipt::Kind::batesPrefix,
    DeletionReceipt::Kind::batesLedger, DeletionReceipt::Kind::pseudonymKey};

std::string_view rawValue(DeletionReceipt::Kind kind) noexcept;
std::string_view title(DeletionReceipt::Kind kind) noexcept;
std::optional<DeletionReceipt::Kind> deletionReceiptKindFromRaw(std::string_view raw) noexcept;
std::string_view rawValue(DeletionReceipt::Item::Part part) noexcept;
std::string_view title(DeletionReceipt::Item::Part part) noexcept;
std::optional<DeletionReceipt::Item::Part> deletionReceiptPartFromRaw(std::string_view raw) noexcept;

}  // namespace calverin::kit
