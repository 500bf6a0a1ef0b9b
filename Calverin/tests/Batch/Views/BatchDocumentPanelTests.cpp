// The batch's Open panel takes documents and folders together, as typed or selected.
#include "Batch/Views/LiveBatch.h"

#include <QDir>
#include <QLineEdit>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fstream>

using namespace calverin::app;

// Runs three typed entries through a fresh panel each: a quoted pair, a bare folder and a bare
// file. Names are typed relative to the panel's directory and must come back as full paths, in
// typed order for the pair.
TEST(DocumentPanel, TakesFilesAndFoldersTogether) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QDir root(dir.path());
  ASSERT_TRUE(root.mkdir(QStringLiteral("Scans")));
  std::ofstream(root.filePath(QStringLiteral("a.pdf")).toStdString()) << "%PDF-1.7\n";
  struct Case {
    const char* typed;
    QStringList chosen;
  };
  const std::vector<Case> cases{
      {"\"a.pdf\" \"Scans\"", {root.filePath(QStringLiteral("a.pdf")), root.filePath(QStringLiteral("Scans"))}},
      {"Scans", {root.filePath(QStringLiteral("Scans"))}},
      {"a.pdf", {root.filePath(QStringLiteral("a.pdf"))}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    DocumentPanel panel;
    panel.setDirectory(dir.path());
    auto* field = panel.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(field, nullptr);
    field->setText(QString::fromUtf8(c.typed));
    panel.accept();
    EXPECT_EQ(panel.chosen(), c.chosen);
    // A new dialog's result is Rejected, so this proves accept() finished, even for "Scans" alone,
    // where the folder itself is the choice.
    EXPECT_EQ(panel.result(), QDialog::Accepted);
  }
}
