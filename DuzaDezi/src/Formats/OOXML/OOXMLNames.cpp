/*
 * Passes lowercasing for the OOXML code to the platform's text library.
 */
#include "duzadezi/Formats/OOXML/OOXMLNames.h"

#include "calverin/platform/Text.h"

namespace duzadezi::ooxml {

std::string lowercased(std::string_view s) { return calverin::platform::text::lowercase(s); }

}  // namespace duzadezi::ooxml
