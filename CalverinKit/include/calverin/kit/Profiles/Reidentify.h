#pragma once
// Puts true values back into text quoted from a pseudonymised output, tolerating the usual
// changes people make to a label: other brackets or dashes, spaces, lower case.
#include <string>
#include <string_view>
#include <vector>

#include <calverin/kit/Review/Pseudonyms.h>

namespace calverin::kit {

struct Reidentify {
  Reidentify() = delete;
  // Never fails: a label that cannot be matched leaves the text as it was.
  static std::string restore(std::string_view text, const std::vector<Pseudonyms::Assignment>& assignments);
};

}  // namespace calverin::kit
