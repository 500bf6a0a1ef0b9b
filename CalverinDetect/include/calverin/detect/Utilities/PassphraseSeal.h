#pragma once
// The passphrase seal lives in the platform library so that the Office engine
// seals its exports with the same code.

#include <calverin/platform/PassphraseSeal.h>

namespace calverin::detect {
using platform::PassphraseSeal;
}  // namespace calverin::detect
