#pragma once
// Rules that decide findings nobody decided by hand: an action per category and two term lists.
#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include <calverin/detect/Models/DetectionResult.h>
#include <calverin/kit/Intake/DocumentAnalyser.h>
#include <calverin/kit/Intake/PhraseSearch.h>
#include <calverin/kit/Records/Decision.h>
#include <calverin/kit/Records/Handling.h>
#include <calverin/kit/Records/ReviewDetectorIDs.h>

namespace calverin::kit {

class ReviewRules {
public:
  enum class Action { ask, redact, leave, pseudonymise };
  static constexpr std::array<Action, 4> allActions{Action::ask, Action::redact, Action::leave, Action::pseudonymise};

  struct Finding {
    std::string category;
    std::optional<std::string> value;
    std::optional<bool> decision;
    std::optional<DecisionOrigin> origin;
    bool proposed = false;
    friend bool operator==(const Finding&, const Finding&) = default;
  };

  // A rule's answer: yes hides the finding, no leaves it visible.
  struct Answer {
    bool approve = false;
    DecisionOrigin origin = DecisionOrigin::categoryRule;
    friend bool operator==(const Answer&, const Answer&) = default;
  };

  ReviewRules() = default;
  // Entries whose action is `ask` are left out.
  ReviewRules(std::map<std::string, Action> categories, std::vector<std::string> alwaysRedact,
              std::vector<std::string> neverRedact);
  static const ReviewRules& none();

  std::map<std::string, Action> categories;
  std::vector<std::string> alwaysRedact;
  std::vector<std::string> neverRedact;

  static std::string normalised(std::string_view text);

  bool isEmpty() const noexcept;
  Action action(std::string_view category) const;
  void setAction(Action action, const std::string& category);
  std::optional<Handling> handling(std::string_view category) const;
  bool pseudonymisesSomeCategory() const noexcept;
  // Always-redact terms beat never-redact terms, which beat the category's action.
  std::optional<Answer> decision(std::string_view category, const std::optional<std::string>& value) const;
  Finding applied(Finding finding) const;
  ReviewRules merging(const ReviewRules& incoming) const;

  // Every box of every whole-word match of each term in each word list, in that order.
  static std::vector<std::pair<std::string, detect::Rect>> termMatches(
      const std::vector<std::string>& terms, const std::vector<std::vector<PhraseSearch::Word>>& wordLists);
  // The page with one box added per always-redact term match (recognised text, then text layer).
  UnitAnalysis apply(const UnitAnalysis& analysis) const;

  // A box for one always-redact term match: grown by 0.002 on every side.
  static detect::DetectionResult ruleDetection(const std::string& term, const detect::Rect& bounds);
  // The first detection of `detections` that is a rule box of the same term overlapping `ruleBox`
  // by at least half the smaller area.
  static const detect::DetectionResult* matchingRuleDetection(const detect::DetectionResult& ruleBox,
                                                              const std::vector<detect::DetectionResult>& detections);

  friend bool operator==(const ReviewRules&, const ReviewRules&) = default;
};

std::string_view rawValue(ReviewRules::Action action) noexcept;
std::optional<ReviewRules::Action> reviewRulesActionFromRaw(std::string_view raw) noexcept;

// Whether one detection is handled (redacted or pseudonymised) at export.
bool startsApproved(const detect::DetectionResult& detection, Decision decision, const ReviewRules& rules,
                    UndecidedPolicy undecided, ExportCoverage coverage);

// The stored form: "categories", "alwaysRedact", "neverRedact", all required. Reading keeps `ask`.
void to_json(nlohmann::json& json, const ReviewRules& rules);
void from_json(const nlohmann::json& json, ReviewRules& rules);

}  // namespace calverin::kit
