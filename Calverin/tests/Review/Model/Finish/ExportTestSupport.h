/*
 * Stands in for what surrounds an export, so that a test can steer each condition through public
 * fields and then look at the files that come out. A test fills FakeSource's report, folder and
 * outputs, and writtenFiles() derives the map from document to file from those three. FakeSource
 * also owns the FakeServices it hands out, so setting services.signingFails or services.keys
 * changes what an export meets through exportServices(). For checks with command-line tools,
 * quoted() wraps a path and run() hands the finished command to the shell.
 */
#pragma once
// Fakes for the export tests: app services with a fixed signing key, an evidence source over a
// report in a temporary folder, small reports, and the real tools that check written files.
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <calverin/kit/Records/RedactionReport.h>
#include <calverin/platform/SecretStore.h>

#include "Review/Model/Finish/EvidenceSource.h"
#include "Review/Model/Finish/ExportServices.h"
#include "TempFolder.h"

namespace calverin::app::testing {

struct TempFolder {
  // Must stay declared before path: members are initialised in declaration order, and path is read
  // from this one.
  platform::testing::TempFolder folder;
  std::filesystem::path path = folder.path();
};

inline void writeFile(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

struct CommandResult {
  // Stays -1 when the pipe could not be opened, so a command that never started does not look like
  // a success.
  int status = -1;
  std::string output;
};

// Runs a command made of fixed text and temporary paths only; stderr joins stdout.
inline CommandResult run(const std::string& command) {
  CommandResult result;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return result;
  std::array<char, 4096> buffer{};
  std::size_t n = 0;
  while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) result.output.append(buffer.data(), n);
  // This is the raw wait status, not the exit code: 0 still means success, but an exit code of 1
  // usually reads as 256. Use WEXITSTATUS to compare with a particular code.
  result.status = pclose(pipe);
  return result;
}

inline std::string quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

// Signs with a fixed Ed25519 seed, or throws when told to.
class FakeServices : public ExportServices {
public:
  kit::ToolRecord producer() const override { return {"Calverin", "1.0", "1", "engine 1"}; }
  kit::RedactionReportV3 signReport(const kit::RedactionReportV3& report) override {
    if (signingFails) throw std::runtime_error("The report-signing key could not be read.");
    // Three bytes are given and the other 29 are zero. The seed never changes, so the signing key
    // is the same in each run.
    const std::array<std::uint8_t, 32> seed{7, 7, 7};
    return report.signedWith(seed);
  }
  kit::SealedStore::Environment ledgerEnvironment() const override { return ledger; }
  kit::PseudonymKeyStore keyStore() const override { return kit::PseudonymKeyStore(keys); }
  std::string preferredLanguage() const override { return "en"; }
  std::string localeRegion() const override { return "GB"; }

  bool signedWithOneTimeKey(const kit::RedactionReportV3&) const override { return oneTimeKey; }

  bool signingFails = false;
  bool oneTimeKey = false;
  kit::SealedStore::Environment ledger;
  std::filesystem::path keys;
};

// An evidence source over a report whose documents were written into `folder`.
class FakeSource : public EvidenceSource {
public:
  const std::optional<kit::RedactionReportV3>& lastReport() const override { return report; }
  std::string baseName() const override { return base; }
  std::optional<std::filesystem::path> evidenceFolder() const override { return folder; }
  std::optional<kit::ProductionStamp> exportStamp() const override { return stamp; }
  std::optional<std::map<std::string, std::string>> writtenFiles() const override {
    if (!report || !folder) return std::nullopt;
    std::map<std::string, std::string> out;
    // Pairs documents and outputs by position and stops at the shorter list: three documents with
    // two outputs give two entries.
    for (std::size_t i = 0; i < report->documents.size() && i < outputs.size(); ++i) {
      auto relative = kit::ProductionExport::relativePath(outputs[i], *folder);
      // One output without a relative path gives up the whole map, so a caller never gets a
      // partial one from here.
      if (!relative) return std::nullopt;
      out[report->documents[i].documentID] = *relative;
    }
    return out;
  }
  std::optional<QString> currentExportProblem() const override { return problem; }
  void setExportProblem(std::optional<QString> p) override { problem = std::move(p); }
  const kit::RedactionProfile& chosenProfile() const override { return profile; }
  const std::optional<kit::ReasonCodeSet>& reasonCodeSet() const override { return reasonCodes; }
  // The report counts as the result of input 0; another index gets an empty list, as does a
  // missing report.
  std::vector<std::string> documentIDs(std::int64_t forInput) const override {
    std::vector<std::string> out;
    if (forInput == 0 && report) {
      for (const auto& d : report->documents) out.push_back(d.documentID);
    }
    return out;
  }
  const ExportServices& exportServices() const override { return services; }

  std::optional<kit::RedactionReportV3> report;
  std::string base = "B";
  std::optional<std::filesystem::path> folder;
  std::optional<kit::ProductionStamp> stamp;
  std::vector<std::filesystem::path> outputs;
  std::optional<QString> problem;
  kit::RedactionProfile profile;
  std::optional<kit::ReasonCodeSet> reasonCodes;
  FakeServices services;
};

}  // namespace calverin::app::testing
