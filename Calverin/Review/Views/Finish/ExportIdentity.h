#pragma once
// The app's side of an export: reports signed by the app's identity (the organisation's key when
// one is deployed), errors and check problems in the app's wording, evidence in the app's
// catalogues. The review model gets one through setExportServices.
#include "Review/Model/Finish/ExportServices.h"

namespace calverin::app {

class ExportIdentity final : public ExportServices {
public:
  kit::ToolRecord producer() const override;
  kit::RedactionReportV3 signReport(const kit::RedactionReportV3& report) override;
  bool signedWithOneTimeKey(const kit::RedactionReportV3& signedReport) const override;
  QString message(const std::exception& error) const override;
  QString checkProblem(const QString& problem) const override;
  kit::EvidenceText evidenceText(kit::EvidenceLanguage language) const override;
};

}  // namespace calverin::app
