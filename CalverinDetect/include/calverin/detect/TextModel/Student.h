#pragma once
// The token-classification recogniser: words tagged with one of 33 classes (outside, or begin /
// inside / last / single of one of the eight labels).
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include <calverin/detect/TextModel/BytePairTokenizer.h>
#include <calverin/detect/TextModel/GLiNER.h>
#include <calverin/detect/TextModel/NeuralNetwork.h>

namespace calverin::detect {

namespace Student {

inline constexpr int classCount = 33;
inline constexpr int sequenceLength = 512;
inline constexpr int32_t startID = 2;
inline constexpr int32_t endID = 1;
inline constexpr int windowBudget = 510;
inline constexpr int windowWords = 250;
inline constexpr int windowOverlap = 50;

struct Span {
  int first = 0;
  int last = 0;
  GLiNER::Label label = GLiNER::Label::person;
  float score = 0;
  friend bool operator==(const Span&, const Span&) = default;
};

struct Tagged {
  int tag = 0;
  float probability = 0;
  float personShare = 0;  // the summed probability of the four person classes
  float labelShare = 0;   // the summed probability of the four classes of the winning label
};

// A word whose person classes together reach this share leans towards being part of a name.
inline constexpr float nameLeaningShare = 0.15f;

std::vector<GLiNER::Word> words(std::string_view text);

struct Layout {
  std::vector<int32_t> ids;
  std::vector<int> firsts;
};
Layout input(const std::vector<std::vector<int32_t>>& wordTokens);

Tagged top(std::span<const float> scores);
std::vector<Span> decode(const std::vector<int>& tags);
std::vector<Span> decode(const std::vector<Tagged>& tagged, float threshold);

}  // namespace Student

class StudentModel final : public EntityRecognizer {
public:
  // Reads "tokenizer.json" and "idmap.bin" from the folder; the network comes loaded.
  // Throws TextModelError.
  StudentModel(const std::filesystem::path& directory, std::shared_ptr<const NeuralNetwork> network, float threshold);
  StudentModel(BytePairTokenizer tokenizer, std::vector<uint16_t> idmap, std::shared_ptr<const NeuralNetwork> network,
               float threshold);

  Reading read(std::string_view text) const override;
  std::vector<Student::Tagged> tags(const std::vector<int32_t>& sequence, const std::vector<int>& firsts) const;

  float threshold() const noexcept { return threshold_; }
  const BytePairTokenizer& tokenizer() const noexcept { return tokenizer_; }

private:
  std::shared_ptr<const NeuralNetwork> network_;
  BytePairTokenizer tokenizer_;
  std::vector<uint16_t> idmap_;
  mutable std::mutex predicting_;
  float threshold_;
};

}  // namespace calverin::detect
