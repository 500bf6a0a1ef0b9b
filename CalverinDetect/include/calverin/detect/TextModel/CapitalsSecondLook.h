#pragma once
// A second reading of words written all in capitals ("JOHN SMITH"): rewritten in title case
// without moving any character's UTF-16 offset, read again, and merged with the first reading.
#include <string>
#include <vector>

#include <calverin/detect/TextModel/GLiNER.h>

namespace calverin::detect::CapitalsSecondLook {

struct TitleCased {
  std::string text;
  std::vector<TextRange> words;  // the rewritten words, UTF-16, in order
};

TitleCased titleCased(std::string_view text);

// May throw what the recogniser throws.
std::vector<GLiNER::Entity> read(std::string_view text, const std::vector<GLiNER::Entity>& first,
                                 const EntityRecognizer& recognizer);

}  // namespace calverin::detect::CapitalsSecondLook
