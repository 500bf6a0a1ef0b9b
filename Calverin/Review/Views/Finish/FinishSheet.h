#pragma once
// The finish sheet: a window-modal dialog of grouped sections over `FinishSheetModel`, where the
// person sees what an export would leave visible and plans it. Escape cancels, Return exports.
// Passphrase fields are emptied whenever the sheet closes.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include <QDialog>

#include "Review/Model/Finish/FinishSheetModel.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QScrollArea;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace calverin::app {

class FinishSheet : public QDialog {
  Q_OBJECT
public:
  struct Callbacks {
    std::function<void()> onCancel;
    std::function<void(FinishPlan)> onExport;
    // Only the review of one document offers to go back to the findings.
    std::function<void()> onReview;
    // The draft binding: the kept draft to start from, and where the closing sheet leaves its own.
    std::optional<FinishDraft> draft;
    std::function<void(FinishDraft)> keepDraft;
    // The folder panel; none when cancelled. Tests replace it.
    std::function<std::optional<std::filesystem::path>(const FinishContext&)> chooseFolder;
    // The Office project whose placeholders are chosen (none: numbered for this export).
    std::function<void(std::optional<std::string>)> onProjectChosen;
  };

  FinishSheet(FinishContext context, std::shared_ptr<FinishEnvironment> environment, Callbacks callbacks,
              QWidget* parent = nullptr);
  ~FinishSheet() override;

  FinishSheetModel& model() { return *model_; }
  // The caller's context follows its model while the sheet is open.
  void setContext(FinishContext context);
  // The Export button's action.
  void exportNow();
  // Opens the folder panel and stores the folder chosen.
  void chooseFolder();

  void reject() override;
  void done(int result) override;

protected:
  // The wheel over a choice scrolls the sheet: scrolling never changes what was chosen.
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void build();
  void buildHeader(QVBoxLayout* outer);
  void buildForm(QVBoxLayout* outer);
  void buildThisExport();
  void buildOutput();
  void buildPages();
  void buildStamp();
  void buildRecipient();
  QWidget* buildPrivilegeLogOptions();
  QWidget* buildLoadFileOptions();
  QWidget* buildWooAssessments();
  void buildSignOff();
  void buildNotSent();
  void buildBottomBar(QVBoxLayout* outer);
  QGroupBox* section(const QString& title, const QString& objectName);
  void refresh();
  void rebuildThisExport();
  void rebuildConflicts();
  void rebuildWoo();
  void rebuildProjects();
  // "New Project…" in the Placeholders picker: asks for the name in a dialog of its own.
  void askProjectName();
  void keepDraftOnce();

  std::unique_ptr<FinishSheetModel> model_;
  Callbacks callbacks_;
  bool closed_ = false;
  bool refreshing_ = false;

  QScrollArea* scroll_ = nullptr;
  QVBoxLayout* form_ = nullptr;
  QLabel* title_ = nullptr;
  QLabel* counts_ = nullptr;
  QGroupBox* thisExport_ = nullptr;
  QWidget* thisExportRows_ = nullptr;
  QLabel* thisExportFooter_ = nullptr;
  QButtonGroup* undecidedGroup_ = nullptr;
  QCheckBox* confirmation_ = nullptr;
  QStringList thisExportSignature_;

  QLabel* folderText_ = nullptr;
  QPushButton* folderButton_ = nullptr;
  QLabel* folderCaption_ = nullptr;

  QComboBox* sizeLimit_ = nullptr;
  QWidget* megabytesRow_ = nullptr;
  QLineEdit* megabytes_ = nullptr;
  QComboBox* pageImages_ = nullptr;
  QCheckBox* tagged_ = nullptr;
  QWidget* titleRow_ = nullptr;
  QLineEdit* accessibleTitle_ = nullptr;
  QCheckBox* archival_ = nullptr;
  QCheckBox* keepDigits_ = nullptr;
  QLabel* sizeLine_ = nullptr;
  QPushButton* blackAndWhite_ = nullptr;

  QGroupBox* stamp_ = nullptr;
  QLineEdit* prefix_ = nullptr;
  QLineEdit* start_ = nullptr;
  QLineEdit* designation_ = nullptr;
  QLabel* rangeLine_ = nullptr;
  QLabel* ledgerLine_ = nullptr;
  QLabel* prefixWarning_ = nullptr;
  QWidget* conflicts_ = nullptr;
  QStringList conflictSignature_;

  QGroupBox* recipient_ = nullptr;
  QComboBox* job_ = nullptr;
  QLabel* includedDocuments_ = nullptr;
  std::vector<QCheckBox*> itemBoxes_;
  QWidget* privilegeOptions_ = nullptr;
  QComboBox* privilegeStyle_ = nullptr;
  QCheckBox* includeRedacted_ = nullptr;
  QWidget* columnsRow_ = nullptr;
  std::vector<QCheckBox*> columnBoxes_;
  QWidget* loadFileOptions_ = nullptr;
  QComboBox* dialect_ = nullptr;
  QGroupBox* wooGroup_ = nullptr;
  QWidget* wooRows_ = nullptr;
  std::vector<QComboBox*> wooPickers_;
  QWidget* languageRow_ = nullptr;
  QComboBox* language_ = nullptr;
  QWidget* paperRow_ = nullptr;
  QComboBox* paper_ = nullptr;

  QGroupBox* signOff_ = nullptr;
  QLineEdit* reviewer_ = nullptr;
  QLineEdit* approver_ = nullptr;
  QLineEdit* disclosedTo_ = nullptr;
  QLineEdit* reference_ = nullptr;
  QWidget* signerRow_ = nullptr;
  QComboBox* signer_ = nullptr;

  QGroupBox* notSent_ = nullptr;
  QCheckBox* notSentReport_ = nullptr;
  QCheckBox* dontSend_ = nullptr;
  QWidget* projectRow_ = nullptr;
  QComboBox* project_ = nullptr;
  std::vector<std::string> projectList_;
  std::vector<FinishSheetModel::ProjectChoice> projectChoices_;
  static constexpr int newProjectItem = -2;
  QWidget* passphraseRow_ = nullptr;
  QLineEdit* passphrase_ = nullptr;
  QWidget* repeatRow_ = nullptr;
  QLineEdit* repeat_ = nullptr;
  QLabel* notSentFooter_ = nullptr;

  QLabel* summary_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* export_ = nullptr;
};

}  // namespace calverin::app
