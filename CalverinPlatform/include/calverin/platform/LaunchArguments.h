#pragma once
// Finds the document named on a program's command line. Options ("-x", "--long") are skipped, and
// so is the value that follows an option when that value does not itself look like an option.
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace calverin::platform::LaunchArguments {

// `arguments` excludes the executable path. Returns the first free argument for which `exists`
// answers true.
std::optional<std::string> documentPath(const std::vector<std::string>& arguments,
                                        const std::function<bool(const std::string&)>& exists);

// Whole-element comparison: "--render=1" or "x--render" do not count as "--render".
bool contains(const std::vector<std::string>& arguments, const std::string& option);

}  // namespace calverin::platform::LaunchArguments
