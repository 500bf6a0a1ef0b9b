/*
 * Converts stored values to the type a caller asks for and stacks several sources of settings. The
 * typed getters fetch the raw value through value(), which the concrete classes supply, and return
 * nullopt when the key is missing or the value does not fit. LayeredSettings asks its layers in
 * order and takes the first hit, so the order built in loadDefault() decides precedence.
 */
#include "calverin/platform/Settings.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "calverin/platform/AsciiText.h"
#include "calverin/platform/IniSettings.h"
#include "calverin/platform/ManagedSettings.h"
#include "calverin/platform/Paths.h"

namespace calverin::platform {

namespace {

std::string_view trimSpaces(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::optional<std::int64_t> parseInteger(std::string_view text) {
  text = trimSpaces(text);
  // from_chars does not accept a leading plus sign.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Comparing end with the end of the text refuses trailing characters, as in "12px"; a number too
  // large for int64 sets the error.
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

std::optional<double> parseDouble(std::string_view text) {
  text = trimSpaces(text);
  if (text.empty()) return std::nullopt;
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars also reads "inf" and "nan", which the isfinite test refuses.
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

}  // namespace

std::optional<std::string> Settings::string(std::string_view key) const {
  auto v = value(key);
  if (!v) return std::nullopt;
  if (auto* s = std::get_if<std::string>(&*v)) return *s;
  if (auto* b = std::get_if<bool>(&*v)) return std::string(*b ? "true" : "false");
  if (auto* i = std::get_if<std::int64_t>(&*v)) return std::to_string(*i);
  // A list with exactly one item counts as a plain string. Longer or empty lists, and doubles,
  // give nullopt.
  if (auto* l = std::get_if<std::vector<std::string>>(&*v); l != nullptr && l->size() == 1) return l->front();
  return std::nullopt;
}

std::optional<bool> Settings::boolean(std::string_view key) const {
  auto v = value(key);
  if (!v) return std::nullopt;
  if (auto* b = std::get_if<bool>(&*v)) return *b;
  if (auto* i = std::get_if<std::int64_t>(&*v)) {
    // Integers other than 0 and 1 are not taken as true or false.
    if (*i == 0 || *i == 1) return *i == 1;
    return std::nullopt;
  }
  if (auto* s = std::get_if<std::string>(&*v)) {
    const std::string lower = text::asciiLowercase(trimSpaces(*s));
    if (lower == "true" || lower == "1") return true;
    if (lower == "false" || lower == "0") return false;
  }
  return std::nullopt;
}

std::optional<std::int64_t> Settings::integer(std::string_view key) const {
  auto v = value(key);
  if (!v) return std::nullopt;
  if (auto* i = std::get_if<std::int64_t>(&*v)) return *i;
  if (auto* d = std::get_if<double>(&*v)) {
    // Only whole numbers pass: 3.0 gives 3, 3.5 gives nullopt. The bound lies below the int64
    // maximum of about 9.22e18, so the cast cannot overflow; it also stops infinity, while NaN
    // already fails the first comparison.
    if (std::trunc(*d) == *d && std::abs(*d) < 9.0e18) return static_cast<std::int64_t>(*d);
    return std::nullopt;
  }
  if (auto* s = std::get_if<std::string>(&*v)) return parseInteger(*s);
  return std::nullopt;
}

std::optional<double> Settings::number(std::string_view key) const {
  auto v = value(key);
  if (!v) return std::nullopt;
  if (auto* d = std::get_if<double>(&*v)) return *d;
  if (auto* i = std::get_if<std::int64_t>(&*v)) return static_cast<double>(*i);
  if (auto* s = std::get_if<std::string>(&*v)) return parseDouble(*s);
  return std::nullopt;
}

std::optional<std::vector<std::string>> Settings::stringList(std::string_view key) const {
  auto v = value(key);
  if (!v) return std::nullopt;
  if (auto* l = std::get_if<std::vector<std::string>>(&*v)) return *l;
  // An INI value without a comma is stored as a string, so a list with a single entry arrives here
  // in that form.
  if (auto* s = std::get_if<std::string>(&*v)) return std::vector<std::string>{*s};
  return std::nullopt;
}

std::shared_ptr<const Settings> Settings::loadDefault() {
  std::vector<std::shared_ptr<const Settings>> layers;
  // Must come first, so that managed values win over those in the user's file.
  layers.push_back(std::make_shared<ManagedSettings>());
  try {
    layers.push_back(std::make_shared<IniSettings>(IniSettings::load(paths::userSettingsFile())));
  } catch (const PathError&) {
    // No home folder: only managed values apply.
  }
  return std::make_shared<LayeredSettings>(std::move(layers));
}

InMemorySettings::InMemorySettings(std::map<std::string, SettingValue, std::less<>> values, bool managed)
    : values_(std::move(values)), managed_(managed) {}

void InMemorySettings::set(std::string key, SettingValue value) { values_[std::move(key)] = std::move(value); }

void InMemorySettings::remove(std::string_view key) {
  if (auto it = values_.find(key); it != values_.end()) values_.erase(it);
}

std::optional<SettingValue> InMemorySettings::value(std::string_view key) const {
  if (auto it = values_.find(key); it != values_.end()) return it->second;
  return std::nullopt;
}

// Only keys that are present count as managed, even when the whole store is marked so.
bool InMemorySettings::isManaged(std::string_view key) const { return managed_ && values_.find(key) != values_.end(); }

LayeredSettings::LayeredSettings(std::vector<std::shared_ptr<const Settings>> layers) : layers_(std::move(layers)) {}

std::optional<SettingValue> LayeredSettings::value(std::string_view key) const {
  for (const auto& layer : layers_) {
    if (!layer) continue;
    // The first layer holding the key decides. Conversion happens afterwards in the typed getters,
    // so a value of the wrong type there gives nullopt and does not fall back to a later layer.
    if (auto v = layer->value(key)) return v;
  }
  return std::nullopt;
}

bool LayeredSettings::isManaged(std::string_view key) const {
  for (const auto& layer : layers_) {
    // One managing layer is enough, wherever it stands in the order; null layers are skipped.
    if (layer && layer->isManaged(key)) return true;
  }
  return false;
}

}  // namespace calverin::platform
