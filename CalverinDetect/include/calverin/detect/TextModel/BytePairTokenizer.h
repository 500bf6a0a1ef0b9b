#pragma once
// The byte-pair tokenizer of the student model: scalars looked up whole, byte tokens as fallback,
// then merges in priority order. Reads the "model" section of a "tokenizer.json" with a small
// byte-level scanner of its own.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <calverin/detect/TextModel/GLiNER.h>

namespace calverin::detect {

class BytePairTokenizer final : public WordEncoder {
public:
  // Throws TextModelError: fileRead when the file cannot be read, fileReadCorruptFile otherwise.
  static BytePairTokenizer fromFile(const std::filesystem::path& path);
  static BytePairTokenizer fromJSON(std::string_view bytes);
  BytePairTokenizer(std::unordered_map<std::string, int32_t> vocab,
                    const std::vector<std::pair<std::string, std::string>>& merges, int32_t unknown);

  std::vector<int32_t> encode(std::string_view word) const override;

  size_t vocabularySize() const noexcept { return vocab_.size(); }
  int32_t unknown() const noexcept { return unknown_; }
  std::optional<int32_t> id(const std::string& token) const;

private:
  void append(std::string_view scalarBytes, std::vector<int32_t>& ids) const;

  std::unordered_map<std::string, int32_t> vocab_;
  std::unordered_map<uint64_t, std::pair<int32_t, int32_t>> merges_;  // key -> (priority, merged)
  std::array<std::optional<int32_t>, 256> byteTokens_{};
  int32_t unknown_ = 0;
};

}  // namespace calverin::detect
