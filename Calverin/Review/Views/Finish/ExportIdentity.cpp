/*
 * Passes each question an export has about identity or wording on to the app's Identity,
 * PackageText or Localized catalogues. Two methods do more than pass on: a report goes through
 * JSON to be signed and is read back, and the evidence texts get a lookup that finds a catalogue
 * by language code and then a text by key.
 */
#include "Review/Views/Finish/ExportIdentity.h"

#include <nlohmann/json.hpp>

#include "Common/Views/Identity/Identity.h"
#include "Common/Views/Wording/Localized.h"
#include "Common/Views/Wording/PackageText.h"
#include "Review/Model/Finish/EvidenceWording.h"

namespace calverin::app {

kit::ToolRecord ExportIdentity::producer() const { return Identity::producer(); }

kit::RedactionReportV3 ExportIdentity::signReport(const kit::RedactionReportV3& report) {
  nlohmann::json record = report;
  const nlohmann::json signedRecord = Identity::shared().signRecord(std::move(record));
  // The signed record is read back from its canonical encoding, so the report returned holds what
  // that encoding says.
  return kit::RedactionReportV3::fromJSON(kit::CanonicalRecordJSON::encode(signedRecord));
}

bool ExportIdentity::signedWithOneTimeKey(const kit::RedactionReportV3& signedReport) const {
  // An organisation's signature names it; its key is never a one-time key.
  if (!signedReport.signature || signedReport.organisation) return false;
  return Identity::shared().signedWithOneTimeKey(signedReport.signature->publicKey);
}

QString ExportIdentity::message(const std::exception& error) const { return PackageText::message(error); }

QString ExportIdentity::checkProblem(const QString& problem) const {
  return PackageText::checkProblem(problem, Localized::Catalog::current());
}

kit::EvidenceText ExportIdentity::evidenceText(kit::EvidenceLanguage language) const {
  return localizedEvidenceText(language, [](std::string_view code) -> std::optional<EvidenceCatalogue> {
    auto catalog = Localized::Catalog::forLanguage(QString::fromUtf8(code.data(), static_cast<qsizetype>(code.size())));
    if (!catalog) return std::nullopt;
    const bool english = catalog->isEnglish();
    // The lookup holds its own copy of the catalogue, because the local one ends with this call
    // and the lookup can outlive it.
    return EvidenceCatalogue{[catalog = *catalog](std::string_view key) -> std::optional<std::string> {
                               const QString text =
                                   catalog.lookup(QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size())));
                               // An empty text counts as missing and gives no value.
                               if (text.isEmpty()) return std::nullopt;
                               return text.toStdString();
                             },
                             english};
  });
}

}  // namespace calverin::app
