// The File tab over a real PDF that carries metadata, attachments, annotations, a script and a form
// field: its rows agree with what pdfinfo, pdfdetach and qpdf report about the same file.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include "../TextLayerReview.h"
#include "Review/Model/ReviewModel.h"
#include "Review/Views/LiveReview.h"
#include "Review/Views/Workbench/FileTab.h"
#include "Review/Views/Workbench/Workbench.h"

namespace workbench_real_file_tests {

using namespace calverin::app;

namespace {

using calverin::app::testing::TextLayerOnly;
using calverin::app::testing::waitFor;

// Gives back standard output only; the exit code and error output are dropped. A tool that cannot
// be started therefore yields an empty string, which the checks on the contents then turn into a
// failure. The wait ends after 60 seconds at the latest.
QString run(const QString& program, const QStringList& arguments) {
  QProcess p;
  p.start(program, arguments);
  p.waitForFinished(60000);
  return QString::fromUtf8(p.readAllStandardOutput());
}

}  // namespace

// Most expected values are read from the tools' reports on the very file the script has just
// written, so the script can change its contents without every number here changing with it.
TEST(WorkbenchRealFile, InventoryRowsAgreeWithPdfTools) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("carrier.pdf"));
  // A missing interpreter or a failing script gives a code other than 0 and stops the test here,
  // before anything tries to open a file that does not exist.
  ASSERT_EQ(QProcess::execute(QStringLiteral("/usr/bin/python3"),
                              {QString::fromUtf8(CALVERIN_SOURCE_DIR) +
                                   QStringLiteral("/Calverin/tests/Review/Views/Workbench/make_carrier_pdf.py"),
                               path}),
            0);

  // Declared before the review, which gets its address through the options, so it is destroyed
  // after the review.
  calverin::kit::RecognitionScheduler recognition{1};
  LiveReview::Options options;
  options.pageReader = std::make_shared<TextLayerOnly>();
  options.recognition = &recognition;
  options.profile.dpi = 36;
  LiveReview review(options);
  review.model().open(QUrl::fromLocalFile(path));
  // Waiting for failure as well as success lets a file that cannot be read end the wait early, and
  // the assertion below then prints the phase's own message.
  ASSERT_TRUE(waitFor([&] {
    const auto& phase = review.model().phase();
    return phase.is(Phase::Kind::reviewing) || phase.is(Phase::Kind::failed);
  }));
  ASSERT_TRUE(review.model().phase().is(Phase::Kind::reviewing)) << review.model().phase().message;

  Workbench workbench(review.model(), {});
  review.model().setWorkbenchTab(WorkbenchTab::file);
  workbench.resize(360, 900);
  // Brings the views up to date now, without waiting for a turn of the event loop.
  workbench.refreshNow();
  std::map<QString, QString> rows;
  // Labels and values are two separate lists paired by position, which holds only while each label
  // has exactly one value; hence the check on the sizes.
  const auto labels = workbench.fileTab()->findChildren<QLabel*>(QStringLiteral("inventoryLabel"));
  const auto values = workbench.fileTab()->findChildren<QLabel*>(QStringLiteral("inventoryValue"));
  ASSERT_EQ(labels.size(), values.size());
  for (qsizetype i = 0; i < labels.size(); ++i) rows[labels[i]->text()] = values[i]->text();

  // pdfinfo: Title and Producer are set, and there is an XMP stream.
  const QString info = run(QStringLiteral("pdfinfo"), {path});
  ASSERT_TRUE(
      info.contains(QRegularExpression(QStringLiteral("^Title:\\s+Carrier"), QRegularExpression::MultilineOption)));
  ASSERT_TRUE(
      info.contains(QRegularExpression(QStringLiteral("^Producer:\\s+\\S"), QRegularExpression::MultilineOption)));
  // The keys in the file's own order, named plainly, the list's first letter upper-cased.
  const QString properties = rows[QStringLiteral("Document properties")];
  EXPECT_TRUE(properties == QStringLiteral("Title and the app that saved it") ||
              properties == QStringLiteral("The app that saved it and title"))
      << properties.toStdString();
  // Compares presence with presence: the row must be there when pdfinfo reports a stream and
  // absent when it does not.
  EXPECT_EQ(rows.count(QStringLiteral("Extra metadata (XMP)")) == 1,
            info.contains(QStringLiteral("Metadata Stream: yes")));

  // pdfdetach: the number of embedded files.
  const QString detach = run(QStringLiteral("pdfdetach"), {QStringLiteral("-list"), path});
  // From a line such as "2 embedded files" this takes the "2". Without a match the capture is
  // empty and the next check stops the test.
  const auto files = QRegularExpression(QStringLiteral("^(\\d+) embedded files")).match(detach).captured(1);
  ASSERT_FALSE(files.isEmpty()) << detach.toStdString();
  EXPECT_EQ(rows[QStringLiteral("Attached files")], files);

  // qpdf: annotation subtypes of the page, the form field and its (empty) value, the script.
  const auto json = nlohmann::json::parse(run(QStringLiteral("qpdf"), {QStringLiteral("--json"), path}).toStdString());
  std::map<std::string, int> subtypes;
  bool javaScript = false;
  // In qpdf's JSON the first element of "qpdf" describes the file and the second maps object names
  // to objects. Stream objects carry "stream" in place of "value" and are passed over.
  for (const auto& [key, object] : json["qpdf"][1].items()) {
    if (!object.contains("value") || !object["value"].is_object()) continue;
    const auto& value = object["value"];
    // Fonts and images have a /Subtype as well; asking for a /Rect too leaves the annotations.
    if (value.contains("/Subtype") && value.contains("/Rect")) ++subtypes[value["/Subtype"].get<std::string>()];
    if (value.contains("/S") && value["/S"] == "/JavaScript") javaScript = true;
  }
  // A subtype that never occurred reads as 0 from the map, so one square and no circle would give
  // "1".
  EXPECT_EQ(rows[QStringLiteral("Shapes")], QString::number(subtypes["/Square"] + subtypes["/Circle"]));
  EXPECT_EQ(rows[QStringLiteral("Links")], QString::number(subtypes["/Link"]));
  const auto& fields = json["acroform"]["fields"];
  ASSERT_EQ(fields.size(), 1u);
  EXPECT_TRUE(fields[0]["value"].is_null());
  EXPECT_EQ(rows[QStringLiteral("Form fields")], QStringLiteral("1, all empty"));
  // Presence has to be counted before the line below reads the row: operator[] on a map inserts a
  // missing key, and a count taken afterwards would be 1 in any case.
  EXPECT_EQ(rows.count(QStringLiteral("Scripts")) == 1, javaScript);
  EXPECT_EQ(rows[QStringLiteral("Scripts")], QStringLiteral("Yes"));

  // The checklist counts the same file's hidden content.
  review.model().setWorkbenchTab(WorkbenchTab::overview);
  workbench.refreshNow();
  bool counted = false;
  // Only the end of the text is compared, so the number of kinds in front of it may be any.
  for (auto* label : workbench.findChildren<QLabel*>())
    counted = counted || label->text().endsWith(QStringLiteral("kinds of hidden content, removed on export"));
  EXPECT_TRUE(counted);
}

}  // namespace workbench_real_file_tests
