// Statement lines "Payment to <name>, account <IBAN>." analysed from a page's text layer and from
// its scan read by the real recogniser: the shipped text model finds each whole name. The scan is
// then exported unattended and the written image read again by tesseract.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/wait.h>
#include <unistd.h>

#include <calverin/detect/Engine/MurkveilEngine.h>
#include <calverin/detect/TextModel/EntityModelStage.h>
#include <calverin/kit/Intake/DocumentAnalyser.h>
#include <calverin/kit/Intake/LoadedDocument.h>
#include <calverin/kit/Pipeline/DocumentPipeline.h>
#include <calverin/kit/Pipeline/ReviewedDocument.h>
#include <calverin/pdfsyntax/Limits.h>

#include "../Support/PdfObjects.h"
#include "../Support/Shell.h"
#include "../Support/ShippedModel.h"
#include "TempFolder.h"

namespace statement_names_tests {

using namespace calverin;
using namespace calverin::kit;

namespace {

const std::vector<std::string> names = {"Sophie Smit", "Anna Bakker", "Pieter de Vries"};
const std::vector<std::string> statement = {
    "Account statement, page 1",
    "The committee met on Tuesday to discuss the quarterly budget.",
    "Payment to Sophie Smit, account NL39 ABNA 3704 5459 67.",
    "The minutes were approved without changes.",
    "Payment to Anna Bakker, account NL10 ABNA 1397 7742 60.",
    "Payment to Pieter de Vries, account NL30 ABNA 3878 6391 10.",
    "The next meeting was scheduled for the following month.",
};

// An A4 page of Helvetica lines with a correct cross-reference table.
std::string textPDF(const std::vector<std::string>& lines) {
  std::string content = "BT /F1 13 Tf 60 760 Td 22 TL";
  for (const auto& line : lines) content += " (" + line + ") Tj T*";
  content += " ET";
  const std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 3 0 R >> >> /Contents 5 0 R >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream"};
  return calverin::kit::testpdf::pdfOf(objects);
}

// A file in the program's private folder, removed when it ends.
std::filesystem::path scratch(const std::string& name) {
  static const platform::testing::TempFolder folder;
  return folder / name;
}

using testshell::save;

std::pair<int, std::string> run(const std::string& command) {
  return testshell::run(command, testshell::errorsDropped);
}

std::vector<std::string> wordsOf(const std::string& name) {
  std::vector<std::string> out;
  std::istringstream in(name);
  for (std::string w; in >> w;)
    if (w.size() > 2) out.push_back(w);  // "de" is too short to tell apart from other text
  return out;
}

}  // namespace

TEST(StatementNames, WholeNamesAreRedactedOnScansAndTextPages) {
  const auto text = scratch("statement.pdf");
  save(text, textPDF(statement));
  // The scan: the text page drawn at 300 dpi, without its text layer.
  const auto [drawn, drawnLog] =
      run("pdftoppm -r 300 -gray -png -singlefile '" + text.string() + "' '" + scratch("scan").string() + "'");
  ASSERT_EQ(drawn, 0) << drawnLog;

  testdetect::ShippedModel model;
  const auto& limits = pdf::Limits::standard();
  const PDFRasteriser rasteriser{300, {200, 600}, static_cast<std::int64_t>(limits.renderPixels)};
  auto analyser = model.analyser(rasteriser);
  const ReviewRules rules({{"personal_name", ReviewRules::Action::redact}, {"iban", ReviewRules::Action::redact}}, {},
                          {});

  for (const auto& input : {text, scratch("scan.png")}) {
    SCOPED_TRACE(input.filename().string());
    const LoadedDocument document = LoadedDocument::load(input, rasteriser, std::nullopt, 10);
    const auto analyses = analyser->analyse(document);
    ASSERT_EQ(analyses.size(), 1u);
    // Each name is one finding, not a first name beside a readable surname.
    for (const auto& name : names) {
      const bool whole = std::any_of(analyses[0].detections.begin(), analyses[0].detections.end(), [&](const auto& d) {
        return d.category() == detect::PIICategory::personalName && d.matchedText() &&
               d.matchedText()->find(name) != std::string::npos;
      });
      EXPECT_TRUE(whole) << name;
    }
    // The written output is checked once, for the scan, which carries the recogniser's misreads.
    if (input == text) continue;

    const DocumentPipeline pipeline({.rasteriser = rasteriser,
                                     .verification = VerificationPass(RecognitionScheduler::shared()),
                                     .recognitionLanguages = analyser->recognitionLanguages(),
                                     .recordInputHash = true,
                                     .analyser = analyser});
    ProductionPlan plan;
    plan.documentID = "STATEMENT";
    const auto outputs = produceReviewed(
        pipeline, document, ReviewedDocument::unattended(analyses, nullptr, rules, std::nullopt, std::nullopt), plan);
    ASSERT_EQ(outputs.size(), 1u);
    EXPECT_TRUE(outputs[0].passed()) << outputs[0].problem().value_or("");
    ASSERT_EQ(document.outputFormat, DocumentFormat::png);
    const auto written = scratch("out.png");
    save(written, std::string(outputs[0].data.begin(), outputs[0].data.end()));

    // What a reader of the output can still get: the pixels read again by tesseract.
    const auto [read, readable] = run("OMP_THREAD_LIMIT=1 tesseract '" + written.string() + "' - -l eng");
    ASSERT_EQ(read, 0);
    EXPECT_NE(readable.find("committee"), std::string::npos) << readable;
    for (const auto& name : names)
      for (const auto& word : wordsOf(name))
        EXPECT_EQ(readable.find(word), std::string::npos) << word << "\n" << readable;
    EXPECT_EQ(readable.find("3704"), std::string::npos) << readable;
  }
}

}  // namespace statement_names_tests
