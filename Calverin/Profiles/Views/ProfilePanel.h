/*
 * Declares a settings widget that owns its ProfilePanelModel, works on a ProfileStore owned
 * elsewhere, and keeps pointers to the controls its build methods are for. The two questions it
 * may put to a person, confirming a delete and acknowledging unattended use, are held as
 * replaceable functions returning bool. A small dialog class for the acknowledgement exposes its
 * check box and button.
 */
#pragma once
// The Profiles pane of the settings window: the list of profiles with add and delete controls,
// and the editor of the selected one with its unsaved-changes bar.
#include <functional>

#include <QDialog>
#include <QWidget>

#include "Profiles/Model/ProfilePanelModel.h"

// Only pointers to these widgets appear below, so forward declarations are enough; code that calls
// their members has to include the Qt headers itself.
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace calverin::app {

// The acknowledgement a person gives before a profile may redact with nobody reviewing.
class UnattendedAcknowledgement : public QDialog {
  Q_OBJECT
public:
  explicit UnattendedAcknowledgement(QWidget* parent = nullptr);
  QCheckBox* confirmBox() const { return confirm_; }
  QPushButton* allowButton() const { return allow_; }

private:
  QCheckBox* confirm_ = nullptr;
  QPushButton* allow_ = nullptr;
};

class ProfilePanel : public QWidget {
  Q_OBJECT
public:
  // The store is kept by reference and must outlive the panel.
  ProfilePanel(ProfileStore& store, QWidget* parent = nullptr);

  // Hands out the panel's own model for direct changes; the reference is valid only as long as the
  // panel.
  ProfilePanelModel& model() { return model_; }
  QListWidget* list() const { return list_; }
  QToolButton* addButton() const { return add_; }
  QToolButton* deleteButton() const { return remove_; }
  QWidget* bar() const { return bar_; }
  QPushButton* saveButton() const { return save_; }
  QPushButton* revertButton() const { return revert_; }
  // The confirmation answers: tests replace the dialog.
  void setConfirmDelete(std::function<bool(const QString& title, const QString& message)> confirm) {
    confirmDelete_ = std::move(confirm);
  }
  void setAcknowledge(std::function<bool()> acknowledge) { acknowledge_ = std::move(acknowledge); }
  void deleteWithConfirmation();

protected:
  // Qt calls this every time the widget is about to be shown, not just the first time.
  void showEvent(QShowEvent* event) override;

private:
  void buildList(QWidget* column);
  void buildEditor();
  void buildOutputSection(QVBoxLayout* settingsColumn);
  void buildAllowedSection(QVBoxLayout* settingsColumn);
  void buildReadingSection(QVBoxLayout* settingsColumn);
  void buildStampSection(QVBoxLayout* settingsColumn);
  void buildRulesSection(QVBoxLayout* settingsColumn);
  void buildSaveBar(QVBoxLayout* pageLayout);
  void refresh();
  void refreshList();
  void refreshSelection();
  void refreshEditor();
  void refreshBar();
  // The caller passes a function that alters a RedactionProfile in place, so each control needs to
  // state only the field it changes.
  void edit(const std::function<void(kit::RedactionProfile&)>& change);
  void askForAcknowledgement();
  void refreshLanguages();
  void refreshRules();

  // Members are initialised in declaration order, so this reference is bound before model_ is
  // constructed; keep it first.
  ProfileStore& store_;
  ProfilePanelModel model_;
  std::function<bool(const QString&, const QString&)> confirmDelete_;
  std::function<bool()> acknowledge_;
  bool refreshing_ = false;

  // These pointers start out null and do not own: Qt deletes a child widget along with its parent.
  QListWidget* list_ = nullptr;
  QLabel* noticesHeader_ = nullptr;
  QLabel* notices_ = nullptr;
  QToolButton* add_ = nullptr;
  QToolButton* remove_ = nullptr;
  QStackedWidget* detail_ = nullptr;
  QWidget* editorPage_ = nullptr;
  QWidget* managedNotice_ = nullptr;
  QWidget* settings_ = nullptr;
  QLineEdit* name_ = nullptr;
  QSpinBox* version_ = nullptr;
  QComboBox* dpi_ = nullptr;
  QComboBox* compression_ = nullptr;
  QComboBox* boxWidths_ = nullptr;
  QLineEdit* naming_ = nullptr;
  QCheckBox* inputHash_ = nullptr;
  QComboBox* startAs_ = nullptr;
  QCheckBox* unattended_ = nullptr;
  QLabel* unattendedDescription_ = nullptr;
  QToolButton* languages_ = nullptr;
  QCheckBox* stamp_ = nullptr;
  QWidget* stampFields_ = nullptr;
  QLineEdit* stampPrefix_ = nullptr;
  QLineEdit* stampStart_ = nullptr;
  QLineEdit* stampDigits_ = nullptr;
  QComboBox* stampCorner_ = nullptr;
  QLabel* stampExample_ = nullptr;
  QVBoxLayout* rulesRows_ = nullptr;
  QLineEdit* ruleLabel_ = nullptr;
  QLineEdit* rulePattern_ = nullptr;
  QLabel* ruleProblem_ = nullptr;
  QPushButton* addRule_ = nullptr;
  QWidget* bar_ = nullptr;
  QLabel* barMessage_ = nullptr;
  QPushButton* revert_ = nullptr;
  QPushButton* save_ = nullptr;
};

}  // namespace calverin::app
