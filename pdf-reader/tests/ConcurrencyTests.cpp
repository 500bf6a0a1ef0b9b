// One opened reader used from several threads at once: the memo, the searched set and the
// shared caches are each behind their own lock, and every thread sees the same objects.
#include <gtest/gtest.h>

#include <thread>

#include "CorpusSupport.h"
#include "calverin/pdfreader/Cache/EngineCaches.h"
#include "CalverinTestCorpora.h"

using namespace calverin;

TEST(ConcurrencyTests, ThreadsResolveTheSameObjects) {
  CALVERIN_SKIP_WITHOUT_CORPORA();
  auto bytes = corpus::readFile(std::string(CALVERIN_CORPORA_DIR) + "/pdf-qpdf/object-types-os.pdf");
  pdf::Fuel fuel(pdf::Fuel::unbounded);
  pdf::ToleranceCounter tolerances;
  auto reader = pdfreader::SourceReader::read(bytes, {}, pdf::Limits::standard(), fuel, tolerances);
  auto signatures = [&](bool decode) {
    pdf::Fuel own(pdf::Fuel::unbounded);
    pdf::ToleranceCounter t;
    std::vector<std::string> out;
    const auto& store = reader->store();
    for (std::size_t i = 0; i < store.count(); ++i) {
      const pdf::ObjRef ref{store.numberAt(i), store.entryAt(i).referenceGeneration()};
      try {
        pdf::Node node = reader->node(ref, own, t);
        out.push_back(corpus::nodeSig(node, [](pdf::ObjRef) { return true; }));
        if (decode && std::holds_alternative<pdf::PDFStream>(node)) {
          out.push_back(std::to_string(reader->streamData(ref, pdf::StreamRole::content, own, t)->size()));
        }
      } catch (const pdf::ObjectError& e) {
        out.push_back(e.what());
      }
    }
    return out;
  };
  const auto during = signatures(false);  // memoised, single thread
  reader->endOpen();
  // Small caches force evictions while the threads run.
  pdfreader::EngineCaches::shared().setBudgetsForTests(4096);
  std::vector<std::vector<std::string>> results(4);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < results.size(); ++i) {
    threads.emplace_back([&, i] {
      for (int round = 0; round < 3; ++round) results[i] = signatures(true);
    });
  }
  for (auto& thread : threads) thread.join();
  pdfreader::EngineCaches::shared().setBudgetsForTests(INT64_MAX);
  for (const auto& r : results) EXPECT_EQ(r, results.front());
  EXPECT_GT(during.size(), 5u);
}
