#pragma once
// An Ed25519 signature as records carry it: algorithm, Base64 public key, Base64 signature.
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace calverin::kit {

struct SignatureRecord {
  std::string algorithm;
  std::string publicKey;
  std::string signature;
  friend bool operator==(const SignatureRecord&, const SignatureRecord&) = default;
};

void to_json(nlohmann::json& json, const SignatureRecord& record);
void from_json(const nlohmann::json& json, SignatureRecord& record);

}  // namespace calverin::kit
