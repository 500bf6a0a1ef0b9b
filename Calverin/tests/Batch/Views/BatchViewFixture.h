#pragma once
// A Batch window over a real batch model whose reading is faked: each document "holds" the values
// a test lists for its name, by category and page; the clock runs the model's posted work.
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QMainWindow>
#include <QTemporaryDir>

#include <calverin/platform/Crypto.h>

#include "Batch/Views/BatchWindow.h"

namespace calverin::app::testing {

struct Found {
  std::string text;
  detect::PIICategory category = detect::PIICategory::emailAddress;
  int page = 0;
};

struct BatchView {
  QTemporaryDir dir;
  ManualScheduler clock;
  UndoManager undo{nullptr, &clock};
  std::map<std::string, std::vector<Found>> values;
  std::unique_ptr<BatchModel> model;
  QMainWindow host;
  BatchWindow* window = nullptr;
  std::optional<FinishContext> sheetShown;
  // The export sheet's answer, kept when a test answers it itself.
  std::function<void(std::optional<FinishPlan>)> sheetAnswer;
  int returns = 0;  // how often a page review was asked back
  std::function<void()> onReturn;
  std::vector<kit::BatchDocument> opened;
  std::vector<std::vector<std::filesystem::path>> shownInFolder;
  // When set, every read waits here first, so a test can act while a chunk is surely unfinished.
  std::shared_future<void> gate;
  std::function<void()> onRead;

  // `withReview` false: no review model (no page review offered); `answerSheet` false: the test
  // answers the export sheet through sheetAnswer.
  explicit BatchView(bool withReview = true, bool answerSheet = true) {
    BatchModel::Environment env;
    env.scheduler = &clock;
    env.managedConfiguration = [] { return std::optional<kit::ManagedConfiguration>(); };
    env.reader = [this](const kit::BatchDocument& d, std::stop_token) {
      if (onRead) onRead();
      if (gate.valid()) gate.wait();
      kit::BatchSession::ReadResult r;
      int pages = 1;
      for (const auto& v : values[d.name]) pages = std::max(pages, v.page + 1);
      for (int p = 0; p < pages; ++p) {
        kit::UnitAnalysis a;
        a.index = p;
        a.pixelSize = {1224, 1584};
        a.renderedAtDPI = 144;
        r.analyses.push_back(std::move(a));
      }
      std::map<int, double> y;
      for (const auto& v : values[d.name]) {
        double& at = y.try_emplace(v.page, 0.1).first->second;
        r.analyses[static_cast<std::size_t>(v.page)].detections.emplace_back(platform::Uuid::random(), v.category,
                                                                             detect::Rect{0.1, at, 0.3, 0.02}, 0.9f,
                                                                             v.text, "Test.Detector", std::nullopt);
        at += 0.05;
      }
      r.pageCount = pages;
      std::ifstream in(d.url, std::ios::binary);
      std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
      r.sha256 = platform::hexEncode(platform::crypto::sha256(bytes));
      return r;
    };
    model = std::make_unique<BatchModel>(env);
    BatchWindowHooks hooks;
    hooks.settings = std::make_shared<QSettings>(dir.filePath("settings.ini"), QSettings::IniFormat);
    hooks.presentExportSheet = [this, answerSheet](const FinishContext& c,
                                                   std::function<void(std::optional<FinishPlan>)> answer) {
      sheetShown = c;
      if (answerSheet) {
        answer(std::nullopt);
      } else {
        sheetAnswer = std::move(answer);
      }
    };
    hooks.returnToBatch = [this] {
      ++returns;
      if (onReturn) onReturn();
    };
    if (withReview) hooks.openInReview = [this](const kit::BatchDocument& d) { opened.push_back(d); };
    hooks.showInFolder = [this](const std::vector<std::filesystem::path>& files) { shownInFolder.push_back(files); };
    window = new BatchWindow(*model, std::move(hooks), &host, &undo);
    host.setCentralWidget(window);
    host.resize(1200, 800);
    host.show();
  }

  std::filesystem::path folder(const std::string& name) const {
    return std::filesystem::path(dir.path().toStdString()) / name;
  }

  // Adds the files (made in `folder`) and waits until they are read.
  bool add(const std::string& folderName, const std::vector<std::pair<std::string, std::vector<Found>>>& files) {
    const auto base = folder(folderName);
    std::filesystem::create_directories(base);
    std::vector<std::filesystem::path> paths;
    for (const auto& [name, found] : files) {
      std::ofstream(base / name) << name;
      values[name] = found;
      paths.push_back(base / name);
    }
    bool done = false;
    model->add(paths, [&] { done = true; });
    return clock.runUntil([&] { return done; }) && settle();
  }
  bool settle() {
    const bool idle = clock.runUntil([&] { return !model->isTracking() && model->queued() == 0; });
    QCoreApplication::processEvents();
    return idle;
  }
  std::string id(const std::string& label) const {
    for (const auto& e : model->entities()) {
      if (e.label == label) return e.id;
    }
    return {};
  }
  // Saved for a person to look at when CALVERIN_SCREENSHOTS names a folder.
  void snapshot(const QString& name) {
    const QString shots = qEnvironmentVariable("CALVERIN_SCREENSHOTS");
    if (shots.isEmpty()) return;
    for (int pass = 0; pass < 3; ++pass) QCoreApplication::processEvents();
    host.grab().save(shots + QStringLiteral("/batch-view-") + name + QStringLiteral(".png"));
    // A dialog on screen is a window of its own.
    for (QWidget* top : QApplication::topLevelWidgets()) {
      if (top != &host && top->isVisible() && qobject_cast<QDialog*>(top)) {
        top->grab().save(shots + QStringLiteral("/batch-view-") + name + QStringLiteral("-dialog.png"));
      }
    }
  }
};

}  // namespace calverin::app::testing
