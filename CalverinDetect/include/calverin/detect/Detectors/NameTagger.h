#pragma once
// Tags names of people, places and organisations in a text. There is no system tagger on this
// platform; the text model provides one that reads with the on-device entity model.
#include <string>
#include <vector>

#include <calverin/detect/Models/TextRange.h>

namespace calverin::detect {

class NameTagger {
public:
  enum class Tag { personalName, placeName, organizationName };
  struct Tagged {
    Tag tag;
    TextRange range;  // UTF-16 units of the tagged text
  };
  virtual ~NameTagger() = default;
  // Multi-word names come joined, punctuation and white space are never tagged. Does not fail.
  virtual std::vector<Tagged> tag(const std::string& text) const noexcept = 0;
};

}  // namespace calverin::detect
