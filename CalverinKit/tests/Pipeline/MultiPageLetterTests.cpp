// Three-page letters whose client comes back on every page (a reference line, a footer, a link),
// with "van" and "der" as ordinary words beside the name's own particles: analysed by the real
// engine, every finding hidden as a review that accepts each value hides it, produced and read
// back. Every page passes, each page's record names only what is on that page, and neither
// pdftotext nor tesseract reads a hidden value in the written file. Pages of three sizes, a page
// turned a quarter, and the same letter scanned.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/wait.h>

#include <calverin/detect/Engine/MurkveilEngine.h>
#include <calverin/detect/TextModel/EntityModelStage.h>
#include <calverin/detect/TextModel/TextModel.h>
#include <calverin/kit/Intake/DocumentAnalyser.h>
#include <calverin/kit/Intake/LoadedDocument.h>
#include <calverin/kit/Pipeline/ReviewedDocument.h>
#include <calverin/kit/Writers/MinimalPDFWriter.h>
#include <calverin/pdfsyntax/Limits.h>

#include "../Support/PdfObjects.h"
#include "../Support/Shell.h"
#include "../Support/ShippedModel.h"
#include "TempFolder.h"

namespace multi_page_letter_tests {

using namespace calverin;
using namespace calverin::kit;

namespace {

struct Page {
  // In PDF points; the defaults are an A4 page.
  double width = 595, height = 842;
  int rotate = 0;
  // Put between parentheses in the page's content as they are, so a line must hold no backslash or
  // unpaired parenthesis.
  std::vector<std::string> lines;
};

// One entry for each page, in order. The checks at the end of the test lean on these words:
// "notary" must survive, the web address must stay readable, and the client's name and the account
// number must be gone. A change here has to be matched there.
const std::vector<std::vector<std::string>> bodies = {
    {"Dear Mr Johannes van der Berg,", "Thank you for your letter of 3 March. The file was sent to the notary.",
     "Your account NL91 ABNA 0417 1643 00 will be charged once the deed is signed.",
     "More on the plans of the firm stands at www.vanderberg-advies.nl today.",
     "The river the van crossed was the Amstel, not the one of the other side."},
    {"The meeting of the van owners was moved to the end of the month.",
     "The notary will write to Johannes van der Berg once the papers are in.",
     "Any mail from the bank goes to jp.vanderberg@example.nl as agreed."},
    {"In short: Johannes van der Berg signs on 12 April.", "Bring a passport and the account NL91 ABNA 0417 1643 00.",
     "Kind regards, the office of de Wit and van Dam"}};

// `sizes` needs an entry for each of the three pages. `turnedPage` counts from 0, and -1 turns
// none.
std::vector<Page> letter(const std::vector<std::pair<double, double>>& sizes, int turnedPage) {
  std::vector<Page> pages;
  for (std::size_t i = 0; i < 3; ++i) {
    Page p;
    std::tie(p.width, p.height) = sizes[i];
    p.rotate = static_cast<int>(i) == turnedPage ? 90 : 0;
    p.lines.push_back("Our reference: 2024/117 - Mr J.P. van der Berg");
    p.lines.insert(p.lines.end(), bodies[i].begin(), bodies[i].end());
    // The last line of the text rather than a line at the foot of the sheet: it is drawn one step
    // below the body.
    p.lines.push_back("Page " + std::to_string(i + 1) + " of 3 - file of J.P. van der Berg");
    pages.push_back(std::move(p));
  }
  return pages;
}

// Objects are numbered by their place in the list, from 1: catalog 1, page tree 2, font 3, then a
// page and its content in turn, so the first page is 4 with content 5 and the second is 6 with
// content 7. The page tree stays empty until all page numbers are known.
std::string pdf(const std::vector<Page>& pages) {
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "",
                                      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
  std::string kids;
  for (const auto& p : pages) {
    // The first baseline lies 60 points below the top edge, at 782 on a page 842 high. TL sets the
    // step of 22 points that each T* moves down.
    std::string content = "BT /F1 11 Tf 50 " + std::to_string(static_cast<int>(p.height) - 60) + " Td 22 TL";
    for (const auto& line : p.lines) content += " (" + line + ") Tj T*";
    content += " ET";
    // Taken before either push, and the page refers to its content as `page + 1`. The two pushes
    // below must stay together and in this order.
    const std::size_t page = objects.size() + 1;
    kids += std::to_string(page) + " 0 R ";
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(static_cast<int>(p.width)) + " " +
                      std::to_string(static_cast<int>(p.height)) + "] /Rotate " + std::to_string(p.rotate) +
                      " /Resources << /Font << /F1 3 0 R >> >> /Contents " + std::to_string(page + 1) + " 0 R >>");
    // The length counts the content alone, without the line break before endstream.
    objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
  }
  // For three pages the kids are "4 0 R 6 0 R 8 0 R".
  objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>";
  return calverin::kit::testpdf::pdfOf(objects);
}

// The folder is static and so shared by all cases until the program ends. File names must
// therefore differ from case to case, which is why they start with the case's name.
std::filesystem::path scratch(const std::string& name) {
  static const platform::testing::TempFolder folder;
  return folder / name;
}

using testshell::save;

std::pair<int, std::string> run(const std::string& command) {
  return testshell::run(command, testshell::errorsDropped);
}

// The same pages as pictures only, as a scanner makes them.
std::string scanned(const LoadedDocument& document) {
  // Lossless, so that compression does not alter the letters before they are read from the
  // picture.
  MinimalPDFWriter::Builder builder(PDFImageCompression::lossless);
  for (std::int64_t i = 0; i < document.pageCount; ++i) {
    auto [image, dpi] = document.image(i);
    builder.addPage(image, {}, {}, dpi);
  }
  const auto bytes = builder.finish();
  return std::string(bytes.begin(), bytes.end());
}

std::string lowered(std::string text) {
  // The cast is needed because tolower is undefined for a negative char, which a byte of a UTF-8
  // character read back can be.
  for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

// One model, analyser and pipeline serve all four cases. Each case takes the same path: write the
// PDF, load and analyse it, decide the findings, produce the output, then read that output with
// tools outside the kit.
TEST(MultiPageLetter, EveryPagePassesAndNamesOnlyItsOwnRegions) {
  testdetect::ShippedModel model;
  const auto& limits = pdf::Limits::standard();
  const PDFRasteriser rasteriser{200, {150, 600}, static_cast<std::int64_t>(limits.renderPixels)};
  auto analyser = model.analyser(rasteriser);
  const DocumentPipeline pipeline({.rasteriser = rasteriser,
                                   .verification = VerificationPass(RecognitionScheduler::shared()),
                                   .recognitionLanguages = analyser->recognitionLanguages(),
                                   .recordInputHash = true,
                                   .searchableOutput = true,
                                   .analyser = analyser});

  const std::pair<double, double> a4{595, 842}, letterSize{612, 792}, a5{420, 595};
  struct Case {
    const char* name;
    std::vector<Page> pages;
    bool scan;
  };
  // The 1 in the third case turns the second page.
  const std::vector<Case> cases{{"born digital", letter({a4, a4, a4}, -1), false},
                                {"three sizes", letter({a4, letterSize, a5}, -1), false},
                                {"a page turned", letter({a4, a4, a4}, 1), false},
                                {"scanned", letter({a4, a4, a4}, -1), true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto input = scratch(std::string(c.name) + ".pdf");
    save(input, pdf(c.pages));
    LoadedDocument document = LoadedDocument::load(input, rasteriser, std::nullopt, 10);
    if (c.scan) {
      // The pictures are drawn from the loaded letter before save() writes over its file. The
      // document must then be loaded again, or the analysis would still get the one with a text
      // layer.
      save(input, scanned(document));
      document = LoadedDocument::load(input, rasteriser, std::nullopt, 10);
    }
    ASSERT_EQ(document.pageCount, 3);
    const auto analyses = analyser->analyse(document);
    ASSERT_EQ(analyses.size(), 3u);

    // A review that accepts every value of the letter it was shown: each hidden for all its
    // occurrences.
    std::vector<ReviewedDocument::PageDecisions> pages;
    bool nameFound = false;
    for (const auto& analysis : analyses) {
      ReviewedDocument::PageDecisions page;
      page.page = analysis;
      for (const auto& d : analysis.detections) {
        // A finding passed over here gets no entry in `page.hidden`, and so is not decided as
        // hidden.
        if (d.category() == detect::PIICategory::unreadText || detect::isNotReadByTextModel(d)) continue;
        // A "face" the picture detector sees in lines of turned text is left visible, as a
        // reviewer leaves it: its tall box over the lines is no value of the letter.
        if (d.category() == detect::PIICategory::face) continue;
        // One finding with the surname on any page is enough. The text is optional and is tested
        // before it is used.
        nameFound |= d.category() == detect::PIICategory::personalName && d.matchedText() &&
                     d.matchedText()->find("Berg") != std::string::npos;
        // The origin matters: a decision of origin `value` also spreads to pages where the value
        // was not found, while one of origin `reviewer` covers its own box alone. With the latter,
        // an occurrence the engine missed would stay readable.
        page.hidden.emplace(d.id().toString(), ReviewedDocument::Hidden{DecisionOrigin::value, {}, {}, {}});
      }
      pages.push_back(std::move(page));
    }
    // Tells a name that was never found from one that was found but not hidden, which would both
    // show up below as a readable name.
    EXPECT_TRUE(nameFound);
    const auto reviewed = ReviewedDocument::decided(document.pageCount, std::move(pages));
    ProductionPlan plan;
    plan.documentID = "LETTER";
    const auto outputs = produceReviewed(pipeline, document, reviewed, plan);
    ASSERT_EQ(outputs.size(), 1u);
    const auto& output = outputs.front();
    EXPECT_TRUE(output.passed()) << output.problem().value_or("");
    ASSERT_EQ(output.record.units.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
      SCOPED_TRACE(i);
      const auto& unit = output.record.units[i];
      std::set<std::string> own;
      // Taken from the decided pages and not from the analyses, because boxes spread from another
      // page get fresh ids that no detection has.
      for (const auto& r : reviewed.units[i].approvals) own.insert(r.id);
      // The same demands hold for the check made before writing and the one made after it.
      for (const auto* record : {&unit.verification, &unit.verificationAfterWrite}) {
        // Collected only for the failure message: category, id and box of each region the outcome
        // names.
        std::string named;
        for (const auto& ref : record->outcome.regions) {
          named += " " + ref.category + " " + ref.regionID;
          for (const double b : ref.bounds) named += " " + std::to_string(b);
        }
        EXPECT_TRUE(record->outcome.isPassed()) << record->outcome.reason << named;
        // A region is named in one of two ways: by an id, which must then be one of this page's,
        // or, for a value read outside the boxes, by an empty id and the four numbers of its
        // place. An id from another page fails.
        for (const auto& ref : record->outcome.regions)
          EXPECT_TRUE(ref.regionID.empty() ? ref.bounds.size() == 4 : own.count(ref.regionID) == 1) << ref.regionID;
      }
      // This check is optional in the record, so it is held to a pass only where it was made.
      if (unit.textLayerVerification) {
        EXPECT_TRUE(unit.textLayerVerification->outcome.isPassed());
      }
      // Works one way only: a region in the record must belong to this page, but one left out of
      // the record is not noticed here.
      for (const auto& r : unit.detection.approvedRegions) EXPECT_EQ(own.count(r.id), 1u) << r.id;
    }

    const auto written = scratch(std::string(c.name) + "-out.pdf");
    save(written, std::string(output.data.begin(), output.data.end()));
    // The quotes are needed, as the case names put spaces into the file names, as in "born
    // digital-out.pdf".
    const auto [textStatus, text] = run("pdftotext '" + written.string() + "' -");
    ASSERT_EQ(textStatus, 0);
    // Writes one picture for each page, ending in "-page-1.png" to "-page-3.png". pdftoppm pads
    // the number to the width of the page count, so with ten pages or more the names built below
    // would no longer match.
    const auto [pictureStatus, pictures] = run("pdftoppm -r 150 -gray -png '" + written.string() + "' '" +
                                               scratch(std::string(c.name) + "-page").string() + "'");
    ASSERT_EQ(pictureStatus, 0);
    std::string read = text;
    for (int p = 1; p <= 3; ++p) {
      const auto page = scratch(std::string(c.name) + "-page-" + std::to_string(p) + ".png");
      // Added to the text layer's words, so one search covers both. Mode 1 makes tesseract detect
      // the orientation too, which the page turned a quarter needs.
      read += run("OMP_THREAD_LIMIT=1 tesseract '" + page.string() + "' - -l eng --psm 1").second;
    }
    // An ordinary word must be read back first: with nothing read at all, every search for a
    // hidden value below would pass.
    EXPECT_NE(lowered(read).find("notary"), std::string::npos) << read;
    // The firm's web address runs the surname and its particles into one piece of a longer word:
    // the review shows it as plain text, and so it is written. The name stands nowhere else.
    EXPECT_NE(text.find("vanderberg-advies"), std::string::npos) << text;
    std::string elsewhere;
    std::istringstream readWords(lowered(read));
    for (std::string word; readWords >> word;)
      if (word.find("vanderberg-advies") == std::string::npos) elsewhere += word + " ";
    // Searched as parts of words and in small letters, so "berg" also catches "Berg," and
    // "vanderberg". The account number is looked for by two of its groups, so that either one left
    // readable fails; the reference 2024/117 contains neither.
    for (const char* value : {"berg", "johannes", "vanderberg", "0417", "1643"})
      EXPECT_EQ(elsewhere.find(value), std::string::npos) << value << "\n" << read;
  }
}

}  // namespace multi_page_letter_tests
