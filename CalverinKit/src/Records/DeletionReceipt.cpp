/*
 * Writes, reads, signs and checks a receipt that says which items of a deletion were removed.
 * json() gives the canonical text that signedWith signs after clearing any earlier signature.
 * Checking works on the bytes as they were stored, and signatureTrust then compares the signing
 * key with the keys the caller trusts. Kinds and parts are stored as short texts that are separate
 * from the titles shown to people.
 */
#include "calverin/kit/Records/DeletionReceipt.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include <calverin/detect/Utilities/SignedJSON.h>
#include <calverin/platform/Crypto.h>
#include <calverin/platform/Iso8601.h>

#include "calverin/kit/Records/Coding.h"
#include "calverin/kit/Records/RedactionReport.h"

namespace calverin::kit {

// These texts go into signed receipts, so changing one would make receipts already stored
// unreadable to fromJSON.
std::string_view rawValue(DeletionReceipt::Kind kind) noexcept {
  switch (kind) {
    case DeletionReceipt::Kind::officeProject:
      return "office-project";
    case DeletionReceipt::Kind::savedReviews:
      return "saved-reviews";
    case DeletionReceipt::Kind::batesPrefix:
      return "bates-prefix";
    case DeletionReceipt::Kind::batesLedger:
      return "bates-ledger";
    case DeletionReceipt::Kind::pseudonymKey:
      return "pseudonym-key";
  }
  return "saved-reviews";
}

std::string_view title(DeletionReceipt::Kind kind) noexcept {
  switch (kind) {
    case DeletionReceipt::Kind::officeProject:
      return "Office project";
    case DeletionReceipt::Kind::savedReviews:
      return "Saved reviews";
    case DeletionReceipt::Kind::batesPrefix:
      return "Bates numbers under one prefix";
    case DeletionReceipt::Kind::batesLedger:
      return "The record of Bates numbers used";
    case DeletionReceipt::Kind::pseudonymKey:
      return "A pseudonym key";
  }
  return "";
}

std::optional<DeletionReceipt::Kind> deletionReceiptKindFromRaw(std::string_view raw) noexcept {
  // Parsing compares against rawValue, so a new kind needs a case there and an entry in
  // allDeletionReceiptKinds before it can be read back.
  for (auto kind : allDeletionReceiptKinds)
    if (rawValue(kind) == raw) return kind;
  return std::nullopt;
}

std::string_view rawValue(DeletionReceipt::Item::Part part) noexcept {
  switch (part) {
    case DeletionReceipt::Item::Part::key:
      return "key";
    case DeletionReceipt::Item::Part::file:
      return "file";
    case DeletionReceipt::Item::Part::record:
      return "record";
    case DeletionReceipt::Item::Part::entry:
      return "entry";
  }
  return "key";
}

std::string_view title(DeletionReceipt::Item::Part part) noexcept {
  switch (part) {
    case DeletionReceipt::Item::Part::key:
      return "The key in this computer's keyring";
    case DeletionReceipt::Item::Part::file:
      return "The encrypted file";
    case DeletionReceipt::Item::Part::record:
      return "The records";
    case DeletionReceipt::Item::Part::entry:
      return "The entry";
  }
  return "";
}

std::optional<DeletionReceipt::Item::Part> deletionReceiptPartFromRaw(std::string_view raw) noexcept {
  using Part = DeletionReceipt::Item::Part;
  // The parts are listed by hand here. A part added to the enum but not to this list would be
  // written by json() and then refused by fromJSON.
  for (Part part : {Part::key, Part::file, Part::record, Part::entry})
    if (rawValue(part) == raw) return part;
  return std::nullopt;
}

bool DeletionReceipt::allDeleted() const noexcept {
  // One item that was not deleted makes this false. An empty list gives true, as all_of does for
  // an empty range.
  return std::all_of(items.begin(), items.end(), [](const Item& item) { return item.deleted; });
}

void to_json(nlohmann::json& json, const SignatureRecord& record) {
  json =
      nlohmann::json{{"algorithm", record.algorithm}, {"publicKey", record.publicKey}, {"signature", record.signature}};
}

void from_json(const nlohmann::json& json, SignatureRecord& record) {
  // Translates nlohmann's errors for a missing or mistyped member into DecodingError, so callers
  // see one kind of failure for a malformed signature.
  try {
    record.algorithm = json.at("algorithm").get<std::string>();
    record.publicKey = json.at("publicKey").get<std::string>();
    record.signature = json.at("signature").get<std::string>();
  } catch (const nlohmann::json::exception& e) {
    throw DecodingError(std::string("signature record: ") + e.what());
  }
}

std::string DeletionReceipt::json() const {
  // nlohmann's objects keep members sorted by name, which is the canonical order.
  nlohmann::json out = nlohmann::json::object();
  // An unset count or signature is left out, not written as null, and fromJSON tests with
  // contains() to match. A null here would make its get() throw.
  if (count) out["count"] = *count;
  out["deletedAt"] = platform::iso8601::format(deletedAt);
  nlohmann::json list = nlohmann::json::array();
  for (const Item& item : items)
    list.push_back(nlohmann::json{{"deleted", item.deleted}, {"part", std::string(rawValue(item.part))}});
  out["items"] = std::move(list);
  out["kind"] = std::string(rawValue(kind));
  if (signature) out["signature"] = *signature;
  return CanonicalRecordJSON::encode(out);
}

DeletionReceipt DeletionReceipt::fromJSON(std::string_view text) {
  try {
    const nlohmann::json json = nlohmann::json::parse(text);
    DeletionReceipt receipt;
    // Unknown kinds, parts and dates are refused instead of being replaced by a default, so a
    // receipt never reads as something it does not say.
    auto kind = deletionReceiptKindFromRaw(json.at("kind").get<std::string>());
    if (!kind) throw DecodingError("unknown receipt kind");
    receipt.kind = *kind;
    if (json.contains("count")) receipt.count = json.at("count").get<std::int64_t>();
    auto date = platform::iso8601::parse(json.at("deletedAt").get<std::string>());
    if (!date) throw DecodingError("deletedAt is not an ISO 8601 date");
    receipt.deletedAt = *date;
    for (const auto& item : json.at("items")) {
      auto part = deletionReceiptPartFromRaw(item.at("part").get<std::string>());
      if (!part) throw DecodingError("unknown receipt part");
      receipt.items.push_back(Item{*part, item.at("deleted").get<bool>()});
    }
    if (json.contains("signature")) receipt.signature = json.at("signature").get<SignatureRecord>();
    return receipt;
  } catch (const nlohmann::json::exception& e) {
    throw DecodingError(std::string("deletion receipt: ") + e.what());
  }
}

DeletionReceipt DeletionReceipt::signedWith(std::span<const std::uint8_t> privateKey) const {
  DeletionReceipt copy = *this;
  // Cleared before encoding so that the message never contains an earlier signature. Signing an
  // already signed receipt therefore covers the same fields as signing it for the first time.
  copy.signature.reset();
  const std::string message = copy.json();
  const auto bytes = platform::crypto::ed25519Sign(
      privateKey, {reinterpret_cast<const std::uint8_t*>(message.data()), message.size()});
  copy.signature = SignatureRecord{"ed25519", platform::base64Encode(platform::crypto::ed25519PublicKey(privateKey)),
                                   platform::base64Encode(bytes)};
  return copy;
}

// The signature and key come from this object but the message comes from the stored bytes, so the
// object must have been read from those same bytes. Members that fromJSON does not know about stay
// part of the message, which encoding the object again would lose.
bool DeletionReceipt::hasValidSignature(std::span<const std::uint8_t> stored) const noexcept {
  try {
    if (!signature || signature->algorithm != "ed25519") return false;
    const auto key = platform::base64Decode(signature->publicKey);
    const auto bytes = platform::base64Decode(signature->signature);
    // An Ed25519 public key is 32 bytes and a signature 64. Other lengths are turned away before
    // the verify call.
    if (!key || key->size() != 32 || !bytes || bytes->size() != 64) return false;
    const auto message = detect::SignedJSON::withoutMember("signature", stored);
    if (!message) return false;
    return platform::crypto::ed25519Verify(*key, *message, *bytes);
  } catch (...) {
    // The function is noexcept, so an exception that escaped would end the process. It counts as a
    // signature that does not verify.
    return false;
  }
}

DeletionReceipt::SignatureTrust DeletionReceipt::signatureTrust(
    std::span<const std::uint8_t> stored, std::span<const std::array<std::uint8_t, 32>> trustedKeys) const noexcept {
  // Must come first: it is false when there is no signature, which is what makes reading
  // signature->publicKey below valid.
  if (!hasValidSignature(stored)) return SignatureTrust::invalid;
  const auto key = platform::base64Decode(signature->publicKey);
  // The four-iterator form of std::equal compares lengths as well as bytes, so a key of another
  // size cannot match on a shared beginning.
  for (const auto& trusted : trustedKeys)
    if (key && std::equal(trusted.begin(), trusted.end(), key->begin(), key->end())) return SignatureTrust::trusted;
  return SignatureTrust::unknownSigner;
}

}  // namespace calverin::kit
