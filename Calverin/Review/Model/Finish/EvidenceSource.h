#pragma once
// The evidence of an export: the interface through which the writers read the last export of a
// review or a batch, the context every evidence document is drawn with, one writer per evidence
// document, and the package that writes the documents a plan chose, signs the report and closes
// with a checksums file. Writers never throw and never show anything: each answers the sentence
// to show, or none when the document was written. Main thread only.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QString>

#include <calverin/kit/Records/RedactionReport.h>
#include <calverin/kit/Evidence/EvidenceContext.h>
#include <calverin/kit/Evidence/LoadFile.h>
#include <calverin/kit/Evidence/ProductionExport.h>
#include <calverin/kit/Evidence/ReasonCodeSet.h>
#include <calverin/kit/Profiles/RedactionProfile.h>
#include <calverin/kit/Writers/ProductionStamp.h>

#include "Review/Model/Finish/ExportServices.h"
#include "Review/Model/Finish/FinishPlan.h"

namespace calverin::app {

class EvidenceSource {
public:
  virtual ~EvidenceSource() = default;

  virtual const std::optional<kit::RedactionReportV3>& lastReport() const = 0;
  // The stem every evidence file name starts with.
  virtual std::string baseName() const = 0;
  // The folder the last export wrote its documents into.
  virtual std::optional<std::filesystem::path> evidenceFolder() const = 0;
  virtual std::optional<kit::ProductionStamp> exportStamp() const = 0;
  // Each written document's path relative to the evidence folder, by document ID; none when a
  // written file is missing or outside that folder.
  virtual std::optional<std::map<std::string, std::string>> writtenFiles() const = 0;
  virtual std::optional<QString> currentExportProblem() const = 0;
  virtual void setExportProblem(std::optional<QString> problem) = 0;
  virtual const kit::RedactionProfile& chosenProfile() const = 0;
  virtual const std::optional<kit::ReasonCodeSet>& reasonCodeSet() const = 0;
  // The documents written from the input at a position of the export.
  virtual std::vector<std::string> documentIDs(std::int64_t forInput) const = 0;
  // Wording, signing and the app's preferences.
  virtual const ExportServices& exportServices() const = 0;
};

// What a review's and a batch's model answer under the same names; each source adds the rest.
template <class Model>
class ModelEvidence : public EvidenceSource {
public:
  explicit ModelEvidence(Model& model) : model_(model) {}
  const std::optional<kit::RedactionReportV3>& lastReport() const override { return model_.lastReport(); }
  std::optional<kit::ProductionStamp> exportStamp() const override { return model_.exportStamp(); }
  std::optional<std::map<std::string, std::string>> writtenFiles() const override { return model_.writtenFiles(); }
  std::optional<QString> currentExportProblem() const override { return model_.exportProblem(); }
  void setExportProblem(std::optional<QString> problem) override { model_.setExportProblem(std::move(problem)); }
  const kit::RedactionProfile& chosenProfile() const override { return model_.chosenProfile(); }
  const std::optional<kit::ReasonCodeSet>& reasonCodeSet() const override { return model_.reasonCodeSet(); }

protected:
  Model& model_;
};

// The profile's country as a region code the evidence suggestions know ("GB" for the profile's
// "UK"); none for any text that is not one of the six country presets.
std::optional<std::string> profileCountry(const kit::RedactionProfile& profile);

kit::EvidenceContext evidenceContext(const EvidenceSource& source, const FinishPlan* plan);

// Item writers. `to` is the destination (for the report, a stem that gets ".json" and ".pdf").
// A missing context is built without a plan. None of them replaces an existing file.
std::optional<QString> writeReport(const EvidenceSource& source, const std::filesystem::path& to,
                                   const std::optional<kit::EvidenceContext>& context = std::nullopt);
std::optional<QString> writeCoverSheet(const EvidenceSource& source, const std::filesystem::path& to,
                                       const std::optional<kit::EvidenceContext>& context = std::nullopt);
std::optional<QString> writeSchedule(const EvidenceSource& source, const std::filesystem::path& to,
                                     const std::optional<kit::EvidenceContext>& context = std::nullopt);
std::optional<QString> writeRedactionIndex(const EvidenceSource& source, const std::filesystem::path& to,
                                           const std::optional<kit::EvidenceContext>& context = std::nullopt);
std::optional<QString> writeRedactionLog(const EvidenceSource& source, const std::filesystem::path& to, bool pdf,
                                         const std::optional<kit::EvidenceContext>& context = std::nullopt);
std::optional<QString> writePrivilegeLog(const EvidenceSource& source, const std::filesystem::path& to,
                                         kit::ProductionExport::PrivilegeLogStyle style,
                                         const std::vector<kit::ProductionExport::PrivilegeLogColumn>& columns,
                                         bool includeRedacted,
                                         const std::optional<kit::EvidenceContext>& context = std::nullopt);
std::optional<QString> writeWooInventory(const EvidenceSource& source, const std::filesystem::path& to,
                                         const std::optional<kit::EvidenceContext>& context = std::nullopt);
// Also answers the text files it wrote (sec and begEnd dialects), ascending by their path.
std::pair<std::optional<QString>, std::vector<std::filesystem::path>> writeLoadFile(
    const EvidenceSource& source, const std::filesystem::path& to, kit::LoadFile::Dialect dialect,
    const std::optional<kit::EvidenceContext>& context = std::nullopt);

// Every evidence file the plan chose, in package order under free names in the evidence folder,
// the report signed when the plan names a certificate, then the checksums file over `outputs`
// and every file written. Answers all problems joined by one space, or none.
std::optional<QString> writePackage(const EvidenceSource& source, const FinishPlan& plan,
                                    const std::vector<std::filesystem::path>& outputs);

// A free stem for the report in `folder`: the name's stem when no JSON, PDF or signature file of
// it exists, else the stem followed by " 2", " 3"…
std::filesystem::path freeReportStem(std::string_view jsonName, const std::filesystem::path& folder);

}  // namespace calverin::app
