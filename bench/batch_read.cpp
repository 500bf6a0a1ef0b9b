// Driver for bench/batch_read.sh: reads the given files as one batch (concurrency 4, the
// standard profile) and prints what the run found and how long it took, as JSON.
// links: calverin_kit
#include <calverin/kit/Batch/BatchSession.h>
#include <calverin/platform/Uuid.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <iostream>

using namespace calverin;
using namespace calverin::kit;

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: batch-read-bench FILE...\n";
    return 64;
  }
  std::vector<std::filesystem::path> files(argv + 1, argv + argc);
  const auto started = std::chrono::steady_clock::now();
  BatchSession session(platform::Uuid::random().toString(), 4, RedactionProfile::standard());
  session.add(files);
  session.read();
  const auto finished = std::chrono::steady_clock::now();
  nlohmann::json out;
  std::int64_t pages = 0, findings = 0;
  int failed = 0;
  for (const auto& document : session.documents()) {
    pages += document.pageCount;
    findings += document.detectionCount;
    if (document.state.kind != BatchDocumentState::Kind::reviewable) {
      ++failed;
      std::cerr << document.name << ": " << document.state.payload << "\n";
    }
  }
  out["documents"] = files.size();
  out["failed"] = failed;
  out["pages"] = pages;
  out["findings"] = findings;
  out["values"] = session.entities().entities.size();
  out["seconds"] = std::chrono::duration<double>(finished - started).count();
  std::cout << out.dump() << "\n";
  return failed == 0 ? 0 : 1;
}
