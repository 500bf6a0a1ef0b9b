/*
 * Turns detection results into a ranked list of suggested values. find splits the text into
 * non-blank lines, runs the engine on them and hands the results to reading, which calls group for
 * the suggestions and counts the lines the text model missed. group uses type to map each category
 * and drops those without a mapping. No state is kept between calls.
 */
#include "duzadezi/Suggest/Suggestions.h"

#include "duzadezi/Model/Whitespace.h"

#include <calverin/detect/Engine/MurkveilEngine.h>
#include <calverin/detect/Models/AnalysisOptions.h>
#include <calverin/platform/Text.h>

#include <algorithm>
#include <map>
#include <set>

namespace duzadezi::Suggestions {

using calverin::detect::PIICategory;
namespace text = calverin::platform::text;

// Matches the key group builds, so ids are unique within one grouped list.
std::string Suggestion::id() const { return text::lowercase(type + "|" + value); }

std::optional<std::string> type(PIICategory c) {
  using P = PIICategory;
  switch (c) {
    case P::creditCard:
    case P::cardExpiry:
    case P::iban:
    case P::sortCode:
    case P::usRoutingNumber:
      return "ACCOUNT";
    case P::emailAddress:
      return "EMAIL";
    case P::phoneNumber:
      return "PHONE";
    case P::postalAddress:
    case P::streetAddress:
      return "ADDRESS";
    case P::personalName:
      return "PERSON";
    case P::organisationName:
      return "ORG";
    case P::dateOfBirth:
      return "DATE";
    case P::customPattern:
      return "TERM";
    case P::niNumber:
    case P::ssn:
    case P::licensePlateUK:
    case P::licensePlateNL:
    case P::licensePlateFR:
    case P::licensePlateBE:
    case P::vin:
    case P::imei:
    case P::itin:
    case P::idNumber:
    case P::longNumericID:
      return "ID";
    default:
      break;
  }
  // Runs after the explicit cases above, so a category listed there keeps its type whatever
  // nationalID says of it.
  if (calverin::detect::nationalID(c)) {
    // These have a national-ID description but are listed as secrets or never suggested.
    switch (c) {
      case P::twNationalID:
      case P::hkID:
      case P::cnResidentID:
        return "SECRET";
      case P::twARC:
      case P::myNRIC:
      case P::egNationalID:
        return std::nullopt;
      default:
        return "ID";
    }
  }
  switch (c) {
    case P::awsAccessKeyID:
    case P::awsSecretAccessKey:
    case P::openAIKey:
    case P::anthropicKey:
    case P::githubPAT:
    case P::githubAppToken:
    case P::stripeSecretKey:
    case P::stripePublishableKey:
    case P::slackToken:
    case P::slackWebhook:
    case P::jwtToken:
    case P::googleAPIKey:
    case P::twilioSID:
    case P::twilioAuthToken:
    case P::sendgridKey:
    case P::herokuAPIKey:
    case P::shopifyToken:
    case P::npmToken:
    case P::pypiToken:
    case P::genericHighEntropySecret:
    case P::ipv4Address:
    case P::ipv6Address:
    case P::macAddress:
    case P::twNationalID:
    case P::hkID:
    case P::cnResidentID:
      return "SECRET";
    default:
      return std::nullopt;
  }
}

namespace {

// Counts exact, case-sensitive, non-overlapping matches: "aa" in "aaaa" gives 2. The value must
// not be empty, or the search would never advance; group's two-character minimum ensures that. A
// value that is not in the text verbatim, such as one joined across lines, still counts as 1.
std::int64_t occurrencesOf(std::string_view whole, std::string_view value) {
  std::int64_t n = 0;
  for (std::size_t at = whole.find(value); at != std::string_view::npos; at = whole.find(value, at + value.size())) ++n;
  return std::max<std::int64_t>(n, 1);
}

}  // namespace

// Merges results by type and lower-cased value. The order list remembers when each key first
// appeared, because the map sorts by key. The last spelling seen replaces earlier ones, and its
// occurrences are counted for that spelling alone.
std::vector<Suggestion> group(const std::vector<calverin::detect::DetectionResult>& results, std::string_view whole) {
  std::map<std::string, Suggestion> table;
  std::vector<std::string> order;
  for (const auto& r : results) {
    auto t = type(r.category());
    if (!t || !r.matchedText()) continue;
    std::string value = trimWhitespaceAndNewlines(*r.matchedText());
    if (text::graphemeCount(value) < 2) continue;
    std::string key = *t + "|" + text::lowercase(value);
    auto it = table.find(key);
    // Must be read before the entry is overwritten below, so that one deterministic result keeps
    // the entry certain whatever follows.
    bool certain =
        (it != table.end() && it->second.certain) || r.tier() == calverin::detect::DetectionTier::deterministic;
    if (it == table.end()) order.push_back(key);
    table[key] = Suggestion{*t, value, occurrencesOf(whole, value), certain};
  }
  // Needs the complete table, since a certain result may come after an uncertain one. An uncertain
  // suggestion is dropped when the same text is certain under another type: a fuzzy ORG "SMITH"
  // gives way to a deterministic PERSON "Smith".
  std::set<std::string> certainValues;
  for (const auto& [key, s] : table)
    if (s.certain) certainValues.insert(text::lowercase(s.value));
  std::vector<Suggestion> out;
  for (const auto& key : order) {
    const auto& s = table.at(key);
    if (s.certain || !certainValues.count(text::lowercase(s.value))) out.push_back(s);
  }
  // Most frequent first, then by value; stability leaves full ties in order of first detection.
  std::stable_sort(out.begin(), out.end(), [](const Suggestion& a, const Suggestion& b) {
    if (a.occurrences != b.occurrences) return a.occurrences > b.occurrences;
    return a.value < b.value;
  });
  return out;
}

Reading reading(const std::vector<calverin::detect::DetectionResult>& results, std::string_view whole,
                std::size_t lines) {
  // A line counts as not read when an unread mark covers most of its band; a mark the model
  // could not place covers every line.
  std::set<std::size_t> unread;
  if (lines > 0) {
    const double n = static_cast<double>(lines);
    for (const auto& r : results) {
      if (!calverin::detect::isNotReadByTextModel(r)) continue;
      const double top = r.bounds().y * n;
      const double bottom = (r.bounds().y + r.bounds().height) * n;
      // Clamping at zero matters because converting a negative double to an unsigned type is
      // undefined.
      for (std::size_t i = static_cast<std::size_t>(std::max(0.0, top)); i < lines && static_cast<double>(i) < bottom;
           ++i) {
        const double overlap = std::min(bottom, static_cast<double>(i + 1)) - std::max(top, static_cast<double>(i));
        if (overlap >= 0.5) unread.insert(i);
      }
    }
  }
  return Reading{group(results, whole), static_cast<std::int64_t>(unread.size()), std::nullopt};
}

Reading find(std::string_view whole, const calverin::detect::EngineConfiguration& configuration, std::stop_token stop) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // The <= lets the last line through when no newline ends it; start then becomes size + 1 and
  // stops the loop.
  while (start <= whole.size()) {
    std::size_t end = whole.find('\n', start);
    if (end == std::string_view::npos) end = whole.size();
    std::string line(whole.substr(start, end - start));
    if (!trimWhitespaceAndNewlines(line).empty()) lines.push_back(std::move(line));
    start = end + 1;
  }
  if (lines.empty()) return Reading{};
  calverin::detect::MurkveilEngine engine(configuration);
  auto results = engine.analyzeText(lines, calverin::detect::AnalysisOptions::defaultOptions(), stop);
  // The line count must be that of the lines given to the engine, without blank ones, or the bands
  // would shift. Occurrences are still counted in the whole text.
  Reading out = reading(results, whole, lines.size());
  // The engine's stage took the installed model for the fuzzy tier; the record says which.
  if (configuration.enabledTiers.contains(calverin::detect::DetectionTier::fuzzy))
    if (const auto model = calverin::detect::TextModel::installed()) out.model = model->record();
  return out;
}

}  // namespace duzadezi::Suggestions
