/*
 * Converts a redaction profile to and from JSON, and reads and writes it as a file. Reading starts
 * from the standard profile and overlays the members it can use, so a partial or older file still
 * gives a complete profile. Most unusable values fall back quietly, but a missing id or name, or
 * unreadable custom or review rules, throw a ProfileReadError. A new setting needs a line in both
 * fromJSON and toJSON to survive being saved and read again.
 */
#include "calverin/kit/Profiles/RedactionProfile.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include <calverin/platform/FileWriter.h>

// A profile's JSON form on its own, apart from what is made from a profile, so that the readers
// of outside bytes can be built without the analysis and production code.
namespace calverin::kit {

using nlohmann::json;

namespace {

// A 32-bit float printed as its shortest form ("0.3", not 0.30000001192092896).
json floatJSON(float value) {
  char buffer[32];
  // Given a float, to_chars writes just enough digits to identify that float, here "0.3". Reading
  // this back as a double gives the value nearest 0.3, which the JSON writer then prints the same
  // way.
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  if (ec != std::errc{}) return static_cast<double>(value);
  double widened = 0;
  std::from_chars(buffer, end, widened);
  return widened;
}

const json* member(const json& object, const char* key) {
  const auto found = object.find(key);
  // An explicit null counts as absent, so callers have one case to handle instead of two.
  if (found == object.end() || found->is_null()) return nullptr;
  return &*found;
}

std::optional<std::string> readString(const json& value) {
  if (!value.is_string()) return std::nullopt;
  return value.get<std::string>();
}

std::optional<std::vector<std::string>> readStrings(const json& value) {
  if (!value.is_array()) return std::nullopt;
  std::vector<std::string> out;
  for (const auto& item : value) {
    // One item of another kind refuses the whole list, so a setting is not applied in part. The
    // readers for tiers and categories work the same way.
    if (!item.is_string()) return std::nullopt;
    out.push_back(item.get<std::string>());
  }
  return out;
}

std::optional<std::set<detect::DetectionTier>> readTiers(const json& value) {
  if (!value.is_array()) return std::nullopt;
  std::set<detect::DetectionTier> out;
  for (const auto& item : value) {
    if (!item.is_number_integer()) return std::nullopt;
    const auto raw = item.get<std::int64_t>();
    // Checked on the 64-bit value before narrowing to int, so a large number cannot wrap into 1 to
    // 4. The range also has to match the tiers that detectionTierFromRaw knows, because its result
    // is used unchecked.
    if (raw < 1 || raw > 4) return std::nullopt;
    out.insert(*detect::detectionTierFromRaw(static_cast<int>(raw)));
  }
  return out;
}

std::optional<std::set<detect::PIICategory>> readCategories(const json& value) {
  if (!value.is_array()) return std::nullopt;
  std::set<detect::PIICategory> out;
  for (const auto& item : value) {
    if (!item.is_string()) return std::nullopt;
    const auto category = detect::piiCategoryFromRaw(item.get_ref<const std::string&>());
    // An unknown category name refuses the whole set, and the field keeps its fallback.
    if (!category) return std::nullopt;
    out.insert(*category);
  }
  return out;
}

std::optional<std::int64_t> readInteger(const json& value) {
  if (value.is_number_integer()) {
    // The JSON library keeps large positive integers as unsigned, so 9223372036854775808, one
    // above the signed maximum, would turn negative if converted. A number written as 3.0 is a
    // float and is refused as well.
    if (value.is_number_unsigned() && value.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
      return std::nullopt;
    return value.get<std::int64_t>();
  }
  return std::nullopt;
}

std::optional<double> readNumber(const json& value) {
  // Accepts whole numbers too, so a dpi written as 300 is read as 300.0.
  if (!value.is_number()) return std::nullopt;
  return value.get<double>();
}

std::optional<bool> readBool(const json& value) {
  if (!value.is_boolean()) return std::nullopt;
  return value.get<bool>();
}

// Applies `read` to the member when present; an absent, null or unreadable value keeps the fallback.
template <typename T, typename Reader>
void lenient(const json& object, const char* key, T& field, Reader read) {
  if (const json* value = member(object, key)) {
    // The reader returns an optional of the field's own type. For a field that is itself optional
    // the outer layer says whether reading worked, and the inner one is what gets stored.
    if (auto parsed = read(*value)) field = std::move(*parsed);
  }
}

}  // namespace

const RedactionProfile& RedactionProfile::standard() {
  static const RedactionProfile profile;
  return profile;
}

RedactionProfile RedactionProfile::fromJSON(const json& object) {
  if (!object.is_object()) throw ProfileReadError("A profile must be a JSON object.");
  // A copy of the standard profile, so whatever the JSON leaves out already has its value.
  RedactionProfile profile = standard();
  const json* id = member(object, "id");
  // The id and name have no sensible fallback: the standard ones would make this profile pass for
  // another.
  if (!id || !id->is_string()) throw ProfileReadError("The profile has no \"id\" text.");
  const json* name = member(object, "name");
  if (!name || !name->is_string()) throw ProfileReadError("The profile has no \"name\" text.");
  profile.id = id->get<std::string>();
  profile.name = name->get<std::string>();

  lenient(object, "version", profile.version, readInteger);
  lenient(object, "enabledTiers", profile.enabledTiers, readTiers);
  lenient(object, "disabledCategories", profile.disabledCategories, readCategories);
  lenient(object, "activeRegionCodes", profile.activeRegionCodes, [](const json& value) {
    auto list = readStrings(value);
    // Going through a set drops duplicates. An empty list gives an empty set, which is not the
    // same as having no value.
    return list ? std::optional<std::optional<std::set<std::string>>>(std::set<std::string>(list->begin(), list->end()))
                : std::nullopt;
  });
  lenient(object, "recognitionLanguageOverride", profile.recognitionLanguageOverride, [](const json& value) {
    auto list = readStrings(value);
    return list ? std::optional<std::optional<std::vector<std::string>>>(std::move(*list)) : std::nullopt;
  });
  lenient(object, "country", profile.country, [](const json& value) {
    auto text = readString(value);
    return text ? std::optional<std::optional<std::string>>(std::move(*text)) : std::nullopt;
  });
  if (const json* rules = member(object, "customRules")) {
    if (!rules->is_array()) throw ProfileReadError("The profile's \"customRules\" is not a list.");
    // Filled apart from the profile and moved in only when each rule has been read. Failure
    // throws, since quietly losing a custom rule would leave text unredacted that the user expects
    // to be found.
    std::vector<detect::CustomPattern> patterns;
    try {
      for (const auto& rule : *rules) patterns.push_back(rule.get<detect::CustomPattern>());
    } catch (const json::exception& e) {
      throw ProfileReadError(std::string("The profile's \"customRules\" cannot be read: ") + e.what());
    }
    profile.customRules = std::move(patterns);
  }
  lenient(object, "minimumOCRConfidence", profile.minimumOCRConfidence, [](const json& value) {
    auto number = readNumber(value);
    // A number a float cannot hold would become infinity, be written back as null and be read
    // as the fallback next time: it keeps the fallback now.
    if (!number || !(std::abs(*number) <= std::numeric_limits<float>::max())) return std::optional<float>();
    return std::optional<float>(static_cast<float>(*number));
  });
  lenient(object, "dpi", profile.dpi, readNumber);
  lenient(object, "compression", profile.compression, [](const json& value) {
    auto text = readString(value);
    // A name that is not a known compression gives no value, so the fallback stays.
    return text ? pdfImageCompressionFromRaw(*text) : std::nullopt;
  });
  lenient(object, "outputNaming", profile.outputNaming, readString);
  lenient(object, "reasonCodeSetID", profile.reasonCodeSetID, [](const json& value) {
    auto text = readString(value);
    return text ? std::optional<std::optional<std::string>>(std::move(*text)) : std::nullopt;
  });
  lenient(object, "recordInputHash", profile.recordInputHash, readBool);
  lenient(object, "pseudonymise", profile.pseudonymise, readBool);
  lenient(object, "searchableOutput", profile.searchableOutput, readBool);
  lenient(object, "productionStamp", profile.productionStamp, [](const json& value) {
    try {
      return std::optional<std::optional<ProductionStamp>>(value.get<ProductionStamp>());
    } catch (const std::exception&) {  // a stamp the stamp's own reader refuses falls back whole
      return std::optional<std::optional<ProductionStamp>>();
    }
  });
  lenient(object, "boxWidthStep", profile.boxWidthStep, [](const json& value) {
    auto number = readNumber(value);
    return number ? std::optional<std::optional<double>>(*number) : std::nullopt;
  });
  // Set to off before reading, so unattended use needs an explicit true in the JSON, whatever the
  // standard profile says. The acknowledgement below is cleared for the same reason.
  profile.allowUnattended = false;
  lenient(object, "allowUnattended", profile.allowUnattended, readBool);
  profile.acknowledgedUnattendedOn.reset();
  lenient(object, "acknowledgedUnattendedOn", profile.acknowledgedUnattendedOn, [](const json& value) {
    auto text = readString(value);
    return text ? std::optional<std::optional<std::string>>(std::move(*text)) : std::nullopt;
  });
  // Read strictly, like the custom rules: rules that cannot be read stop the load and are not
  // swapped for the standard ones.
  if (const json* rules = member(object, "reviewRules")) {
    try {
      profile.reviewRules = rules->get<ReviewRules>();
    } catch (const std::exception& e) {
      throw ProfileReadError(std::string("The profile's \"reviewRules\" cannot be read: ") + e.what());
    }
  }
  return profile;
}

RedactionProfile RedactionProfile::fromText(std::string_view text) {
  json parsed;
  try {
    parsed = json::parse(text);
  } catch (const json::exception& e) {
    throw ProfileReadError(std::string("The profile is not JSON: ") + e.what());
  }
  return fromJSON(parsed);
}

json RedactionProfile::toJSON() const {
  json out = json::object();
  out["id"] = id;
  out["name"] = name;
  out["version"] = version;
  json tiers = json::array();
  for (const auto tier : enabledTiers) tiers.push_back(detect::rawValue(tier));
  out["enabledTiers"] = std::move(tiers);
  json categories = json::array();
  for (const auto category : disabledCategories) categories.push_back(std::string(detect::rawValue(category)));
  out["disabledCategories"] = std::move(categories);
  // Optional members without a value are left out, not written as null. fromJSON treats both
  // alike: the field takes the standard profile's value.
  if (activeRegionCodes) out["activeRegionCodes"] = *activeRegionCodes;
  if (recognitionLanguageOverride) out["recognitionLanguageOverride"] = *recognitionLanguageOverride;
  if (country) out["country"] = *country;
  out["customRules"] = customRules;
  out["minimumOCRConfidence"] = floatJSON(minimumOCRConfidence);
  out["dpi"] = dpi;
  // Written by name, not by number, so reordering the enumeration does not change what saved
  // profiles mean.
  out["compression"] = std::string(rawValue(compression));
  out["outputNaming"] = outputNaming;
  if (reasonCodeSetID) out["reasonCodeSetID"] = *reasonCodeSetID;
  out["recordInputHash"] = recordInputHash;
  out["pseudonymise"] = pseudonymise;
  out["searchableOutput"] = searchableOutput;
  if (productionStamp) out["productionStamp"] = *productionStamp;
  if (boxWidthStep) out["boxWidthStep"] = *boxWidthStep;
  out["allowUnattended"] = allowUnattended;
  if (acknowledgedUnattendedOn) out["acknowledgedUnattendedOn"] = *acknowledgedUnattendedOn;
  out["reviewRules"] = reviewRules;
  return out;
}

std::string RedactionProfile::jsonText() const {
  // Strict: text that is not UTF-8 is an encoding error, never silently replaced.
  return toJSON().dump(2, ' ', false, json::error_handler_t::strict) + "\n";
}

// A file that cannot be opened or read throws a plain runtime_error naming the path. An empty file
// gets as far as the parser and fails there as a ProfileReadError.
RedactionProfile RedactionProfile::contentsOf(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("The profile " + file.string() + " cannot be read.");
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) throw std::runtime_error("The profile " + file.string() + " cannot be read.");
  return fromText(text.str());
}

// The text is built before replaceFile is called, so an encoding error leaves the existing file
// untouched. Mode 0600 lets only the owner read and write it.
void RedactionProfile::write(const std::filesystem::path& file) const { platform::replaceFile(file, jsonText(), 0600); }

}  // namespace calverin::kit
