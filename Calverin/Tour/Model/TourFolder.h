#pragma once
// The folder the tour copies its samples into. Their exports go into its "Calverin Exports", as
// any document's may go into its own folder's, which is what the tour's cards say.
#include <filesystem>

namespace calverin::app::TourFolder {

// Documents/"Calverin Tour".
std::filesystem::path appFolder();

}  // namespace calverin::app::TourFolder
