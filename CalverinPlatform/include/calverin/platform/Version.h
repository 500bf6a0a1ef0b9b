#pragma once
#include <string_view>

namespace calverin::platform {
std::string_view versionString() noexcept;
// The build's number: the count of commits in the history it was built from. Empty when it was
// built outside a git checkout.
std::string_view buildNumber() noexcept;
// The build's git description (tag or commit, "-dirty" when built from changed files); empty when
// unknown.
std::string_view buildDescription() noexcept;
// The day of the build's commit, as YYYY-MM-DD; empty when unknown.
std::string_view releaseDate() noexcept;
}  // namespace calverin::platform
