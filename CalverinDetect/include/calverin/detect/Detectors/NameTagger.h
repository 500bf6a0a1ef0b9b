#pragma once
// Tags names of people, places and organisations in a text. There is no system tagger on this
// platform; the implementation reads the text with the on-device entity model.
#include <memory>
#include <string>
#include <vector>

#include <calverin/detect/TextModel/GLiNER.h>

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

// Tags with an entity recogniser (person, location, organization); a failing reading tags nothing.
class RecognizerNameTagger final : public NameTagger {
public:
  explicit RecognizerNameTagger(std::shared_ptr<const EntityRecognizer> recognizer)
      : recognizer_(std::move(recognizer)) {}
  std::vector<Tagged> tag(const std::string& text) const noexcept override;

private:
  std::shared_ptr<const EntityRecognizer> recognizer_;
};

}  // namespace calverin::detect
