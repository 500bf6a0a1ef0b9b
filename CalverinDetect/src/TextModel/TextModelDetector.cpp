#include <calverin/detect/TextModel/TextModelDetector.h>

#include <algorithm>
#include <set>

#include <unicode/uchar.h>

#include <calverin/detect/Detectors/LegalReferences.h>
#include <calverin/detect/Detectors/ValuePropagator.h>
#include <calverin/detect/TextModel/CapitalsSecondLook.h>
#include <calverin/detect/TextModel/FormulaSymbols.h>
#include <calverin/detect/TextModel/NameWidening.h>
#include <calverin/platform/Text.h>

namespace calverin::detect {

namespace {

// The grapheme range of a UTF-16 range, when both ends fall on character boundaries.
std::optional<CharRange> characterRange(const platform::text::GraphemeIndex& index, TextRange range) {
  if (range.lower < 0 || range.upper < range.lower) return std::nullopt;
  if (!index.isBoundary(range.lower) || !index.isBoundary(range.upper)) return std::nullopt;
  const auto start = index.graphemeIndex(range.lower);
  const auto end = index.graphemeIndex(range.upper);
  if (!start || !end) return std::nullopt;
  return CharRange{static_cast<int32_t>(*start), static_cast<int32_t>(*end)};
}

DetectionResult unreadFinding(const Rect& bounds) {
  return DetectionResult(DetectionResult::freshID(), PIICategory::unreadText, bounds, 0.5f, std::nullopt,
                         TextModel::unreadDetectorID, std::nullopt);
}

// Categories the model reads itself, or whose words it needs to see to read a name beside them.
bool readByTheModel(PIICategory category) {
  switch (category) {
    case PIICategory::personalName:
    case PIICategory::organisationName:
    case PIICategory::locationName:
    case PIICategory::postalAddress:
    case PIICategory::streetAddress:
    case PIICategory::dateTimestamp:
    case PIICategory::dateOfBirth:
    case PIICategory::unreadText:
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string TextModelDetector::masked(const std::string& text, const std::vector<DetectionResult>& known) {
  const icu::UnicodeString original = platform::text::toUtf16(text);
  icu::UnicodeString text16 = original;
  std::optional<platform::text::GraphemeIndex> characters;
  std::set<std::string> done;
  bool changed = false;
  const auto mask = [&](int32_t from, int32_t to) {
    // Spaces stay, so the model still sees where the value's groups part.
    for (int32_t i = from; i < to; ++i)
      if (!u_isUWhiteSpace(text16.charAt(i))) text16.setCharAt(i, u'\u2588');
    changed = true;
  };
  for (const auto& finding : known) {
    if (readByTheModel(finding.category()) || !finding.matchedText() || finding.matchedText()->empty()) continue;
    if (!done.insert(*finding.matchedText()).second) continue;
    const auto ranges = ValuePropagator::occurrences(*finding.matchedText(), text, false);
    if (!ranges.empty()) {
      if (!characters) characters.emplace(original);
      for (const auto& r : ranges) {
        const auto from = characters->utf16Offset(static_cast<size_t>(r.start));
        const auto to = characters->utf16Offset(static_cast<size_t>(r.end));
        if (from && to) mask(*from, *to);
      }
      continue;
    }
    // Found in another reading of the line (a scan's "NL89" read again as "NL39"): the page text
    // holds it with a few characters changed.
    for (const auto& [from, to] : nearOccurrences(original, platform::text::toUtf16(*finding.matchedText())))
      mask(from, to);
  }
  return changed ? platform::text::toUtf8(text16) : text;
}

std::vector<std::pair<int32_t, int32_t>> TextModelDetector::nearOccurrences(const icu::UnicodeString& text,
                                                                            const icu::UnicodeString& value) {
  std::vector<std::pair<int32_t, int32_t>> out;
  const int32_t n = value.length();
  int letters = 0;
  for (int32_t k = 0; k < n; ++k)
    if (!u_isUWhiteSpace(value.charAt(k))) ++letters;
  // Short values would match ordinary words; long ones may differ in one character in six.
  if (letters < 8) return out;
  const int allowed = std::max(1, letters / 6);
  const auto wordCharacter = [](UChar32 c) { return u_isalnum(c) != 0; };
  for (int32_t at = 0; at + n <= text.length();) {
    int differences = 0;
    bool fits = true;
    for (int32_t k = 0; k < n && fits; ++k) {
      const char16_t a = text.charAt(at + k), b = value.charAt(k);
      if (u_isUWhiteSpace(a) != u_isUWhiteSpace(b))
        fits = false;
      else if (u_foldCase(a, U_FOLD_CASE_DEFAULT) != u_foldCase(b, U_FOLD_CASE_DEFAULT) && ++differences > allowed)
        fits = false;
    }
    if (fits && (at > 0 && wordCharacter(text.charAt(at - 1)))) fits = false;
    if (fits && (at + n < text.length() && wordCharacter(text.charAt(at + n)))) fits = false;
    if (fits) {
      out.emplace_back(at, at + n);
      at += n;
    } else {
      ++at;
    }
  }
  return out;
}

TextModelDetector::TextModelDetector(std::shared_ptr<const TextModel> model) : model_(std::move(model)) {}

std::optional<PIICategory> TextModelDetector::category(GLiNER::Label label) noexcept {
  switch (label) {
    case GLiNER::Label::person:
      return PIICategory::personalName;
    case GLiNER::Label::organization:
      return PIICategory::organisationName;
    case GLiNER::Label::location:
      return PIICategory::locationName;
    case GLiNER::Label::address:
      return PIICategory::postalAddress;
    case GLiNER::Label::reference:
      return PIICategory::idNumber;
    case GLiNER::Label::date:
      return PIICategory::dateTimestamp;
    case GLiNER::Label::occupation:
    case GLiNER::Label::money:
      return std::nullopt;
  }
  return std::nullopt;
}

std::vector<DetectionResult> TextModelDetector::detect(const PageImage&, const OCRResult* ocrResult,
                                                       const EngineConfiguration& configuration,
                                                       std::stop_token) const {
  if (!ocrResult) return {};
  return detect(*ocrResult, configuration, {});
}

std::vector<DetectionResult> TextModelDetector::detect(const OCRResult& ocr, const EngineConfiguration& configuration,
                                                       const std::vector<DetectionResult>& known) const {
  const OCRResult* ocrResult = &ocr;
  std::vector<DetectionResult> out;
  if (!model_) return out;
  if (!configuration.enabledTiers.contains(DetectionTier::fuzzy)) return out;
  const auto& record = model_->record();
  std::vector<GLiNER::Label> reported =
      record.active ? *record.active : std::vector<GLiNER::Label>(GLiNER::fourLabels.begin(), GLiNER::fourLabels.end());
  const std::string& text = ocrResult->normalisedText;
  const icu::UnicodeString text16 = platform::text::toUtf16(text);
  const platform::text::GraphemeIndex characters(text16);
  const auto legal = LegalReferences::ranges(text16);

  // The model reads the masked text; places and matched texts come from the page's own text,
  // which has the same length in UTF-16 units.
  const std::string forModel = masked(text, known);
  Reading reading = model_->network().read(forModel);
  for (const auto& range : reading.unread) {
    std::optional<Rect> box;
    if (const auto r = characterRange(characters, range)) box = ocrResult->boundingBox(*r, text, ocrResult->textBlocks);
    out.push_back(unreadFinding(box.value_or(TextModel::unplacedBounds)));
  }
  if (configuration.capitalsSecondLook)
    reading.entities = CapitalsSecondLook::read(forModel, reading.entities, model_->network());
  // A name's parts the model left out (the given name before a surname it found, the surname after
  // an author's given name it read as a place) would stay readable beside the fill.
  // A capitalised common word starting a line is not a name on its own ("Grievance", "New"), and
  // punctuation, numbers, labels and names run over a line end are no names at all.
  {
    const icu::UnicodeString read16 = forModel == text ? text16 : platform::text::toUtf16(forModel);
    // Junk is judged on the page's own text, as a reader sees it; a place read inside a name is
    // part of that name.
    // What the filters take out but the page confirms as a name elsewhere comes back.
    const auto widened = NameWidening::widen(
        read16, NameWidening::namesAfterTitles(read16, NameWidening::authorsReadAsPlaces(read16, reading.entities)),
        reading.nameLeaning);
    const auto kept = NameWidening::withoutJunk(
        text16, NameWidening::wholeAddresses(text16, NameWidening::withoutCapitalisedCommonWords(read16, widened)));
    // The places the pattern detectors found, where they stand in the text.
    std::vector<TextRange> addresses, dates;
    for (const auto& k : known) {
      const bool address = k.category() == PIICategory::postalAddress;
      const bool date = k.category() == PIICategory::dateTimestamp || k.category() == PIICategory::dateOfBirth;
      if ((!address && !date) || !k.matchedText() || k.matchedText()->empty()) continue;
      const icu::UnicodeString value = platform::text::toUtf16(*k.matchedText());
      for (int32_t at = text16.indexOf(value); at >= 0; at = text16.indexOf(value, at + value.length()))
        (address ? addresses : dates).push_back(TextRange{at, at + value.length()});
    }
    // The page's cells with the cell right of them on their line, where the blocks lie in the text
    // one after another.
    std::vector<std::pair<TextRange, TextRange>> rows;
    {
      int32_t at = 0;
      std::vector<TextRange> placed;
      for (const auto& block : ocrResult->textBlocks) {
        const icu::UnicodeString& b = block.normalisedText16();
        if (text16.compare(at, b.length(), b) != 0) {
          placed.clear();
          break;
        }
        placed.push_back(TextRange{at, at + b.length()});
        at += b.length() + 1;
      }
      const auto& blocks = ocrResult->textBlocks;
      for (size_t i = 0; i + 1 < placed.size(); ++i) {
        const Rect& l = blocks[i].bounds();
        const Rect& r = blocks[i + 1].bounds();
        const bool sameLine = std::abs(l.midY() - r.midY()) < 0.5 * std::min(l.height, r.height);
        if (sameLine && r.minX() >= l.maxX() && blocks[i].quarterTurns() == blocks[i + 1].quarterTurns())
          rows.emplace_back(placed[i], placed[i + 1]);
      }
    }
    reading.entities = NameWidening::withoutNoteMarks(
        text16,
        NameWidening::withoutRoleWords(
            text16,
            NameWidening::withoutRowLabels(
                text16,
                NameWidening::withoutPlacesReadAsNames(
                    text16, NameWidening::withoutPlacesInNames(NameWidening::withConfirmedNames(text16, widened, kept)),
                    addresses, dates),
                rows)));
    // Symbols of a formula, a figure's labels and "Fig. 3" are no names.
    reading.entities = FormulaSymbols::withoutFormulaSymbols(text16, std::move(reading.entities));
    // A person found once is found in every form the page writes the name in.
    reading.entities =
        NameWidening::otherWrittenForms(text16, NameWidening::namesInMailHeaders(text16, reading.entities));
    // A piece of an address the patterns found whole ("Allee 101" of "Wilhelmshöher Allee 101 /
    // 34121 Kassel") is that address, not a value of its own.
    std::erase_if(reading.entities, [&](const GLiNER::Entity& e) {
      return e.label == GLiNER::Label::address &&
             std::any_of(addresses.begin(), addresses.end(), [&](const TextRange& a) {
               return a.lower <= e.range.lower && e.range.upper <= a.upper &&
                      (a.lower < e.range.lower || e.range.upper < a.upper);
             });
    });
  }

  std::vector<DetectionResult> entities;
  for (const auto& e : reading.entities) {
    if (std::find(reported.begin(), reported.end(), e.label) == reported.end()) continue;
    const auto cat = category(e.label);
    if (!cat) continue;
    const auto r = characterRange(characters, e.range);
    std::optional<Rect> box;
    if (r) {
      if (e.label == GLiNER::Label::reference) {
        const bool insideLegal = std::any_of(legal.begin(), legal.end(), [&](const Utf16Range& l) {
          return e.range.overlaps(TextRange{l.location, l.end()});
        });
        if (insideLegal) continue;  // legal references have a detector of their own
      }
      box = ocrResult->boundingBox(ValuePropagator::withGluedPunctuation(*r, text16, characters.boundaries()), text16,
                                   characters.boundaries(), ocrResult->textBlocks);
    }
    if (!box) {
      // Text the model marked but that cannot be placed is not dropped: the reviewer is told
      // that something on this page went unredacted, as for unread words.
      out.push_back(unreadFinding(TextModel::unplacedBounds));
      continue;
    }
    std::string matched;
    text16.tempSubStringBetween(e.range.lower, e.range.upper).toUTF8String(matched);
    entities.emplace_back(DetectionResult::freshID(), *cat, *box, e.score, std::move(matched),
                          record.id + "." + std::string(rawValue(*cat)), DetectionTier::fuzzy);
  }
  for (auto& e : entities) out.push_back(std::move(e));
  return out;
}

}  // namespace calverin::detect
