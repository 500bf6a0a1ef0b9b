#pragma once
// What the inspector column needs from the window around it.
#include <QUrl>

#include <functional>
#include <string>
#include <vector>

#include <calverin/kit/Profiles/RedactionProfile.h>

class QSettings;

namespace calverin::app {

class ProfileStore;

struct WorkbenchHooks {
  QSettings* settings = nullptr;                               // the per-user settings; none reads defaults
  std::function<void()> openFinishSheet;                       // "Export…"
  std::function<bool()> batchReview;                           // one document of a batch reviewed page by page
  std::function<void(const std::vector<QUrl>&)> showInFolder;  // defaults to the file manager
  // The profiles "Change Profile" offers (the app's profile store); none offers none.
  std::function<std::vector<kit::RedactionProfile>()> profiles;
  ProfileStore* profileStore = nullptr;  // where the Rules tab saves rules; none: no saving
  // Opens the rename-placeholder sheet for a value (the value menu's "Rename Placeholder…").
  std::function<void(const std::string& value)> renameValue;
};

}  // namespace calverin::app
