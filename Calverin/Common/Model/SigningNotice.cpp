/*
 * Looks the sentence up for translation on each call, so it follows the translators installed at
 * that moment.
 */
#include "Common/Model/SigningNotice.h"

#include <QCoreApplication>

namespace calverin::app {

QString oneTimeKeyNotice() {
  return QCoreApplication::translate(
      "SigningNotice",
      "The keyring could not keep this computer's signing key, so this report was signed with a one-time key. "
      "Its signature holds, but no later report will share its key.");
}

}  // namespace calverin::app
