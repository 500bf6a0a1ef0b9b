#pragma once
// The unigram SentencePiece tokenizer of the span model: a best-path search over the pieces of
// a serialised SentencePiece model ("spm.model").
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include <calverin/detect/TextModel/GLiNER.h>

namespace calverin::detect {

class SentencePiece final : public WordEncoder {
public:
  struct Malformed : std::runtime_error {
    Malformed() : std::runtime_error("malformed SentencePiece model") {}
  };
  struct Piece {
    int32_t id = 0;
    float score = 0;
  };

  // Throws TextModelError (read) , Protobuf::Malformed or Malformed.
  static SentencePiece fromFile(const std::filesystem::path& path);
  explicit SentencePiece(std::span<const uint8_t> model);

  std::optional<int32_t> id(const std::string& piece) const;
  std::vector<int32_t> encode(std::string_view word) const override;
  int32_t unknownID() const noexcept { return unknownID_; }
  int longest() const noexcept { return longest_; }

private:
  std::unordered_map<std::string, Piece> pieces_;
  int longest_ = 1;
  float unknownScore_ = 0;
  int32_t unknownID_ = 0;
};

}  // namespace calverin::detect
