#pragma once
// Wanted language tags to recognition passes: Chinese in a pass of its own with English, every
// other language in a pass that starts with English.
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace calverin::detect {

class RecognitionLanguageResolver {
public:
  RecognitionLanguageResolver() = delete;
  using Pass = std::vector<std::string>;

  // Never empty.
  static std::vector<Pass> resolve(const std::vector<std::string>& preferredLanguages);
  // The tags the installed recogniser reads; "en-US", "en-GB" when it cannot say.
  static std::vector<std::string> supportedLanguages();
  static std::vector<std::string> matchToSupported(const std::vector<std::string>& wanted,
                                                   const std::set<std::string>& supported);
  static std::optional<std::string> bestVisionTag(const std::string& tag, const std::set<std::string>& supported);
  static std::vector<Pass> buildPasses(const std::vector<std::string>& tags);
  static bool includesUnreadableRightToLeft(const std::vector<std::string>& wanted,
                                            const std::set<std::string>& supported);
};

}  // namespace calverin::detect
