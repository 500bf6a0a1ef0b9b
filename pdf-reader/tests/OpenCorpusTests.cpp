// Every corpus file through the whole open: outcome and page count per file, against a recorded
// table that also holds qpdf's page count, so that any regression or disagreement shows.
// CALVERIN_RECORD_OPEN_CORPUS=<path> writes the table afresh (qpdf's column from
// tools/pdf-reader/qpdf-page-counts.py, given as CALVERIN_QPDF_PAGES=<path>).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>

#include "CorpusSupport.h"
#include "calverin/pdfreader/Document/PDFFile.h"
#include "calverin/pdfreader/testing/FuzzTargets.h"

using namespace calverin::pdfreader;

namespace {

// Rows are keyed by their first cell, and a repeated key keeps the later row. Empty lines are
// skipped. A file that cannot be opened gives an empty map, so each corpus file is then reported
// as not in the table.
std::map<std::string, std::vector<std::string>> readTable(const std::string& path) {
  std::map<std::string, std::vector<std::string>> rows;
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);  // header
  while (std::getline(in, line)) {
    std::vector<std::string> cells;
    std::stringstream s(line);
    std::string cell;
    while (std::getline(s, cell, '\t')) cells.push_back(cell);
    if (!cells.empty()) rows[cells[0]] = cells;
  }
  return rows;
}

}  // namespace

TEST(OpenCorpus, OutcomesAndPageCountsAsRecorded) {
  const std::string dir = std::string(CALVERIN_CORPORA_DIR) + "/pdf-qpdf";
  if (!std::filesystem::exists(dir)) GTEST_SKIP() << "no corpus";
  const std::string tablePath = std::string(CALVERIN_SOURCE_DIR) + "/pdf-reader/tests/data/open-corpus.tsv";
  // When this variable is set, the test only gathers rows and compares nothing.
  const char* record = std::getenv("CALVERIN_RECORD_OPEN_CORPUS");
  std::map<std::string, std::vector<std::string>> qpdf;
  if (record) {
    if (const char* q = std::getenv("CALVERIN_QPDF_PAGES")) {
      std::ifstream in(q);
      std::string line;
      while (std::getline(in, line)) {
        auto tab = line.find('\t');
        qpdf[line.substr(0, tab)] = {line.substr(0, tab), line.substr(tab + 1)};
      }
    }
  }
  const auto table = readTable(tablePath);
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    if (e.path().extension() == ".pdf") files.push_back(e.path());
  }
  // Directory iteration has no guaranteed order; sorting keeps a newly written table stable from
  // run to run.
  std::sort(files.begin(), files.end());
  std::string out = "file\tqpdfPages\toutcome\tpages\tagrees\n";
  int disagreements = 0;
  for (const auto& path : files) {
    const std::string name = path.filename().string();
    std::vector<calverin::pdf::SecureBytes> passwords;
    if (auto pw = corpus::passwordFor(name)) passwords.emplace_back(pw->begin(), pw->end());
    // The dash stands for a page count that was never obtained. If building the report text throws
    // after the count was read, the row keeps the number beside its refusal.
    std::string outcome = "opened", pages = "-";
    try {
      auto file = PDFFile::open(corpus::readFile(path.string()), passwords, calverin::pdf::Limits::standard());
      pages = std::to_string(file->pageCount());
      (void)file->report().canonicalText();
    } catch (...) {
      // A refusal is recorded by name as part of the outcome, so a file refused for a different
      // reason also fails the comparison.
      outcome = "refused:" + FuzzTargets::failureName(std::current_exception());
    }
    if (record) {
      const std::string q = qpdf.count(name) ? qpdf[name][1] : "-";
      // Without a qpdf count there is nothing to compare, which gives a dash. A file that qpdf
      // counts as 3 pages but this reader refuses compares "3" with "-" and becomes "no".
      const std::string agrees = q == "-" ? "-" : (q == pages ? "yes" : "no");
      out += name + "\t" + q + "\t" + outcome + "\t" + pages + "\t" + agrees + "\n";
      continue;
    }
    auto row = table.find(name);
    if (row == table.end() || row->second.size() < 5) {
      ADD_FAILURE() << name << " is not in the table";
      continue;
    }
    EXPECT_EQ(outcome, row->second[2]) << name;
    EXPECT_EQ(pages, row->second[3]) << name;
    // Disagreements are counted from the recorded column and only reported as a property; they do
    // not fail the test.
    if (row->second[4] == "no") ++disagreements;
  }
  if (record) {
    std::ofstream(record) << out;
    // Skipping marks a recording run as one that verified nothing.
    GTEST_SKIP() << "table written to " << record;
  }
  // The loop starts from the files present, so only this check notices rows whose file has gone.
  EXPECT_EQ(table.size(), files.size());
  RecordProperty("pageCountDisagreementsWithQpdf", disagreements);
}
