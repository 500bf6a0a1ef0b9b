#pragma once
// Read-only program resources (patterns, models, templates, fonts), installed beside the
// executables in ../share/calverin/. CALVERIN_RESOURCES names another folder (tests, development).
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace calverin::platform {

class ResourceError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

class Resources {
public:
  explicit Resources(std::filesystem::path root);

  // From CALVERIN_RESOURCES, else <executable folder>/../share/calverin. Throws ResourceError
  // when the folder does not exist or CALVERIN_RESOURCES is relative (never the working directory).
  static Resources locate();
  // The running executable (/proc/self/exe).
  static std::filesystem::path executablePath();

  const std::filesystem::path& root() const noexcept { return root_; }

  // `name` is relative, "/"-separated, without "." or ".." parts. Missing or invalid: nullopt.
  std::optional<std::filesystem::path> find(std::string_view name) const;
  // The same rules for a folder of resources (a model, a set of samples).
  std::optional<std::filesystem::path> findFolder(std::string_view name) const;
  // Same, but a missing resource throws ResourceError naming it.
  std::filesystem::path path(std::string_view name) const;
  // Whole file; throws ResourceError when missing, unreadable or larger than maxBytes.
  std::string read(std::string_view name, std::size_t maxBytes = std::size_t{256} << 20) const;

private:
  std::filesystem::path root_;
};

}  // namespace calverin::platform
