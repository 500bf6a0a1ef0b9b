#pragma once
// What a person is told where an export's result is shown when its report was signed with a key
// the keyring could not keep.
#include <QString>

namespace calverin::app {

QString oneTimeKeyNotice();

}  // namespace calverin::app
