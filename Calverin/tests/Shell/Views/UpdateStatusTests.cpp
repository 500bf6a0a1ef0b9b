#include "calverin/platform/UpdateStatus.h"

#include "calverin/platform/Settings.h"
#include "Shell/Views/UpdateController.h"

#include <gtest/gtest.h>

namespace calverin::platform {
namespace {

using S = UpdateStatus;

TEST(UpdateStatus, LinesOffersAndBusyness) {
  EXPECT_FALSE(S().line("Calverin").has_value());
  EXPECT_EQ(S(S::Downloading{}).line("Calverin"), "Downloading the update\u2026");
  EXPECT_EQ(S(S::Downloading{0.0}).line("Calverin"), "Downloading the update\u2026 0%");
  EXPECT_EQ(S(S::Downloading{1.0}).line("Calverin"), "Downloading the update\u2026 100%");
  EXPECT_EQ(S(S::Downloading{0.125}).line("Calverin"), "Downloading the update\u2026 13%");
  EXPECT_EQ(S(S::Failed{""}).line("Calverin"),
            "The update check did not work:  Try again later; nothing has changed on this computer.");
  EXPECT_EQ(S(S::UpToDate{S::day(0)}).line("Calverin"), "Calverin is up to date (checked 1970-01-01).");
  EXPECT_EQ(S(S::Available{"2.1", "notes"}).line("Calverin"),
            "Calverin 2.1 is available. Install downloads it and relaunches; Later asks again another day.");
  EXPECT_NE(S(S::Available{"2.1", "a"}), S(S::Available{"2.1", std::nullopt}));

  EXPECT_EQ(S(S::Available{"2.1", {}}).offers(),
            (std::vector<UpdateAction>{UpdateAction::install, UpdateAction::later, UpdateAction::skip}));
  EXPECT_EQ(S(S::ReadyToInstall{"2.1"}).offers(),
            (std::vector<UpdateAction>{UpdateAction::installAndRelaunch, UpdateAction::later}));
  EXPECT_EQ(S(S::Extracting{}).offers(), std::vector<UpdateAction>{UpdateAction::cancel});
  EXPECT_TRUE(S(S::Extracting{}).isBusy());
  EXPECT_TRUE(S(S::Installing{}).isBusy());
  EXPECT_TRUE(S(S::Installing{}).offers().empty());
  EXPECT_FALSE(S(S::UpToDate{"2026-12-13"}).isBusy());
  EXPECT_FALSE(S(S::Failed{"x"}).isBusy());
}

// The controller is the one source the Updates pane and the menu read: checks never run in this
// process (the package manager updates the app), whatever the launch options, and the pane is
// told who updates instead unless the organisation turned checks off.
TEST(UpdateController, NeverChecksAndSaysWhoUpdatesInstead) {
  struct Case {
    bool enabled;
    bool turnedOff;
  };
  for (const Case c : {Case{true, false}, Case{false, false}, Case{true, true}}) {
    InMemorySettings managed;
    if (c.turnedOff) managed.set("updateChecksDisabled", true);
    app::UpdateController controller(c.enabled, managed);
    EXPECT_EQ(controller.enabled(), c.enabled);
    EXPECT_EQ(controller.turnedOffByOrganisation(), c.turnedOff);
    EXPECT_FALSE(controller.isRunning());
    EXPECT_FALSE(controller.canCheckNow());
    app::UpdateSource& source = controller.source();
    EXPECT_EQ(&source, &controller.source());
    EXPECT_EQ(source.status(), UpdateStatus());
    EXPECT_FALSE(source.lastCheck().has_value());
    EXPECT_EQ(source.updatedBy().has_value(), !c.turnedOff);
    // Answers to offers change nothing: there is never an update of our own to act on.
    source.respond(UpdateAction::install);
    source.checkNow();
    EXPECT_EQ(source.status(), UpdateStatus());
  }
}

}  // namespace
}  // namespace calverin::platform
