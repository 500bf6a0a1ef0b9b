#pragma once
// The folder the tour copies its samples into, and the one exception it makes to the rule that an
// export never goes into the folder that holds its original: the tour's own samples may export
// into the tour folder, whose "Calverin Exports" then holds the copies, as the tour's cards say.
#include <filesystem>

namespace calverin::app::TourFolder {

// Documents/"Calverin Tour".
std::filesystem::path appFolder();

// True when `file` is, by its whole resolved path, one of the tour's samples (any language) in
// `folder`, and `folder` is a real folder rather than a symlink to one.
bool holdsSample(const std::filesystem::path& folder, const std::filesystem::path& file);

// True when an export of `input` may go into `chosen` although the input lies in it: `chosen` is
// `tourFolder` and the input is one of its samples. Everything else keeps the ordinary rule.
bool allowsExportInto(const std::filesystem::path& chosen, const std::filesystem::path& input,
                      const std::filesystem::path& tourFolder = appFolder());

}  // namespace calverin::app::TourFolder
