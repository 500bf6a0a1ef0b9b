// The review's pieces over a real loaded PDF: the session's rasters and words, their digests,
// and the boxes that always-redact terms add to a page.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "ReviewFixtures.h"
#include "calverin/kit/Intake/LoadedDocument.h"
#include "calverin/kit/Review/AnalysisInput.h"
#include "calverin/kit/Review/DocumentSession.h"
#include "calverin/kit/Review/EntityIndex.h"
#include "calverin/kit/Review/ReviewRules.h"

using namespace calverin::kit;
using calverin::detect::PIICategory;
using calverin::detect::Rect;

namespace {

// One 300 x 200 point page saying "Contract for Jane Doe" and "Jane Doe signed".
std::vector<std::uint8_t> onePagePDF() {
  std::ostringstream out;
  std::vector<std::size_t> offsets;
  out << "%PDF-1.4\n";
  auto object = [&](const std::string& body) {
    offsets.push_back(static_cast<std::size_t>(out.tellp()));
    out << offsets.size() << " 0 obj\n" << body << "\nendobj\n";
  };
  object("<< /Type /Catalog /Pages 2 0 R >>");
  object("<< /Type /Pages /Kids [4 0 R] /Count 1 >>");
  object("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  object(
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Resources << /Font << /F1 3 0 R >> >> /Contents 5 0 R >>");
  const std::string content =
      "BT /F1 12 Tf 20 150 Td (Contract for Jane Doe) Tj ET BT /F1 12 Tf 20 100 Td (Jane Doe signed) Tj ET";
  object("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
  const auto xref = static_cast<std::size_t>(out.tellp());
  out << "xref\n0 " << offsets.size() + 1 << "\n0000000000 65535 f \n";
  for (auto o : offsets) {
    char line[32];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
    out << line;
  }
  out << "trailer\n<< /Size " << offsets.size() + 1 << " /Root 1 0 R >>\nstartxref\n" << xref << "\n%%EOF\n";
  const std::string s = out.str();
  return {s.begin(), s.end()};
}

}  // namespace

TEST(ReviewOnLoadedDocument, SessionDigestsAndTermBoxes) {
  const PDFRasteriser rasteriser{72, {200, 600}, 10'000'000};
  auto document = std::make_shared<const LoadedDocument>(
      LoadedDocument::load(onePagePDF(), "contract.pdf", std::nullopt, rasteriser, std::nullopt, 10));
  DocumentSession<LoadedDocument> session({document});
  const auto words = session.textLayer(0);
  ASSERT_GE(words.size(), 6u);
  EXPECT_TRUE(session.textLayer(7).empty());
  const auto [raster, dpi] = session.render(0);
  EXPECT_GT(raster.width(), 0);
  EXPECT_GT(dpi, 0);
  const auto rasterDigest = RasterDigest::digest(raster);
  ASSERT_TRUE(rasterDigest);
  EXPECT_EQ(RasterDigest::digest(raster, 1), rasterDigest);
  EXPECT_EQ(RasterDigest::digest(session.render(0).first), rasterDigest);  // the same pixels again
  EXPECT_EQ(TextLayerDigest::digest(session.textLayer(0)), TextLayerDigest::digest(words));

  UnitAnalysis unit;
  unit.index = 0;
  unit.textLayer = words;
  // The same words also read by recognition: the two boxes of each match become one.
  for (const auto& w : words) unit.textRegions.emplace_back(calverin::platform::Uuid::random(), w.text, w.bounds);
  unit.detections = {calverin::kit::testing::name("Jane Doe")};

  EXPECT_EQ(ReviewRules::none().apply(unit).detections.size(), 1u);
  const ReviewRules rules({}, {"jane doe", "J"}, {});
  const UnitAnalysis applied = rules.apply(unit);
  ASSERT_EQ(applied.detections.size(), 3u);  // one per line; "J" is too short to search
  for (std::size_t i = 1; i < applied.detections.size(); ++i) {
    const auto& box = applied.detections[i];
    EXPECT_EQ(box.detectorID(), "Calverin.Rule");
    EXPECT_EQ(box.category(), PIICategory::manualRedaction);
    EXPECT_EQ(box.matchedText(), "jane doe");
  }
  EXPECT_EQ(applied.index, unit.index);
  EXPECT_EQ(ReviewRules::termMatches({"jane doe"}, {{}, {}}).size(), 0u);

  // The value index over unit analyses, as the review and batch build it.
  EntityIndex index;
  index.add(std::vector<UnitAnalysis>{applied}, "contract", "contract.pdf");
  EXPECT_EQ(index.entity("manual_redaction|janedoe")->occurrenceCount(), 2);
  EntityIndex unattended(std::vector<EntityIndex::DocumentAnalyses>{{"contract", "contract.pdf", {applied}}},
                         ReviewRules::none());
  EXPECT_FALSE(unattended.entity("personal_name|janedoe"));  // a fuzzy name waits for a person
  EXPECT_TRUE(unattended.entity("manual_redaction|janedoe"));
}
