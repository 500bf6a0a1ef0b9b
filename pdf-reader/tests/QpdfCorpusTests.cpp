// Every file of the qpdf corpus, opened and resolved object by object, against a committed table:
// qpdf's own view of each file (computed ahead by tools/pdf-reader/qpdf-expectations.py) and this reader's
// outcome, so that any change in what a file opens to shows as a failure here.
//
// After an intended change, record the reader's columns again and merge the notes:
//   CALVERIN_RECORD_DIR=/tmp/rec pdf_reader_tests --gtest_filter='Shards/QpdfCorpus.*'
//   cat /tmp/rec/shard-*.tsv | sort > /tmp/rec/all.tsv
//   tools/pdf-reader/merge-corpus-notes.py /tmp/rec/all.tsv pdf-reader/tests/data/reader-corpus.tsv > new.tsv
// qpdf's columns come from tools/pdf-reader/qpdf-expectations.py.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "CorpusSupport.h"
#include "CalverinTestCorpora.h"

namespace qpdf_corpus_tests {

namespace {

constexpr int kShards = 16;

struct Row {
  std::vector<std::string> cells;
};

std::vector<std::vector<std::string>> readTable(const std::string& path) {
  std::vector<std::vector<std::string>> rows;
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);  // header
  while (std::getline(in, line)) {
    std::vector<std::string> cells;
    std::stringstream ss(line);
    std::string cell;
    while (std::getline(ss, cell, '\t')) cells.push_back(cell);
    rows.push_back(cells);
  }
  return rows;
}

std::string dataDir() { return std::string(CALVERIN_SOURCE_DIR) + "/pdf-reader/tests/data/"; }
std::string corpusDir() { return std::string(CALVERIN_CORPORA_DIR) + "/pdf-qpdf/"; }

class QpdfCorpus : public ::testing::TestWithParam<int> {};

TEST_P(QpdfCorpus, OutcomesMatchTable) {
  CALVERIN_SKIP_WITHOUT_CORPORA();
  const auto qpdf = readTable(dataDir() + "qpdf-corpus.tsv");
  std::map<std::string, std::vector<std::string>> expected;
  for (auto& row : readTable(dataDir() + "reader-corpus.tsv")) expected[row[0]] = row;
  const char* record = std::getenv("CALVERIN_RECORD_DIR");
  std::ofstream out;
  if (record) out.open(std::string(record) + "/shard-" + std::to_string(GetParam()) + ".tsv");

  for (std::size_t i = static_cast<std::size_t>(GetParam()); i < qpdf.size(); i += kShards) {
    const auto& q = qpdf[i];
    const std::string& name = q[0];
    auto bytes = corpus::readFile(corpusDir() + name);
    std::vector<calverin::pdf::SecureBytes> passwords;
    if (q[1] != "-") passwords.push_back(calverin::pdf::secureCopy(calverin::pdf::bytesOf(q[1])));
    const corpus::Summary with = corpus::summarise(bytes, passwords, true);
    std::string without = "-";
    if (!passwords.empty()) without = corpus::summarise(bytes, {}, false).outcome;
    std::string agrees = "-";
    if (q[4] != "-" && with.digest != "-")
      agrees = (q[3] == std::to_string(with.objects) && q[4] == with.digest) ? "yes" : "no";
    const std::vector<std::string> row = {name,        with.outcome, without, std::to_string(with.objects),
                                          with.digest, agrees};
    if (record) {
      for (std::size_t c = 0; c < row.size(); ++c) out << (c ? "\t" : "") << row[c];
      out << "\n";
      continue;
    }
    auto it = expected.find(name);
    ASSERT_NE(it, expected.end()) << name << " missing from reader-corpus.tsv";
    std::vector<std::string> recorded(it->second.begin(),
                                      it->second.begin() + std::min<std::size_t>(6, it->second.size()));
    EXPECT_EQ(row, recorded) << name;
    // Every disagreement with qpdf is a known, explained difference.
    // Every file qpdf reads but this reader reads differently or refuses has its explanation.
    if (row[5] == "no" || (row[5] == "-" && q[4] != "-")) {
      EXPECT_TRUE(it->second.size() > 6 && !it->second[6].empty()) << name << " lacks a note";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Shards, QpdfCorpus, ::testing::Range(0, kShards));

}  // namespace

// Diagnosis aid: CALVERIN_DUMP_FILE=<name> prints one corpus file's object signatures.
TEST(QpdfCorpusDump, PrintsNamedFile) {
  const char* name = std::getenv("CALVERIN_DUMP_FILE");
  if (!name) GTEST_SKIP() << "set CALVERIN_DUMP_FILE to dump a corpus file";
  const std::string path = name[0] == '/' ? name : std::string(CALVERIN_CORPORA_DIR) + "/pdf-qpdf/" + name;
  auto bytes = corpus::readFile(path);
  std::vector<calverin::pdf::SecureBytes> passwords;
  if (auto p = corpus::passwordFor(std::filesystem::path(name).filename()))
    passwords.push_back(calverin::pdf::secureCopy(calverin::pdf::bytesOf(*p)));
  auto summary = corpus::summarise(bytes, passwords, true);
  std::cout << summary.outcome << "\n";
  for (const auto& line : summary.lines) std::cout << line << "\n";
}

}  // namespace qpdf_corpus_tests
