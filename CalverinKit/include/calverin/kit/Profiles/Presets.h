#pragma once
// The built-in profiles: six task presets and the six country presets, each built once.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <calverin/kit/Profiles/Country.h>
#include <calverin/kit/Profiles/RedactionProfile.h>

namespace calverin::kit::Presets {

const RedactionProfile& foi();
const RedactionProfile& sar();
const RedactionProfile& litigation();
const RedactionProfile& scans();
const RedactionProfile& research();
const RedactionProfile& journalism();

// Task presets in table order; country presets in the order of Country::allCases; both, countries first.
const std::vector<RedactionProfile>& tasks();
const std::vector<RedactionProfile>& countries();
const std::vector<RedactionProfile>& all();

// A known country's description, else the description of the task preset with the same id.
std::optional<std::string> description(const RedactionProfile& profile);
// Exact, case-sensitive.
bool isBuiltIn(std::string_view id);

}  // namespace calverin::kit::Presets
