#pragma once
// What verification found for a cleaned file: the headline, every check, what was not certified,
// keeping a withheld file anyway or showing the delivered one, the formulas that now hold their
// values, the report with its signed export, and what was removed.
#include <functional>
#include <optional>

#include "duzadezi/Report.h"
#include "Office/Model/ReziModel.h"
#include "Office/Views/OfficeViewKit.h"

namespace calverin::app {

// One verification check: its code and its sentence in the user's language.
class CheckRow : public QWidget {
  Q_OBJECT
public:
  explicit CheckRow(const duzadezi::Verification::Check& check, QWidget* parent = nullptr);
  QLabel* detailLabel() const { return detail_; }

private:
  QLabel* detail_;
};

// The run's report in a few rows, and the button that writes it signed, as JSON and as a PDF.
class ReportSummary : public office::Pane {
  Q_OBJECT
public:
  struct Services {
    // Where to write, proposing `name` and starting in `folder`; none when cancelled.
    std::function<std::optional<std::filesystem::path>(const QString& name, const QString& message,
                                                       const std::optional<std::filesystem::path>& folder)>
        chooseLocation;
    // Asked once when either file of the pair exists; false leaves both alone.
    std::function<bool(const ReportPair& pair)> confirmReplace;
    // The signed copy of a report.
    std::function<duzadezi::Report(const duzadezi::Report&)> sign;
    // Whether a signed copy was signed with a key the keyring could not keep; none: never.
    std::function<bool(const duzadezi::Report&)> signedOnce;
  };
  static Services standardServices();
  // For tests: the services every summary made from now on uses.
  static void setServicesForTesting(std::optional<Services> services);

  ReportSummary(duzadezi::Report report, std::optional<QString> outputName, QWidget* parent = nullptr);
  const std::optional<QString>& problem() const { return problem_; }
  void exportSignedReport();

protected:
  void build() override;

private:
  duzadezi::Report report_;
  std::optional<QString> outputName_;
  std::optional<QString> problem_;
  bool signedOnce_ = false;
};

// A pane about one exported file that opens with its verification.
class VerifiedFilePane : public office::FilePane {
  Q_OBJECT
public:
  using FilePane::FilePane;

protected:
  // "Verification", the headline tinted by the result, and a row for every check; returns the
  // indented column the pane goes on in.
  QVBoxLayout* addVerification(const QString& headline, const duzadezi::Verification& verification);
  // With an output, Show in Folder for it; without one (withheld), Keep Anyway, which runs `keep`,
  // and the note that nothing was written.
  void addOutputActions(QVBoxLayout* body, const std::optional<std::filesystem::path>& output,
                        std::function<void()> keep);
};

class OutcomeView : public VerifiedFilePane {
  Q_OBJECT
public:
  OutcomeView(ReziModel& model, ReziModel::Id id, QWidget* parent = nullptr);

protected:
  void build() override;
};

}  // namespace calverin::app
