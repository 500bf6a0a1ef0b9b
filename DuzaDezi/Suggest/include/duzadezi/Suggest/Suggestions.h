#pragma once
// Values proposed for a project's mapping: the detection engine's findings in
// a plain text, one per distinct value and type, with how often each occurs.

#include <calverin/detect/Models/DetectionResult.h>
#include <calverin/detect/Models/EngineConfiguration.h>
#include <calverin/detect/Models/PIICategory.h>
#include <calverin/detect/TextModel/TextModel.h>

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace duzadezi::Suggestions {

struct Suggestion {
  std::string type;
  std::string value;
  std::int64_t occurrences = 1;
  bool certain = false;

  // type + "|" + value, in lower case.
  std::string id() const;
  bool operator==(const Suggestion&) const = default;
};

struct Reading {
  std::vector<Suggestion> suggestions;
  std::int64_t linesNotReadByTextModel = 0;
  // The text model that took part; none when the fuzzy tier is off or no model is installed.
  std::optional<calverin::detect::TextModel::Record> model;
  bool operator==(const Reading&) const = default;
};

// The mapping's entity type for a detection category; none for categories
// that are never suggested.
std::optional<std::string> type(calverin::detect::PIICategory category);

std::vector<Suggestion> group(const std::vector<calverin::detect::DetectionResult>& results, std::string_view text);
// `lines` is the number of lines the engine read (line i of n spans y = i/n to (i+1)/n).
Reading reading(const std::vector<calverin::detect::DetectionResult>& results, std::string_view text,
                std::size_t lines = 0);

// Runs the engine over the text's non-blank lines. Engine errors pass through.
Reading find(std::string_view text, const calverin::detect::EngineConfiguration& configuration,
             std::stop_token stop = {});

}  // namespace duzadezi::Suggestions
