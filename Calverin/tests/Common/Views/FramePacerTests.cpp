#include "Common/Views/Window/FramePacer.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QKeyEvent>
#include <QTest>
#include <QWidget>

#include <memory>
#include <optional>

namespace calverin::app {
namespace {

// A window that counts its paints and remembers the value each one showed.
class Counted : public QWidget {
public:
  int paints = 0;
  int value = 0;
  int shown = -1;

protected:
  void paintEvent(QPaintEvent* /*event*/) override {
    ++paints;
    shown = value;
  }
};

class FramePacerTest : public ::testing::Test {
protected:
  void SetUp() override {
    qApp->installEventFilter(&pacer);
    window = std::make_unique<Counted>();
    window->resize(120, 80);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    settle();
  }
  void TearDown() override { qApp->removeEventFilter(&pacer); }

  void key() {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Down, Qt::AltModifier);
    QCoreApplication::sendEvent(window.get(), &press);
  }
  // A change to show, and the turn of the event loop that would paint it.
  void change() {
    ++window->value;
    window->update();
    QCoreApplication::processEvents();
  }
  // Lets a paint put off come, then moves the clock well past its frame.
  void settle() {
    const QDeadlineTimer deadline(5000);
    while (window->shown != window->value && !deadline.hasExpired())
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::processEvents();
    now += 1000;
  }

  qint64 now = 1000;
  FramePacer pacer{[this] { return now; }};
  std::unique_ptr<Counted> window;
};

TEST_F(FramePacerTest, KeysFasterThanFramesPaintOnceAFrameAndTheLastPaintShowsTheLastKey) {
  const int before = window->paints;
  key();
  change();
  EXPECT_EQ(window->paints, before + 1) << "the first key of a run paints at once";
  for (int i = 1; i <= 10; ++i) {
    now += 1;
    key();
    change();
  }
  EXPECT_EQ(window->paints, before + 1) << "keys within the frame wait for its end";
  EXPECT_EQ(pacer.deferred(), 1);
  now += FramePacer::kFrameMs;
  settle();
  EXPECT_EQ(window->paints, before + 2) << "one paint for the rest of the run";
  EXPECT_EQ(window->shown, window->value) << "and it shows the latest state";
}

TEST_F(FramePacerTest, PaintsAtOnceWithoutAStreamOfKeys) {
  struct Case {
    const char* what;
    std::optional<int> keyAt;  // ms relative to the change
    int paintedAt;             // the window's last paint, ms relative to the change
  };
  const Case cases[] = {
      {"a change not driven by keys, soon after a paint", std::nullopt, -2},
      {"a key long before, soon after a paint", -40, -2},
      {"a key after a pause in painting", 0, -30},
      {"a key a whole frame after the last paint", 0, -FramePacer::kFrameMs},
  };
  for (const Case& c : cases) {
    settle();
    const qint64 at = now + 100;
    if (c.keyAt && *c.keyAt < c.paintedAt) {
      now = at + *c.keyAt;
      key();
    }
    now = at + c.paintedAt;
    change();
    ASSERT_EQ(window->shown, window->value) << c.what << ": the paint before";
    if (c.keyAt && *c.keyAt >= c.paintedAt) {
      now = at + *c.keyAt;
      key();
    }
    now = at;
    const int before = window->paints;
    const int deferred = pacer.deferred();
    change();
    EXPECT_EQ(window->paints, before + 1) << c.what;
    EXPECT_EQ(pacer.deferred(), deferred) << c.what;
    EXPECT_EQ(window->shown, window->value) << c.what;
  }
}

TEST_F(FramePacerTest, AWindowClosedWhileItsPaintWaitsIsLeftAlone) {
  key();
  change();
  now += 1;
  key();
  change();
  ASSERT_EQ(pacer.deferred(), 1);
  window.reset();
  // The timer that would have asked for its paint finds nothing to paint.
  QTest::qWait(40);
  QCoreApplication::processEvents();
  SUCCEED();
}

}  // namespace
}  // namespace calverin::app
