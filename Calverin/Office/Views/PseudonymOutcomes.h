#pragma once
// What happened to a file after pseudonymising it, and what a restore of a returned file or of
// pasted text put back.
#include "Office/Model/ReziModel.h"
#include "Office/Views/OfficeViewKit.h"
#include "Office/Views/OutcomeView.h"

namespace calverin::app {

class PseudonymOutcomeView : public VerifiedFilePane {
  Q_OBJECT
public:
  PseudonymOutcomeView(ReziModel& model, ReziModel::Id id, QWidget* parent = nullptr);

protected:
  void build() override;
};

class RestoreNotes : public QWidget {
  Q_OBJECT
public:
  RestoreNotes(std::int64_t exact, const std::vector<std::string>& tolerant, const std::vector<std::string>& unknown,
               std::int64_t realValuesAlreadyPresent, const QString& title, QWidget* parent = nullptr);
};

class RestoredFile : public QWidget {
  Q_OBJECT
public:
  explicit RestoredFile(const duzadezi::Export::RestoreOutcome& outcome, QWidget* parent = nullptr);
};

}  // namespace calverin::app
