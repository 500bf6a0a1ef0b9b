#pragma once
// Values proposed for a project's mapping: the detection engine's findings in
// a plain text, one per distinct value and type, with how often each occurs.

#include <calverin/detect/Models/DetectionResult.h>
#include <calverin/detect/Models/EngineConfiguration.h>
#include <calverin/detect/Models/PIICategory.h>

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
    bool operator==(const Reading&) const = default;
};

// The mapping's entity type for a detection category; none for categories
// that are never suggested.
std::optional<std::string> type(calverin::detect::PIICategory category);

std::vector<Suggestion> group(const std::vector<calverin::detect::DetectionResult>& results, std::string_view text);
Reading reading(const std::vector<calverin::detect::DetectionResult>& results, std::string_view text);

// Runs the engine over the text's non-blank lines. Engine errors pass through.
Reading find(std::string_view text, const calverin::detect::EngineConfiguration& configuration,
             std::stop_token stop = {});

} // namespace duzadezi::Suggestions
