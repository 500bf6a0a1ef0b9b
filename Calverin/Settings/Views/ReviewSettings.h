#pragma once
// The Review tab: page layout, which findings show, outlines on screen, single-key shortcuts,
// moving on after a decision, and (read only) the rule by which a page counts as viewed.
#include <QWidget>

#include <functional>

class QCheckBox;
class QComboBox;

namespace calverin::app {

class SharedSettings;

class ReviewSettings : public QWidget {
  Q_OBJECT
public:
  // `openShortcuts` brings up the keyboard-shortcut window.
  ReviewSettings(SharedSettings& settings, std::function<void()> openShortcuts, int step, QWidget* parent = nullptr);

  // Raw values and titles of the two pickers, in order.
  static const std::vector<std::pair<QString, QString>>& viewModes();
  static const std::vector<std::pair<QString, QString>>& suggestionDisplays();

  QComboBox* layoutPicker() const { return layout_; }
  QComboBox* findingsPicker() const { return findings_; }
  QCheckBox* outlineSwitch() const { return outlined_; }
  QCheckBox* singleKeySwitch() const { return singleKeys_; }
  QCheckBox* advanceSwitch() const { return advance_; }

private:
  QComboBox* layout_ = nullptr;
  QComboBox* findings_ = nullptr;
  QCheckBox* outlined_ = nullptr;
  QCheckBox* singleKeys_ = nullptr;
  QCheckBox* advance_ = nullptr;
};

}  // namespace calverin::app
