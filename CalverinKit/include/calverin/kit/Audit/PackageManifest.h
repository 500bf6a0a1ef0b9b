#pragma once
// The checksums file of an evidence package: one SHA-256 line per file the export wrote into the
// package folder, in the text form `sha256sum -c` checks.
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace calverin::kit::PackageManifest {

// Writes "<name>.sha256" (else "<name> 2.sha256", "<name> 3.sha256"…) into `folder` and returns
// its path. Nothing is written when a file cannot be read or lies outside the folder; an existing
// file is never replaced. Throws std::filesystem::filesystem_error or platform::FileWriteError.
std::filesystem::path write(std::span<const std::filesystem::path> files, const std::filesystem::path& folder,
                            std::string_view name);

// The manifest's text: lines sorted by path in Unicode scalar order (canonically equivalent paths
// equal), each ended by a line feed. A path holding a backslash, line feed or carriage return is
// escaped as sha256sum does. A file outside `folder` (after resolving links) throws a
// filesystem_error for a missing file naming it.
std::string text(std::span<const std::filesystem::path> files, const std::filesystem::path& folder);

}  // namespace calverin::kit::PackageManifest
