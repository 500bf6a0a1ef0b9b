/*
 * Finds the document to open among the launch arguments and tests whether an option is present.
 */
#include "calverin/platform/LaunchArguments.h"

#include <algorithm>

namespace calverin::platform::LaunchArguments {

namespace {
bool isOption(const std::string& argument) { return !argument.empty() && argument.front() == '-'; }
}  // namespace

// An option takes the next argument as its value unless that also starts with a dash: in "-a b c",
// b is skipped and c is the first candidate. Candidates that exists rejects are passed over.
std::optional<std::string> documentPath(const std::vector<std::string>& arguments,
                                        const std::function<bool(const std::string&)>& exists) {
  std::size_t index = 0;
  while (index < arguments.size()) {
    const std::string& argument = arguments[index];
    if (isOption(argument)) {
      const bool hasValue = index + 1 < arguments.size() && !isOption(arguments[index + 1]);
      index += hasValue ? 2 : 1;
      continue;
    }
    if (exists(argument)) return argument;
    ++index;
  }
  return std::nullopt;
}

bool contains(const std::vector<std::string>& arguments, const std::string& option) {
  return std::find(arguments.begin(), arguments.end(), option) != arguments.end();
}

}  // namespace calverin::platform::LaunchArguments
