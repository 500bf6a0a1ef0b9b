#pragma once
// The model-independent half of the span entity recogniser: labels, word splitting, building one
// fixed-size model input and decoding span scores into non-overlapping entities. Also the shared
// vocabulary of both recognisers (words, entities, the recogniser interface).
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <calverin/detect/Models/TextRange.h>

namespace calverin::detect {

// Turns one word into token identifiers (both tokenizers of the recognisers implement it).
class WordEncoder {
public:
  virtual ~WordEncoder() = default;
  virtual std::vector<int32_t> encode(std::string_view word) const = 0;
};

namespace GLiNER {

enum class Label { person, organization, location, address, reference, date, occupation, money };

inline constexpr std::array<Label, 8> allLabels{Label::person,     Label::organization, Label::location,
                                                Label::address,    Label::reference,    Label::date,
                                                Label::occupation, Label::money};
inline constexpr std::array<Label, 4> fourLabels{Label::person, Label::organization, Label::location, Label::address};

std::string_view rawValue(Label label) noexcept;
std::optional<Label> labelFromRaw(std::string_view raw) noexcept;

inline constexpr int maxTokens = 256;
inline constexpr int maxWords = 128;
inline constexpr int maxWidth = 12;
inline constexpr int spanCount = maxWords * maxWidth;  // 1536

// Prompt token ids of the tokenizer the span model was built with.
inline constexpr int32_t startID = 1;
inline constexpr int32_t endID = 2;
inline constexpr int32_t entityMarkerID = 250103;
inline constexpr int32_t separatorID = 250104;

// The word-splitting expression (shared with the student recogniser).
extern const char* const splitterPattern;

struct Word {
  std::string text;
  TextRange range;
  friend bool operator==(const Word&, const Word&) = default;
};

struct Entity {
  Label label = Label::person;
  TextRange range;
  float score = 0;
  friend bool operator==(const Entity&, const Entity&) = default;
};

struct Input {
  std::array<int32_t, maxTokens> inputIDs{};
  std::array<int32_t, maxTokens> attentionMask{};
  std::array<int32_t, maxTokens> wordsMask{};
  int32_t textLength = 0;
  std::array<int32_t, spanCount * 2> spanIndex{};
  std::array<int32_t, spanCount> spanMask{};
  int tokenCount = 0;  // not sent to the model
};

// Words of `text` (UTF-8) with their UTF-16 ranges, in order.
std::vector<Word> words(std::string_view text);

std::vector<int32_t> prompt(const WordEncoder& tokenizer, std::span<const Label> labels);

// None when there are no words, more than 128 words, or more than 256 tokens.
std::optional<Input> input(std::span<const Word> words, const WordEncoder& tokenizer, std::span<const Label> labels);

// Entities of the scores for the same words and labels that built the input. Scores beyond the
// end of `logits` are never read (those candidates are skipped).
std::vector<Entity> decode(std::span<const float> logits, std::span<const Word> words, float threshold,
                           std::span<const Label> labels);

}  // namespace GLiNER

// What a recogniser returns for one text.
struct Reading {
  std::vector<GLiNER::Entity> entities;
  std::vector<TextRange> unread;  // words no model input could take
  // Single words the model leant towards reading as part of a person's name without reaching its
  // threshold. Never findings on their own: a name the model did find is widened over them.
  std::vector<TextRange> nameLeaning = {};
};

// The one operation of both on-device recognisers. May throw.
class EntityRecognizer {
public:
  virtual ~EntityRecognizer() = default;
  virtual Reading read(std::string_view text) const = 0;
};

}  // namespace calverin::detect
