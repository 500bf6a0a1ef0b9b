// links: calverin_app_model
// Driver for bench/evidence_package.sh: writes every evidence item of a package over N outputs
// already in "Calverin Exports", the report signed with a PKCS#12 identity, and prints the time
// writePackage took in milliseconds.
//   evidence_package make DIR COUNT BYTES     (writes COUNT outputs of BYTES pseudo-random bytes)
//   evidence_package package DIR COUNT P12 PASSPHRASE
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <random>
#include <string>

#include <QCoreApplication>

#include "Review/Model/Finish/EvidenceSource.h"

using namespace calverin;
namespace fs = std::filesystem;

namespace {

class Services : public app::ExportServices {
public:
  kit::ToolRecord producer() const override { return {"Calverin", "bench", "", ""}; }
  kit::RedactionReportV3 signReport(const kit::RedactionReportV3& report) override { return report; }
  std::string preferredLanguage() const override { return "en"; }
  std::string localeRegion() const override { return "GB"; }
};

class Source : public app::EvidenceSource {
public:
  const std::optional<kit::RedactionReportV3>& lastReport() const override { return report; }
  std::string baseName() const override { return "B"; }
  std::optional<fs::path> evidenceFolder() const override { return folder; }
  std::optional<kit::ProductionStamp> exportStamp() const override { return std::nullopt; }
  std::optional<std::map<std::string, std::string>> writtenFiles() const override { return files; }
  std::optional<QString> currentExportProblem() const override { return std::nullopt; }
  void setExportProblem(std::optional<QString>) override {}
  const kit::RedactionProfile& chosenProfile() const override { return profile; }
  const std::optional<kit::ReasonCodeSet>& reasonCodeSet() const override { return codes; }
  std::vector<std::string> documentIDs(std::int64_t) const override { return {}; }
  const app::ExportServices& exportServices() const override { return services; }

  std::optional<kit::RedactionReportV3> report;
  fs::path folder;
  std::map<std::string, std::string> files;
  kit::RedactionProfile profile;
  std::optional<kit::ReasonCodeSet> codes;
  Services services;
};

std::string name(int i) { return "output-" + std::to_string(i) + ".pdf"; }

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication qt(argc, argv);
  if (argc == 5 && std::string(argv[1]) == "make") {
    const fs::path folder = fs::path(argv[2]) / "Calverin Exports";
    fs::create_directories(folder);
    const int count = std::stoi(argv[3]);
    const std::size_t bytes = std::stoull(argv[4]);
    std::mt19937_64 random(42);
    std::vector<std::uint64_t> block(bytes / 8 + 1);
    for (int i = 0; i < count; ++i) {
      for (auto& v : block) v = random();
      std::ofstream out(folder / name(i), std::ios::binary);
      out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(bytes));
    }
    return 0;
  }
  if (argc != 6 || std::string(argv[1]) != "package") {
    std::cerr << "usage: evidence_package make DIR COUNT BYTES | package DIR COUNT P12 PASSPHRASE\n";
    return 2;
  }
  Source source;
  source.folder = fs::path(argv[2]) / "Calverin Exports";
  const int count = std::stoi(argv[3]);
  std::ifstream p12file(argv[4], std::ios::binary);
  const std::string p12((std::istreambuf_iterator<char>(p12file)), {});
  app::FinishPlan plan;
  for (auto item : app::allPackageItems()) plan.items.insert(item);
  plan.signWith = kit::CertificateSignature::SigningIdentity::fromPKCS12(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(p12.data()), p12.size()), argv[5]);
  plan.loadFileDialect = kit::LoadFile::Dialect::classic;  // the outputs are not real PDFs
  kit::RedactionReportV3 report;
  report.tool = source.services.producer();
  std::vector<fs::path> outputs;
  for (int i = 0; i < count; ++i) {
    kit::DocumentRecord d;
    d.documentID = "DOC-" + std::to_string(i);
    d.outputSHA256 = "sha256:" + std::string(64, '0');
    d.outputContainer.format = "pdf";
    kit::UnitRecord u;
    u.unit.pageIndex = 0;
    kit::ApprovedRegionRecord r;
    r.id = "R";
    r.category = "email_address";
    r.bounds = {0.1, 0.1, 0.2, 0.02};
    u.detection.approvedRegions = {r};
    u.detection.approvedCount = 1;
    d.units = {u};
    report.documents.push_back(d);
    outputs.push_back(source.folder / name(i));
    source.files[d.documentID] = name(i);
  }
  report.review = kit::ReviewRecord::interactive(report.documents);
  source.report = kit::RedactionReportV3::assembled(report);
  const auto start = std::chrono::steady_clock::now();
  const auto problem = app::writePackage(source, plan, outputs);
  const auto ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  if (problem) {
    std::cerr << problem->toStdString() << "\n";
    return 1;
  }
  std::printf("%.0f\n", ms);
  return 0;
}
