// links: calverin_app_views
// The Profiles pane at start-up: 1,000 stored profiles and 300 installed reason-code sets are
// read and the Profiles pane shown; then switching between profiles in the pane, each switch timed.
//   profile_store --make DIR    writes DIR/Profiles and DIR/ReasonCodeSets
//   profile_store --load DIR    reads both, shows the pane, exits (the script times the process)
//   profile_store --switch DIR  prints the slowest and median switch in milliseconds
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <QApplication>
#include <QListWidget>

#include "Profiles/Views/ProfilePanel.h"
#include "Profiles/Views/ReasonCodePanel.h"

using namespace calverin;
using namespace calverin::app;
namespace fs = std::filesystem;

namespace {

// Both counts serve twice: --make writes this many, and the other modes refuse to report a time
// when fewer are read back.
constexpr int profileCount = 1000;
constexpr int setCount = 300;

// Writes the fixture through the app's own types, so it has the format the timed modes read. The
// numbers make every id distinct: profile 7 is "bench-0007" and set 7 is "bench-set-7".
void make(const fs::path& root) {
  ProfileStore profiles(root / "Profiles", [](const kit::ManagedConfiguration::Report&) {
    return kit::ManagedConfiguration({}, std::nullopt, false, false, false, false);
  });
  for (int i = 0; i < profileCount; ++i) {
    char id[32];
    std::snprintf(id, sizeof id, "bench-%04d", i);
    kit::RedactionProfile profile = ProfileStore::standardProfile(id, "Matter " + std::to_string(i));
    profile.country = i % 2 ? "NL" : "GB";
    profile.recognitionLanguageOverride = std::vector<std::string>{"eng", "nld"};
    profile.outputNaming = "{name} redacted " + std::to_string(i);
    profiles.save(profile);
  }
  fs::create_directories(root / "ReasonCodeSets");
  for (int i = 0; i < setCount; ++i) {
    kit::ReasonCodeSet set = kit::ReasonCodeSet::blankTemplate("Bench " + std::to_string(i));
    set.id = "bench-set-" + std::to_string(i);
    set.name = "Bench set " + std::to_string(i);
    set.version = "1";
    set.isTemplate = false;
    // Drop whatever the template brought, so that each set holds exactly the twelve codes S0 to
    // S11.
    set.codes.clear();
    for (int c = 0; c < 12; ++c) {
      set.codes.push_back(
          {"S" + std::to_string(c), {{"en", "Reason " + std::to_string(c)}, {"nl", "Reden"}}, std::nullopt});
    }
    set.write(set.storePath(root / "ReasonCodeSets"));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s --make|--load|--switch DIR\n", argv[0]);
    return 2;
  }
  const std::string mode = argv[1];
  const fs::path root = argv[2];
  // Making the fixture shows no widgets, so a QCoreApplication is enough, and it returns before
  // the clock starts.
  if (mode == "--make") {
    QCoreApplication app(argc, argv);
    make(root);
    return 0;
  }
  // Taken before QApplication is built, so its construction is part of the start-up figure.
  const auto begun = std::chrono::steady_clock::now();
  const bool phases = std::getenv("PROFILE_STORE_PHASES") != nullptr;
  // Prints the time since the start, not the length of the phase: a phase's own cost is its line
  // less the line before. It goes to stderr, which keeps stdout to the JSON alone.
  const auto phase = [&](const char* name) {
    if (phases)
      std::fprintf(stderr, "%-14s %7.1f ms\n", name,
                   std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begun).count());
  };
  QApplication app(argc, argv);
  phase("application");
  ProfileStore profiles(root / "Profiles", [](const kit::ManagedConfiguration::Report&) {
    return kit::ManagedConfiguration({}, std::nullopt, false, false, false, false);
  });
  ReasonCodeStore sets(root / "ReasonCodeSets", {}, [] { return std::vector<kit::ReasonCodeSet>(); });
  profiles.load();
  phase("profiles read");
  sets.reload();
  phase("sets read");
  ProfilePanel pane(profiles);
  pane.resize(900, 640);
  pane.show();
  // Showing a widget only queues part of its work; handling the events here brings the layout and
  // painting into the figure.
  QApplication::processEvents();
  phase("profiles pane");
  const double shownMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begun).count();
  // A folder that is only partly filled would give too good a time, so it ends with an error. More
  // entries than expected are accepted.
  if (profiles.profiles().size() < profileCount || sets.installed().size() < setCount) {
    std::fprintf(stderr, "read %zu profiles and %zu sets\n", profiles.profiles().size(), sets.installed().size());
    return 1;
  }
  if (mode == "--load") {
    std::printf("{\"inProcessMs\": %.1f}\n", shownMs);
    // _Exit does not flush stdio buffers, so without this the JSON could be lost when stdout is a
    // pipe.
    std::fflush(stdout);
    std::_Exit(0);  // the figure is taken; tearing down 1,000 rows is not part of it
  }

  std::vector<double> ms;
  QListWidget* list = pane.list();
  const int rows = list->count();
  for (int i = 0; i < 200; ++i) {
    // Jumps about the list rather than stepping to the neighbour. With 1,000 rows it goes 0, 37,
    // 74 and so on to 999 at i = 27, then 36; as 37 and 1,000 share no factor, the 200 switches
    // land on 200 different rows.
    const int row = (i * 37) % rows;
    const auto start = std::chrono::steady_clock::now();
    list->setCurrentRow(row);
    // Inside the timed part, so that work the switch only queued, such as repainting, counts
    // towards it.
    QApplication::processEvents();
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  // Once sorted, the last entry is the slowest switch and ms[100], the upper of the two middle
  // values, serves as the median.
  std::sort(ms.begin(), ms.end());
  // The Reason Codes pane is another tab: timed on its own.
  const auto setsBegun = std::chrono::steady_clock::now();
  ReasonCodePanel setPane(sets);
  setPane.show();
  QApplication::processEvents();
  const double setsMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - setsBegun).count();
  std::printf("{\"rows\": %d, \"slowestMs\": %.2f, \"medianMs\": %.2f, \"setsPaneMs\": %.1f}\n", rows, ms.back(),
              ms[ms.size() / 2], setsMs);
  std::fflush(stdout);
  std::_Exit(0);
  return 0;
}
