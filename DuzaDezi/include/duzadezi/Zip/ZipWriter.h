#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

namespace duzadezi {

// Builds a plain, reproducible ZIP archive in memory: every entry dated
// 1980-01-01 00:00:00, no extra fields, comments, data descriptors, ZIP64 or
// encryption. The same entries in the same order give the same bytes.
class ZipWriter {
public:
  enum class Method { stored, deflated };

  ZipWriter() = default;

  // Appends one entry. Throws ZipError (unsafeName, duplicateName,
  // tooLarge); a refused entry changes nothing and may be retried.
  void add(const std::string& name, std::span<const std::uint8_t> data, Method method);

  // The complete archive; the writer is unchanged.
  std::vector<std::uint8_t> finish() const;

  std::int64_t count() const noexcept { return count_; }

private:
  std::vector<std::uint8_t> body_;
  std::vector<std::uint8_t> directory_;
  std::int64_t count_ = 0;
  std::unordered_set<std::string> names_;
};

}  // namespace duzadezi
