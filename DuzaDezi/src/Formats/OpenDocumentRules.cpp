#include "duzadezi/Formats/OpenDocumentRules.h"

namespace duzadezi {

OpenDocumentRules& OpenDocumentRules::installed() {
  static OpenDocumentRules rules;
  return rules;
}

}  // namespace duzadezi
