/*
 * Hands out one shared rules object, built on the first call.
 */
#include "duzadezi/Formats/ODF/OpenDocumentRules.h"

namespace duzadezi {

OpenDocumentRules& OpenDocumentRules::installed() {
  static OpenDocumentRules rules;
  return rules;
}

}  // namespace duzadezi
