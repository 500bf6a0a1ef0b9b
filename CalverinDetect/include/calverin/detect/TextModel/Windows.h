#pragma once
// Cutting a long text into overlapping windows that each fit one model input, and folding the
// windows' entities back into one ordered list.
#include <vector>

#include <calverin/detect/TextModel/GLiNER.h>

namespace calverin::detect::Windows {

struct Split {
  std::vector<TextRange> windows;  // half-open ranges of word indices, increasing
  std::vector<int> unread;         // indices of words no window can hold, increasing
};

Split split(const std::vector<int>& costs, int budget, int maxWords, int overlap);

// One entity per label and range (the higher score wins, the first on ties), ordered by range
// lower bound, upper bound, then label raw value.
std::vector<GLiNER::Entity> merge(const std::vector<GLiNER::Entity>& entities);

}  // namespace calverin::detect::Windows
