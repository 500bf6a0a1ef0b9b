// New Batch… and its key, Ctrl+Shift+B, which the start screen shows beside "New Batch from a
// Folder…": the Batch window opens and asks at once for the documents or the folder.
#include "../../Common/Views/AppFixture.h"
#include "Batch/Views/LiveBatch.h"
#include "Shell/Views/CalverinApp.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QTimer>

namespace calverin::app {
namespace {

using testing::App;
using testing::menuAction;
using testing::waitFor;

// Counts the batch's Open panels that come up, answering each with Cancel.
struct Panels {
  int asked = 0;
  QTimer timer;
  Panels() {
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, [this] {
      for (QWidget* top : QApplication::topLevelWidgets()) {
        auto* panel = qobject_cast<DocumentPanel*>(top);
        if (panel == nullptr || !panel->isVisible()) continue;
        ++asked;
        panel->reject();
      }
    });
    timer.start();
  }
};

TEST(NewBatch, TheMenuItemAndItsKeyAskForTheDocumentsOfTheNewBatch) {
  App f;
  f.launch();
  Panels panels;
  QAction* item = f.app->commands().action(QStringLiteral("file.newBatch"));
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+B")));
  item->trigger();
  ASSERT_TRUE(waitFor([&] { return panels.asked >= 1; }, 10000)) << "no panel asked for the documents";
  EXPECT_EQ(panels.asked, 1);
  SceneWindow* batch = f.app->window(QStringLiteral("batch"));
  ASSERT_NE(batch, nullptr);
  EXPECT_TRUE(batch->isVisible());

  // The Batch window's own New Batch… asks the same while the batch is still empty.
  QAction* own = menuAction(batch, QStringLiteral("New Batch…"));
  ASSERT_NE(own, nullptr);
  own->trigger();
  ASSERT_TRUE(waitFor([&] { return panels.asked >= 2; }, 10000)) << "the Batch menu's item did not ask";
  EXPECT_EQ(panels.asked, 2);
}

}  // namespace
}  // namespace calverin::app
