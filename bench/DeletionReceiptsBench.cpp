// Deleting saved reviews from the Stored pane, with its receipt saved, on the desktop's real
// keyring; driven by deletion_receipts.sh, which times the same removals done by hand
// (secret-tool clear + rm) for comparison.
//   DeletionReceiptsBench populate N   saves N reviews under $XDG_DATA_HOME/Calverin
//   DeletionReceiptsBench list         prints "<service> <account> <file>" per saved review
//   DeletionReceiptsBench delete DIR   deletes them all with the pane's operation and saves the
//                                      receipt (signed JSON and PDF) in DIR; prints timings
// links: calverin_app_model
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Settings/Model/StoredSettings.h"

#include <calverin/kit/Evidence/EvidenceText.h>
#include <calverin/platform/Crypto.h>

using namespace calverin;
using Clock = std::chrono::steady_clock;

namespace {

double millisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s populate N | list | delete DIR\n", argv[0]);
    return 2;
  }
  const std::string command = argv[1];
  const auto environment = kit::SealedStore::Environment::system();
  const kit::DocumentResume resume(environment);
  if (command == "populate" && argc == 3) {
    const int count = std::atoi(argv[2]);
    kit::DocumentResume::Snapshot snapshot;
    snapshot.documentName = "document.pdf";
    snapshot.savedAt = std::chrono::system_clock::now();
    for (int i = 0; i < count; ++i) resume.save(snapshot, "sha256:" + std::to_string(i));
    return 0;
  }
  if (command == "list") {
    for (const std::string& id : kit::SealedStore::ids(kit::DocumentResume::directory, environment)) {
      const kit::SealedStore store(kit::DocumentResume::service, id, kit::DocumentResume::directory, environment);
      std::printf("%s %s %s\n", kit::DocumentResume::service, id.c_str(), store.fileURL().c_str());
    }
    return 0;
  }
  if (command == "delete" && argc == 3) {
    app::StoredSettings pane(app::StoredSettings::Stores::standard());
    pane.reload();
    const auto start = Clock::now();
    pane.perform(app::StoredSettings::Deletion::savedReviews());
    const double deleting = millisecondsSince(start);
    if (!pane.receipt()) return 1;
    const auto saving = Clock::now();
    const platform::Bytes key = platform::crypto::randomBytes(32);
    app::ReceiptFiles::save(*pane.receipt(), std::filesystem::path(argv[2]) / "receipt", key,
                            kit::EvidenceText::english(), kit::PaperSize::a4);
    const double receipt = millisecondsSince(saving);
    std::printf("deleted %lld reviews, all gone: %s\ndelete_ms %.1f\nreceipt_ms %.1f\ntotal_ms %.1f\n",
                static_cast<long long>(pane.receipt()->count.value_or(0)), pane.receipt()->allDeleted() ? "yes" : "no",
                deleting, receipt, millisecondsSince(start));
    return pane.receipt()->allDeleted() ? 0 : 1;
  }
  std::fprintf(stderr, "unknown command\n");
  return 2;
}
