/*
 * Runs redaction with no person in the loop, from a blank PDF made in memory to the record of what
 * was produced. The findings are written by hand, since the blank pages hold nothing to detect.
 * They go through index to give the entities and pseudonyms, and then through produce, whose
 * approved regions show the handling, category and reason. Each test first runs itself again in a
 * child process and returns in the parent, so its body runs only where OMP_THREAD_LIMIT is set.
 */
#include <gtest/gtest.h>

#include "ThreadLimit.h"
#include "calverin/kit/Batch/UnattendedRun.h"
#include "calverin/kit/Writers/MinimalPDFWriter.h"
#include "calverin/pdfsyntax/Limits.h"

using namespace calverin;
using namespace calverin::kit;

namespace {

// A blank one-page PDF (small, so production and its read-back stay quick) with one e-mail
// finding standing on it.
struct Fixture {
  // Members are initialised in the order they are declared, and the ones below read this profile,
  // so it has to stay first. When a test changes f.profile, the index, pseudonyms, analyser and
  // pipeline have already been made from the profile as it stands here.
  RedactionProfile profile = [] {
    RedactionProfile p = RedactionProfile::standard();
    p.enabledTiers = {detect::DetectionTier::deterministic};
    p.dpi = 72;
    p.reviewRules.categories = {{"email_address", ReviewRules::Action::pseudonymise}};
    return p;
  }();
  // The lambda captures this because it needs the profile's rasteriser. The page is written at 72
  // dpi, so its 300 by 200 pixels make 300 by 200 PDF points.
  LoadedDocument document = [this] {
    platform::Image page(300, 200, platform::Image::Format::rgbx8);
    page.fill(255, 255, 255);
    auto bytes = MinimalPDFWriter::write({RasterPage{page, 72}}, PDFImageCompression::lossless);
    return LoadedDocument::load(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), "blank.pdf",
                                LoadedDocument::declaredType("pdf"), profile.rasteriser(), std::nullopt,
                                static_cast<std::int64_t>(pdf::Limits::standard().workingCopyPages));
  }();
  // Bounds are x, y, width and height as fractions of the page: 0.2 and 0.5 of 300 pixels put the
  // box at x 60 with a width of 150.
  std::vector<UnitAnalysis> analyses = [] {
    UnitAnalysis unit;
    unit.index = 0;
    unit.detections.push_back(detect::DetectionResult(detect::DetectionResult::freshID(),
                                                      detect::PIICategory::emailAddress, {0.2, 0.4, 0.5, 0.1}, 0.99f,
                                                      std::string("someone@example.com"), "Test", std::nullopt));
    return std::vector<UnitAnalysis>{unit};
  }();
  // The key "DOC" is passed again to produce, together with the same analyses, so that the run and
  // the index speak of the same document.
  EntityIndex index = UnattendedRun::index({{"DOC", "blank.pdf", analyses}}, profile);
  Pseudonyms pseudonyms{index.pseudonymInputs(), [](const EntityIndex::Entity&) { return true; },
                        std::map<std::string, std::string>{}, nullptr};
  DocumentAnalyser analyser = profile.makeAnalyser();
  DocumentPipeline pipeline = profile.makePipeline(analyser, false, std::nullopt, false, std::nullopt);

  // Returns a copy, so the list does not depend on the output staying alive. at(0) throws for an
  // output without pages instead of reading past the end.
  std::vector<ApprovedRegionRecord> regions(const DocumentPipeline::Output& output) const {
    return output.record.units.at(0).detection.approvedRegions;
  }
};

}  // namespace

TEST(UnattendedRun, PseudonymsAreUsedOnlyWithIndexPseudonymsAndAPseudonymisingProfile) {
  if (kit::testing::rerunWithThreadLimit()) return;
  Fixture f;
  f.profile.pseudonymise = true;
  // Checked before the run: without a label for the entity, the handling expected below could not
  // come about.
  ASSERT_EQ(f.pseudonyms.label(f.index.entities.at(0).id), "(EMAIL-1)");
  const auto labelled = UnattendedRun::produce(f.document, "DOC", f.analyses, f.profile, f.pipeline, &f.index,
                                               &f.pseudonyms, std::string("S40"));
  ASSERT_EQ(f.regions(labelled).size(), 1u);
  EXPECT_EQ(f.regions(labelled)[0].handling, "pseudonymised");
  EXPECT_EQ(f.regions(labelled)[0].reasonCode, "S40");
  // "DOC" is only the key used for the index; the record carries an identifier of its own.
  EXPECT_NE(labelled.record.documentID, "DOC");

  // No pseudonyms, or a profile that does not pseudonymise: the rules decide, with no labels.
  RedactionProfile plain = f.profile;
  plain.pseudonymise = false;
  // Each pair takes away one of the two conditions: the first keeps the pseudonymising profile but
  // passes no pseudonyms, the second passes them with a profile that has the setting off.
  for (const auto& [profile, pseudonyms] :
       std::vector<std::pair<RedactionProfile, const Pseudonyms*>>{{f.profile, nullptr}, {plain, &f.pseudonyms}}) {
    const auto output =
        UnattendedRun::produce(f.document, "DOC", f.analyses, profile, f.pipeline, &f.index, pseudonyms, std::nullopt);
    for (const auto& region : f.regions(output)) {
      EXPECT_NE(region.handling, "pseudonymised");
      EXPECT_EQ(region.reasonCode, std::nullopt);
    }
  }
}

TEST(UnattendedRun, EachRunHasItsOwnDocumentIdentifier) {
  if (kit::testing::rerunWithThreadLimit()) return;
  Fixture f;
  f.profile.pseudonymise = true;
  // Both runs get exactly the same arguments, so a difference in the identifier cannot come from
  // the input.
  const auto first = UnattendedRun::produce(f.document, "DOC", f.analyses, f.profile, f.pipeline, &f.index,
                                            &f.pseudonyms, std::nullopt);
  const auto second = UnattendedRun::produce(f.document, "DOC", f.analyses, f.profile, f.pipeline, &f.index,
                                             &f.pseudonyms, std::nullopt);
  EXPECT_NE(first.record.documentID, second.record.documentID);
  EXPECT_TRUE(first.passed()) << first.problem().value_or("");
  EXPECT_EQ(f.regions(first).at(0).reasonCode, std::nullopt);
}

TEST(UnattendedRun, WithoutTermsTheAnalysesAreTheAnalysersAndTheIndexUsesTheRules) {
  if (kit::testing::rerunWithThreadLimit()) return;
  Fixture f;
  const auto direct = f.analyser.analyse(f.document);
  const auto analysed = UnattendedRun::analyse(f.document, f.profile, f.analyser);
  // An assertion and not an expectation, because the loop below uses direct's length to index both
  // lists.
  ASSERT_EQ(analysed.size(), direct.size());
  for (std::size_t i = 0; i < direct.size(); ++i) EXPECT_EQ(analysed[i].detections, direct[i].detections);
  EXPECT_EQ(f.index.rules, f.profile.reviewRules);
  ASSERT_EQ(f.index.entities.size(), 1u);
  EXPECT_EQ(f.index.entities[0].approved, true);
}

// The pseudonymising run spreads what its rules hide as the plain run does: a name found on the
// first page is pseudonymised where the second page's text shows it undecided, under the same
// handling, and inside a web address with the whole address, which is no person: it is filled
// without the person's placeholder.
TEST(UnattendedRun, APseudonymisedNameIsHiddenWhereverItStands) {
  if (kit::testing::rerunWithThreadLimit()) return;
  Fixture f;
  f.profile.pseudonymise = true;
  // Replaces the whole rule list, so the e-mail rule is gone. It must come before the index is
  // built below, and the fixture's own index, made under the old rule, is not used here.
  f.profile.reviewRules.categories = {{"personal_name", ReviewRules::Action::pseudonymise}};
  platform::Image page(1200, 800, platform::Image::Format::rgbx8);
  page.fill(255, 255, 255);
  const auto bytes =
      MinimalPDFWriter::write({RasterPage{page, 72}, RasterPage{page, 72}}, PDFImageCompression::lossless);
  const LoadedDocument document = LoadedDocument::load(
      std::vector<std::uint8_t>(bytes.begin(), bytes.end()), "two.pdf", LoadedDocument::declaredType("pdf"),
      f.profile.rasteriser(), std::nullopt, static_cast<std::int64_t>(pdf::Limits::standard().workingCopyPages));
  UnitAnalysis first, second;
  first.index = 0;
  // The finding's box spans both words: it starts at 0.1 and is 0.24 wide, ending at 0.34, where
  // "Jansen" ends too (0.22 + 0.12).
  first.textLayer = {{"Maria", {0.1, 0.1, 0.1, 0.05}, 0}, {"Jansen", {0.22, 0.1, 0.12, 0.05}, 0}};
  first.detections.push_back(detect::DetectionResult(detect::DetectionResult::freshID(),
                                                     detect::PIICategory::personalName, {0.1, 0.1, 0.24, 0.05}, 0.99f,
                                                     std::string("Maria Jansen"), "Test", std::nullopt));
  // This page gets words but no detection, so whatever is hidden on it was spread from the first
  // page. The surname stands here with a comma, and the web address holds both names with no space
  // between them.
  second.index = 1;
  second.textLayer = {{"Dear", {0.1, 0.3, 0.08, 0.05}, 0},
                      {"Jansen,", {0.2, 0.3, 0.13, 0.05}, 0},
                      {"see", {0.1, 0.5, 0.06, 0.05}, 0},
                      {"www.mariajansen.nl", {0.18, 0.5, 0.3, 0.05}, 0}};
  const std::vector<UnitAnalysis> analyses{first, second};
  const EntityIndex index = UnattendedRun::index({{"DOC", "two.pdf", analyses}}, f.profile);
  const Pseudonyms pseudonyms(index.pseudonymInputs());
  const auto output =
      UnattendedRun::produce(document, "DOC", analyses, f.profile, f.pipeline, &index, &pseudonyms, std::nullopt);
  ASSERT_EQ(output.record.units.size(), 2u);
  const auto& spread = output.record.units[1].detection.approvedRegions;
  // A word counts as hidden when a single region covers at least nine tenths of its area, so a box
  // that merely touches it does not count. "Jansen," measures 0.13 by 0.05, or 0.0065, and needs
  // 0.00585 covered.
  const auto covers = [&](const detect::Rect& word) {
    return std::any_of(spread.begin(), spread.end(), [&](const ApprovedRegionRecord& r) {
      const detect::Rect b{r.bounds[0], r.bounds[1], r.bounds[2], r.bounds[3]};
      const auto cut = b.intersection(word);
      return cut && cut->area() >= 0.9 * word.area();
    });
  };
  EXPECT_TRUE(covers(second.textLayer[1].bounds)) << "the surname";
  EXPECT_TRUE(covers(second.textLayer[3].bounds)) << "the web address holding the name";
  // The neighbouring words must stay readable, which shows that the name was spread and not the
  // whole line.
  EXPECT_FALSE(covers(second.textLayer[0].bounds));
  EXPECT_FALSE(covers(second.textLayer[2].bounds));
  const detect::Rect link = second.textLayer[3].bounds;
  // Goes through both pages: a region on the second page that covers the web address must be
  // neither pseudonymised nor filed as a name, and every other region must be pseudonymised.
  for (const auto& unit : output.record.units)
    for (const auto& r : unit.detection.approvedRegions) {
      const detect::Rect b{r.bounds[0], r.bounds[1], r.bounds[2], r.bounds[3]};
      const auto cut = b.intersection(link);
      if (unit.unit.pageIndex == 1 && cut && cut->area() >= 0.9 * link.area()) {
        EXPECT_NE(r.handling, "pseudonymised") << "the web address";
        EXPECT_NE(r.category, "personal_name") << "the web address";
      } else {
        EXPECT_EQ(r.handling, "pseudonymised");
      }
    }
  EXPECT_TRUE(output.passed()) << output.problem().value_or("");
}
