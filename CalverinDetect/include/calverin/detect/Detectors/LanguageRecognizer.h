#pragma once
// Language hypotheses of a text, as language identifiers with probabilities from 0 to 1.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace calverin::detect {

struct LanguageHypothesis {
  std::string language;  // BCP 47 ("en", "zh-Hans", "he")
  double probability = 0;
};

class LanguageRecognizer {
public:
  // At most `maximum` hypotheses, most probable first. Text that is not valid UTF-8 or too
  // short to judge gives none.
  static std::vector<LanguageHypothesis> hypotheses(std::string_view text, int maximum);
};

}  // namespace calverin::detect
