#pragma once
// What the window tests over a real review share: a reader that takes findings from the PDF's own
// text layer only (no recognition, so the tests are quick and exact), waiting on background work,
// and text PDFs written by the review tests' script.
#include "../../Common/Model/TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace calverin::app::testing {

// Findings come from the PDF's own text layer alone.
using TextLayerOnly = BlankReader;

// Runs the event loop until `done` holds; false when the time runs out first.
inline bool waitFor(const std::function<bool()>& done, int milliseconds = 120000) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > milliseconds) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

// One page per argument, lines split at "|"; false when the script fails.
inline bool writeTextPdf(const QString& path, const QStringList& pages) {
  return QProcess::execute(QStringLiteral("/usr/bin/python3"),
                           QStringList{QString::fromUtf8(CALVERIN_SOURCE_DIR) +
                                           QStringLiteral("/Calverin/tests/Review/Views/make_pdf.py"),
                                       path} +
                               pages) == 0;
}

}  // namespace calverin::app::testing
