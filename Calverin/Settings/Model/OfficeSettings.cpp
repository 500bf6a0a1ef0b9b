/*
 * Keeps one preset string in a QSettings store and builds the picker's choices and the footer from
 * it. Texts are translated on each call, so they follow the translator installed at that time.
 */
#include "Settings/Model/OfficeSettings.h"

#include <QCoreApplication>

#include "calverin/platform/Paths.h"

namespace calverin::app {

namespace {
// Returns the English text itself when no translation is installed for it.
std::string settingsText(const char* english) {
  return QCoreApplication::translate("OfficeSettings", english).toStdString();
}
}  // namespace

OfficeSettings::OfficeSettings(std::shared_ptr<QSettings> settings, QObject* parent)
    : QObject(parent), settings_(std::move(settings)) {
  if (!settings_)
    settings_ = std::make_shared<QSettings>(QString::fromStdString(platform::paths::userSettingsFile().string()),
                                            QSettings::IniFormat);
}

std::string OfficeSettings::preset() const {
  return settings_->value(key, QString::fromLatin1(otherSide)).toString().toStdString();
}

void OfficeSettings::setPreset(const std::string& value) {
  // With nothing stored, preset() already returns "other-side". The contains() test lets a user's
  // explicit choice of that default still be written and signalled.
  if (preset() == value && settings_->contains(key)) return;
  settings_->setValue(key, QString::fromStdString(value));
  settings_->sync();
  emit presetChanged();
}

std::string OfficeSettings::pickerLabel() { return settingsText("Default for new files"); }

std::vector<std::pair<std::string, std::string>> OfficeSettings::options() {
  return {{otherSide, settingsText("Remove all hidden content")},
          {colleague, settingsText("Remove hidden content, keep comments")}};
}

std::vector<std::string> OfficeSettings::footer() const {
  // A stored value other than "colleague", even an unknown one, gets the second description.
  return {
      preset() == colleague
          ? settingsText("Removes all hidden content except comments, which are kept with their authors anonymised.")
          : settingsText("Comments, document properties and every other kind of hidden content are removed."),
      settingsText("You can change this for each file. Questions with no safe default, such as tracked changes, are "
                   "always asked.")};
}

}  // namespace calverin::app
