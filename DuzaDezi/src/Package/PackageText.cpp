/*
 * Supplies the lower-casing and the prefix and suffix tests used on part names.
 */
#include "Package/PackageText.h"

#include "calverin/platform/Text.h"

namespace duzadezi::PackageText {

std::string lowercased(std::string_view text) { return calverin::platform::text::lowercase(text); }

bool endsWith(std::string_view text, std::string_view suffix) noexcept {
  // The length test comes first because the subtraction would wrap around for a suffix longer than
  // the text.
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool startsWith(std::string_view text, std::string_view prefix) noexcept {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace duzadezi::PackageText
