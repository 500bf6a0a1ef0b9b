// links: calverin_app_views
// Scrolls a generated 300-page PDF at fit width through the page viewer until every page has been
// shown at the size it is seen, and renders the same pages at the same pixel width with pdftoppm,
// in one run. Prints both times, their ratio, and the longest stall of the GUI thread.
//
//   ViewerScrollBench [pages]        (QT_QPA_PLATFORM=offscreen when there is no display)
#include "Review/Views/Viewer/PageCanvasView.h"
#include "Review/Views/Viewer/PdfViewerModel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A text-heavy page per page: a heading and forty lines of body text.
QByteArray makePdf(int pages) {
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", ""};
  std::string kids;
  const int font = 3;
  objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  for (int p = 0; p < pages; ++p) {
    std::ostringstream content;
    content << "BT /F1 18 Tf 72 770 Td (Page " << p + 1 << ": Statement of Anna Smith) Tj ET\n";
    for (int line = 0; line < 40; ++line) {
      content
          << "BT /F1 10 Tf 72 " << 740 - line * 16 << " Td (Line " << line + 1
          << ": on 12 March 2021 the applicant, born 4 May 1980, wrote from 12 High Street, Leeds LS1 4AB.) Tj ET\n";
    }
    const std::string stream = content.str();
    const int contentNumber = static_cast<int>(objects.size()) + 1;
    objects.push_back("<< /Length " + std::to_string(stream.size()) + " >>\nstream\n" + stream + "endstream");
    const int pageNumber = static_cast<int>(objects.size()) + 1;
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 " +
                      std::to_string(font) + " 0 R >> >> /Contents " + std::to_string(contentNumber) + " 0 R >>");
    kids += std::to_string(pageNumber) + " 0 R ";
  }
  objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>";
  std::ostringstream out;
  out << "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(static_cast<std::size_t>(out.tellp()));
    out << i + 1 << " 0 obj\n" << objects[i] << "\nendobj\n";
  }
  const auto xref = static_cast<std::size_t>(out.tellp());
  out << "xref\n0 " << objects.size() + 1 << "\n0000000000 65535 f \n";
  for (std::size_t offset : offsets) {
    char line[32];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
    out << line;
  }
  out << "trailer\n<< /Size " << objects.size() + 1 << " /Root 1 0 R >>\nstartxref\n" << xref << "\n%%EOF\n";
  return QByteArray::fromStdString(out.str());
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("DISPLAY") && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  QApplication app(argc, argv);
  const int pages = argc > 1 ? std::max(1, std::atoi(argv[1])) : 300;
  QTemporaryDir dir;
  const QString pdf = dir.filePath(QStringLiteral("bench.pdf"));
  {
    QFile file(pdf);
    if (!file.open(QIODevice::WriteOnly)) return 1;
    file.write(makePdf(pages));
  }

  auto model = calverin::app::PdfViewerModel::open(pdf);
  if (!model) {
    std::fprintf(stderr, "the generated PDF did not open\n");
    return 1;
  }
  if (qEnvironmentVariableIsSet("RENDER_ONLY")) {
    // The render path alone, without the view.
    QElapsedTimer only;
    only.start();
    int done = 0;
    QObject::connect(model.get(), &calverin::app::ViewerModel::rasterReady, [&] { ++done; });
    for (int p = 0; p < pages; ++p) model->requestRaster(p, qEnvironmentVariableIntValue("RENDER_ONLY"));
    while (done < pages) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    std::printf("render only %.2f s\n", only.elapsed() / 1000.0);
    return 0;
  }
  calverin::app::PageCanvasView canvas;
  canvas.resize(1200, 900);
  canvas.show();
  QApplication::processEvents();

  // The GUI thread's longest gap between two turns of a 5 ms timer.
  QElapsedTimer beat;
  qint64 longestStall = 0;
  QTimer heartbeat;
  QObject::connect(&heartbeat, &QTimer::timeout, [&] { longestStall = std::max(longestStall, beat.restart()); });

  QElapsedTimer clock;
  clock.start();
  canvas.setModel(model.get());
  canvas.zoomToFitWidth();
  const int pixelWidth = static_cast<int>(std::ceil(595 * canvas.zoom() * canvas.devicePixelRatioF()));
  beat.start();
  heartbeat.start(5);
  // Scroll a screen at a time; move on once every page in view has its raster.
  QScrollBar* bar = canvas.verticalScrollBar();
  std::vector<bool> seen(static_cast<std::size_t>(pages), false);
  int seenCount = 0;
  while (seenCount < pages) {
    QApplication::processEvents(QEventLoop::AllEvents, 5);
    const QRectF visible = canvas.mapToScene(canvas.viewport()->rect()).boundingRect();
    bool allVisibleReady = true;
    for (int p = 0; p < pages; ++p) {
      if (!canvas.pageFrame(p).intersects(visible)) continue;
      const auto* sheet = canvas.sheet(p);
      if (sheet->rasterWidth() >= pixelWidth) {
        if (!seen[static_cast<std::size_t>(p)]) {
          seen[static_cast<std::size_t>(p)] = true;
          ++seenCount;
        }
      } else {
        allVisibleReady = false;
      }
    }
    if (allVisibleReady) bar->setValue(bar->value() + canvas.viewport()->height());
  }
  const double viewerSeconds = clock.elapsed() / 1000.0;
  heartbeat.stop();

  // pdftoppm at the same pixel width for every page.
  QElapsedTimer peer;
  peer.start();
  QProcess pdftoppm;
  pdftoppm.start(QStringLiteral("pdftoppm"),
                 {QStringLiteral("-scale-to-x"), QString::number(pixelWidth), QStringLiteral("-scale-to-y"),
                  QStringLiteral("-1"), pdf, dir.filePath(QStringLiteral("page"))});
  if (!pdftoppm.waitForFinished(-1) || pdftoppm.exitCode() != 0) {
    std::fprintf(stderr, "pdftoppm failed\n");
    return 1;
  }
  const double peerSeconds = peer.elapsed() / 1000.0;
  std::printf("pages %d at %d px wide\nviewer scroll %.2f s\npdftoppm %.2f s\nratio %.2f\nlongest GUI stall %lld ms\n",
              pages, pixelWidth, viewerSeconds, peerSeconds, viewerSeconds / peerSeconds,
              static_cast<long long>(longestStall));
  return 0;
}
