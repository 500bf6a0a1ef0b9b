// Writes every evidence file of an export from a report and a context, for checking them with the
// real tools by hand or in scripts:
//   evidence-sample [--only log|text] REPORT.json CONTEXT.json DIR
//   evidence-sample --fingerprint SET.json   (prints the reason-code set's fingerprint)
// CONTEXT.json: {"baseName", "fileNames", "stamp", "language", "paper", "groundLabels",
// "groundExplanations", "wooAssessments", "outputs" (document ID to produced PDF)}; all optional.
#include <calverin/kit/Records/RedactionReport.h>
#include <calverin/kit/Evidence/CoverSheetRenderer.h>
#include <calverin/kit/Evidence/EvidenceText.h>
#include <calverin/kit/Evidence/LoadFile.h>
#include <calverin/kit/Audit/OutputFolder.h>
#include <calverin/kit/Evidence/ProductionExport.h>
#include <calverin/kit/Evidence/ProductionText.h>
#include <calverin/kit/Evidence/ReasonCodeSet.h>
#include <calverin/kit/Evidence/RedactionLog.h>
#include <calverin/kit/Evidence/ReportPDFRenderer.h>
#include <calverin/kit/Evidence/RequesterSchedule.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <fstream>
#include <iostream>
#include <sstream>

using namespace calverin::kit;
namespace fs = std::filesystem;

namespace {

// Opens in binary so the bytes arrive unchanged. A file that cannot be opened throws with its path
// in the message, which the handler in main prints before it returns 1.
std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A missing key gives an empty map, which is what makes these context fields optional. A key that
// is present but is not an object of strings throws from the JSON library instead of being
// skipped, and that ends the run.
std::map<std::string, std::string> stringMap(const nlohmann::json& j, const char* key) {
  std::map<std::string, std::string> out;
  if (auto it = j.find(key); it != j.end()) out = it->get<std::map<std::string, std::string>>();
  return out;
}

// Prints the name of the path that writeFree returns, not the name asked for, so a script should
// take file names from stdout rather than build them itself. The CSV tables set withWorkbook,
// which hands the extension xlsx to writeFree as well; PDFs and load files leave it off.
void write(const std::string& bytes, const std::string& name, const fs::path& dir, bool withWorkbook = false) {
  std::vector<std::string> extra;
  if (withWorkbook) extra.push_back("xlsx");
  const fs::path written = OutputFolder::writeFree(bytes, name, dir, extra);
  std::cout << written.filename().string() << "\n";
}

}  // namespace

int main(int argc, char** argv) {
  // Handled before the export arguments are counted, and with a try of its own because the one
  // below covers only the export.
  if (argc == 3 && std::string(argv[1]) == "--fingerprint") {
    try {
      std::cout << ReasonCodeSet::read(argv[2]).sha256() << "\n";
      return 0;
    } catch (const std::exception& e) {
      std::cerr << "evidence-sample: " << e.what() << "\n";
      return 1;
    }
  }
  std::string only;
  // Index of the first path argument. Plain use has argc 4 and 4 - 1 = 3 paths; with --only and
  // its value argc is 6 and 6 - 3 = 3, so one count check serves both forms.
  int first = 1;
  if (argc > 2 && std::string(argv[1]) == "--only") {
    only = argv[2];
    first = 3;
  }
  if (argc - first != 3) {
    std::cerr << "usage: evidence-sample [--only log|text] REPORT.json CONTEXT.json DIR\n";
    // Status 2 is kept for a wrong argument count; failures while reading or writing return 1.
    return 2;
  }
  try {
    const fs::path reportPath = argv[first];
    const fs::path contextPath = argv[first + 1];
    const fs::path dir = argv[first + 2];
    // Made before the inputs are read, so a report that fails to parse can still leave a new,
    // empty folder behind. A folder that already exists is no error.
    fs::create_directories(dir);
    const RedactionReportV3 report = RedactionReportV3::fromJSON(readFile(reportPath));
    const nlohmann::json c = nlohmann::json::parse(readFile(contextPath));
    EvidenceContext context;
    context.fileNames = stringMap(c, "fileNames");
    if (auto it = c.find("stamp"); it != c.end()) context.stamp = it->get<ProductionStamp>();
    if (auto it = c.find("language"); it != c.end()) {
      // A language name that is not recognised falls back to English, as an unknown paper size
      // below falls back to A4; a value that is not a string throws.
      context.language = evidenceLanguageFromRaw(it->get<std::string>()).value_or(EvidenceLanguage::en);
    }
    if (auto it = c.find("paper"); it != c.end())
      context.paper = paperSizeFromRaw(it->get<std::string>()).value_or(PaperSize::a4);
    context.groundLabels = stringMap(c, "groundLabels");
    context.groundExplanations = stringMap(c, "groundExplanations");
    for (const auto& [id, raw] : stringMap(c, "wooAssessments")) {
      // An assessment that is not recognised is dropped without a message, so its ID has no entry
      // in the context.
      if (auto w = wooAssessmentFromRaw(raw)) context.wooAssessments[id] = *w;
    }
    const std::string base = c.value("baseName", std::string("sample"));
    // Built only after the language has been read from the context, since it takes the language
    // here.
    const EvidenceText text(context.language, nullptr, nullptr);

    if (only.empty() || only == "log") {
      // The time covers making and writing both log files. It goes to stderr, so stdout carries
      // nothing but the names of written files.
      const auto start = std::chrono::steady_clock::now();
      write(RedactionLog::csv(report, context, "approved"), base + "-redaction-log.csv", dir, true);
      write(RedactionLog::pdf(report, context, text, "approved"), base + "-redaction-log.pdf", dir);
      const auto ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
      std::cerr << "redaction log: " << ms << " ms\n";
    }
    if (only.empty()) {
      write(CoverSheetRenderer::render(report, context, text), base + "-cover-sheet.pdf", dir);
      write(ReportPDFRenderer::render(report, context, text), base + "-report.pdf", dir);
      write(RequesterSchedule::render(report, context, text), base + "-schedule.pdf", dir);
      write(RedactionLog::indexCSV(report, context), base + "-redaction-index.csv", dir, true);
      write(ProductionExport::privilegeLogCSV(report, context, ProductionExport::PrivilegeLogStyle::itemised,
                                              ProductionExport::defaultColumns(), true),
            base + "-privilege-log.csv", dir, true);
      write(ProductionExport::wooInventoryCSV(report, context), base + "-inventarislijst.csv", dir, true);
    }
    if (only.empty() || only == "text") {
      std::map<std::string, fs::path> outputs;
      if (auto it = c.find("outputs"); it != c.end()) {
        for (const auto& [id, path] : it->items()) {
          fs::path p = path.get<std::string>();
          // Relative paths are taken from the context file's folder, not the working directory:
          // with /data/context.json, "out/a.pdf" becomes /data/out/a.pdf.
          outputs[id] = p.is_absolute() ? p : contextPath.parent_path() / p;
        }
      }
      const auto start = std::chrono::steady_clock::now();
      // Must run before the load files are made, because they are given the paths returned here.
      const auto written = ProductionText::writeTextFiles(outputs, ProductionText::textPaths(report, context), dir);
      const auto ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
      std::cerr << "text files: " << written.size() << " in " << ms << " ms\n";
      for (const auto& [id, path] : written) std::cout << path << "\n";
      if (only.empty()) {
        for (auto dialect : LoadFile::allDialects()) {
          // The classic dialect is given an empty map in place of the text paths; the other
          // dialects get them all.
          const bool listsText = dialect != LoadFile::Dialect::classic;
          write(LoadFile::make(report, context, dialect, listsText ? written : std::map<std::string, std::string>{}),
                base + "-" + std::string(LoadFile::rawValue(dialect)) + ".dat", dir);
        }
      }
    }
  } catch (const std::exception& e) {
    // Nothing is rolled back: files written before the failure stay in the folder, and their names
    // are already on stdout.
    std::cerr << "evidence-sample: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
