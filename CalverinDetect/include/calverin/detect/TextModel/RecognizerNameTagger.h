#pragma once
// The name tagger over the on-device entity model.
#include <memory>
#include <string>
#include <vector>

#include <calverin/detect/Detectors/NameTagger.h>
#include <calverin/detect/TextModel/GLiNER.h>

namespace calverin::detect {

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
