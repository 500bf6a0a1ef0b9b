#include "Review/Views/Viewer/PageCanvasView.h"
#include "Review/Views/Viewer/PageSheet.h"
#include "Review/Views/Viewer/PdfViewerModel.h"
#include "FixedViewerModel.h"

#include <calverin/kit/Review/ViewedPages.h>

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <sstream>

namespace calverin::app {
namespace {

// The objects numbered from 1, with their cross-reference table; the first is the catalog.
QByteArray pdfOf(const std::vector<std::string>& objects) {
  std::ostringstream out;
  out << "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(static_cast<std::size_t>(out.tellp()));
    out << (i + 1) << " 0 obj\n" << objects[i] << "\nendobj\n";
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

// A one-page PDF with one line of Helvetica text, optionally shown turned by /Rotate.
QByteArray makePdf(int rotate) {
  const std::string content = "BT /F1 14 Tf 20 50 Td (Anna Smith lives here) Tj ET";
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 240 100] /Rotate " + std::to_string(rotate) +
          " /Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
  };
  return pdfOf(objects);
}

// A document of many small pages, each with its own number at its own height, so a page drawn
// over another page's leftovers would show.
QByteArray makeLongPdf(int pages) {
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "",
                                      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
  std::string kids;
  for (int p = 0; p < pages; ++p) {
    const std::string content =
        "BT /F1 24 Tf 20 " + std::to_string(20 + 25 * p) + " Td (Page " + std::to_string(p + 1) + ") Tj ET";
    objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
    const std::string contents = std::to_string(objects.size());
    objects.push_back(
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 400] /Resources << /Font << /F1 3 0 R >> >> "
        "/Contents " +
        contents + " 0 R >>");
    kids += std::to_string(objects.size()) + " 0 R ";
  }
  objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>";
  return pdfOf(objects);
}

struct Box {
  double x0, y0, x1, y1;
};

// Word boxes as pdftotext lays them out, normalised to the page as shown. pdftotext gives the
// words of a turned page in the turned page's coordinates but the page size unturned.
std::map<QString, Box> pdftotextBoxes(const QString& pdf, bool turned) {
  QProcess process;
  process.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
  EXPECT_TRUE(process.waitForFinished(30000));
  const QString html = QString::fromUtf8(process.readAllStandardOutput());
  const auto page = QRegularExpression(QStringLiteral("<page width=\"([\\d.]+)\" height=\"([\\d.]+)\"")).match(html);
  double w = page.captured(1).toDouble();
  double h = page.captured(2).toDouble();
  if (turned) std::swap(w, h);
  std::map<QString, Box> boxes;
  QRegularExpression word(QStringLiteral(
      "<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
  for (auto it = word.globalMatch(html); it.hasNext();) {
    const auto m = it.next();
    boxes[m.captured(5)] = {m.captured(1).toDouble() / w, m.captured(2).toDouble() / h, m.captured(3).toDouble() / w,
                            m.captured(4).toDouble() / h};
  }
  return boxes;
}

bool waitFor(const std::function<bool()>& done) {
  QEventLoop loop;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (done()) loop.quit();
  });
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
  poll.start(5);
  guard.start(20000);
  if (!done()) loop.exec();
  return done();
}

struct Viewer {
  QTemporaryDir dir;
  QString path;
  std::unique_ptr<PdfViewerModel> model;
  PageCanvasView canvas;
  platform::Uuid findingID;
  Box name{};

  explicit Viewer(int rotate, double zoom) {
    path = dir.filePath(QStringLiteral("page.pdf"));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(makePdf(rotate));
    file.close();
    const auto boxes = pdftotextBoxes(path, rotate % 180 != 0);
    const Box anna = boxes.at(QStringLiteral("Anna"));
    const Box smith = boxes.at(QStringLiteral("Smith"));
    name = {std::min(anna.x0, smith.x0), std::min(anna.y0, smith.y0), std::max(anna.x1, smith.x1),
            std::max(anna.y1, smith.y1)};
    model = PdfViewerModel::open(path);
    EXPECT_NE(model, nullptr);
    detect::DetectionResult finding(detect::DetectionResult::freshID(), detect::PIICategory::personalName,
                                    {name.x0, name.y0, name.x1 - name.x0, name.y1 - name.y0}, 0.9f,
                                    std::string("Anna Smith"), "Calverin.Names", std::nullopt);
    findingID = finding.id();
    canvas.resize(900, 700);
    canvas.setModel(model.get());
    canvas.show();
    canvas.setZoom(zoom);
    EXPECT_TRUE(waitFor([&] { return canvas.pagesWithRaster() == 1; }));
    bare = shot();
    model->addFinding(0, {finding, kit::Decision::approved, std::nullopt});
  }

  QImage shot() const { return canvas.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32); }
  QImage bare;

  // Where a normalised point of the page lies in the viewport.
  QPoint onScreen(double nx, double ny) const {
    const PageSheet* sheet = canvas.sheet(0);
    const QSizeF size = model->pageSize(0);
    return canvas.mapFromScene(sheet->mapToScene(QPointF(nx * size.width(), ny * size.height())));
  }
};

class PageViewer : public ::testing::TestWithParam<std::pair<int, double>> {};

TEST_P(PageViewer, RedactionMarksLieOnTheWordBoxesOfTheText) {
  if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) GTEST_SKIP() << "pdftotext missing";
  const auto [rotate, zoom] = GetParam();
  Viewer v(rotate, zoom);
  const QImage shot = v.shot();
  const QPoint a = v.onScreen(v.name.x0, v.name.y0);
  const QPoint b = v.onScreen(v.name.x1, v.name.y1);
  const QRect box = QRect(a, b).normalized();
  ASSERT_GT(box.width(), 4);
  ASSERT_GT(box.height(), 4);
  // Before the mark, the box holds the words' ink: the page's text really lies there.
  int ink = 0;
  for (int y = box.top(); y <= box.bottom(); ++y) {
    for (int x = box.left(); x <= box.right(); ++x) ink += qGray(v.bare.pixel(x, y)) < 100 ? 1 : 0;
  }
  EXPECT_GT(ink, box.width() * box.height() / 10);
  // Inside the words' box everything is the black fill.
  for (int y = box.top() + 2; y < box.bottom() - 1; y += 2) {
    for (int x = box.left() + 2; x < box.right() - 1; x += 2) {
      ASSERT_EQ(qGray(shot.pixel(x, y)), 0) << x << "," << y;
    }
  }
  // Just outside, across the line's direction, is white page: the box ends where the words end.
  const bool upright = rotate % 180 == 0;
  const QPoint before = upright ? QPoint(box.center().x(), box.top() - 4) : QPoint(box.left() - 4, box.center().y());
  const QPoint after = upright ? QPoint(box.center().x(), box.bottom() + 5) : QPoint(box.right() + 5, box.center().y());
  EXPECT_GT(qGray(shot.pixel(before)), 200);
  EXPECT_GT(qGray(shot.pixel(after)), 200);
}

INSTANTIATE_TEST_SUITE_P(Zooms, PageViewer,
                         ::testing::Values(std::make_pair(0, 1.0), std::make_pair(0, 2.0), std::make_pair(90, 2.0)));

TEST(PageViewerKeys, TabSelectsAndAltArrowsMoveTheBoxByScreenPoints) {
  Viewer v(0, 2.0);
  v.canvas.setFocus();
  QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
  QApplication::sendEvent(&v.canvas, &tab);
  ASSERT_EQ(v.model->selection(), v.findingID);
  const detect::Rect before = v.model->finding(v.findingID)->detection.bounds();
  QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::AltModifier | Qt::ShiftModifier);
  QApplication::sendEvent(&v.canvas, &right);
  QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::AltModifier);
  QApplication::sendEvent(&v.canvas, &down);
  const detect::Rect after = v.model->finding(v.findingID)->detection.bounds();
  const QSizeF size = v.model->pageSize(0);
  // Ten screen points right and one down, at 200 %.
  EXPECT_NEAR((after.x - before.x) * size.width(), 5.0, 1e-9);
  EXPECT_NEAR((after.y - before.y) * size.height(), 0.5, 1e-9);
  EXPECT_DOUBLE_EQ(after.width, before.width);
  QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
  QApplication::sendEvent(&v.canvas, &space);
  EXPECT_EQ(v.model->finding(v.findingID)->decision, kit::Decision::rejected);
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(&v.canvas, &escape);
  EXPECT_FALSE(v.model->selection().has_value());
}

TEST(PageViewerAccessibility, MarksAreButtonsWithRedactAndLeaveVisible) {
  Viewer v(0, 1.0);
  QAccessibleInterface* canvas = QAccessible::queryAccessibleInterface(&v.canvas);
  ASSERT_NE(canvas, nullptr);
  // The page's text as read comes first, then the marks.
  ASSERT_EQ(canvas->childCount(), 2);
  QAccessibleInterface* mark = canvas->child(1);
  EXPECT_EQ(canvas->indexOfChild(mark), 1);
  ASSERT_NE(mark, nullptr);
  EXPECT_EQ(mark->role(), QAccessible::Button);
  EXPECT_TRUE(mark->text(QAccessible::Name).endsWith(QStringLiteral(": Anna Smith")));
  EXPECT_EQ(mark->text(QAccessible::Value), QStringLiteral("Will be redacted"));
  QAccessibleActionInterface* actions = mark->actionInterface();
  ASSERT_NE(actions, nullptr);
  EXPECT_TRUE(actions->actionNames().contains(QStringLiteral("Redact")));
  EXPECT_TRUE(actions->actionNames().contains(QStringLiteral("Leave visible")));
  actions->doAction(QStringLiteral("Leave visible"));
  EXPECT_EQ(v.model->finding(v.findingID)->decision, kit::Decision::rejected);
  EXPECT_EQ(mark->text(QAccessible::Value), QStringLiteral("Left visible"));
  actions->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(v.model->selection(), v.findingID);
  EXPECT_EQ(v.model->finding(v.findingID)->decision, kit::Decision::approved);
}

TEST(PageViewerAccessibility, ASelectedMarkIsFocusedOnlyWhileThePageAreaHasTheKeys) {
  Viewer v(0, 1.0);
  QAccessibleInterface* mark = QAccessible::queryAccessibleInterface(&v.canvas)->child(1);
  ASSERT_NE(mark, nullptr);
  v.model->setSelection(v.findingID);
  QLineEdit elsewhere;
  elsewhere.show();
  elsewhere.activateWindow();
  elsewhere.setFocus();
  ASSERT_TRUE(waitFor([&] { return elsewhere.hasFocus(); }));
  EXPECT_TRUE(mark->state().selected);
  EXPECT_FALSE(mark->state().focused);
  v.canvas.activateWindow();
  v.canvas.setFocus();
  ASSERT_TRUE(waitFor([&] { return v.canvas.hasFocus(); }));
  EXPECT_TRUE(mark->state().focused);
  v.model->setSelection(std::nullopt);
  EXPECT_FALSE(mark->state().focused);
}

// The page reads line by line, a redacted name as "redacted" words, and a line can be boxed as a
// whole; the box covers exactly the words pdftotext finds on that line.
TEST(PageViewerAccessibility, ThePageReadsLineByLineAndALineCanBeRedacted) {
  Viewer v(0, 1.0);
  QAccessibleInterface* canvas = QAccessible::queryAccessibleInterface(&v.canvas);
  ASSERT_NE(canvas, nullptr);
  QAccessibleInterface* page = canvas->child(0);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->role(), QAccessible::Grouping);
  EXPECT_EQ(page->text(QAccessible::Name), QStringLiteral("Page 1, the text as read"));
  ASSERT_EQ(page->childCount(), 1);
  QAccessibleInterface* line = page->child(0);
  EXPECT_EQ(line->role(), QAccessible::StaticText);
  EXPECT_EQ(line->text(QAccessible::Name), QStringLiteral("redacted Anna redacted Smith lives here"));
  EXPECT_EQ(line->parent(), page);
  ASSERT_NE(line->actionInterface(), nullptr);
  EXPECT_EQ(line->actionInterface()->actionNames(), QStringList{QStringLiteral("Redact this line")});
  // Leaving the name visible reads it plainly.
  v.model->decide(v.findingID, kit::Decision::rejected);
  EXPECT_EQ(page->child(0)->text(QAccessible::Name), QStringLiteral("Anna Smith lives here"));

  page->child(0)->actionInterface()->doAction(QStringLiteral("Redact this line"));
  ASSERT_EQ(v.model->findings(0).size(), 2u);
  const detect::Rect box = v.model->findings(0).back().detection.bounds();
  const auto words = pdftotextBoxes(v.path, false);
  double x0 = 1, y0 = 1, x1 = 0, y1 = 0;
  for (const auto& [text, b] : words) {
    x0 = std::min(x0, b.x0), y0 = std::min(y0, b.y0), x1 = std::max(x1, b.x1), y1 = std::max(y1, b.y1);
  }
  EXPECT_NEAR(box.x, x0, 0.02);
  EXPECT_NEAR(box.x + box.width, x1, 0.02);
  EXPECT_NEAR(box.y, y0, 0.05);
  EXPECT_NEAR(box.y + box.height, y1, 0.05);
}

TEST(PageViewerPointer, DraggingAreaDrawsAClampedBoxAndClickingSelects) {
  Viewer v(0, 1.0);
  v.model->setTool(ReviewTool::markArea);
  QWidget* viewport = v.canvas.viewport();
  const auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
    QMouseEvent event(type, at, viewport->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      buttons, Qt::NoModifier);
    QApplication::sendEvent(viewport, &event);
  };
  const QPoint start = v.onScreen(0.8, 0.05);
  const QPoint end = v.onScreen(1.0, 0.3) + QPoint(60, 0);  // past the page's edge
  send(QEvent::MouseButtonPress, start, Qt::LeftButton);
  send(QEvent::MouseMove, end, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, end, Qt::NoButton);
  ASSERT_EQ(v.model->findings(0).size(), 2u);
  const detect::Rect drawn = v.model->findings(0).back().detection.bounds();
  EXPECT_NEAR(drawn.x + drawn.width, 1.0, 1e-9);  // clamped to the page
  EXPECT_EQ(v.model->selection(), v.model->findings(0).back().detection.id());

  const QPoint onName = v.onScreen((v.name.x0 + v.name.x1) / 2, (v.name.y0 + v.name.y1) / 2);
  send(QEvent::MouseButtonPress, onName, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, onName, Qt::NoButton);
  EXPECT_EQ(v.model->selection(), v.findingID);
}

TEST(PageViewerPointer, AClickThatMissesEveryMarkKeepsTheSelectedFinding) {
  Viewer v(0, 1.0);
  QWidget* viewport = v.canvas.viewport();
  const auto click = [&](QPoint at) {
    QMouseEvent down(QEvent::MouseButtonPress, at, viewport->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(viewport, &down);
    QMouseEvent up(QEvent::MouseButtonRelease, at, viewport->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                   Qt::NoModifier);
    QApplication::sendEvent(viewport, &up);
  };
  v.model->setSelection(v.findingID);
  // An empty part of the page, as a click to give the page the keys would land.
  click(v.onScreen(0.9, 0.9));
  EXPECT_EQ(v.model->selection(), v.findingID);
  EXPECT_TRUE(v.canvas.hasFocus() || !v.canvas.isActiveWindow());
  // A click on a mark still selects it.
  click(v.onScreen((v.name.x0 + v.name.x1) / 2, (v.name.y0 + v.name.y1) / 2));
  EXPECT_EQ(v.model->selection(), v.findingID);
}

TEST(PageViewerRasters, ScrollingALongDocumentDrawsEachPageOnceInReusedBuffers) {
  constexpr int kPages = 20;
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("long.pdf"));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  const QByteArray bytes = makeLongPdf(kPages);
  file.write(bytes);
  file.close();
  auto model = PdfViewerModel::open(path);
  ASSERT_NE(model, nullptr);
  // A deep copy of what every page showed: holding the images themselves would keep their buffers.
  std::map<int, QImage> delivered;
  QObject::connect(model.get(), &ViewerModel::rasterReady,
                   [&](int page, const QImage& image) { delivered[page] = image.copy(); });
  PageCanvasView canvas;
  canvas.resize(400, 300);
  canvas.setModel(model.get());
  canvas.show();
  canvas.zoomToFitWidth();
  const int width = static_cast<int>(std::ceil(200 * canvas.zoom() * canvas.devicePixelRatioF()));
  std::set<int> seen;
  int mostHeld = 0;
  QScrollBar* bar = canvas.verticalScrollBar();
  while (static_cast<int>(seen.size()) < kPages) {
    // A screen at a time, once every page in view shows its raster at the size it is seen.
    ASSERT_TRUE(waitFor([&] {
      const QRectF visible = canvas.mapToScene(canvas.viewport()->rect()).boundingRect();
      for (int p = 0; p < kPages; ++p) {
        if (canvas.pageFrame(p).intersects(visible) && canvas.sheet(p)->rasterWidth() < width) return false;
      }
      return true;
    }));
    const QRectF visible = canvas.mapToScene(canvas.viewport()->rect()).boundingRect();
    for (int p = 0; p < kPages; ++p) {
      if (canvas.pageFrame(p).intersects(visible)) seen.insert(p);
    }
    mostHeld = std::max(mostHeld, canvas.pagesWithRaster());
    bar->setValue(bar->value() + canvas.viewport()->height());
  }
  // Each page drawn once; far pages gave their rasters up, so buffers came round again.
  EXPECT_EQ(model->pagesDrawn(), kPages);
  EXPECT_LT(mostHeld, kPages / 2);
  EXPECT_GT(model->buffersReused(), 0u);
  // Every page shows exactly what the renderer draws for it, reused buffer or not.
  const auto renderer = platform::PdfRenderer::open(
      {reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size())});
  ASSERT_TRUE(renderer);
  ASSERT_EQ(static_cast<int>(delivered.size()), kPages);
  for (const auto& [page, image] : delivered) {
    ASSERT_EQ(image.width(), width);
    const auto fresh = renderer->renderForScreen(page, 72.0 * width / 200, image.width(), image.height());
    bool same = true;
    for (int y = 0; y < image.height() && same; ++y) {
      same = std::memcmp(image.constScanLine(y), fresh.bytes.get() + y * fresh.stride, std::size_t(width) * 4) == 0;
    }
    EXPECT_TRUE(same) << "page " << page;
  }
}

// Pages of two shapes that are never drawn: the view shows their white sheets on its background.
class BlankPages : public testing::FixedViewerModel {
public:
  int pageCount() const override { return 5; }
  QSizeF pageSize(int page) const override { return page % 2 == 0 ? QSizeF(595, 842) : QSizeF(842, 595); }
};

// The view paints its background over all it exposes, so its viewport skips filling it first: at
// any zoom and scroll position the pixels are those of a viewport that does fill it.
TEST(PageViewerRasters, TheViewportLeavesItsBackgroundToTheView) {
  BlankPages model;
  PageCanvasView canvas;
  canvas.resize(401, 299);
  canvas.setModel(&model);
  canvas.show();
  QWidget* viewport = canvas.viewport();
  EXPECT_TRUE(viewport->testAttribute(Qt::WA_OpaquePaintEvent));
  const auto shot = [&](bool opaque) {
    viewport->setAttribute(Qt::WA_OpaquePaintEvent, opaque);
    return viewport->grab().toImage().convertToFormat(QImage::Format_RGB32);
  };
  for (const double zoom : {0.37, 0.5, 1.0, 1.73}) {
    canvas.setZoom(zoom);
    QCoreApplication::processEvents();
    for (const double at : {0.0, 0.31, 1.0}) {
      QScrollBar* bar = canvas.verticalScrollBar();
      bar->setValue(static_cast<int>(bar->maximum() * at));
      QCoreApplication::processEvents();
      EXPECT_EQ(shot(true), shot(false)) << zoom << " at " << at;
    }
  }
  viewport->setAttribute(Qt::WA_OpaquePaintEvent, true);
}

// An opaque raster is drawn without filling the page white under it first, and the pixels are
// those of a page that is filled: drawn one for one at its shown size, a pixel more or less, or
// scaled over the page from a smaller picture, at any placement. A raster with an alpha channel
// (here fully opaque, so the pixels must come out the same) is still drawn over white.
TEST(PageViewerRasters, AnOpaqueRasterIsDrawnAsOverAWhitePage) {
  BlankPages model;
  PageSheet sheet(&model, 0);  // 595 x 842
  struct Placement {
    double scale;
    QPointF shift;
    double ratio;
  };
  const std::vector<Placement> placements{{1.0, {150.5, 20}, 1},      {0.5, {10.25, 3.75}, 1}, {0.731, {33.4, 12.6}, 1},
                                          {1.37, {-40.5, -300.2}, 1}, {0.5, {7.5, 4.5}, 2},    {0.83, {21.3, 8.8}, 2}};
  for (const Placement& p : placements) {
    const QSizeF shown = QSizeF(595, 842) * p.scale * p.ratio;
    // One for one, a pixel short and a pixel over; then a thumbnail scaled up over the page.
    const std::vector<QSize> sizes{shown.toSize(), (shown - QSizeF(1, 1)).toSize(), (shown + QSizeF(1, 1)).toSize(),
                                   QSize(226, 320)};
    for (const QSize size : sizes) {
      QImage opaque(size, QImage::Format_ARGB32_Premultiplied);
      for (int y = 0; y < size.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(opaque.scanLine(y));
        for (int x = 0; x < size.width(); ++x) row[x] = qRgb((x * 5 + y) % 256, (y * 3) % 256, (x ^ y) % 256);
      }
      const auto draw = [&](const QImage& raster) {
        QImage device((QSizeF(700, 900) * p.ratio).toSize(), QImage::Format_RGB32);
        device.setDevicePixelRatio(p.ratio);
        device.fill(QColor(90, 100, 110));
        QPainter painter(&device);
        painter.setTransform(QTransform::fromTranslate(p.shift.x(), p.shift.y()).scale(p.scale, p.scale));
        sheet.setRaster(raster);
        sheet.paint(&painter, nullptr, nullptr);
        return device;
      };
      const QImage overWhite = draw(opaque);
      for (const auto format : {QImage::Format_RGB32, QImage::Format_RGBX8888}) {
        EXPECT_EQ(draw(opaque.convertToFormat(format)), overWhite)
            << p.scale << " ratio " << p.ratio << " " << size.width() << "x" << size.height() << " format " << format;
      }
    }
  }
}

// Pages whose rasters never come on their own; each has a stand-in of its own colour.
class StandInPages : public BlankPages {
public:
  static QColor colour(int page) { return QColor::fromHsv(page * 60, 200, 180); }
  QImage standIn(int page) const override {
    if (page < 0 || page >= pageCount()) return {};
    auto& kept = pictures_[page];
    if (kept.isNull()) {
      kept = QImage(60, 85, QImage::Format_RGB32);
      kept.fill(colour(page));
    }
    return kept;
  }

private:
  mutable std::map<int, QImage> pictures_;
};

// The view fills its background around the pages only (each page paints all of its inside), and
// every pixel comes out as from a view that fills the whole background first: white pages and
// pages with stand-ins, at zooms that put the edges between pixels, anywhere in the document, in
// one column and in two; no pixel is left unpainted.
namespace {
class WholeBackgroundCanvas : public PageCanvasView {
protected:
  void drawBackground(QPainter* painter, const QRectF& rect) override { QGraphicsView::drawBackground(painter, rect); }
};
}  // namespace

TEST(PageViewerRasters, TheBackgroundAroundThePagesIsAsAWholeFill) {
  // Each view has its model to itself: a view tells its model which page is current.
  BlankPages blank[2];
  StandInPages standIns[2];
  const std::vector<std::pair<ViewerModel*, ViewerModel*>> models{{&blank[0], &blank[1]}, {&standIns[0], &standIns[1]}};
  for (const auto& [mine, theirs] : models) {
    PageCanvasView canvas;
    WholeBackgroundCanvas whole;
    canvas.setModel(mine);
    whole.setModel(theirs);
    for (PageCanvasView* view : {&canvas, static_cast<PageCanvasView*>(&whole)}) {
      view->resize(401, 299);
      view->show();
    }
    const auto picture = [](PageCanvasView& view) {
      QImage image(view.viewport()->size(), QImage::Format_RGB32);
      image.fill(Qt::magenta);
      view.viewport()->render(&image);
      return image;
    };
    for (const ViewMode mode : {ViewMode::continuous, ViewMode::twoUpContinuous}) {
      for (const double zoom : {0.37, 0.5, 0.731, 1.0, 1.73}) {
        for (const double at : {0.0, 0.31, 0.77, 1.0}) {
          for (PageCanvasView* view : {&canvas, static_cast<PageCanvasView*>(&whole)}) {
            view->setViewMode(mode);
            view->setZoom(zoom);
            QCoreApplication::processEvents();
            QScrollBar* bar = view->verticalScrollBar();
            bar->setValue(static_cast<int>(bar->maximum() * at));
            QCoreApplication::processEvents();
          }
          const QImage shown = picture(canvas);
          EXPECT_EQ(shown, picture(whole)) << zoom << " at " << at;
          bool unpainted = false;
          for (int y = 0; y < shown.height() && !unpainted; ++y)
            for (int x = 0; x < shown.width() && !unpainted; ++x)
              unpainted = shown.pixel(x, y) == QColor(Qt::magenta).rgb();
          EXPECT_FALSE(unpainted) << zoom << " at " << at;
        }
      }
    }
  }
}

// Pages of the sizes given, each with a stand-in; what the view tells it and asks of it is kept.
class SizedPages : public testing::FixedViewerModel {
public:
  explicit SizedPages(std::vector<QSizeF> sizes) : sizes_(std::move(sizes)) {}
  int pageCount() const override { return static_cast<int>(sizes_.size()); }
  QSizeF pageSize(int page) const override { return sizes_.at(static_cast<std::size_t>(page)); }
  QImage standIn(int page) const override {
    if (page < 0 || page >= pageCount()) return {};
    auto& kept = pictures_[page];
    if (kept.isNull()) {
      kept = QImage(40, 40, QImage::Format_RGB32);
      kept.fill(Qt::gray);
    }
    return kept;
  }
  void requestRaster(int page, int pixelWidth) override { asked[page] = pixelWidth; }
  void cancelRaster(int page) override { asked.erase(page); }
  void noteVisiblePages(const std::map<int, double>& f, std::optional<int> c) override {
    fractions = f;
    current = c;
    ViewerModel::noteVisiblePages(f, c);
  }
  std::map<int, int> asked;
  std::map<int, double> fractions;
  std::optional<int> current;

private:
  std::vector<QSizeF> sizes_;
  mutable std::map<int, QImage> pictures_;
};

// However the pages are laid out, zoomed and scrolled, the view finds the pages on screen, near it
// and far from it as a walk over every page does: what it reports as shown and current, the
// marks it loads, the stand-ins it shows, the rasters it asks for and those it gives up.
TEST(PageViewerRasters, ThePagesOnScreenAreThoseAWalkOverEveryPageFinds) {
  const QSizeF a4(595, 842);
  const QSizeF turned(842, 595);
  std::vector<QSizeF> mixed;
  for (int p = 0; p < 60; ++p) {
    const double heights[] = {842, 120, 1684, 595, 40, 842, 300};
    mixed.emplace_back(p % 3 == 0 ? 842 : 420, heights[p % 7]);
  }
  std::vector<QSizeF> alternating;
  for (int p = 0; p < 41; ++p) alternating.push_back(p % 2 == 0 ? a4 : turned);
  struct Case {
    const char* name;
    std::vector<QSizeF> sizes;
    ViewMode mode;
    double zoom;
  };
  const std::vector<Case> cases{
      {"one page", {a4}, ViewMode::continuous, 1.0},
      {"one page zoomed", {a4}, ViewMode::continuous, 3.1},
      {"mixed sizes", mixed, ViewMode::continuous, 0.5},
      {"mixed sizes two up", mixed, ViewMode::twoUpContinuous, 0.731},
      {"mixed sizes two up zoomed", mixed, ViewMode::twoUpContinuous, 2.2},
      {"turned pages", alternating, ViewMode::continuous, 1.0},
      {"turned pages zoomed out", alternating, ViewMode::twoUpContinuous, 0.26},
      {"turned pages one at a time", alternating, ViewMode::single, 1.37},
  };
  for (const Case& c : cases) {
    SizedPages model(c.sizes);
    PageCanvasView canvas;
    canvas.resize(401, 299);
    canvas.setModel(&model);
    canvas.setViewMode(c.mode);
    canvas.show();
    canvas.setZoom(c.zoom);
    QCoreApplication::processEvents();
    const int last = model.pageCount() - 1;
    QScrollBar* bar = canvas.verticalScrollBar();
    const std::vector<std::pair<std::string, std::function<void()>>> moves{
        {"top", [&] { bar->setValue(0); }},
        {"a third down", [&] { bar->setValue(bar->maximum() / 3); }},
        {"a screen on", [&] { bar->setValue(bar->value() + canvas.viewport()->height()); }},
        {"middle page", [&] { canvas.scrollToPage(last / 2); }},
        {"three quarters", [&] { bar->setValue(bar->maximum() * 3 / 4); }},
        {"last page", [&] { canvas.scrollToPage(last); }},
        {"bottom", [&] { bar->setValue(bar->maximum()); }},
        {"second page", [&] { canvas.scrollToPage(std::min(1, last)); }},
        // A run of page turns in one turn of the event loop, as keys held down come.
        {"every page in one turn",
         [&] {
           for (int page = 0; page <= last; ++page) canvas.scrollToPage(page);
         }},
        {"back in one turn",
         [&] {
           for (int page = last; page >= 0; --page) canvas.scrollToPage(page);
         }},
    };
    for (const auto& [where, move] : moves) {
      move();
      QCoreApplication::processEvents();
      const std::string at = std::string(c.name) + " at " + where;
      const QRectF visible = canvas.mapToScene(canvas.viewport()->rect()).boundingRect();
      const double h = visible.height();
      const QRectF near = visible.adjusted(0, -h, 0, h);
      const QRectF ahead = visible.adjusted(0, -h, 0, 3 * h);
      const QRectF keep = visible.adjusted(0, -4 * h, 0, 4 * h);
      const double probe = visible.top() + h / 3;
      const auto span = [&](int page) {
        const QRectF f = canvas.pageFrame(page);
        return std::make_pair(f.top(), f.bottom());
      };
      const auto holdsProbe = [&](int page) {
        const auto [top, bottom] = span(page);
        return probe >= top - PageCanvasView::kSpacing / 2 && probe <= bottom + PageCanvasView::kSpacing / 2;
      };
      std::map<int, double> shown;
      std::vector<int> holders;
      for (const int page : canvas.laidOutPages()) {
        const QRectF frame = canvas.pageFrame(page);
        PageSheet* sheet = canvas.sheet(page);
        const QRectF part = frame.intersected(visible);
        if (!part.isEmpty()) {
          const double share = kit::ViewedPages::visibleFraction(part.height(), frame.height(), h);
          shown[page] = share > 0 ? std::round(share * 100) / 100 : 0.0;
        }
        if (holdsProbe(page)) holders.push_back(page);
        if (frame.intersects(near)) {
          EXPECT_TRUE(sheet->marksLoaded()) << at << " page " << page;
        }
        if (frame.intersects(visible)) {
          EXPECT_TRUE(sheet->hasRaster()) << at << " page " << page;
        }
        if (frame.intersects(ahead)) {
          EXPECT_EQ(model.asked.count(page), 1u) << at << " page " << page;
        }
        if (!frame.intersects(keep)) {
          EXPECT_FALSE(sheet->hasRaster()) << at << " page " << page;
          EXPECT_EQ(model.asked.count(page), 0u) << at << " page " << page;
        }
      }
      EXPECT_EQ(model.fractions, shown) << at;
      if (!isContinuous(c.mode)) {
        EXPECT_EQ(model.current, model.currentPage()) << at;
      } else if (holders.empty()) {
        EXPECT_EQ(model.current, std::nullopt) << at;
      } else if (!model.current) {
        ADD_FAILURE() << at << ": no current page";
      } else {
        // The current page is one holding the probe, or shares its row with one that does.
        const auto [top, bottom] = span(*model.current);
        EXPECT_TRUE(std::any_of(holders.begin(), holders.end(),
                                [&](int page) {
                                  const auto [t, b] = span(page);
                                  return t <= bottom && b >= top;
                                }))
            << at << " current " << *model.current;
      }
    }
  }
}

// A page scrolled into view shows its own stand-in in the very frame it first appears in (its
// raster is asked for only on the next turn), never a blank page; its raster replaces it.
TEST(PageViewerRasters, APageScrolledIntoViewShowsItsOwnStandInAtOnce) {
  StandInPages model;
  PageCanvasView canvas;
  canvas.resize(401, 299);
  canvas.setModel(&model);
  canvas.show();
  QCoreApplication::processEvents();
  for (const int page : {3, 1, 4}) {
    canvas.scrollToPage(page);
    PageSheet* sheet = canvas.sheet(page);
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->hasRaster()) << page;
    EXPECT_TRUE(sheet->showsStandIn()) << page;
    const QImage shot = canvas.viewport()->grab().toImage();
    const QRect shown =
        canvas.mapFromScene(canvas.pageFrame(page)).boundingRect().intersected(canvas.viewport()->rect());
    ASSERT_FALSE(shown.isEmpty()) << page;
    EXPECT_EQ(shot.pixel(shown.center()), StandInPages::colour(page).rgb()) << page;
  }
  QCoreApplication::processEvents();
  QImage drawn(120, 170, QImage::Format_RGB32);
  drawn.fill(Qt::darkGreen);
  emit model.rasterReady(4, drawn);
  EXPECT_TRUE(canvas.sheet(4)->hasRaster());
  EXPECT_FALSE(canvas.sheet(4)->showsStandIn());
}

TEST(PageViewerRasters, TheSameRequestTwiceIsDrawnOnce) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("long.pdf"));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(makeLongPdf(2));
  file.close();
  auto model = PdfViewerModel::open(path);
  ASSERT_NE(model, nullptr);
  int answers = 0;
  QObject::connect(model.get(), &ViewerModel::rasterReady, [&](int, const QImage&) { ++answers; });
  model->requestRaster(1, 120);
  model->requestRaster(1, 120);
  ASSERT_TRUE(waitFor([&] { return answers > 0; }));
  // Once answered, a new request is drawn again.
  model->requestRaster(1, 120);
  ASSERT_TRUE(waitFor([&] { return answers > 1; }));
  EXPECT_EQ(model->pagesDrawn(), 2);
  EXPECT_EQ(answers, 2);
}

TEST(PageViewerFilter, SuggestionDisplayDecidesWhatIsMarked) {
  const auto make = [](kit::Decision decision, float confidence, detect::PIICategory category) {
    return ViewerFinding{detect::DetectionResult(detect::DetectionResult::freshID(), category, {0, 0, 0.1, 0.1},
                                                 confidence, std::string("x"), "Calverin.Names", std::nullopt),
                         decision, std::nullopt};
  };
  const std::vector<ViewerFinding> findings = {
      make(kit::Decision::approved, 0.9f, detect::PIICategory::personalName),
      make(kit::Decision::rejected, 0.9f, detect::PIICategory::personalName),
      make(kit::Decision::undecided, 0.9f, detect::PIICategory::personalName),
      make(kit::Decision::undecided, 0.1f, detect::PIICategory::personalName),
      make(kit::Decision::undecided, 0.1f, detect::PIICategory::unreadText),
  };
  EXPECT_EQ(visibleFindings(findings, std::nullopt, SuggestionDisplay::all, false).size(), 4u);
  EXPECT_EQ(visibleFindings(findings, std::nullopt, SuggestionDisplay::all, true).size(), 5u);
  EXPECT_EQ(visibleFindings(findings, std::nullopt, SuggestionDisplay::toReview, false).size(), 3u);
  EXPECT_EQ(visibleFindings(findings, std::nullopt, SuggestionDisplay::hidden, false).size(), 1u);
  EXPECT_EQ(visibleFindings(findings, findings[3].detection.id(), SuggestionDisplay::hidden, false).size(), 2u);

  const detect::Rect turned = resizeRect({0.2, 0.2, 0.1, 0.1}, Corner::topLeft, 0.3, 0.3);
  EXPECT_NEAR(turned.x, 0.3, 1e-12);
  EXPECT_NEAR(turned.width, 0.2, 1e-12);
}

// A new selection lays out again only the pages holding the finding selected before or now; every
// page with marks shows what laying all of them out shows: the selected mark, and a hidden
// low-confidence finding only while selected.
TEST(PageViewerMarks, EachPageShowsTheSelectionAsAFullLayoutWould) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("long.pdf"));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(makeLongPdf(6));
  file.close();
  auto model = PdfViewerModel::open(path);
  ASSERT_NE(model, nullptr);
  const auto add = [&](int page, double y, float confidence) {
    detect::DetectionResult d(detect::DetectionResult::freshID(), detect::PIICategory::personalName,
                              {0.1, y, 0.3, 0.05}, confidence, std::string("Anna Smith"), "Calverin.Names",
                              std::nullopt);
    model->addFinding(page, {d, kit::Decision::undecided, std::nullopt});
    return d.id();
  };
  std::vector<platform::Uuid> ids;
  for (int page = 0; page < 6; ++page) {
    ids.push_back(add(page, 0.1, 0.9f));
    ids.push_back(add(page, 0.5, 0.9f));
  }
  const auto hidden = add(3, 0.8, 0.01f);  // below the floor: marked only while selected
  PageCanvasView canvas;
  canvas.resize(900, 1400);  // every page on screen, so every page has its marks
  canvas.setModel(model.get());
  canvas.show();
  canvas.setZoom(0.4);
  ASSERT_TRUE(waitFor([&] { return canvas.sheet(5) != nullptr && canvas.sheet(5)->marksLoaded(); }));

  struct Step {
    const char* name;
    std::optional<platform::Uuid> selection;
  };
  const std::vector<Step> steps = {
      {"first page", ids[0]}, {"same page", ids[1]},  {"another page", ids[4]},      {"hidden finding", hidden},
      {"last page", ids[11]}, {"none", std::nullopt}, {"back to the first", ids[0]},
  };
  for (const auto& step : steps) {
    model->setSelection(step.selection);
    QApplication::processEvents();
    for (PageSheet* sheet : canvas.sheets()) {
      if (!sheet->marksLoaded()) continue;
      std::set<platform::Uuid> expected;
      for (const ViewerFinding* f :
           visibleFindings(model->findings(sheet->page()), step.selection, SuggestionDisplay::all, false))
        expected.insert(f->detection.id());
      std::set<platform::Uuid> shown;
      for (const ViewerFinding* f : sheet->shown()) {
        shown.insert(f->detection.id());
        const MarkItem* item = sheet->markItem(f->detection.id());
        ASSERT_NE(item, nullptr) << step.name;
        EXPECT_EQ(item->look().isSelected, step.selection == f->detection.id())
            << step.name << ", page " << sheet->page();
      }
      EXPECT_EQ(shown, expected) << step.name << ", page " << sheet->page();
    }
  }
}

// A selection made on a page whose marks are not loaded yet is shown once they load, and leaves
// that page when the selection moves on.
TEST(PageViewerMarks, APageWhoseMarksLoadLaterShowsTheSelectionMadeMeanwhile) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("long.pdf"));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(makeLongPdf(12));
  file.close();
  auto model = PdfViewerModel::open(path);
  ASSERT_NE(model, nullptr);
  std::vector<platform::Uuid> ids;
  for (int page = 0; page < 12; ++page) {
    detect::DetectionResult d(detect::DetectionResult::freshID(), detect::PIICategory::personalName,
                              {0.1, 0.2, 0.3, 0.05}, 0.9f, std::string("Anna Smith"), "Calverin.Names", std::nullopt);
    model->addFinding(page, {d, kit::Decision::undecided, std::nullopt});
    ids.push_back(d.id());
  }
  PageCanvasView canvas;
  canvas.resize(600, 400);
  canvas.setModel(model.get());
  canvas.show();
  canvas.setZoom(1.0);
  ASSERT_TRUE(waitFor([&] { return canvas.sheet(0) != nullptr && canvas.sheet(0)->marksLoaded(); }));
  ASSERT_FALSE(canvas.sheet(11)->marksLoaded());

  model->setSelection(ids[11]);
  QApplication::processEvents();
  canvas.scrollToPage(11);
  ASSERT_TRUE(waitFor([&] { return canvas.sheet(11)->marksLoaded(); }));
  const MarkItem* last = canvas.sheet(11)->markItem(ids[11]);
  ASSERT_NE(last, nullptr);
  EXPECT_TRUE(last->look().isSelected);

  model->setSelection(ids[0]);
  QApplication::processEvents();
  EXPECT_FALSE(canvas.sheet(11)->markItem(ids[11])->look().isSelected);
  EXPECT_TRUE(canvas.sheet(0)->markItem(ids[0])->look().isSelected);
}

TEST(PageViewerMarks, AnApprovedFindingsMarkShowsTheBoxTheExportFills) {
  const auto finding = [](kit::Decision decision, detect::Rect bounds) {
    return ViewerFinding{detect::DetectionResult(detect::DetectionResult::freshID(), detect::PIICategory::personalName,
                                                 bounds, 0.9f, std::string("x"), "Calverin.Names", std::nullopt),
                         decision, std::nullopt};
  };
  const detect::Rect own{0.2, 0.2, 0.2, 0.05};
  const auto approved = finding(kit::Decision::approved, own);
  const std::string id = approved.detection.id().toString();
  const detect::Rect widened{0.19, 0.195, 0.22, 0.06};
  const detect::Rect covering{0.18, 0.19, 0.3, 0.07};
  const detect::Rect mostly{0.2, 0.2, 0.185, 0.05};  // 92.5% of the finding
  const detect::Rect partly{0.2, 0.2, 0.17, 0.05};   // 85%
  struct Case {
    const char* what;
    ViewerFinding finding;
    std::vector<WrittenBox> boxes;
    detect::Rect shown;
  };
  const std::vector<Case> cases = {
      {"its own box, wherever the others lie", approved, {{"other", covering}, {id, widened}}, widened},
      {"else the first box covering 90% of it", approved, {{"a", partly}, {"b", mostly}, {"c", covering}}, mostly},
      {"else its own bounds", approved, {{"a", partly}}, own},
      {"no boxes at all", approved, {}, own},
      {"left visible: its own bounds", finding(kit::Decision::rejected, own), {{"a", covering}}, own},
      {"undecided: its own bounds", finding(kit::Decision::undecided, own), {{"a", covering}}, own},
      {"no area: never matched",
       finding(kit::Decision::approved, {0.2, 0.2, 0, 0.05}),
       {{"a", covering}},
       {0.2, 0.2, 0, 0.05}},
  };
  for (const Case& c : cases) {
    const detect::Rect r = writtenRect(c.finding, c.boxes);
    EXPECT_EQ(std::vector<double>({r.x, r.y, r.width, r.height}),
              std::vector<double>({c.shown.x, c.shown.y, c.shown.width, c.shown.height}))
        << c.what;
  }
}

}  // namespace
}  // namespace calverin::app
