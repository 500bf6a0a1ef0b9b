#include "Tour/Model/TourFolder.h"

#include "Tour/Model/TourScript.h"

#include <QStandardPaths>

#include <system_error>

namespace calverin::app::TourFolder {

namespace fs = std::filesystem;

namespace {

// Made absolute, "." and ".." resolved, then symlinks; empty when that fails.
fs::path resolved(const fs::path& path) {
  std::error_code error;
  const fs::path absolute = fs::absolute(path, error);
  if (error) return {};
  fs::path canonical = fs::weakly_canonical(absolute.lexically_normal(), error);
  if (error) return {};
  return canonical;
}

}  // namespace

fs::path appFolder() {
  return fs::path(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString()) / "Calverin Tour";
}

bool holdsSample(const fs::path& folder, const fs::path& file) {
  std::error_code error;
  // The tour never writes through a symlinked folder, so such a folder holds none of its samples.
  if (folder.empty() || fs::is_symlink(fs::symlink_status(folder, error))) return false;
  if (!fs::is_directory(fs::symlink_status(folder, error))) return false;
  const fs::path home = resolved(folder);
  const fs::path resolvedFile = resolved(file);
  if (home.empty() || resolvedFile.empty() || !fs::is_regular_file(resolvedFile, error)) return false;
  for (const auto& samples : TourScript::tables()) {
    for (const auto& name : samples.names()) {
      if (resolvedFile == home / fs::path(name.toStdString())) return true;
    }
  }
  return false;
}

bool allowsExportInto(const fs::path& chosen, const fs::path& input, const fs::path& tourFolder) {
  if (!holdsSample(tourFolder, input)) return false;
  const fs::path a = resolved(chosen);
  return !a.empty() && a == resolved(tourFolder);
}

}  // namespace calverin::app::TourFolder
