/*
 * Looks up and reads files below one root folder. locate picks the root from the environment or
 * from the running program's place and checks that it exists. Lookups first check the name as
 * text, then ask the file system; read builds on path, which builds on find.
 */
#include "calverin/platform/Resources.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace calverin::platform {

namespace fs = std::filesystem;

namespace {

// Accepts only relative names whose parts are all real names. "a/b" passes; "/a", "a//b" and
// "a/../b" fail.
bool isSafeName(std::string_view name) {
  if (name.empty() || name.front() == '/' || name.find('\0') != std::string_view::npos) return false;
  std::size_t start = 0;
  // The <= matters for a trailing slash: for "a/" start reaches 2, equal to the size, and the
  // empty last part is still seen and refused.
  while (start <= name.size()) {
    const std::size_t end = std::min(name.find('/', start), name.size());
    const std::string_view part = name.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    start = end + 1;
  }
  return true;
}

}  // namespace

Resources::Resources(fs::path root) : root_(std::move(root)) {}

fs::path Resources::executablePath() {
  std::error_code error;
  fs::path path = fs::read_symlink("/proc/self/exe", error);
  if (error) throw ResourceError("cannot find the running program: " + error.message());
  return path;
}

Resources Resources::locate() {
  fs::path root;
  if (const char* env = std::getenv("CALVERIN_RESOURCES"); env != nullptr && *env != '\0') {
    root = fs::path(env);
    // Resources decide what is detected; they never come from wherever the program was started.
    if (!root.is_absolute()) throw ResourceError("CALVERIN_RESOURCES must be an absolute path: " + root.string());
  } else {
    // For /opt/x/bin/app this gives /opt/x/bin/../share/calverin, which is normalised to
    // /opt/x/share/calverin on return.
    root = executablePath().parent_path() / ".." / "share" / "calverin";
  }
  std::error_code error;
  if (!fs::is_directory(root, error)) {
    throw ResourceError("resource folder not found: " + root.lexically_normal().string());
  }
  return Resources(root.lexically_normal());
}

// A bad name, a missing file and a folder all give nullopt; a symbolic link to a regular file is
// accepted.
std::optional<fs::path> Resources::find(std::string_view name) const {
  if (!isSafeName(name)) return std::nullopt;
  fs::path candidate = root_ / fs::path(std::string(name));
  std::error_code error;
  if (!fs::is_regular_file(candidate, error)) return std::nullopt;
  return candidate;
}

std::optional<fs::path> Resources::findFolder(std::string_view name) const {
  if (!isSafeName(name)) return std::nullopt;
  fs::path candidate = root_ / fs::path(std::string(name));
  std::error_code error;
  if (!fs::is_directory(candidate, error)) return std::nullopt;
  return candidate;
}

fs::path Resources::path(std::string_view name) const {
  // Checked here as well as in find so that a malformed name gets a different message from a
  // missing file.
  if (!isSafeName(name)) throw ResourceError("invalid resource name: " + std::string(name));
  if (auto found = find(name)) return *found;
  throw ResourceError("missing resource: " + std::string(name));
}

// Reads up to end of file instead of relying on a size asked for beforehand. A file of exactly
// maxBytes is accepted.
std::string Resources::read(std::string_view name, std::size_t maxBytes) const {
  const fs::path file = path(name);
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw ResourceError("cannot open resource " + std::string(name) + ": " + std::strerror(errno));
  std::string data;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // close may overwrite errno, so it is kept for the message.
      const int saved = errno;
      ::close(fd);
      throw ResourceError("cannot read resource " + std::string(name) + ": " + std::strerror(saved));
    }
    if (n == 0) break;
    // Tested before appending, so data never holds more than maxBytes.
    if (data.size() + static_cast<std::size_t>(n) > maxBytes) {
      ::close(fd);
      throw ResourceError("resource too large: " + std::string(name));
    }
    data.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return data;
}

}  // namespace calverin::platform
