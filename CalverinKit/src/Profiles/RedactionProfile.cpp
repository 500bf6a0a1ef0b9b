/*
 * Turns the settings of a profile into the objects that analyse and redact a document, and into
 * the name of the output file. The configuration, options and rasteriser built here feed
 * makeAnalyser; makePipeline then takes that analyser and reads languages and enabled tiers from
 * it, not from the profile. Naming is separate: a template is filled in first and cleaned and
 * shortened afterwards, so text from the input name passes the same filter as the template.
 */
#include "calverin/kit/Profiles/RedactionProfile.h"

#include <algorithm>
#include <cstdio>

#include <nlohmann/json.hpp>

#include <calverin/pdfsyntax/Limits.h>
#include <calverin/platform/FileWriter.h>

namespace calverin::kit {

using nlohmann::json;

namespace {

std::string calendarDate(RedactionProfile::Date date) {
  // Rounds down instead of towards zero, so an instant one hour before the epoch still falls on
  // the day before it.
  const std::chrono::year_month_day day{std::chrono::floor<std::chrono::days>(date)};
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02u", static_cast<int>(day.year()),
                static_cast<unsigned>(day.month()), static_cast<unsigned>(day.day()));
  return buffer;
}

void replaceAll(std::string& text, std::string_view what, std::string_view with) {
  // An empty pattern is found at every position, and the loop below would never end.
  if (what.empty()) return;
  std::size_t at = 0;
  while ((at = text.find(what, at)) != std::string::npos) {
    text.replace(at, what.size(), with);
    // Steps over the inserted text, so a replacement that contains the pattern is not replaced
    // again without end.
    at += with.size();
  }
}

}  // namespace

std::string fileNameComponent(std::string_view text, std::size_t maximumBytes) {
  std::string out;
  out.reserve(std::min(text.size(), maximumBytes));
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '/' || c == '\\' || c < 0x20 || c == 0x7F) continue;
    // Tests the output, not the position in the input, so dots and spaces also count as leading
    // after dropped characters: "../a" becomes "a".
    if (out.empty() && (c == '.' || c == ' ')) continue;
    out.push_back(ch);
  }
  if (out.size() > maximumBytes) {
    // Steps back over UTF-8 continuation bytes. For "é" (C3 A9) and a maximum of 1, byte 1 is a
    // continuation, the cut moves to 0 and the result is empty; callers must expect that.
    std::size_t cut = maximumBytes;
    while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;  // not inside a character
    out.resize(cut);
  }
  return out;
}

detect::EngineConfiguration RedactionProfile::engineConfiguration() const {
  return detect::EngineConfiguration(enabledTiers, disabledCategories, customRules, recognitionLanguageOverride, {},
                                     4096, 1500, activeRegionCodes);
}

detect::AnalysisOptions RedactionProfile::analysisOptions() const {
  return detect::AnalysisOptions(minimumOCRConfidence, false, false);
}

PDFRasteriser RedactionProfile::rasteriser() const {
  PDFRasteriser r;
  r.defaultDPI = dpi;
  r.nativeDPIRange = {200, 600};
  r.maximumPixelsPerUnit = static_cast<std::int64_t>(pdf::Limits::standard().renderPixels);
  return r;
}

DocumentAnalyser RedactionProfile::makeAnalyser() const {
  // Built once and handed to both the analyser and its engine, so the two work with equal
  // settings.
  const auto configuration = engineConfiguration();
  return DocumentAnalyser(rasteriser(), analysisOptions(), 4, configuration, RecognitionScheduler::shared(),
                          std::make_shared<detect::MurkveilEngine>(configuration));
}

DocumentPipeline RedactionProfile::makePipeline(const DocumentAnalyser& analyser, std::optional<bool> searchable,
                                                std::optional<PDFImageCompression> chosenCompression,
                                                bool keepAllowedDigits,
                                                const std::optional<std::string>& accessibleTitle) const {
  // An argument left empty falls back to the profile's own setting; the compression below follows
  // the same rule.
  const bool isSearchable = searchable.value_or(searchableOutput);
  const auto languages = analyser.recognitionLanguages();
  VerificationPass verification(RecognitionScheduler::shared(), 2, 0.35, 0.2, 0.004);
  std::shared_ptr<const DocumentAnalyser> pipelineAnalyser;
  // The pipeline gets its own shared copy, which does not depend on how long the caller keeps the
  // analyser. Without searchable output or an accessible title the pointer stays null.
  if (isSearchable || accessibleTitle) pipelineAnalyser = std::make_shared<const DocumentAnalyser>(analyser);
  std::optional<Accessibility> accessibility;
  if (accessibleTitle)
    accessibility = Accessibility{*accessibleTitle, languages.empty() ? std::string("en-US") : languages.front()};
  const bool modelRead = analyser.configuration().enabledTiers.count(detect::DetectionTier::fuzzy) > 0;
  // The installed model is looked up only if the analyser runs the fuzzy tier; otherwise, or if
  // none is found, no model record goes into the pipeline.
  const auto model = modelRead ? detect::TextModel::installed() : nullptr;
  DocumentPipeline pipeline({.rasteriser = rasteriser(),
                             .verification = std::move(verification),
                             .compression = chosenCompression.value_or(compression),
                             .recognitionLanguages = languages,
                             .recordInputHash = recordInputHash,
                             .searchableOutput = isSearchable,
                             .analyser = std::move(pipelineAnalyser),
                             .boxWidthStep = boxWidthStep,
                             .keepAllowedDigits = keepAllowedDigits,
                             .accessibility = std::move(accessibility),
                             .archival = false,
                             .textModel = model ? std::optional(model->record()) : std::nullopt});
  return pipeline;
}

std::string RedactionProfile::outputFileName(std::string_view inputName, std::string_view extension, Date date,
                                             const std::optional<std::string>& bates) const {
  // Only the last path component of the input names the output.
  if (const auto slash = inputName.find_last_of('/'); slash != std::string_view::npos)
    inputName.remove_prefix(slash + 1);
  std::string stem(inputName);
  // Only the last extension goes: "letter.v2.pdf" gives "letter.v2". A dot in first place starts
  // no extension, so ".env" stays whole.
  if (const auto dot = stem.find_last_of('.'); dot != std::string::npos && dot > 0) stem.resize(dot);

  std::string result = outputNaming;
  replaceAll(result, "{name}", stem);
  replaceAll(result, "{date}", calendarDate(date));
  if (bates) {
    replaceAll(result, "{bates}", *bates);
  } else {
    // Without a number the placeholder leaves together with one separator, so the bare form must
    // come last. "A {bates} B" loses "{bates} " and becomes "A B"; removing the bare form first
    // would leave two spaces.
    for (const std::string_view form :
         {"{bates} ", " {bates}", "{bates}-", "-{bates}", "{bates}_", "_{bates}", "{bates}"})
      replaceAll(result, form, "");
  }
  if (result.empty()) result = stem;

  const std::string cleanExtension = fileNameComponent(extension, 16);
  // The extension has at most 16 bytes, so the subtraction cannot wrap below zero. With "pdf" the
  // name may take 237 bytes, which makes 241 with the dot.
  std::string name = fileNameComponent(result, 240 - cleanExtension.size());
  // Cleaning can empty the filled template, for instance one made of dots. The stem is tried next,
  // and a fixed word makes sure that the name is not empty.
  if (name.empty()) name = fileNameComponent(stem, 240 - cleanExtension.size());
  if (name.empty()) name = "Redacted";
  return name + "." + cleanExtension;
}

bool RedactionProfile::isAccessRequest() const noexcept {
  return id == "preset.sar" || (reasonCodeSetID && *reasonCodeSetID == "gdpr-access");
}

ProfileRecord RedactionProfile::record() const { return ProfileRecord{id, name, version, allowsUnattendedUse()}; }

}  // namespace calverin::kit
