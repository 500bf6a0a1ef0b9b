// links: calverin_app_model
// Clean All of a folder of Office files through the Office files model, headless, each output
// verified by its own calverin-verifier; or ("inprocess") the same cleans verified in this
// process, to show what the separate helper costs. Prints the seconds taken and the summary.
#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "duzadezi/Export.h"
#include "Office/Model/ReziModel.h"

namespace fs = std::filesystem;
using calverin::app::ReziModel;

namespace {

// Stands in for the dialogs so that no one has to answer one: the folder question gets the export
// folder from the command line whatever is suggested, and the file and save-location questions get
// an empty answer.
class Panels : public ReziModel::Panels {
public:
  explicit Panels(fs::path folder) : folder_(std::move(folder)) {}
  std::vector<fs::path> chooseOfficeFiles() override { return {}; }
  std::optional<fs::path> chooseFolder(const fs::path&, const std::string&) override { return folder_; }
  std::optional<fs::path> chooseSaveLocation(const std::string&, const std::string&) override { return {}; }

private:
  fs::path folder_;
};

// Takes the flag by reference because a callback run inside processEvents sets it; a copy would
// never change. It returns only once the flag is true, so the flag must outlive the callback.
void spinUntil(const bool& done) {
  while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s model|inprocess <input folder> <export folder>\n", argv[0]);
    return 2;
  }
  QCoreApplication app(argc, argv);
  const std::string mode = argv[1];
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(argv[2]))
    if (entry.is_regular_file()) files.push_back(entry.path());
  // Directory iteration has no fixed order, so sorting makes each run take the files in the same
  // sequence.
  std::sort(files.begin(), files.end());
  const fs::path folder = argv[3];
  // Listing the folder is left out of the time; in model mode, adding the files counts as well as
  // cleaning them.
  const auto started = std::chrono::steady_clock::now();

  if (mode == "inprocess") {
    // Set before the first clean, so that every call in the loop runs with this reader in place.
    duzadezi::Export::visibleContentReader() = duzadezi::Verifier::exportVisibleContentReader();
    int cleaned = 0;
    for (const auto& file : files) {
      auto choices = duzadezi::CleanChoices::sendingToTheOtherSide(duzadezi::CleanChoices::TrackedChanges::acceptAll);
      const auto outcome = duzadezi::Export::clean(file, folder / duzadezi::Export::defaultFolderName, choices,
                                                   std::nullopt, false, false, duzadezi::Verifier::cleanVerify());
      // An outcome without a url counts as not cleaned, and one such file makes the exit code 1.
      cleaned += outcome.url ? 1 : 0;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("%.3f cleaned=%d\n", seconds, cleaned);
    return cleaned == static_cast<int>(files.size()) ? 0 : 1;
  }

  ReziModel model;
  Panels panels(folder);
  model.setPanels(&panels);
  bool added = false;
  model.addFiles(files, [&] { added = true; });
  spinUntil(added);
  for (const auto& item : model.items()) {
    if (item.openQuestions().empty()) continue;
    // Work on a copy of the item's choices, so that only the tracked-changes answer differs and
    // its other choices stay as the model set them. Items without open questions are left alone.
    auto choices = item.choices;
    choices.trackedChanges = duzadezi::CleanChoices::TrackedChanges::acceptAll;
    model.setChoices(item.id, choices);
  }
  bool done = false;
  model.cleanAll([&] { done = true; });
  spinUntil(done);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  const auto summary = model.cleanAllSummary().value_or(ReziModel::CleanAllSummary{});
  std::printf("%.3f cleaned=%d withheld=%d failed=%d\n", seconds, summary.cleaned, summary.withheld, summary.failed);
  return summary.cleaned == static_cast<int>(files.size()) ? 0 : 1;
}
