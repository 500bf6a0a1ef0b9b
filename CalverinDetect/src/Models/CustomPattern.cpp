#include <calverin/detect/Models/CustomPattern.h>

using calverin::detect::CustomPattern;

CustomPattern nlohmann::adl_serializer<CustomPattern>::from_json(const nlohmann::json& json) {
  // at() and get<std::string>() throw on a missing member or a member of another type.
  return CustomPattern(json.at("label").get<std::string>(), json.at("regex").get<std::string>());
}

void nlohmann::adl_serializer<CustomPattern>::to_json(nlohmann::json& json, const CustomPattern& pattern) {
  json = nlohmann::json{{"label", pattern.label()}, {"regex", pattern.regex()}};
}
