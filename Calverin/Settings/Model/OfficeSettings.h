#pragma once
// The Office Files tab of the Settings window: the starting answers for files added from now on.
#include <QObject>
#include <QSettings>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace calverin::app {

class OfficeSettings : public QObject {
  Q_OBJECT
public:
  static constexpr const char* key = "startingPreset";
  static constexpr const char* otherSide = "other-side";
  static constexpr const char* colleague = "colleague";

  // Reads and writes `settings` (the user's settings file when none is given).
  explicit OfficeSettings(std::shared_ptr<QSettings> settings = {}, QObject* parent = nullptr);

  std::string preset() const;
  // Written at once; there is no Apply.
  void setPreset(const std::string& value);

  static std::string pickerLabel();
  // The two options in order: value and title.
  static std::vector<std::pair<std::string, std::string>> options();
  // The footer's two lines: the description of the preset in force, then the note.
  std::vector<std::string> footer() const;

signals:
  void presetChanged();

private:
  std::shared_ptr<QSettings> settings_;
};

}  // namespace calverin::app
