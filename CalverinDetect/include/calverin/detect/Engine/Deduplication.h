#pragma once
// Duplicate removal: by place for findings on a page image, by value for plain text.
#include <vector>

#include <calverin/detect/Models/DetectionResult.h>

namespace calverin::detect {

class Deduplication {
public:
  Deduplication() = delete;

  static std::vector<DetectionResult> deduplicate(const std::vector<DetectionResult>& results);
  static std::vector<DetectionResult> deduplicateByValue(const std::vector<DetectionResult>& results);
  // 0, 1 or 2: how much the finding's kind and detector vouch for it.
  static int evidence(const DetectionResult& result);
};

}  // namespace calverin::detect
