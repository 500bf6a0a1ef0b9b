/*
 * Maps the text of a form label to the kinds of personal data it announces. formLabelKey folds a
 * label as written into a key, and kindsListing looks that key up in an index built once from the
 * label lists of all kinds.
 */
#include "calverin/detect/Vocabulary/FormLabels.h"

#include <map>

#include "Normalization/TextSupport.h"

namespace calverin::detect::vocabulary {

const std::vector<FormLabelKind>& formLabelKinds() {
  using T = DetectionTier;
  // kindsListing hands out positions in this vector, so callers must index into this same order.
  static const std::vector<FormLabelKind> kinds = {
      {"form-labels-personal-name", PIICategory::personalName, T::fuzzy},
      {"form-labels-date-of-birth", PIICategory::dateOfBirth, T::fuzzy},
      {"form-labels-sort-code", PIICategory::sortCode, T::deterministic},
      {"form-labels-health-service", PIICategory::idNumber, T::deterministic},
      {"form-labels-employee", PIICategory::idNumber, T::deterministic},
      {"form-labels-identity-document", PIICategory::idNumber, T::deterministic},
      {"form-labels-reference", PIICategory::idNumber, T::fuzzy},
      {"form-labels-organisation", PIICategory::organisationName, T::fuzzy},
      {"form-labels-address", PIICategory::postalAddress, T::fuzzy},
  };
  return kinds;
}

std::string labelKey(icu::UnicodeString s) {
  // Full Unicode lowercasing turns İ (U+0130) into "i" plus a combining dot, which would not match
  // a plain "i"; as "I" it becomes "i".
  s.findAndReplace(icu::UnicodeString(static_cast<UChar32>(0x0130)), icu::UnicodeString(u"I"));
  return text::u8(text::lower(s));
}

std::string formLabelKey(const icu::UnicodeString& s) {
  std::string key = labelKey(s);
  // Each pass removes one space before a colon, so "name  :" goes to "name :", then "name:", and
  // the next line leaves "name". Only one final colon is dropped.
  for (size_t at; (at = key.find(" :")) != std::string::npos;) key.replace(at, 2, ":");
  if (!key.empty() && key.back() == ':') key.pop_back();
  return key;
}

const std::vector<std::size_t>* kindsListing(const std::string& key) {
  // The lists' entries are composed (NFC), as the shipped lists' test holds them.
  static const std::map<std::string, std::vector<std::size_t>> labels = [] {
    std::map<std::string, std::vector<std::size_t>> out;
    const auto& kinds = formLabelKinds();
    for (std::size_t i = 0; i < kinds.size(); ++i)
      for (const auto& label : kinds[i].labels()) {
        auto& list = out[label];
        // Kinds are visited in rising order, so checking the last position is enough to keep a
        // label repeated within one kind from listing it twice.
        if (list.empty() || list.back() != i) list.push_back(i);
      }
    return out;
  }();
  const auto found = labels.find(key);
  return found == labels.end() ? nullptr : &found->second;
}

}  // namespace calverin::detect::vocabulary
