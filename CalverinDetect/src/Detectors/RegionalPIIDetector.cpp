#include "calverin/detect/Detectors/RegionalPIIDetector.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>

#include <unicode/locid.h>
#include <optional>

#include "Detectors/BlockScan.h"
#include "calverin/detect/Vocabulary/Words.h"
#include "Normalization/TextSupport.h"
#include "calverin/detect/DetectorPacks/DetectorPack.h"
#include "calverin/detect/Detectors/LanguageRecognizer.h"
#include "calverin/detect/Normalization/ScriptNormalizer.h"

namespace calverin::detect {
namespace {

constexpr int labelRadius = 24;
constexpr float labelledFloor = 0.95f;
constexpr float foreignCeiling = 0.7f;
constexpr double languageProbability = 0.5;
constexpr int languageHypotheses = 2;

bool sharesCode(const std::set<std::string>& a, const std::set<std::string>& b) {
  return std::any_of(a.begin(), a.end(), [&](const std::string& c) { return b.count(c) > 0; });
}

// "en_GB.UTF-8@euro" -> "en-GB"; "C" and "POSIX" say nothing.
std::optional<std::string> languageTag(std::string value) {
  for (char stop : {'.', '@'})
    if (auto at = value.find(stop); at != std::string::npos) value.resize(at);
  if (value.empty() || value == "C" || value == "POSIX") return std::nullopt;
  std::replace(value.begin(), value.end(), '_', '-');
  return value;
}

std::string localeVariable() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
    if (const char* v = std::getenv(name); v && *v) return v;
  return {};
}

// Short names that label a scheme only where they stand right before its value ("NIR: ...");
// alone they read as ordinary words too often to count as context.
const std::vector<std::string>& schemeNames(const std::string& specID) {
  static const std::map<std::string, std::vector<std::string>> names = {
      {"fr.nir", {"nir", "n° ss", "no ss", "n° de sécurité sociale", "numéro de sécurité sociale"}},
      {"au.tfn", {"tfn", "tax file no"}},
      {"ca.sin", {"sin", "sin no", "nas"}},
      {"gb.nhs_number", {"nhs", "nhs no", "nhs number", "nhs-nummer"}},
  };
  static const std::vector<std::string> none;
  const auto it = names.find(specID);
  return it == names.end() ? none : it->second;
}

// Forms of a scheme that are just as often something else count only after a label: an NHS
// number written 3-3-4 with hyphens is also a common way to write a phone number.
bool needsLabel(const std::string& specID, const icu::UnicodeString& searched, const Utf16Range& match) {
  return specID == "gb.nhs_number" && searched.tempSubString(match.location, match.length).indexOf(u'-') >= 0;
}

// Forms of a scheme that are its own wherever they stand: the German tax number printed in its
// groups of two and three digits ("47 036 892 816") with its check digit holding is no other
// scheme's number, so it is found in a document of any region.
bool ownFormAnywhere(const std::string& specID, const icu::UnicodeString& searched, const Utf16Range& match) {
  return specID == "de.steuer_id" && searched.tempSubString(match.location, match.length).indexOf(u' ') >= 0;
}

}  // namespace

bool RegionalPIIDetector::namedRightBefore(const icu::UnicodeString& text, int32_t valueStart,
                                           const std::vector<std::string>& labels) {
  // What stands before the value on its line, lower-cased, without the colon, number sign or
  // "number" word that may close the label.
  int32_t from = valueStart;
  int32_t lineStart = valueStart;
  while (lineStart > 0 && text.charAt(lineStart - 1) != u'\n' && valueStart - lineStart < 60) --lineStart;
  icu::UnicodeString before = text.tempSubStringBetween(lineStart, from);
  before.toLower(icu::Locale::getRoot());
  std::string head;
  before.toUTF8String(head);
  const auto trim = [&] {
    while (!head.empty() && (head.back() == ' ' || head.back() == '\t' || head.back() == ':' || head.back() == '#' ||
                             head.back() == '.' || head.back() == '='))
      head.pop_back();
  };
  trim();
  for (const char* closing : {" number", " no", " nr", " num", " n°", " nummer", " numéro"}) {
    const std::string c = closing;
    if (head.size() > c.size() && head.compare(head.size() - c.size(), c.size(), c) == 0) {
      std::string shorter = head.substr(0, head.size() - c.size());
      for (const auto& label : labels)
        if (shorter.size() >= label.size() &&
            shorter.compare(shorter.size() - label.size(), label.size(), label) == 0 &&
            (shorter.size() == label.size() ||
             !std::isalnum(static_cast<unsigned char>(shorter[shorter.size() - label.size() - 1]))))
          return true;
    }
  }
  for (const auto& label : labels) {
    if (label.empty() || head.size() < label.size()) continue;
    if (head.compare(head.size() - label.size(), label.size(), label) != 0) continue;
    const size_t at = head.size() - label.size();
    if (at == 0 || !std::isalnum(static_cast<unsigned char>(head[at - 1]))) return true;
  }
  return false;
}

const std::string& RegionalPIIDetector::id() const noexcept {
  static const std::string name = "RegionalPIIDetector";
  return name;
}

std::vector<std::string> RegionalPIIDetector::environmentPreferredLanguages() {
  std::vector<std::string> out;
  if (const char* list = std::getenv("LANGUAGE"); list && *list) {
    std::string all = list;
    size_t from = 0;
    while (from <= all.size()) {
      const size_t to = std::min(all.find(':', from), all.size());
      if (auto tag = languageTag(all.substr(from, to - from))) out.push_back(*tag);
      from = to + 1;
    }
  }
  if (out.empty())
    if (auto tag = languageTag(localeVariable())) out.push_back(*tag);
  return out;
}

std::string RegionalPIIDetector::environmentRegion() {
  const auto tag = languageTag(localeVariable());
  if (!tag) return {};
  const auto dash = tag->find('-');
  if (dash == std::string::npos) return {};
  std::string region = tag->substr(dash + 1);
  for (char& c : region) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return region;
}

const std::vector<std::string>& RegionalPIIDetector::anchorLabels() {
  static const std::vector<std::string> labels = [] {
    const std::vector<std::string>& source = vocabulary::orderedList("form-labels-identity-document");
    std::vector<std::string> kept;
    for (const auto& label : source) {
      const bool ascii = std::all_of(label.begin(), label.end(), [](char c) { return (c & 0x80) == 0; });
      // Short ASCII labels ("ssn", "nie") read as ordinary words too often to count everywhere.
      if (!ascii || text::characterCount(label) > 3) kept.push_back(label);
    }
    return kept;
  }();
  return labels;
}

std::string RegionalPIIDetector::searchText(const std::string& normalisedText) {
  const icu::UnicodeString s = text::u16(normalisedText);
  bool anyMapped = false;
  for (int32_t i = 0; i < s.length() && !anyMapped; i = s.moveIndex32(i, 1))
    anyMapped = ScriptNormalizer::mapped(s.char32At(i)).has_value();
  if (!anyMapped) return normalisedText;

  const auto bounds = text::graphemeBounds(s);
  const size_t count = bounds.size() - 1;
  icu::UnicodeString out;
  for (size_t k = 0; k < count; ++k) {
    const int32_t start = bounds[k], end = bounds[k + 1];
    const UChar32 first = s.char32At(start);
    const bool single = U16_LENGTH(first) == end - start;
    if ((first == 0x0660 || first == 0x06F0) && k > 0) {
      const UChar32 before = s.char32At(bounds[k - 1]);
      const bool afterAsciiDigit = bounds[k] - bounds[k - 1] == 1 && before >= '0' && before <= '9';
      const bool endsNumber = k + 1 == count || !text::isNumeric(s.char32At(bounds[k + 1]));
      if (afterAsciiDigit && endsNumber) {
        out.append(u'.');
        continue;
      }
    }
    if (single) {
      if (auto m = ScriptNormalizer::mapped(first)) {
        out.append(*m);
        continue;
      }
    }
    out.append(s, start, end - start);
  }
  return text::u8(out);
}

std::set<std::string> RegionalPIIDetector::documentRegions(const OCRResult& ocrResult) {
  std::set<std::string> regions;
  const icu::UnicodeString full = text::u16(ocrResult.fullText);
  for (int32_t i = 0; i < full.length(); i = full.moveIndex32(i, 1)) {
    const UChar32 c = full.char32At(i);
    bool added = false;
    if ((c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF)) {
      for (const char* r : {"CN", "TW", "HK", "MO"}) added |= regions.insert(r).second;
    } else if (c >= 0x0600 && c <= 0x06FF) {
      added = regions.insert("EG").second;
    }
    if (added && regions.size() >= 5) break;
  }
  for (const auto& h : LanguageRecognizer::hypotheses(ocrResult.fullText, languageHypotheses))
    if (h.probability >= languageProbability)
      for (auto& r : PackRegistry::regions(h.language)) regions.insert(std::move(r));
  return regions;
}

std::vector<DetectionResult> RegionalPIIDetector::preferringDocumentRegions(
    const std::vector<Claim>& claims, const std::set<std::string>& documentRegions) {
  auto sameFinding = [](const DetectionResult& a, const DetectionResult& b) {
    return a.matchedText().value_or("") == b.matchedText().value_or("") && a.bounds() == b.bounds();
  };
  std::vector<const DetectionResult*> preferred;
  for (const auto& c : claims)
    if (!c.labelled && sharesCode(c.regions, documentRegions)) preferred.push_back(&c.result);
  std::vector<DetectionResult> out;
  for (const auto& c : claims) {
    const bool isPreferred = std::any_of(preferred.begin(), preferred.end(),
                                         [&](const DetectionResult* p) { return sameFinding(*p, c.result); });
    if (c.labelled || !isPreferred || sharesCode(c.regions, documentRegions)) out.push_back(c.result);
  }
  return out;
}

std::vector<DetectionResult> RegionalPIIDetector::detect(const PageImage&, const OCRResult* ocrResult,
                                                         const EngineConfiguration& configuration,
                                                         std::stop_token stop) const {
  if (!ocrResult) return {};
  const OCRResult& ocr = *ocrResult;

  std::vector<std::string> languages = configuration.languageHints;
  if (configuration.recognitionLanguageOverride)
    languages.insert(languages.end(), configuration.recognitionLanguageOverride->begin(),
                     configuration.recognitionLanguageOverride->end());
  std::set<std::string> documentSet = PackRegistry::languageRegionCodes(languages);
  for (auto& r : documentRegions(ocr)) documentSet.insert(r);
  if (configuration.activeRegionCodes)
    documentSet.insert(configuration.activeRegionCodes->begin(), configuration.activeRegionCodes->end());
  std::set<std::string> activeSet = documentSet;
  const auto preferredLanguages =
      locale_.preferredLanguages ? *locale_.preferredLanguages : environmentPreferredLanguages();
  const auto region = locale_.region ? *locale_.region : environmentRegion();
  for (auto& r : PackRegistry::derivedRegionCodes(preferredLanguages, region)) activeSet.insert(r);

  // Built once per block, not per pattern. A long text's word boundaries are found in one pass for
  // every pattern: most patterns start at one, and on a long text with few of them only those
  // places are tried. Most texts map to themselves: the block's own text (and its boundaries) then
  // serves both searches.
  struct BlockTexts {
    const icu::UnicodeString* normalised = nullptr;
    std::optional<icu::UnicodeString> mapped;
    std::optional<WordBoundaries> normalisedBoundaries;
    std::optional<WordBoundaries> mappedBoundaries;
  };
  std::vector<BlockTexts> texts(ocr.textBlocks.size());
  for (size_t i = 0; i < ocr.textBlocks.size(); ++i) {
    const TextBlock& block = ocr.textBlocks[i];
    BlockTexts& t = texts[i];
    t.normalised = &block.normalisedText16();
    std::string mapped = searchText(block.normalisedText());
    if (mapped != block.normalisedText()) t.mapped = text::u16(mapped);
    if (t.normalised->length() >= WordBoundaries::worthFrom) t.normalisedBoundaries.emplace(*t.normalised);
    if (t.mapped && t.mapped->length() >= WordBoundaries::worthFrom) t.mappedBoundaries.emplace(*t.mapped);
  }

  std::vector<Claim> claims;
  // Where each claim stands (block and range in its searched text) and whether its own scheme's
  // label stands right before it.
  struct Place {
    size_t block;
    Utf16Range range;
    bool named;
  };
  std::vector<Place> places;
  for (const auto& pack : PackRegistry::allPacks()) {
    if (stop.stop_requested()) break;
    const std::set<std::string> packRegions(pack.regionCodes.begin(), pack.regionCodes.end());
    const bool foreign = !sharesCode(packRegions, activeSet);
    for (const auto& spec : pack.patterns) {
      if (configuration.disabledCategories.count(spec.category)) continue;
      const RegexPtr re = scan::compiled(spec.rawPattern);
      if (!re) continue;
      const RegularExpression::Validator validate = [&spec](const icu::UnicodeString& m) {
        return spec.accepts(text::u8(m));
      };
      // The label list is built only for a pattern that matched somewhere.
      std::vector<std::string> keywords;

      RegularExpression::Lease lease(*re);  // one matcher for every block
      for (size_t i = 0; i < ocr.textBlocks.size(); ++i) {
        const TextBlock& block = ocr.textBlocks[i];
        const bool mapped = spec.normalizeInput && texts[i].mapped;
        const icu::UnicodeString& searched = mapped ? *texts[i].mapped : *texts[i].normalised;
        const auto& boundaries = mapped ? texts[i].mappedBoundaries : texts[i].normalisedBoundaries;
        const auto matches =
            re->validatedMatches(searched, false, validate, &lease, boundaries ? &*boundaries : nullptr);
        if (matches.empty()) continue;
        if (keywords.empty()) {
          keywords = spec.contextKeywords;
          keywords.insert(keywords.end(), anchorLabels().begin(), anchorLabels().end());
        }
        const auto searchedBounds = text::graphemeBounds(searched);
        for (const Utf16Range& r : matches) {
          // A scheme's value has its own length: nine of the eleven digits of "47 036 892 150", or
          // figures of neighbouring cells of a table, are no value of it.
          if (scan::cutFromLongerNumber(searched, r)) continue;
          std::vector<std::string> names = spec.contextKeywords;
          const auto& extra = schemeNames(spec.id);
          names.insert(names.end(), extra.begin(), extra.end());
          const bool named = namedRightBefore(searched, r.location, names);
          const bool labelled =
              named || scan::isLabelled(ocr, static_cast<int>(i), searched, r.location, keywords, labelRadius);
          if (!labelled && needsLabel(spec.id, searched, r)) continue;
          const float minimum = static_cast<float>(spec.minimumConfidence);
          float confidence;
          std::optional<DetectionTier> tierOverride;
          if (labelled) {
            confidence = std::max(labelledFloor, minimum);
            if (tier(spec.category) == DetectionTier::fuzzy) tierOverride = DetectionTier::deterministic;
          } else if (foreign) {
            if (!spec.firesAnywhere && !ownFormAnywhere(spec.id, searched, r)) continue;
            confidence = std::min(minimum, foreignCeiling);
            tierOverride = DetectionTier::fuzzy;
          } else if (!spec.contextKeywords.empty()) {
            if (!spec.contextlessConfidence) continue;
            confidence = static_cast<float>(*spec.contextlessConfidence);
            tierOverride = spec.tier;
          } else {
            confidence = minimum;
            tierOverride = spec.tier;
          }

          // The same character offsets in the block's own text, limited to its end.
          const int32_t count = block.textCharacterCount();
          const CharRange range{std::min(text::charIndexFloor(searchedBounds, r.location), count),
                                std::min(text::charIndexCeil(searchedBounds, r.end()), count)};
          Rect bounds = block.bounds();
          if (ocr.boundsResolver)
            if (auto tight = ocr.boundsResolver->tightBounds(range, static_cast<int>(i))) bounds = *tight;

          places.push_back(Place{i, r, named});
          claims.push_back(Claim{
              DetectionResult(DetectionResult::freshID(), spec.category, bounds, confidence,
                              text::u8(searched, r.location, r.end()), "RegionalPIIDetector." + spec.id, tierOverride),
              packRegions, labelled});
        }
      }
    }
  }
  // The label decides between schemes that share a form: after "TFN:" nine digits are a tax file
  // number even where they also pass the Canadian check, after "NIR:" fifteen digits are a NIR
  // and no device number.
  std::vector<Claim> decided;
  for (size_t c = 0; c < claims.size(); ++c) {
    const bool otherNamed = std::any_of(places.begin(), places.end(), [&](const Place& p) {
      const size_t k = static_cast<size_t>(&p - places.data());
      return k != c && p.named && !places[c].named && p.block == places[c].block &&
             claims[k].result.category() != claims[c].result.category() && p.range.location < places[c].range.end() &&
             places[c].range.location < p.range.end();
    });
    if (!otherNamed) decided.push_back(std::move(claims[c]));
  }
  return preferringDocumentRegions(decided, documentSet);
}

}  // namespace calverin::detect
