// links: calverin_app_views
// Driver for bench/office_window.sh: the Office Files window, offscreen, takes a drop of every
// file in a folder; the clock stops once every row shows its inspection state and the selected
// file (the first) shows its text and its pseudonymised preview. A 5 ms timer on the window's
// thread measures the longest stall of the event loop meanwhile.
//   office_window <folder>   prints "<seconds> <rows> <longest stall ms>"
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QTextDocument>
#include <QTextEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <calverin/platform/Settings.h>

#include "Common/Views/Viewer/ReadingText.h"
#include "Office/Views/DocumentPane.h"
#include "Office/Views/ReziWindow.h"

using namespace calverin;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: office_window <folder>\n");
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  QTemporaryDir scratch;
  app::ReziModel model;
  model.setSettings(std::make_shared<platform::InMemorySettings>());
  model.setStore(duzadezi::MappingStore::inMemory(fs::path(scratch.path().toStdString()) / "Projects"));
  auto settings =
      std::make_shared<QSettings>(QDir(scratch.path()).filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
  app::ReziWindow window(&model, settings);
  window.resize(1280, 800);
  window.show();
  QApplication::processEvents();

  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(argv[1])) files.push_back(entry.path());
  std::sort(files.begin(), files.end());

  // The event loop's heartbeat.
  auto last = Clock::now();
  double longestStall = 0;
  QTimer heartbeat;
  heartbeat.setInterval(5);
  QObject::connect(&heartbeat, &QTimer::timeout, [&] {
    const auto now = Clock::now();
    longestStall = std::max(longestStall, std::chrono::duration<double, std::milli>(now - last).count());
    last = now;
  });

  const auto start = Clock::now();
  heartbeat.start();
  last = Clock::now();
  // What the window's drop handler does with the dropped URLs (a synthetic drop event does not pass
  // the application's drag-and-drop filter offscreen).
  model.add(files);
  model.setMode(app::ReziModel::Mode::pseudonymize);

  const auto finished = [&] {
    if (model.items().size() != files.size()) return false;
    for (const auto& item : model.items()) {
      if (!item.inventory && !item.problem) return false;
    }
    if (!model.selection()) model.setSelection(model.items().front().id);
    const auto id = *model.selection();
    // The window asks for the text and draws the preview into the document pane.
    return model.texts().count(id) > 0 && !window.documentPane()->textView()->document()->isEmpty();
  };
  QTimer poll;
  poll.setInterval(10);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (finished()) application.quit();
  });
  poll.start();
  QTimer::singleShot(std::chrono::seconds(qEnvironmentVariableIntValue("OFFICE_WINDOW_LIMIT") > 0
                                              ? qEnvironmentVariableIntValue("OFFICE_WINDOW_LIMIT")
                                              : 1800),
                     &application, [&] {
                       std::size_t read = 0;
                       for (const auto& item : model.items()) read += (item.inventory || item.problem) ? 1 : 0;
                       std::fprintf(stderr, "gave up: %zu of %zu rows read, selection %s, text %s\n", read,
                                    model.items().size(), model.selection() ? "set" : "none",
                                    model.selection() && model.texts().count(*model.selection()) ? "read" : "not read");
                       application.exit(1);
                     });
  const int code = QApplication::exec();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  heartbeat.stop();
  std::printf("%.3f %zu %.1f\n", seconds, model.items().size(), longestStall);
  // Work still running on the shared pool (formula impact) ends before the model goes.
  while (!model.previewing().empty()) QApplication::processEvents(QEventLoop::AllEvents, 20);
  return code;
}
