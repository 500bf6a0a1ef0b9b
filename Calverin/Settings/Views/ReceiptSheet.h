#pragma once
// Shows one deletion receipt right after a deletion (whether everything went, what that means,
// each part with its result) and saves it, signed, as a JSON file and a one-page PDF.
#include <QDialog>

#include <filesystem>
#include <functional>
#include <optional>

#include "calverin/kit/Evidence/EvidenceText.h"
#include "calverin/kit/Records/DeletionReceipt.h"
#include "Common/Views/Identity/Identity.h"

class QLabel;
class QPushButton;

namespace calverin::app {

class ReceiptSheet : public QDialog {
  Q_OBJECT
public:
  // Asks where to save, given the proposed name; none when the person cancels.
  using Chooser = std::function<std::optional<std::filesystem::path>(const QString& proposedName)>;
  using KeySource = std::function<Identity::SigningKey()>;

  ReceiptSheet(kit::DeletionReceipt receipt, int step, QWidget* parent = nullptr);

  const kit::DeletionReceipt& receipt() const { return receipt_; }
  const std::optional<QString>& problem() const { return problem_; }

  // For tests and other windows: where the save panel answers from, and the signing key.
  void setChooser(Chooser chooser) { chooser_ = std::move(chooser); }
  void setKeySource(KeySource keys) { keys_ = std::move(keys); }

  // Asks where, then signs and writes both files; sets or clears the problem line.
  void save();

  // The wording of the receipt's statement: the interface's evidence language.
  static kit::EvidenceText evidenceText();
  static kit::PaperSize paperSize();
  // "Deleted" / "Not deleted" and the part's label, in the interface language.
  static QString partLabel(kit::DeletionReceipt::Item::Part part);

private:
  void showProblem();

  kit::DeletionReceipt receipt_;
  std::optional<QString> problem_;
  std::optional<QString> notice_;
  Chooser chooser_;
  KeySource keys_;
  QLabel* problemLabel_ = nullptr;
  QLabel* noticeLabel_ = nullptr;
};

}  // namespace calverin::app
