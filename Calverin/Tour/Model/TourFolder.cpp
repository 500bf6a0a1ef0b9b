/*
 * Builds the tour folder's path from the user's Documents location; the folder itself is not
 * created here.
 */
#include "Tour/Model/TourFolder.h"

#include <QStandardPaths>

namespace calverin::app::TourFolder {

std::filesystem::path appFolder() {
  return std::filesystem::path(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString()) /
         "Calverin Tour";
}

}  // namespace calverin::app::TourFolder
