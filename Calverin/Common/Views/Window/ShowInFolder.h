#pragma once
// Shows files in the desktop's file manager, selected; without one that answers, opens the folder
// of the first file.
#include <QUrl>

#include <vector>

namespace calverin::app {

void showInFolder(const std::vector<QUrl>& urls);

}  // namespace calverin::app
