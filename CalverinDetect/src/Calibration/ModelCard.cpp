/*
 * Reads and writes the model card as JSON. Decoding is strict: the helpers throw a private marker
 * type on a missing field or wrong type, and fromJSON turns that, like any other exception, into
 * an empty result. loadBundled finds the file through the platform resources and hands it to load,
 * which passes the bytes to fromJSON, so a caller sees the same nullopt for a missing, unreadable
 * or malformed card.
 */
#include <calverin/detect/Calibration/ModelCard.h>

#include <fstream>
#include <iterator>

#include <nlohmann/json.hpp>

#include <calverin/platform/Resources.h>

namespace calverin::detect {

namespace {

using nlohmann::json;

// Carries no detail because the catch-all in fromJSON discards it.
struct Undecodable {};

const json& cardField(const json& o, const char* key) {
  if (!o.is_object()) throw Undecodable{};
  const auto it = o.find(key);
  if (it == o.end()) throw Undecodable{};
  return *it;
}
std::string str(const json& v) {
  if (!v.is_string()) throw Undecodable{};
  return v.get<std::string>();
}
// Takes whole numbers too, so a recall written as 1 is read as 1.0.
double cardNumber(const json& v) {
  if (!v.is_number()) throw Undecodable{};
  return v.get<double>();
}
// Stricter than cardNumber: a count written as 12.0 is a floating-point value to the parser and
// rejects the whole card.
int64_t integer(const json& v) {
  if (!v.is_number_integer()) throw Undecodable{};
  return v.get<int64_t>();
}

}  // namespace

std::optional<ModelCard> ModelCard::fromJSON(std::string_view text) noexcept {
  try {
    const json j = json::parse(text);
    ModelCard card;
    card.engineVersion = str(cardField(j, "engineVersion"));
    card.benchmarkDate = str(cardField(j, "benchmarkDate"));
    card.methodology = str(cardField(j, "methodology"));
    const json& limits = cardField(j, "knownLimitations");
    if (!limits.is_array()) return std::nullopt;
    for (const auto& l : limits) card.knownLimitations.push_back(str(l));
    const json& stats = cardField(j, "stats");
    if (!stats.is_array()) return std::nullopt;
    for (const auto& s : stats) {
      card.stats.push_back(CategoryStats{str(cardField(s, "category")), cardNumber(cardField(s, "recall")),
                                         cardNumber(cardField(s, "precision")), integer(cardField(s, "sampleCount")),
                                         str(cardField(s, "testedAt"))});
    }
    return card;
  } catch (...) {
    return std::nullopt;
  }
}

std::string ModelCard::toJSON() const {
  json j;
  j["engineVersion"] = engineVersion;
  j["benchmarkDate"] = benchmarkDate;
  j["methodology"] = methodology;
  j["knownLimitations"] = knownLimitations;
  // Set explicitly so that a card without stats is written as an empty array; an untouched member
  // would be null, which fromJSON rejects.
  j["stats"] = json::array();
  for (const auto& s : stats)
    j["stats"].push_back({{"category", s.category},
                          {"recall", s.recall},
                          {"precision", s.precision},
                          {"sampleCount", s.sampleCount},
                          {"testedAt", s.testedAt}});
  // Indented by two spaces. The library throws here when a string is not valid UTF-8, and unlike
  // the loaders this method lets that through.
  return j.dump(2);
}

std::optional<ModelCard> ModelCard::load(const std::filesystem::path& file) noexcept {
  try {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return fromJSON(bytes);
  } catch (...) {
    return std::nullopt;
  }
}

std::optional<ModelCard> ModelCard::loadBundled() noexcept {
  try {
    const auto file = platform::Resources::locate().find("ModelCard.json");
    if (!file) return std::nullopt;
    return load(*file);
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace calverin::detect
