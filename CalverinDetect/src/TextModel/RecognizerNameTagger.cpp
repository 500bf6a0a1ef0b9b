/*
 * Passes text to the recognizer and turns its person, location and organization entities into name
 * tags with the same ranges. Without a recognizer there are no tags.
 */
#include <calverin/detect/TextModel/RecognizerNameTagger.h>

namespace calverin::detect {

// The function is noexcept, so an exception leaving it would end the process; the catch below has
// to take every kind.
std::vector<NameTagger::Tagged> RecognizerNameTagger::tag(const std::string& text) const noexcept {
  std::vector<Tagged> out;
  if (!recognizer_) return out;
  try {
    for (const auto& e : recognizer_->read(text).entities) {
      switch (e.label) {
        case GLiNER::Label::person:
          out.push_back({Tag::personalName, e.range});
          break;
        case GLiNER::Label::location:
          out.push_back({Tag::placeName, e.range});
          break;
        case GLiNER::Label::organization:
          out.push_back({Tag::organizationName, e.range});
          break;
        default:
          break;
      }
    }
  } catch (...) {
    out.clear();  // a failed reading tags nothing, as a tagger without a language would
  }
  return out;
}

}  // namespace calverin::detect
