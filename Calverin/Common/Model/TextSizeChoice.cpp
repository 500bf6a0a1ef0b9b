/*
 * Keeps the fixed size table and clamps stored steps to its ends, so 5 reads as 2; table and
 * bounds must change together.
 */
#include "Common/Model/TextSizeChoice.h"

#include <algorithm>
#include <iterator>

namespace calverin::app {

namespace {
constexpr TextSizeChoice kChoices[] = {{"Smaller", -1}, {"Default", 0}, {"Larger", 1}, {"Largest", 2}};
}  // namespace

const TextSizeChoice* textSizeChoices(int* count) {
  *count = static_cast<int>(std::size(kChoices));
  return kChoices;
}

int effectiveTextSizeStep(int stored) { return std::clamp(stored, -1, 2); }

}  // namespace calverin::app
