#pragma once
// The whole app over a quick reader for window tests: findings from the PDF's own text layer,
// saved reviews and batches in a folder and a keyring of its own, the profile the test sets.
#include "../../Review/Views/TextLayerReview.h"
#include "Shell/Views/CalverinApp.h"

#include <calverin/kit/Review/SealedStore.h>
#include <calverin/platform/SecretStore.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>

#include <filesystem>
#include <memory>

namespace calverin::app::testing {

// A two-page letter with a name, an e-mail address and an IBAN on the first page.
inline QString makeLetter(const QString& folder, const QString& name = QStringLiteral("letter.pdf")) {
  const QString path = folder + QLatin1Char('/') + name;
  const bool written =
      writeTextPdf(path, {QStringLiteral("Dear Ms Anna de Vries,|Please write to anna.devries@example.org about the "
                                         "refund.|The amount goes to IBAN NL91 ABNA 0417 1643 00 next week."),
                          QStringLiteral("Second page: copy to bob.stone@example.net please.")});
  return written ? path : QString();
}

struct App {
  QTemporaryDir dir;
  kit::RecognitionScheduler recognition{1};
  std::shared_ptr<platform::InMemorySecretStore> secrets = std::make_shared<platform::InMemorySecretStore>();
  kit::SealedStore::Environment stores{secrets, std::filesystem::path(dir.path().toStdString()) / "support"};
  std::unique_ptr<CalverinApp> app;

  explicit App(std::vector<std::string> arguments = {"Calverin"}) {
    CalverinApp::Options options(false);
    options.review.pageReader = std::make_shared<TextLayerOnly>();
    options.review.recognition = &recognition;
    options.review.profile.dpi = 36;
    options.stores = stores;
    options.useStartingProfile = false;
    app = std::make_unique<CalverinApp>(std::move(arguments), std::move(options));
  }
  ReviewModel& model() { return app->review().model(); }
  SceneWindow* review() { return app->window(QStringLiteral("review")); }
  void launch() {
    app->launch();
    activate();
    waitFor([this] { return app->delegate().launched(); }, 10000);
  }
  // The review window becomes the key window again, as after a click on it.
  void activate() {
    QApplication::setActiveWindow(review());
    QCoreApplication::processEvents();
  }
  bool reviewing() {
    return waitFor([this] {
             return model().phase().is(Phase::Kind::reviewing) || model().phase().is(Phase::Kind::failed);
           }) &&
           model().phase().is(Phase::Kind::reviewing);
  }
  bool open(const QString& path) {
    app->router().open({path});
    return reviewing();
  }
  // The first finding of the first page, redacted.
  platform::Uuid decideOne() {
    const auto id = model().units().front()->detections().front().id();
    model().decide(id, Decision::approved);
    return id;
  }
};

inline QAction* menuAction(QMainWindow* window, const QString& text) {
  for (QAction* top : window->menuBar()->actions()) {
    if (top->menu() == nullptr) continue;
    for (QAction* item : top->menu()->actions()) {
      if (item->text().remove(QLatin1Char('&')) == text) return item;
    }
  }
  return nullptr;
}

// Clicks the button titled `button` on each message box that comes up, counting them.
struct Answer {
  QString button;
  int asked = 0;
  QStringList texts;
  QTimer timer;
  explicit Answer(QString title) : button(std::move(title)) {
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, [this] {
      for (QWidget* top : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(top);
        if (box == nullptr || !box->isVisible() || box->property("answered").toBool()) continue;
        box->setProperty("answered", true);
        ++asked;
        texts << box->text() + QLatin1Char('\n') + box->informativeText();
        for (QAbstractButton* b : box->buttons()) {
          if (b->text() == button) {
            b->click();
            return;
          }
        }
      }
    });
    timer.start();
  }
};

}  // namespace calverin::app::testing
