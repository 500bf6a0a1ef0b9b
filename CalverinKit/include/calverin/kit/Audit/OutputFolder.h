#pragma once
// Where outputs and evidence may go: never the folder an original is in, never over an existing
// file, sender-only evidence apart, and failed outputs set aside.
#include <calverin/platform/FileWriter.h>

#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace calverin::kit {

namespace OutputFolder {

inline constexpr std::string_view defaultName = "Calverin Exports";
inline constexpr std::string_view needsAttentionName = "needs-attention";
inline constexpr std::string_view notForRecipientName = "Not for the recipient";

class IsAnInputFolder : public std::runtime_error {
public:
  explicit IsAnInputFolder(std::string path);
  const std::string& path() const noexcept { return path_; }
  friend bool operator==(const IsAnInputFolder& a, const IsAnInputFolder& b) { return a.path_ == b.path_; }

private:
  std::string path_;
};

// Throws IsAnInputFolder when `folder` is the folder one of `inputs` lies in.
void check(const std::filesystem::path& folder, std::span<const std::filesystem::path> inputs);
// Throws IsAnInputFolder (with the second folder's resolved path) when both are the same folder.
void check(const std::filesystem::path& folder, const std::filesystem::path& against);

// True when something exists at `file`, or at `file` with its extension replaced by any of `extensions`.
bool isTaken(const std::filesystem::path& file, std::span<const std::string> extensions = {});
// The name itself, else "stem 2.ext", "stem 3.ext"… the first that is not taken.
std::filesystem::path freeURL(std::string_view fileName, const std::filesystem::path& folder,
                              std::span<const std::string> alsoChecking = {});
// The numbered candidate names in the order freeURL tries them (n = 1 is the name itself).
std::string numberedName(std::string_view fileName, int n);

// Moves a pending file into `folder` under the first free numbered form of `fileName`. The move
// itself refuses to replace anything, so a name taken between the check and the move is skipped
// instead of overwritten. Returns the path written.
std::filesystem::path commitFree(platform::PendingFile& pending, std::string_view fileName,
                                 const std::filesystem::path& folder, std::span<const std::string> alsoChecking = {});
// Writes `bytes` as a new file under a free name in `folder`; returns the path written.
std::filesystem::path writeFree(std::string_view bytes, std::string_view fileName, const std::filesystem::path& folder,
                                std::span<const std::string> alsoChecking = {});

// Writes the volumes of one output into `folder`, each under the first free numbered form of its
// name, as one set: complete under their names, or (after the next sweep of the folder, should the
// process die meanwhile) not at all. Returns the paths written, in order.
std::vector<std::filesystem::path> writeFreeSet(std::span<const std::string_view> volumes,
                                                std::span<const std::string> fileNames,
                                                const std::filesystem::path& folder);
// The same for volumes held in files, streamed from there.
std::vector<std::filesystem::path> writeFreeSet(std::span<const platform::SpooledBytes> volumes,
                                                std::span<const std::string> fileNames,
                                                const std::filesystem::path& folder);

// Writes the bytes of a failed output into "needs-attention" beside `intended`; returns the path.
std::filesystem::path needsAttentionURL(std::string_view bytes, const std::filesystem::path& intended);
std::filesystem::path needsAttentionURL(const platform::SpooledBytes& bytes, const std::filesystem::path& intended);
// Creates "Not for the recipient" in `folder` (with missing parents) and returns it.
std::filesystem::path notForRecipientFolder(const std::filesystem::path& folder);

}  // namespace OutputFolder

}  // namespace calverin::kit
