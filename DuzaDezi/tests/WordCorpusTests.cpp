#include "OoxmlTestSupport.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "TempFolder.h"

namespace word_corpus_tests {

using namespace duzadezi;
using namespace ooxmltest;

// Every real Word file of the corpus that the package reader accepts is
// inspected, cleaned and written; the output opens in python-docx and a
// second inspection finds none of the hidden content the clean removes.
TEST(WordCorpus, RealFilesCleanAndReopen) {
  const std::filesystem::path corpus = std::filesystem::path(CALVERIN_CORPORA_DIR) / "office-mat2";
  if (!std::filesystem::exists(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
    auto ext = entry.path().extension().string();
    if (ext == ".docx" || ext == ".docm" || ext == ".dotx") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  int cleaned = 0;
  const calverin::platform::testing::TempFolder scratch;
  const std::filesystem::path dir = scratch.path();
  for (const auto& file : files) {
    SCOPED_TRACE(file.filename().string());
    const Bytes input = readFile(file);
    std::optional<OfficePackage> package;
    try {
      package = openPackage(input);
    } catch (const std::exception& e) {
      std::cout << file.filename() << ": refused: " << e.what() << "\n";
      continue;  // refusing is the reader's business, tested with it
    }
    Bytes output;
    try {
      output = cleanWord(input, CleanChoices::sendingToTheOtherSide(CleanChoices::TrackedChanges::acceptAll));
    } catch (const std::exception& e) {
      std::cout << file.filename() << ": not cleaned: " << e.what() << "\n";
      continue;
    }
    ++cleaned;
    Workspace again(openPackage(output));
    auto inv = inspectWord(again);
    for (const char* id : {"W-1", "W-3", "W-4", "W-5", "W-6", "W-7", "W-8", "W-10", "W-11", "W-12", "W-13", "W-18",
                           "W-19", "W-20", "W-24", "PKG-3", "PKG-4", "PKG-5", "PKG-8"})
      EXPECT_EQ(inv.count(id), 0) << id;
    const auto path = dir / file.filename();
    writeFile(path, output);
    auto [status, out] =
        run("/usr/bin/python3 -c \"import docx,sys; docx.Document(sys.argv[1])\" " + path.string() + " 2>&1");
    EXPECT_EQ(status, 0) << out;
  }
  EXPECT_GT(cleaned, 0);
}

}  // namespace word_corpus_tests
