#pragma once
// A watched folder: an input folder the app keeps an eye on, with its output folder and the
// profile new files are handled under; the JSON list kept in the per-user setting
// "watchedFolders"; the outcome of handling one file; and the router's rules (which files a
// folder takes, whether an up-to-date output exists, where an output goes).
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <calverin/kit/Records/RedactionReport.h>
#include <calverin/kit/Profiles/RedactionProfile.h>
#include <calverin/platform/Crypto.h>
#include <calverin/platform/Settings.h>

namespace calverin::kit {

// The stored list cannot be read; it is refused whole, with no defaults filled in.
class WatchedFolderListError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

struct WatchedFolder {
  enum class Mode { queueForReview, applyAndWrite };
  static std::string_view rawValue(Mode mode) noexcept;
  static std::optional<Mode> modeFromRaw(std::string_view raw) noexcept;

  static constexpr std::string_view settingsKey = "watchedFolders";

  std::string id;
  std::string name;
  platform::Bytes inputBookmark;
  platform::Bytes outputBookmark;
  std::string profileID;
  Mode mode = Mode::queueForReview;
  bool isEnabled = true;
  std::optional<std::string> officeProfile;

  // Only a folder that applies and writes, under a profile that allows unattended use and whose
  // allowance was acknowledged, writes without a reviewer.
  bool canWriteUnattended(const RedactionProfile* profile) const noexcept;

  // The setting's value: a compact JSON array, members in the stored order, bytes in Base64,
  // "officeProfile" left out when there is none.
  static std::string encodeList(const std::vector<WatchedFolder>& folders);
  // Every member but "officeProfile" is required and typed, "mode" must be one of the two raw
  // values, and the Base64 must be strict; any fault refuses the whole list. Unknown members are
  // ignored. Throws WatchedFolderListError.
  static std::vector<WatchedFolder> decodeList(std::string_view json);
  // The list in the settings: none when the key is absent; throws WatchedFolderListError when
  // it is present and cannot be read.
  static std::optional<std::vector<WatchedFolder>> stored(const platform::Settings& settings);

  friend bool operator==(const WatchedFolder&, const WatchedFolder&) = default;
};

// The result of handling one file of a watched folder.
struct WatchOutcome {
  struct Queued {
    std::string documentName;
    int detections = 0;
    friend bool operator==(const Queued&, const Queued&) = default;
  };
  struct Written {
    std::filesystem::path url;
    friend bool operator==(const Written&, const Written&) = default;
  };
  struct NeedsAttention {
    std::filesystem::path url;
    std::string reason;
    friend bool operator==(const NeedsAttention&, const NeedsAttention&) = default;
  };
  struct Failed {
    std::string documentName;
    std::string reason;
    friend bool operator==(const Failed&, const Failed&) = default;
  };
  std::variant<Queued, Written, NeedsAttention, Failed> value;
  friend bool operator==(const WatchOutcome&, const WatchOutcome&) = default;
};

struct WatchRouter {
  RedactionProfile profile;
  WatchedFolder::Mode mode = WatchedFolder::Mode::queueForReview;

  WatchRouter(RedactionProfile profile, WatchedFolder::Mode mode) : profile(std::move(profile)), mode(mode) {}

  // Whether a watched folder takes the file: a regular file (not a link, pipe or device) with a
  // PDF or image extension, not hidden, and not named like one of the app's own outputs under
  // `outputPattern` (a naming template with "{name}" and "{date}").
  static bool accepts(const std::filesystem::path& file, std::string_view outputPattern);
  // Whether one of `folders` already holds `outputName`, or a numbered variant of it, modified
  // no earlier than the input (nanosecond times). False when the input's time cannot be read.
  static bool hasCurrentOutput(const std::filesystem::path& input, std::string_view outputName,
                               const std::vector<std::filesystem::path>& folders);
  // Where a produced output goes: the needs-attention location with the record's problem, or
  // the output location with none.
  static std::pair<std::filesystem::path, std::optional<std::string>> destination(
      const DocumentRecord& record, const std::filesystem::path& output, const std::filesystem::path& needsAttention);
};

}  // namespace calverin::kit
