/*
 * Loads settings from a JSON file during construction and flattens nested objects into keys such
 * as "outer/inner". load() tests owner and permissions, size, nesting depth and JSON form in that
 * order, and fills the map only when they all pass. A rejected or absent file adds no values and
 * raises no exception here.
 */
#include "calverin/platform/ManagedSettings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <nlohmann/json.hpp>

#include "calverin/platform/Log.h"

namespace calverin::platform {

namespace {

// Also bounds the recursion of flatten(), which goes one call deeper per nested object.
constexpr int kMaxDepth = 16;

const Log& managedLog() {
  static const Log log("calverin", "settings");
  return log;
}

// Writable only by the owner, or also by group root.
bool onlyOwnerMayWrite(const struct stat& info) {
  // Mode 0664 passes with group 0 and fails with group 1000; 0666 fails with either.
  if (info.st_mode & S_IWOTH) return false;
  if ((info.st_mode & S_IWGRP) && info.st_gid != 0) return false;
  return true;
}

// Nesting depth of JSON text, measured before parsing so that a hostile file cannot exhaust
// the stack.
int nestingDepth(std::string_view text) {
  // Brackets inside strings must not count: {"a":[1,"]"]} has depth 2.
  int depth = 0, deepest = 0;
  bool inString = false, escaped = false;
  for (char c : text) {
    if (inString) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '{' || c == '[') {
      deepest = std::max(deepest, ++depth);
    } else if (c == '}' || c == ']') {
      --depth;
    }
  }
  return deepest;
}

void flatten(const nlohmann::json& object, const std::string& prefix,
             std::map<std::string, SettingValue, std::less<>>& out) {
  for (const auto& [name, value] : object.items()) {
    // {"a":{"b":1}} is stored as "a/b" with the value 1. Nulls and arrays holding anything but
    // strings get no entry, so the key counts as unset.
    const std::string key = prefix + name;
    if (value.is_object()) {
      flatten(value, key + "/", out);
    } else if (value.is_string()) {
      out[key] = value.get<std::string>();
    } else if (value.is_boolean()) {
      out[key] = value.get<bool>();
    } else if (value.is_number_unsigned()) {
      // Unsigned is tested before integer because is_number_integer() is true for both, and
      // reading a value above the int64 limit as signed would change it. Such values are kept as
      // double, which may round them.
      const auto u = value.get<std::uint64_t>();
      if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        out[key] = static_cast<std::int64_t>(u);
      } else {
        out[key] = static_cast<double>(u);
      }
    } else if (value.is_number_integer()) {
      out[key] = value.get<std::int64_t>();
    } else if (value.is_number_float()) {
      out[key] = value.get<double>();
    } else if (value.is_array()) {
      std::vector<std::string> items;
      bool allStrings = true;
      for (const auto& item : value) {
        if (!item.is_string()) {
          allStrings = false;
          break;
        }
        items.push_back(item.get<std::string>());
      }
      if (allStrings) out[key] = std::move(items);
    }
  }
}

}  // namespace

ManagedSettings::ManagedSettings() { load(kDefaultPath, 0); }

ManagedSettings::ManagedSettings(const std::filesystem::path& file, uid_t requiredOwner) { load(file, requiredOwner); }

void ManagedSettings::load(const std::filesystem::path& file, uid_t requiredOwner) {
  // O_NONBLOCK keeps the open from waiting if the path is a FIFO with no writer; the S_ISREG test
  // then turns it away.
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return;  // no managed settings: the normal case
  struct stat info {};
  struct stat folderInfo {};
  // A bare file name has no parent path, so the current folder is tested instead.
  const std::filesystem::path folder = file.parent_path().empty() ? "." : file.parent_path();
  std::string text;
  // fstat looks at the opened file, so the file tested is the one read even if the path is
  // replaced meanwhile. The folder matters because whoever may write there can put another file in
  // its place.
  bool trusted = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == requiredOwner &&
                 onlyOwnerMayWrite(info) && ::stat(folder.c_str(), &folderInfo) == 0 &&
                 folderInfo.st_uid == requiredOwner && onlyOwnerMayWrite(folderInfo);
  if (!trusted) {
    managedLog().error("ignoring managed settings: the file or its folder may be changed by others");
  } else if (static_cast<std::size_t>(info.st_size) > kMaxFileSize) {
    managedLog().error("ignoring managed settings: file larger than {} bytes", kMaxFileSize);
    trusted = false;
  } else {
    char buffer[65536];
    for (;;) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      text.append(buffer, static_cast<std::size_t>(n));
      // The size is tested again while reading, since the file may have grown after fstat.
      if (text.size() > kMaxFileSize) {
        trusted = false;
        break;
      }
    }
  }
  ::close(fd);
  if (!trusted) return;
  if (nestingDepth(text) > kMaxDepth) {
    managedLog().error("ignoring managed settings: nested deeper than {}", kMaxDepth);
    return;
  }
  // With exceptions turned off, bad JSON comes back as a discarded value, which the next test
  // catches.
  const nlohmann::json document = nlohmann::json::parse(text, nullptr, false);
  if (document.is_discarded() || !document.is_object()) {
    managedLog().error("ignoring managed settings: not a JSON object");
    return;
  }
  flatten(document, "", values_);
  loaded_ = true;
}

std::optional<SettingValue> ManagedSettings::value(std::string_view key) const {
  if (auto it = values_.find(key); it != values_.end()) return it->second;
  return std::nullopt;
}

}  // namespace calverin::platform
