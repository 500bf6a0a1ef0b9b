#pragma once
// One user pattern: the user's name for the rule and its regular-expression source.
#include <nlohmann/json.hpp>

#include <string>
#include <utility>

namespace calverin::detect {

class CustomPattern {
public:
  CustomPattern(std::string label, std::string regex) : label_(std::move(label)), regex_(std::move(regex)) {}

  const std::string& label() const noexcept { return label_; }
  const std::string& regex() const noexcept { return regex_; }

  friend bool operator==(const CustomPattern&, const CustomPattern&) = default;

private:
  std::string label_;
  std::string regex_;
};

}  // namespace calverin::detect

// JSON form: {"label": string, "regex": string}. Both members are required and must be strings;
// decoding otherwise throws nlohmann::json's own error. Other members are ignored.
template <>
struct nlohmann::adl_serializer<calverin::detect::CustomPattern> {
  static calverin::detect::CustomPattern from_json(const nlohmann::json& json);
  static void to_json(nlohmann::json& json, const calverin::detect::CustomPattern& pattern);
};
