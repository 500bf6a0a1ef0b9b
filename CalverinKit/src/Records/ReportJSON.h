/*
 * Each reader either hands back a checked value or ends in fail, which throws, so callers have no
 * error result to test. Lookup and type check are separate steps: member and optionalMember find a
 * value, while text, integer, number and boolean check one. The combined forms chain the two, and
 * the key handed to a value check serves only to name the member in the error.
 */
#pragma once
// Strict readers for the members of stored records: a missing or mistyped member throws
// ReportDecodingError naming it; null counts as absent.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include <calverin/kit/Records/ReportDecodingError.h>

namespace calverin::kit::reportjson {

using nlohmann::json;

[[noreturn]] inline void fail(const std::string& member, const std::string& what) {
  throw ReportDecodingError(member, what);
}

// The result refers into the object passed in, so that object must outlive it.
inline const json& member(const json& object, const char* key) {
  if (!object.is_object()) fail(key, "sits in something that is not an object");
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) fail(key, "is missing");
  return *it;
}

// A null pointer stands for absent or null, but a parent that is not an object still throws, so a
// malformed record does not read as one with the member left out.
inline const json* optionalMember(const json& object, const char* key) {
  if (!object.is_object()) fail(key, "sits in something that is not an object");
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return nullptr;
  return &*it;
}

inline std::string text(const json& value, const char* key) {
  if (!value.is_string()) fail(key, "is not a string");
  return value.get<std::string>();
}
inline std::string textMember(const json& object, const char* key) { return text(member(object, key), key); }
inline std::optional<std::string> optionalText(const json& object, const char* key) {
  const json* v = optionalMember(object, key);
  if (!v) return std::nullopt;
  return text(*v, key);
}
// A number written as 3.0 is stored as floating point and is refused here, although number accepts
// 3 as well as 3.0.
inline std::int64_t integer(const json& value, const char* key) {
  if (!value.is_number_integer()) fail(key, "is not an integer");
  // The library can hold integers above the signed range as unsigned: 9223372036854775808 passes
  // the integer test but does not fit int64_t, so it is stopped before the conversion.
  if (value.is_number_unsigned() && value.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
    fail(key, "is too large");
  return value.get<std::int64_t>();
}
inline std::int64_t integerMember(const json& object, const char* key) { return integer(member(object, key), key); }
inline std::optional<std::int64_t> optionalInteger(const json& object, const char* key) {
  const json* v = optionalMember(object, key);
  if (!v) return std::nullopt;
  return integer(*v, key);
}
inline double number(const json& value, const char* key) {
  if (!value.is_number()) fail(key, "is not a number");
  return value.get<double>();
}
inline bool boolean(const json& value, const char* key) {
  if (!value.is_boolean()) fail(key, "is not true or false");
  return value.get<bool>();
}
inline bool booleanMember(const json& object, const char* key) { return boolean(member(object, key), key); }
inline std::optional<bool> optionalBoolean(const json& object, const char* key) {
  const json* v = optionalMember(object, key);
  if (!v) return std::nullopt;
  return boolean(*v, key);
}
inline const json& arrayMember(const json& object, const char* key) {
  const json& v = member(object, key);
  if (!v.is_array()) fail(key, "is not an array");
  return v;
}
inline const json& objectMember(const json& parent, const char* key) {
  const json& v = member(parent, key);
  if (!v.is_object()) fail(key, "is not an object");
  return v;
}
// An empty array gives an empty vector; one element that is not a string, null included, rejects
// the whole list.
inline std::vector<std::string> texts(const json& parent, const char* key) {
  std::vector<std::string> out;
  for (const auto& v : arrayMember(parent, key)) out.push_back(text(v, key));
  return out;
}

}  // namespace calverin::kit::reportjson
