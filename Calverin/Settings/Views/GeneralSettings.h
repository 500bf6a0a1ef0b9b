#pragma once
// The General tab: interface language (for the next launch), theme and text size (at once), and
// whether opened documents are listed as recent, which the organisation may lock off.
#include <QWidget>

#include <functional>

class QCheckBox;
class QComboBox;

namespace calverin::app {

class SharedSettings;

class GeneralSettings : public QWidget {
  Q_OBJECT
public:
  // `clearRecent` empties the app's own list of recent documents.
  GeneralSettings(SharedSettings& settings, bool recentTurnedOff, std::function<void()> clearRecent, int step,
                  QWidget* parent = nullptr);

  // A language's own name for itself, each word capitalised as the current locale does it; the
  // code itself when there is none.
  static QString languageTitle(const QString& code);

  QComboBox* languagePicker() const { return language_; }
  QComboBox* themePicker() const { return theme_; }
  QComboBox* textSizePicker() const { return textSize_; }
  QCheckBox* recentSwitch() const { return recent_; }

private:
  SharedSettings& settings_;
  QComboBox* language_ = nullptr;
  QComboBox* theme_ = nullptr;
  QComboBox* textSize_ = nullptr;
  QCheckBox* recent_ = nullptr;
};

}  // namespace calverin::app
