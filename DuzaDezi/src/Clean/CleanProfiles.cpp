/*
 * Keeps named sets of cleaning choices as JSON files in one folder. A profile's name is encoded
 * into a file name component for loading, saving and removing, and decoded again when the folder
 * is listed, so callers deal only in plain names. Nothing is cached: a listing or a load reads the
 * disk afresh.
 */
#include "duzadezi/Clean.h"

#include "duzadezi/Package/OfficePackage.h"
#include "duzadezi/Model/ModelJSON.h"

#include <calverin/platform/AsciiText.h>
#include <calverin/platform/FileWriter.h>
#include <calverin/platform/Paths.h>

#include <algorithm>

namespace duzadezi {

namespace fs = std::filesystem;

CleanProfiles CleanProfiles::standard() {
  return {calverin::platform::paths::applicationSupportFolder() / "OfficeProfiles"};
}

std::string CleanProfiles::safe(std::string_view name) { return calverin::platform::paths::fileNameComponent(name); }

fs::path CleanProfiles::file(std::string_view name) const { return directory / (safe(name) + ".json"); }

std::vector<std::string> CleanProfiles::names() const {
  std::vector<std::string> out;
  std::error_code ec;
  // A missing or unreadable folder sets ec and so gives an empty list, not an exception; an error
  // part way ends the listing with the names found so far.
  for (fs::directory_iterator it(directory, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (name.size() < 5 || !name.ends_with(".json")) continue;
    if (auto plain = calverin::platform::text::percentDecoded(name.substr(0, name.size() - 5))) out.push_back(*plain);
  }
  std::sort(out.begin(), out.end());
  return out;
}

CleanChoices CleanProfiles::load(std::string_view name) const {
  auto bytes = OfficePackage::readFile(file(name));
  nlohmann::json j;
  try {
    j = nlohmann::json::parse(bytes.begin(), bytes.end());
  } catch (const std::exception& e) {
    throw ModelJSONError(std::string("the profile is not JSON: ") + e.what());
  }
  return ModelJSON::decodeChoices(j);
}

void CleanProfiles::save(const CleanChoices& choices, std::string_view name) const {
  fs::create_directories(directory);
  auto text = ModelJSON::encode(choices).dump();
  auto path = file(name);
  std::error_code ec;
  // symlink_status looks at the link itself, so a link whose target is gone still counts as
  // existing and is replaced.
  if (fs::exists(fs::symlink_status(path, ec)))
    calverin::platform::replaceFile(path, text);
  else
    calverin::platform::writeNewFile(path, text);
}

void CleanProfiles::remove(std::string_view name) const {
  auto path = file(name);
  if (!fs::remove(path))
    throw fs::filesystem_error("no such profile", path, std::make_error_code(std::errc::no_such_file_or_directory));
}

}  // namespace duzadezi
