/*
 * Stores the list of watched folders as JSON text and decides what happens to files found in them.
 * encodeList() and decodeList() are a pair: the member names and mode strings written by one are
 * those the other looks for, and stored() feeds the decoder from settings. For the files,
 * accepts() screens a candidate, hasCurrentOutput() tells whether a result at least as new exists,
 * and destination() picks a folder from the finished record.
 */
#include "calverin/kit/Batch/WatchedFolder.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>

#include <nlohmann/json.hpp>

#include <calverin/kit/Audit/OutputFolder.h>
#include <calverin/platform/AsciiText.h>
#include <calverin/platform/Text.h>

namespace calverin::kit {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

std::string_view WatchedFolder::rawValue(Mode mode) noexcept {
  switch (mode) {
    case Mode::queueForReview:
      return "queueForReview";
    case Mode::applyAndWrite:
      return "applyAndWrite";
  }
  // Reached only by a value outside the enumerators, which is then named as the mode that
  // canWriteUnattended() refuses.
  return "queueForReview";
}

std::optional<WatchedFolder::Mode> WatchedFolder::modeFromRaw(std::string_view raw) noexcept {
  if (raw == "queueForReview") return Mode::queueForReview;
  if (raw == "applyAndWrite") return Mode::applyAndWrite;
  return std::nullopt;
}

// Writing without a person takes the folder's mode and two settings of the profile, the permission
// and a recorded acknowledgement; a null profile refuses.
bool WatchedFolder::canWriteUnattended(const RedactionProfile* profile) const noexcept {
  return mode == Mode::applyAndWrite && profile && profile->allowUnattended &&
         profile->acknowledgedUnattendedOn.has_value();
}

std::string WatchedFolder::encodeList(const std::vector<WatchedFolder>& folders) {
  ordered_json list = ordered_json::array();
  for (const auto& folder : folders) {
    ordered_json object = ordered_json::object();
    object["id"] = folder.id;
    object["name"] = folder.name;
    object["inputBookmark"] = platform::base64Encode(folder.inputBookmark);
    object["outputBookmark"] = platform::base64Encode(folder.outputBookmark);
    object["profileID"] = folder.profileID;
    object["mode"] = rawValue(folder.mode);
    object["isEnabled"] = folder.isEnabled;
    // Left out when unset; decodeList() reads a missing member and a null one alike as unset.
    if (folder.officeProfile) object["officeProfile"] = *folder.officeProfile;
    list.push_back(std::move(object));
  }
  // Strict handling throws on a string that is not valid UTF-8, so a name is never stored altered.
  return list.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
}

namespace {

// Positions count from zero: a fault in the second entry is reported as "watched folder 1".
[[noreturn]] void refuse(std::size_t position, std::string_view what) {
  throw WatchedFolderListError("watched folder " + std::to_string(position) + ": " + std::string(what));
}

const ordered_json& member(const ordered_json& object, const char* name, std::size_t position) {
  auto found = object.find(name);
  if (found == object.end()) refuse(position, std::string("\"") + name + "\" is missing");
  return *found;
}

std::string text(const ordered_json& object, const char* name, std::size_t position) {
  const auto& value = member(object, name, position);
  if (!value.is_string()) refuse(position, std::string("\"") + name + "\" is not a string");
  return value.get<std::string>();
}

platform::Bytes bytes(const ordered_json& object, const char* name, std::size_t position) {
  auto decoded = platform::base64Decode(text(object, name, position));
  if (!decoded) refuse(position, std::string("\"") + name + "\" is not Base64");
  return std::move(*decoded);
}

}  // namespace

// All or nothing: the first bad entry throws, so a caller never gets a shortened list that would
// drop folders if it were saved again. Unknown members are ignored, and an empty array gives an
// empty list.
std::vector<WatchedFolder> WatchedFolder::decodeList(std::string_view json) {
  ordered_json list;
  try {
    list = ordered_json::parse(json.begin(), json.end());
  } catch (const nlohmann::json::exception&) {
    throw WatchedFolderListError("the watched folder list is not JSON");
  }
  if (!list.is_array()) throw WatchedFolderListError("the watched folder list is not a JSON array");
  std::vector<WatchedFolder> folders;
  folders.reserve(list.size());
  for (std::size_t i = 0; i < list.size(); ++i) {
    const auto& object = list[i];
    if (!object.is_object()) refuse(i, "not a JSON object");
    WatchedFolder folder;
    folder.id = text(object, "id", i);
    folder.name = text(object, "name", i);
    folder.inputBookmark = bytes(object, "inputBookmark", i);
    folder.outputBookmark = bytes(object, "outputBookmark", i);
    folder.profileID = text(object, "profileID", i);
    auto mode = modeFromRaw(text(object, "mode", i));
    if (!mode) refuse(i, "\"mode\" is not a known mode");
    folder.mode = *mode;
    const auto& enabled = member(object, "isEnabled", i);
    if (!enabled.is_boolean()) refuse(i, "\"isEnabled\" is not true or false");
    folder.isEnabled = enabled.get<bool>();
    if (auto office = object.find("officeProfile"); office != object.end() && !office->is_null()) {
      if (!office->is_string()) refuse(i, "\"officeProfile\" is not a string");
      folder.officeProfile = office->get<std::string>();
    }
    folders.push_back(std::move(folder));
  }
  return folders;
}

std::optional<std::vector<WatchedFolder>> WatchedFolder::stored(const platform::Settings& settings) {
  auto value = settings.string(settingsKey);
  if (!value) {
    // A value that exists but did not come back as a string is an error, while nullopt means
    // nothing was stored. A stored empty array is a third case and returns an empty vector.
    if (settings.value(settingsKey)) throw WatchedFolderListError("the watched folder list is not text");
    return std::nullopt;
  }
  return decodeList(*value);
}

namespace {

// The text to remove must not be empty: an empty match is found again at the same place and the
// loop would not end.
void removeAll(std::string& text, std::string_view what) {
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at)) text.erase(at, what.size());
}

// The content modification time with nanoseconds, or none.
std::optional<std::pair<std::int64_t, std::uint32_t>> modified(const fs::path& file) {
  struct statx info {};
  if (::statx(AT_FDCWD, file.c_str(), 0, STATX_MTIME, &info) != 0 || !(info.stx_mask & STATX_MTIME))
    return std::nullopt;
  return std::pair<std::int64_t, std::uint32_t>{info.stx_mtime.tv_sec, info.stx_mtime.tv_nsec};
}

}  // namespace

bool WatchRouter::accepts(const fs::path& file, std::string_view outputPattern) {
  static constexpr std::array<std::string_view, 7> kTaken{"pdf", "png", "jpg", "jpeg", "tiff", "tif", "heic"};
  const std::string name = file.filename().string();
  std::string extension = file.extension().string();
  if (!extension.empty()) extension.erase(0, 1);
  extension = platform::text::asciiLowercase(extension);
  if (std::find(kTaken.begin(), kTaken.end(), extension) == kTaken.end()) return false;
  if (name.empty() || name.front() == '.') return false;
  std::string rest(outputPattern);
  removeAll(rest, "{name}");
  removeAll(rest, "{date}");
  const std::string stem = file.stem().string();
  // Keeps results from being taken in again as input. With "{name}_redacted" the rest is
  // "_redacted", so "scan_redacted.pdf" is refused; a pattern of placeholders alone leaves nothing
  // to compare and the test is skipped.
  if (!rest.empty() && stem.size() >= rest.size() && stem.compare(stem.size() - rest.size(), rest.size(), rest) == 0)
    return false;
  // Only a regular file itself: a pipe would hang the reader, and a link would pull a file from
  // outside the folder into an unattended run.
  struct stat info {};
  if (::lstat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  return true;
}

// Walks the numbered names from 1 to the first one missing, in each folder: with 1, 2 and 4
// present, 4 is not looked at. An equal time counts as current, and an input whose time cannot be
// read has no current output.
bool WatchRouter::hasCurrentOutput(const fs::path& input, std::string_view outputName,
                                   const std::vector<fs::path>& folders) {
  const auto inputTime = modified(input);
  if (!inputTime) return false;
  for (const auto& folder : folders) {
    for (int n = 1;; ++n) {
      const auto candidate = modified(folder / OutputFolder::numberedName(outputName, n));
      if (!candidate) break;
      if (*candidate >= *inputTime) return true;
    }
  }
  return false;
}

// Only chooses the folder and moves nothing. problems() is asked first, so its text is the reason
// given when both checks fail.
std::pair<fs::path, std::optional<std::string>> WatchRouter::destination(const DocumentRecord& record,
                                                                         const fs::path& output,
                                                                         const fs::path& needsAttention) {
  if (auto problem = record.problems()) return {needsAttention, std::move(problem)};
  // Unattended, nobody looked at what could not be read: it is no pass.
  if (auto problem = record.coverageProblems()) return {needsAttention, std::move(problem)};
  return {output, std::nullopt};
}

}  // namespace calverin::kit
