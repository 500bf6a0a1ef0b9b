// Files shaped the way common writers shape them, made by tools/fixtures/pdf: crypt filters held in
// objects of their own, and a free-list head with generation 65536. qpdf reads them without
// complaint, and so must this reader: same objects, same pages, no repair.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "CorpusSupport.h"
#include "TempFolder.h"
#include "calverin/pdfreader/Document/PDFFile.h"
#include "calverin/pdfreader/Security/SecurityHandler.h"
#include "calverin/pdfreader/Support/Tolerances.h"

using namespace calverin;

namespace {

// Returns the command's standard output byte for byte, zero bytes included. The exit status is
// dropped and a pipe that cannot be opened gives an empty string, so a failed command shows up
// only as missing or different output.
std::string run(const std::string& command) {
  std::string out;
  // With pclose as the deleter, the pipe is closed and the child waited for on both return paths.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return out;
  std::array<char, 4096> buffer{};
  std::size_t n = 0;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe.get())) > 0) out.append(buffer.data(), n);
  return out;
}

// The fixture files are made once for the whole suite and then only read by the tests, which is
// why the folder and the success flag are static.
class WriterQuirks : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    dir_ = std::make_unique<calverin::platform::testing::TempFolder>();
    const std::string command = std::string("/usr/bin/python3 '") + CALVERIN_SOURCE_DIR +
                                "/tools/fixtures/pdf/make_reader_tolerance_fixtures.py' '" + dir_->path().string() +
                                "'";
    // The result is kept in a flag so that SetUp can report a failed script for each test; a fatal
    // assertion there also stops the test body from running.
    made_ = std::system(command.c_str()) == 0;
  }
  static void TearDownTestSuite() { dir_.reset(); }
  void SetUp() override { ASSERT_TRUE(made_) << "fixture script failed"; }
  // Dereferences the folder, so it may be called only between SetUpTestSuite and
  // TearDownTestSuite.
  static std::string path(const std::string& name) { return (*dir_ / name).string(); }

  static std::unique_ptr<calverin::platform::testing::TempFolder> dir_;
  static bool made_;
};

std::unique_ptr<calverin::platform::testing::TempFolder> WriterQuirks::dir_;
bool WriterQuirks::made_ = false;

TEST_F(WriterQuirks, IndirectCryptFiltersDecryptLikeQpdf) {
  for (const std::string name : {"indirect-cf.pdf", "indirect-stdcf.pdf"}) {
    SCOPED_TRACE(name);
    const auto bytes = corpus::readFile(path(name));
    const corpus::Summary ours = corpus::summarise(bytes, {}, true);
    ASSERT_EQ(ours.outcome, "opened");
    std::string mine;
    for (const auto& line : ours.lines) mine += line + "\n";
    const std::string theirs = run("python3 '" + std::string(CALVERIN_SOURCE_DIR) +
                                   "/tools/pdf-reader/qpdf-signatures.py' '" + path(name) + "'");
    // If the script printed nothing, the comparison below would say nothing useful about the
    // reader, so stop here.
    ASSERT_FALSE(theirs.empty());
    EXPECT_EQ(mine, theirs);

    pdf::Fuel fuel(pdf::Fuel::unbounded);
    pdf::ToleranceCounter tolerances;
    auto reader = pdfreader::SourceReader::read(bytes, {}, pdf::Limits::standard(), fuel, tolerances);
    // Must be fatal, since the next line dereferences the handler.
    ASSERT_TRUE(reader->security().handler);
    const auto& facts = reader->security().handler->facts();
    EXPECT_EQ(facts.v, 5);
    EXPECT_EQ(facts.r, 6);
    EXPECT_EQ(facts.streams, pdfreader::CipherKind::aes256);
    EXPECT_EQ(facts.strings, pdfreader::CipherKind::aes256);
    EXPECT_EQ(facts.openedBy, pdfreader::PasswordSource::empty());

    // Decrypted page contents equal qpdf's.
    auto file = pdfreader::PDFFile::open(bytes, {}, pdf::Limits::standard());
    EXPECT_FALSE(file->report().repaired);
    int compared = 0;
    // Walks the store by position, not by object number; the number and generation at each
    // position make the reference that is then resolved.
    for (std::size_t i = 0; i < reader->store().count(); ++i) {
      const auto entry = reader->store().entryAt(i);
      const pdf::ObjRef ref{reader->store().numberAt(i), entry.referenceGeneration()};
      pdf::Node node = reader->node(ref, fuel, tolerances);
      if (!std::get_if<pdf::PDFStream>(&node)) continue;
      auto data = reader->streamData(ref, pdf::StreamRole::other, fuel, tolerances);
      // qpdf writes the stream decrypted and with its filters undone, which is the form streamData
      // is compared in. Both sides are built with explicit lengths, so binary content survives the
      // comparison.
      const std::string expected =
          run("qpdf --show-object=" + std::to_string(ref.num) + " --filtered-stream-data '" + path(name) + "'");
      EXPECT_EQ(std::string(data->begin(), data->end()), expected) << "object " << ref.num;
      ++compared;
    }
    // Guards against a loop that skipped everything and so compared nothing: each fixture holds
    // exactly two streams.
    EXPECT_EQ(compared, 2);
  }
}

// 65536 is one more than the largest generation a classic table allows, 65535, and does not fit in
// sixteen bits. On the head of the free list it must neither trigger a repair nor mark the file as
// a divergence risk.
TEST_F(WriterQuirks, FreeListHeadWithGeneration65536OpensWithoutRepair) {
  const auto bytes = corpus::readFile(path("free-head-65536.pdf"));
  auto file = pdfreader::PDFFile::open(bytes, {}, pdf::Limits::standard());
  EXPECT_FALSE(file->report().repaired);
  EXPECT_FALSE(file->report().divergenceRisk);
  EXPECT_TRUE(file->reader()->repairs().empty());
  const std::string qpdfPages = run("qpdf --show-npages '" + path("free-head-65536.pdf") + "'");
  // qpdf ends the page count with a newline, so one is added to ours.
  EXPECT_EQ(std::to_string(file->pageCount()) + "\n", qpdfPages);
  EXPECT_EQ(corpus::summarise(bytes, {}, true).outcome, "opened");
}

TEST_F(WriterQuirks, InUseEntryWithGeneration65536IsAStaleEntryNotABrokenTable) {
  const auto bytes = corpus::readFile(path("inuse-65536.pdf"));
  pdf::Fuel fuel(pdf::Fuel::unbounded);
  pdf::ToleranceCounter tolerances;
  auto reader = pdfreader::SourceReader::read(bytes, {}, pdf::Limits::standard(), fuel, tolerances);
  EXPECT_TRUE(reader->repairs().empty());
  // The entry is dropped and counted once, so object 7 cannot be found, while the rest of the
  // table stays in use without a repair.
  EXPECT_EQ(tolerances.count(pdfreader::Tolerance::staleEntries), 1);
  EXPECT_FALSE(reader->store().entry(7));
  auto file = pdfreader::PDFFile::open(bytes, {}, pdf::Limits::standard());
  EXPECT_FALSE(file->report().repaired);
  // Only standard output reaches the result; sending standard error to /dev/null keeps qpdf's
  // messages out of the test log.
  EXPECT_EQ(std::to_string(file->pageCount()) + "\n",
            run("qpdf --show-npages '" + path("inuse-65536.pdf") + "' 2>/dev/null"));
}

}  // namespace
