/*
 * Prepares text for a span-scoring entity model and turns its scores back into entities. words()
 * splits the text, input() lays out the label prompt and the words as fixed-size arrays, and
 * decode() reads the resulting logits. input() and decode() must be given the same words and
 * labels in the same order, because scores are found by position alone.
 */
#include <calverin/detect/TextModel/GLiNER.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>

#include <unicode/regex.h>
#include <unicode/unistr.h>

namespace calverin::detect::GLiNER {

// The first branch takes letters, digits and underscores with inner hyphens; the second takes any
// other single character that is not a listed space or control. "Anne-Marie, 42" gives
// "Anne-Marie", "," and "42".
const char* const splitterPattern =
    "[\\p{L}\\p{N}_]+(?:[-_][\\p{L}\\p{N}_]+)*|[^\\t\\n\\x{0B}\\f\\r\\x{1C}-\\x{1F} "
    "\\x{85}\\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}]";

namespace {

// The order must match both the Label values, which rawValue() uses as indexes, and allLabels,
// which labelFromRaw() reads at the same position.
constexpr std::array<std::string_view, 8> kRaw{"person",           "organization", "location",   "address",
                                               "reference number", "date",         "occupation", "amount of money"};

const icu::RegexPattern& splitter() {
  static const std::unique_ptr<icu::RegexPattern> pattern = [] {
    UErrorCode status = U_ZERO_ERROR;
    UParseError parse{};
    std::unique_ptr<icu::RegexPattern> p(
        icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(splitterPattern), 0, parse, status));
    if (U_FAILURE(status)) throw std::logic_error("word splitter does not compile");
    return p;
  }();
  return *pattern;
}

}  // namespace

std::string_view rawValue(Label label) noexcept { return kRaw[static_cast<size_t>(label)]; }

std::optional<Label> labelFromRaw(std::string_view raw) noexcept {
  for (size_t i = 0; i < kRaw.size(); ++i)
    if (kRaw[i] == raw) return allLabels[i];
  return std::nullopt;
}

// Each word carries its text as UTF-8 but its range in UTF-16 units, so the ranges must not be
// used to index the input bytes.
std::vector<Word> words(std::string_view text) {
  std::vector<Word> out;
  const icu::UnicodeString u =
      icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  if (u.isEmpty()) return out;
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> m(splitter().matcher(u, status));
  if (U_FAILURE(status)) return out;
  while (m->find(status) && U_SUCCESS(status)) {
    const int32_t start = m->start(status);
    const int32_t end = m->end(status);
    std::string s;
    u.tempSubStringBetween(start, end).toUTF8String(s);
    out.push_back(Word{std::move(s), TextRange{start, end}});
  }
  return out;
}

// The layout is the start id, then a marker and the label's tokens for each label, then the
// separator. Labels are encoded word by word, so "reference number" makes two encode() calls.
std::vector<int32_t> prompt(const WordEncoder& tokenizer, std::span<const Label> labels) {
  std::vector<int32_t> ids{startID};
  for (Label label : labels) {
    ids.push_back(entityMarkerID);
    const std::string_view raw = rawValue(label);
    size_t pos = 0;
    while (pos <= raw.size()) {
      // At the last word find() returns npos, which min() turns into the end of the label. pos
      // then becomes size + 1 and the loop stops.
      const size_t space = std::min(raw.find(' ', pos), raw.size());
      if (space > pos) {
        const auto t = tokenizer.encode(raw.substr(pos, space - pos));
        ids.insert(ids.end(), t.begin(), t.end());
      }
      pos = space + 1;
    }
  }
  ids.push_back(separatorID);
  return ids;
}

// Gives nothing for an empty list, too many words or too many tokens; it never truncates, so the
// caller has to pass shorter pieces.
std::optional<Input> input(std::span<const Word> words, const WordEncoder& tokenizer, std::span<const Label> labels) {
  if (words.empty() || words.size() > static_cast<size_t>(maxWords)) return std::nullopt;
  std::vector<int32_t> ids = prompt(tokenizer, labels);
  std::vector<int32_t> mask(ids.size(), 0);
  for (size_t w = 0; w < words.size(); ++w) {
    const auto t = tokenizer.encode(words[w].text);
    for (size_t k = 0; k < t.size(); ++k) {
      ids.push_back(t[k]);
      // Only a word's first token carries its number, counted from 1. If the first word has three
      // tokens, the mask reads 1, 0, 0; prompt tokens and the end id are 0 as well.
      mask.push_back(k == 0 ? static_cast<int32_t>(w + 1) : 0);
    }
    if (ids.size() > static_cast<size_t>(maxTokens)) return std::nullopt;  // cannot fit any more
  }
  ids.push_back(endID);
  mask.push_back(0);
  // The end id may be the one that exceeds the limit, so the length is tested again before copying
  // into the arrays.
  if (ids.size() > static_cast<size_t>(maxTokens)) return std::nullopt;

  Input in;
  in.tokenCount = static_cast<int>(ids.size());
  std::copy(ids.begin(), ids.end(), in.inputIDs.begin());
  std::copy(mask.begin(), mask.end(), in.wordsMask.begin());
  std::fill_n(in.attentionMask.begin(), in.tokenCount, 1);
  const int count = static_cast<int>(words.size());
  in.textLength = count;
  for (int w = 0; w < count; ++w) {
    for (int k = 0; k < maxWidth; ++k) {
      // Every word owns maxWidth consecutive slots, one per span length. decode() computes the
      // same position.
      const int pair = w * maxWidth + k;
      in.spanIndex[static_cast<size_t>(pair) * 2] = w;
      in.spanIndex[static_cast<size_t>(pair) * 2 + 1] = w + k;
      // Spans running past the last word keep their slot but are masked out: with three words, w =
      // 2 and k = 1 would end at word 3, so the mask is 0.
      in.spanMask[static_cast<size_t>(pair)] = (w + k < count) ? 1 : 0;
    }
  }
  return in;
}

// Picks spans greedily, best score first, and drops those that overlap one already accepted. The
// entities come back in text order.
std::vector<Entity> decode(std::span<const float> logits, std::span<const Word> words, float threshold,
                           std::span<const Label> labels) {
  struct Candidate {
    int start, end, label;
    float score;
  };
  const int count = static_cast<int>(words.size());
  const int labelCount = static_cast<int>(labels.size());
  std::vector<Candidate> candidates;
  for (int w = 0; w < count; ++w) {
    for (int k = 0; k < maxWidth && w + k < count; ++k) {
      for (int c = 0; c < labelCount; ++c) {
        const size_t index = static_cast<size_t>((w * maxWidth + k) * labelCount + c);
        if (index >= logits.size()) continue;
        // The sigmoid turns a logit into a score between 0 and 1, with 0 giving 0.5. A score equal
        // to the threshold is not enough.
        const float score = 1.0f / (1.0f + std::exp(-logits[index]));
        if (std::isnan(score) || !(score > threshold)) continue;
        candidates.push_back({w, w + k, c, score});
      }
    }
  }
  // Being stable, the sort lets equal scores keep the loop order: earlier start, then shorter
  // span, then earlier label.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& a, const Candidate& b) { return a.score > b.score; });
  std::vector<Candidate> accepted;
  for (const auto& c : candidates) {
    // Ends are inclusive, so spans over words 0–1 and 1–2 collide at word 1. Nested spans are
    // refused too, whatever their labels.
    const bool free = std::all_of(accepted.begin(), accepted.end(),
                                  [&](const Candidate& a) { return a.end < c.start || a.start > c.end; });
    if (free) accepted.push_back(c);
  }
  std::stable_sort(accepted.begin(), accepted.end(),
                   [](const Candidate& a, const Candidate& b) { return a.start < b.start; });
  std::vector<Entity> out;
  out.reserve(accepted.size());
  // The range runs from the start of the first word to the end of the last, so it includes the
  // spaces between them.
  for (const auto& a : accepted)
    out.push_back(Entity{
        labels[static_cast<size_t>(a.label)],
        TextRange{words[static_cast<size_t>(a.start)].range.lower, words[static_cast<size_t>(a.end)].range.upper},
        a.score});
  return out;
}

}  // namespace calverin::detect::GLiNER
