/*
 * Gives the tests byte-exact file access, a way to run command-line tools and read what they
 * print, and builders for report records. The builders nest: region goes into unit, unit into
 * document and document into report, each filling in fields a test would otherwise set by hand. A
 * command line is put together with quoted and handed to run, which returns status and output
 * together.
 */
#pragma once
// Shared helpers for the evidence tests: temporary folders, running the real checking tools, and
// small reports built in code.
#include <calverin/kit/Records/RedactionReport.h>

#include "TempFolder.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace calverin::kit::testing {

struct TempDir {
  // Declared before path because members are initialised in order of declaration and path is read
  // from this folder.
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
  // Stays -1 when the pipe cannot be opened, so a test that expects 0 fails.
  int status = -1;
  std::string output;
};

// Runs a shell command built from fixed text and temporary paths only; stderr joins stdout.
inline CommandResult run(const std::string& command) {
  CommandResult result;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return result;
  std::array<char, 4096> buffer{};
  std::size_t n = 0;
  while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) result.output.append(buffer.data(), n);
  // This is the wait status from pclose, not the bare exit code, so tests compare it with 0 and
  // nothing else.
  result.status = pclose(pipe);
  return result;
}

inline std::string quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

inline ApprovedRegionRecord region(std::string category, std::vector<double> bounds,
                                   std::optional<std::string> reason = std::nullopt) {
  ApprovedRegionRecord r;
  r.id = "r";
  r.category = std::move(category);
  r.bounds = std::move(bounds);
  r.reasonCode = std::move(reason);
  r.source = RegionSource::detector;
  r.decidedBy = DecisionOrigin::reviewer;
  return r;
}

inline UnitRecord unit(std::optional<std::int64_t> pageIndex, std::vector<ApprovedRegionRecord> regions = {}) {
  UnitRecord u;
  // Tests whether an index is present, not its value, so page 0 is still a PDF page.
  u.unit.kind = pageIndex ? UnitKind::pdfPage : UnitKind::image;
  u.unit.pageIndex = pageIndex;
  // Must be read before regions is moved from on the next line.
  u.detection.approvedCount = static_cast<std::int64_t>(regions.size());
  u.detection.approvedRegions = std::move(regions);
  u.verification.checkedRegionCount = u.detection.approvedCount;
  u.verificationAfterWrite.checkedRegionCount = u.detection.approvedCount;
  u.viewedByReviewer = true;
  return u;
}

inline DocumentRecord document(std::string id, std::vector<UnitRecord> units, std::string sha = {}) {
  DocumentRecord d;
  d.documentID = std::move(id);
  d.outputSHA256 = sha.empty() ? "sha256:" + std::string(64, 'a') : std::move(sha);
  d.outputContainer.format = "pdf";
  d.units = std::move(units);
  return d;
}

inline RedactionReportV3 report(std::vector<DocumentRecord> documents) {
  RedactionReportV3 r;
  r.generatedAt = std::chrono::system_clock::time_point(std::chrono::seconds(1767225600));  // 2026-01-01
  r.tool = {"Calverin", "1.0", "100", "MurkveilCore 1"};
  r.review.mode = ReviewRecord::Interactive{1, 1};
  r.documents = std::move(documents);
  return r;
}

}  // namespace calverin::kit::testing
