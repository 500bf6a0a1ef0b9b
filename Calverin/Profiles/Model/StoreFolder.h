#pragma once
// The one-file-per-item folders of the profile and reason-code stores. Ids name the files, so only
// ids that are one plain file name are ever written or removed, and removal goes through the
// folder's own descriptor: nothing outside the folder can be reached through an id or a symlink.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace calverin::app::StoreFolder {

// [A-Za-z0-9][A-Za-z0-9._-]{0,127}
bool isStorableID(std::string_view id) noexcept;

// The regular files directly in `folder` whose extension is exactly ".json", in listing order.
// Symlinks and other kinds of entry are skipped; an unreadable or missing folder lists nothing.
std::vector<std::filesystem::path> jsonFiles(const std::filesystem::path& folder);

// Reads a listed file, refusing anything over `maximumBytes`.
std::optional<std::string> read(const std::filesystem::path& file, std::size_t maximumBytes = std::size_t{4} << 20);

// Removes `name` from `folder` with unlinkat. Returns the errno of a failure other than "no such
// file" (a missing file or folder counts as removed), 0 on success.
int remove(const std::filesystem::path& folder, const std::string& name);

// Renames `name` to `newName` inside `folder`, replacing what `newName` held. Returns errno or 0.
int renameInside(const std::filesystem::path& folder, const std::string& name, const std::string& newName);

}  // namespace calverin::app::StoreFolder
