/*
 * Keeps output files away from the folders of their originals and gives them names that are not
 * yet in use. The check functions compare resolved folders and throw IsAnInputFolder on a match.
 * The writing functions put the bytes in a PendingFile first, then try "name", "name 2", "name 3"
 * and so on until a commit succeeds. isTaken only predicts whether a name is free; the commit
 * decides, so a name lost in between leads to another number.
 */
#include <calverin/kit/Audit/OutputFolder.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <system_error>

namespace calverin::kit::OutputFolder {

namespace fs = std::filesystem;

// The base class is initialised before path_, so the message has copied the path by the time it is
// moved from.
IsAnInputFolder::IsAnInputFolder(std::string path)
    : std::runtime_error("The output folder can't be the folder an original is in (" + path +
                         "). Choose another, so a redacted file is never confused with its original."),
      path_(std::move(path)) {}

namespace {

// "." and ".." resolved, then symbolic links; parts that do not exist yet stay as written.
fs::path resolved(const fs::path& path) {
  std::error_code ec;
  fs::path absolute = fs::absolute(path, ec);
  // Errors fall back to a less resolved path instead of throwing, so the comparison still has
  // something to work with.
  if (ec) absolute = path;
  fs::path canonical = fs::weakly_canonical(absolute.lexically_normal(), ec);
  if (ec) return absolute.lexically_normal();
  // A trailing slash would make "/out/" and "/out" differ as paths. The size test keeps the root
  // "/" from becoming empty.
  std::string text = canonical.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return fs::path(text);
}

// The same folder by path text, or by device and inode when both exist (hard links, bind mounts).
bool sameFolder(const fs::path& a, const fs::path& b) {
  if (a == b) return true;
  std::error_code ec;
  // equivalent reports an error when a folder does not exist, which counts as not the same folder.
  return fs::equivalent(a, b, ec) && !ec;
}

}  // namespace

void check(const fs::path& folder, std::span<const fs::path> inputs) {
  const fs::path p = resolved(folder);
  for (const auto& input : inputs) {
    // The input is made absolute before its parent is taken, because a bare file name has an empty
    // parent path.
    const fs::path parent = resolved(fs::absolute(input).lexically_normal().parent_path());
    if (sameFolder(parent, p)) throw IsAnInputFolder(p.string());
  }
}

void check(const fs::path& folder, const fs::path& against) {
  const fs::path a = resolved(folder);
  const fs::path b = resolved(against);
  if (sameFolder(a, b)) throw IsAnInputFolder(b.string());
}

bool isTaken(const fs::path& file, std::span<const std::string> extensions) {
  std::error_code ec;
  // A dangling symbolic link takes its name too.
  if (fs::exists(fs::symlink_status(file, ec))) return true;
  for (const auto& extension : extensions) {
    // The number stays in the stem: for "report 2.pdf" and the extension "sha256" this looks for
    // "report 2.sha256", so companion files can share one number.
    fs::path other = file;
    other.replace_extension(extension);
    if (fs::exists(fs::symlink_status(other, ec))) return true;
  }
  return false;
}

std::string numberedName(std::string_view fileName, int n) {
  // Number 1 is the name itself. "report.pdf" with n = 2 becomes "report 2.pdf".
  if (n <= 1) return std::string(fileName);
  const fs::path name{std::string(fileName)};
  std::string stem = name.stem().string();
  std::string extension = name.extension().string();  // with its dot, or empty
  // "report." has the extension ".", which is dropped, so n = 2 gives "report 2".
  if (extension == ".") extension.clear();
  return stem + " " + std::to_string(n) + extension;
}

fs::path freeURL(std::string_view fileName, const fs::path& folder, std::span<const std::string> alsoChecking) {
  // The result is not reserved: another process can take the name before the caller uses it.
  // commitFree covers that case by trying again.
  for (int n = 1;; ++n) {
    fs::path candidate = folder / numberedName(fileName, n);
    if (!isTaken(candidate, alsoChecking)) return candidate;
  }
}

fs::path commitFree(platform::PendingFile& pending, std::string_view fileName, const fs::path& folder,
                    std::span<const std::string> alsoChecking) {
  for (int n = 1;; ++n) {
    const std::string name = numberedName(fileName, n);
    if (isTaken(folder / name, alsoChecking)) continue;
    // A false return moves on to the next number, while the bytes already written stay in the same
    // pending file.
    if (pending.commitAs(name)) return folder / name;
  }
}

fs::path writeFree(std::string_view bytes, std::string_view fileName, const fs::path& folder,
                   std::span<const std::string> alsoChecking) {
  platform::PendingFile pending(folder / std::string(fileName), 0644);
  pending.write(bytes);
  return commitFree(pending, fileName, folder, alsoChecking);
}

namespace {

template <typename Volume>
std::vector<fs::path> writeSet(std::span<const Volume> volumes, std::span<const std::string> fileNames,
                               const fs::path& folder) {
  if (volumes.size() != fileNames.size()) throw std::invalid_argument("one name for each volume");
  // Every volume is written in full before a name is planned or a file committed, so a failed
  // write ends the set early.
  std::vector<platform::PendingFile> pending;
  pending.reserve(volumes.size());
  for (std::size_t i = 0; i < volumes.size(); ++i) {
    pending.emplace_back(folder / fileNames[i], 0644);
    pending.back().write(volumes[i]);
  }
  // The names are planned in the volumes' order (two volumes of one name number on from each
  // other); one taken meanwhile is passed over for the next free one.
  constexpr int kMaximumNumber = 100'000;  // far more numbered names than a folder of outputs holds
  std::vector<std::string> planned;
  const auto next = [&](std::size_t index, int from) -> std::optional<std::string> {
    for (int n = from; n <= kMaximumNumber; ++n) {
      std::string name = numberedName(fileNames[index], n);
      // planned is searched as well as the disk, since names chosen for earlier volumes do not
      // exist there yet. Two volumes called "a.pdf" on an empty folder get "a.pdf" and "a 2.pdf".
      if (std::find(planned.begin(), planned.end(), name) == planned.end() && !isTaken(folder / name)) return name;
    }
    return std::nullopt;
  };
  for (std::size_t i = 0; i < fileNames.size(); ++i) {
    auto name = next(i, 1);
    if (!name)
      throw platform::FileWriteError(platform::FileWriteError::Kind::destinationExists, folder / fileNames[i], EEXIST,
                                     "no free name left for " + fileNames[i]);
    planned.push_back(std::move(*name));
  }
  platform::SetNaming naming;
  naming.choose = [&](std::size_t index, int attempt) -> std::optional<std::string> {
    if (attempt == 1) return planned[index];
    // planned[index] still holds the refused name during this search, so next cannot return it
    // again. The replacement is then stored, which keeps later searches for other volumes off it.
    auto name = next(index, 2);
    if (name) planned[index] = *name;
    return name;
  };
  // choose refers to planned, next and fileNames by reference, so the commit has to finish within
  // this function.
  return platform::commitSet(pending, naming);
}

}  // namespace

std::vector<fs::path> writeFreeSet(std::span<const std::string_view> volumes, std::span<const std::string> fileNames,
                                   const fs::path& folder) {
  return writeSet(volumes, fileNames, folder);
}

std::vector<fs::path> writeFreeSet(std::span<const platform::SpooledBytes> volumes,
                                   std::span<const std::string> fileNames, const fs::path& folder) {
  return writeSet(volumes, fileNames, folder);
}

fs::path needsAttentionURL(std::string_view bytes, const fs::path& intended) {
  // The subfolder sits beside the intended file, and create_directories accepts one that is
  // already there.
  const fs::path folder = intended.parent_path() / std::string(needsAttentionName);
  fs::create_directories(folder);
  return writeFree(bytes, intended.filename().string(), folder);
}

fs::path needsAttentionURL(const platform::SpooledBytes& bytes, const fs::path& intended) {
  const fs::path folder = intended.parent_path() / std::string(needsAttentionName);
  fs::create_directories(folder);
  platform::PendingFile pending(folder / intended.filename(), 0644);
  pending.write(bytes);
  return commitFree(pending, intended.filename().string(), folder);
}

fs::path notForRecipientFolder(const fs::path& folder) {
  const fs::path sub = folder / std::string(notForRecipientName);
  fs::create_directories(sub);
  return sub;
}

}  // namespace calverin::kit::OutputFolder
