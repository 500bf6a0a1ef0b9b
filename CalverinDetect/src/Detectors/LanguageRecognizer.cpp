#include "calverin/detect/Detectors/LanguageRecognizer.h"

#include <cld2/public/compact_lang_det.h>
#include <cld2/public/encodings.h>

#include <climits>
#include <map>
#include <cstdlib>

namespace CLD2 {
// Declared in the library's internal header; the public one does not carry it.
const char* LanguageCode(Language lang);
}  // namespace CLD2

namespace calverin::detect {
namespace {

// The recogniser's codes where they differ from the identifiers the rest of the engine uses.
std::string identifier(const char* code) {
  // Never destroyed: pool threads may still recognise text while the process exits.
  static const auto* const renamed = new std::map<std::string, std::string>{
      {"zh", "zh-Hans"}, {"zh-Hant", "zh-Hant"}, {"zh-TW", "zh-Hant"}, {"iw", "he"}, {"in", "id"}, {"ji", "yi"}};
  const std::string c = code ? code : "";
  const auto it = renamed->find(c);
  return it == renamed->end() ? c : it->second;
}

// The recogniser allocates and frees about 160 KB of scratch space on every call. With the C
// library's starting thresholds, a free of that size at the top of a thread's heap hands the memory
// back to the system each time, a costly call that stalls every core. Freeing one block larger than
// that (once per process) raises the library's own thresholds above the scratch size, as it does
// after any large block is freed.
void raiseReturnThreshold() {
  static const bool raised = [] {
    void* volatile block = std::malloc(1024 * 1024);
    std::free(block);
    return true;
  }();
  (void)raised;
}

}  // namespace

std::vector<LanguageHypothesis> LanguageRecognizer::hypotheses(std::string_view text, int maximum) {
  std::vector<LanguageHypothesis> out;
  if (maximum <= 0 || text.empty() || text.size() > static_cast<size_t>(INT_MAX)) return out;
  raiseReturnThreshold();
  CLD2::Language language3[3];
  int percent3[3];
  double scores[3];
  int textBytes = 0;
  bool reliable = false;
  int validPrefix = 0;
  CLD2::ExtDetectLanguageSummaryCheckUTF8(text.data(), static_cast<int>(text.size()), true, nullptr, 0, language3,
                                          percent3, scores, nullptr, &textBytes, &reliable, &validPrefix);
  if (validPrefix < static_cast<int>(text.size())) return out;
  for (int i = 0; i < 3 && static_cast<int>(out.size()) < maximum; ++i) {
    if (language3[i] == CLD2::UNKNOWN_LANGUAGE || percent3[i] <= 0) continue;
    out.push_back({identifier(CLD2::LanguageCode(language3[i])), percent3[i] / 100.0});
  }
  return out;
}

}  // namespace calverin::detect
