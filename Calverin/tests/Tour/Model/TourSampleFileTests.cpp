// The tour's sample documents, checked with the tools a user's other software would use: the
// generator makes the committed files byte for byte, every PDF is sound, the memo's text carries
// its personal data, the scan has no text layer, and the Word notes keep an author, a comment and
// a tracked change that LibreOffice reads.
#include "Tour/Model/TourScript.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace calverin::app;

namespace {

// Holds one subfolder for each language; sample() adds the language and the file name.
const QString kSamples = QString::fromUtf8(CALVERIN_RESOURCES_DIR) + QStringLiteral("/Tour Samples");

// The code stays -1 unless the tool ran to a normal end, so a test for 0 also fails when the
// program is not installed, crashes or runs out of time.
struct ToolRun {
  int code = -1;
  QString out;
};

// Blocks until the program ends or timeoutMs has passed. waitForFinished is also false when the
// program could not be started, so both cases give the default ToolRun: code -1 and no text.
ToolRun run(const QString& program, const QStringList& arguments, int timeoutMs = 120000) {
  QProcess process;
  // Error output is merged into out, so a failed run can be explained by printing one string. It
  // also means that a tool's warnings count as lines where a test counts lines.
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(program, arguments);
  if (!process.waitForFinished(timeoutMs)) {
    process.kill();
    // Waits for the killed process to end before the QProcess goes out of scope.
    process.waitForFinished();
    return {};
  }
  // After a crash the exit code has no meaning, so it is replaced by -1.
  return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
          QString::fromUtf8(process.readAllStandardOutput())};
}

QByteArray sha256(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex();
}

// For the English table, "Grievance memo.pdf" gives "<kSamples>/en/Grievance memo.pdf".
QString sample(const TourScript::Samples& samples, const QString& name) {
  return kSamples + QLatin1Char('/') + samples.language + QLatin1Char('/') + name;
}

}  // namespace

// The script gets the output folder as its argument and fills one subfolder for each language.
// Comparing digests means its output has to be the same on each run: a time stamp or a random
// identifier written into a file would fail here.
TEST(TourSampleFiles, GeneratorMakesTheCommittedFiles) {
  QTemporaryDir out;
  const QString script = QString::fromUtf8(CALVERIN_RESOURCES_DIR) + QStringLiteral("/../tools/make-tour-samples.py");
  ASSERT_EQ(run(QStringLiteral("/usr/bin/python3"), {script, out.path()}).code, 0);
  for (const auto& samples : TourScript::tables()) {
    for (const QString& name : samples.names()) {
      SCOPED_TRACE(name.toStdString());
      EXPECT_EQ(sha256(out.filePath(samples.language + QLatin1Char('/') + name)), sha256(sample(samples, name)));
    }
  }
}

// A language's memo text is checked against the row with the same language code, so a new language
// needs a row of its own here.
TEST(TourSampleFiles, PdfsAreSoundAndCarryWhatTheCardsPromise) {
  struct Memo {
    const char* language;
    QStringList mustContain;  // names, a phone number and the IBAN
  };
  const std::vector<Memo> memos = {
      {"en", {"Priya Okonjo-Hale", "Tomas Verrall", "07700 900417", "QQ 12 34 56 C", "GB41 NWBK"}},
      {"nl", {"Maartje Oosterhuis", "Joost van Dellen", "06 1234 5678", "123456782", "IBAN NL"}},
      {"fr", {"Camille Duret-Lemoine", "Olivier Sarrazin", "06 39 98 41 27", "IBAN FR"}},
  };
  for (const auto& samples : TourScript::tables()) {
    SCOPED_TRACE(samples.language.toStdString());
    for (const QString& name : {samples.memo, samples.statement, samples.email}) {
      // qpdf gives 0 only when it finds neither errors nor warnings.
      EXPECT_EQ(run(QStringLiteral("qpdf"), {QStringLiteral("--check"), sample(samples, name)}).code, 0)
          << name.toStdString();
    }
    // The "-" sends the text to standard output. A needle has to stand unbroken on one line of
    // that text, so a name wrapped over two lines would not be found.
    const QString text = run(QStringLiteral("pdftotext"), {sample(samples, samples.memo), QStringLiteral("-")}).out;
    for (const Memo& memo : memos) {
      if (samples.language != QLatin1String(memo.language)) continue;
      for (const QString& needle : memo.mustContain) EXPECT_TRUE(text.contains(needle)) << needle.toStdString();
    }
    // The scan: no fonts, one picture on its one page, no text to extract.
    const QString scan = sample(samples, samples.statement);
    const QStringList fonts = run(QStringLiteral("pdffonts"), {scan}).out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_EQ(fonts.size(), 2) << fonts.join(QLatin1Char('|')).toStdString();  // the heading lines only
    const QStringList images = run(QStringLiteral("pdfimages"), {QStringLiteral("-list"), scan})
                                   .out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Two heading lines and one row for the single picture make three. The row starts with its
    // page number, hence the "1 " below; the assertion also guards images[2].
    ASSERT_EQ(images.size(), 3);
    EXPECT_TRUE(images[2].trimmed().startsWith(QLatin1String("1 ")));
    // pdftotext ends a page with a form feed even when the page has no text; trimmed() removes it.
    EXPECT_TRUE(run(QStringLiteral("pdftotext"), {scan, QStringLiteral("-")}).out.trimmed().isEmpty());
  }
}

// A .docx file is a zip archive, and unzip -p writes one member of it to standard output.
TEST(TourSampleFiles, WordNotesKeepAuthorCommentAndTrackedChange) {
  for (const auto& samples : TourScript::tables()) {
    SCOPED_TRACE(samples.language.toStdString());
    const QString notes = sample(samples, samples.notes);
    const QString document =
        run(QStringLiteral("unzip"), {QStringLiteral("-p"), notes, QStringLiteral("word/document.xml")}).out;
    // The space after the tag name keeps out longer names that begin alike, such as w:instrText
    // here and w:delText below.
    EXPECT_TRUE(document.contains(QLatin1String("<w:ins ")));
    EXPECT_TRUE(document.contains(QLatin1String("<w:del ")));
    EXPECT_TRUE(document.contains(QLatin1String("<w:commentReference")));
    const QString comments =
        run(QStringLiteral("unzip"), {QStringLiteral("-p"), notes, QStringLiteral("word/comments.xml")}).out;
    const QString core =
        run(QStringLiteral("unzip"), {QStringLiteral("-p"), notes, QStringLiteral("docProps/core.xml")}).out;
    const int start = core.indexOf(QLatin1String("<dc:creator>"));
    ASSERT_GE(start, 0);
    // 12 is the length of "<dc:creator>". With the tag at 100 and its closing tag at 120, the name
    // is the 8 characters from 112.
    const QString author = core.mid(start + 12, core.indexOf(QLatin1String("</dc:creator>")) - start - 12);
    EXPECT_FALSE(author.isEmpty());
    // The comment has to carry the same name as the document's properties.
    EXPECT_TRUE(comments.contains(QStringLiteral("w:author=\"%1\"").arg(author)));
  }
  // LibreOffice opens the English notes and finds their text.
  QTemporaryDir out;
  // A profile of its own keeps this run apart from a LibreOffice that is already open and from the
  // user's settings.
  QTemporaryDir profile;
  // The first table has to be the English one: the output name and the person looked for below are
  // those of the English notes.
  const auto samples = TourScript::tables().front();
  const ToolRun converted =
      run(QStringLiteral("soffice"),
          {QStringLiteral("-env:UserInstallation=file://") + profile.path(), QStringLiteral("--headless"),
           QStringLiteral("--convert-to"), QStringLiteral("txt:Text"), QStringLiteral("--outdir"), out.path(),
           sample(samples, samples.notes)},
          180000);
  ASSERT_EQ(converted.code, 0) << converted.out.toStdString();
  // LibreOffice keeps the base name of its input and changes only the extension.
  QFile text(out.filePath(QStringLiteral("Investigation notes.txt")));
  ASSERT_TRUE(text.open(QIODevice::ReadOnly));
  EXPECT_TRUE(QString::fromUtf8(text.readAll()).contains(QLatin1String("Tomas Verrall")));
}
