#pragma once
// The Rules tab: the requester's name under an access-request profile, a rule per category found,
// the always- and never-redact terms, and saving the rules into a profile.
#include <QDialog>
#include <QWidget>

#include <optional>

#include "Review/Model/Workbench/RulesTabRules.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace calverin::app {

class ChangeFeed;
class ProfileStore;
class ReviewModel;

// The "Save as a new profile" question: a name, Save and Cancel.
class ProfileNameDialog : public QDialog {
  Q_OBJECT
public:
  ProfileNameDialog(const QString& proposed, QWidget* parent = nullptr);
  QLineEdit* nameField() const { return name_; }
  QPushButton* saveButton() const { return save_; }

private:
  QLineEdit* name_ = nullptr;
  QPushButton* save_ = nullptr;
};

class RulesTab : public QWidget {
  Q_OBJECT
public:
  // Without a store the save section shows only its footnote.
  RulesTab(ReviewModel& model, ProfileStore* profiles, QWidget* parent = nullptr);
  void rebuild();

  // The tab's own state.
  const QString& newAlways() const { return newAlways_; }
  const QString& newNever() const { return newNever_; }
  const QString& requester() const { return requester_; }
  const std::optional<QString>& saved() const { return saved_; }
  const std::optional<QString>& saveProblem() const { return problem_; }
  const RulesTabRules::RequesterNames& requesterNames() const { return requesterNames_; }
  ProfileNameDialog* namingDialog() const { return naming_; }

  void startSavingAsNew();
  void saveAsNewProfile(const QString& name);
  void saveToCurrentProfile();
  void addRules(const kit::RedactionProfile& to);

protected:
  void showEvent(QShowEvent* event) override;

private:
  QWidget* requesterSection();
  QWidget* categoryTable();
  QWidget* termSection(bool neverRedact);
  QWidget* saveSection();
  void take(std::optional<QString> saved, std::optional<QString> problem);
  ReviewModel& model_;
  ProfileStore* profiles_ = nullptr;
  ChangeFeed* feed_ = nullptr;
  QWidget* content_ = nullptr;
  QVBoxLayout* column_ = nullptr;
  QString newAlways_, newNever_, requester_;
  std::optional<QString> saved_, problem_;
  RulesTabRules::RequesterNames requesterNames_;
  ProfileNameDialog* naming_ = nullptr;
  bool dirty_ = true;
};

}  // namespace calverin::app
