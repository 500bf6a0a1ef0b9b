// What the review's export hands production: its decisions alone. The kit makes each page's boxes
// from them, spreads a value decided for every occurrence to the pages where it stands again
// (inside a longer word, with the whole word), and gives each page its checks, exactly as the
// unattended run gets them from the same decisions on the same pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include <QTemporaryDir>

#include <calverin/kit/Pipeline/DocumentPipeline.h>
#include <calverin/kit/Pipeline/ReviewedDocument.h>
#include <calverin/platform/vision/SharedReadings.h>

#include "../../../Common/Model/TestSupport.h"
#include "ExportTestSupport.h"

namespace calverin::app {
namespace {

namespace fs = std::filesystem;

struct Captured : std::runtime_error {
  Captured() : std::runtime_error("captured") {}
};

// Keeps what the export hands production, and produces nothing.
class Capturing : public testing::FakeServices {
public:
  std::vector<kit::DocumentPipeline::Output> produce(ProductionRequest request, const Progress&,
                                                     std::stop_token) override {
    reviewed = request.reviewed;
    drawn.clear();
    if (request.raster)
      for (const auto& unit : request.reviewed.units)
        drawn.push_back(platform::SharedReadings::digest(request.raster(unit.index).image, {}));
    throw Captured();
  }
  std::optional<kit::ReviewedDocument> reviewed;
  // The digest of each page as production draws it.
  std::vector<std::array<std::uint8_t, 32>> drawn;
};

// A three-page letter whose project name comes back on every page, once inside a web address.
struct Letter {
  QTemporaryDir dir;
  testing::LoadHarness h{dir.path()};
  std::shared_ptr<Capturing> services = std::make_shared<Capturing>();
  fs::path out{dir.path().toStdString() + "/Out"};

  // `turnsRead`: the directions besides upright the analysis says it read every page in.
  explicit Letter(std::vector<int> turnsRead = {}) {
    h.reader->turnsRead = std::move(turnsRead);
    fs::create_directories(out);
    const auto pdf = testing::makePdfFromContent({"BT /F1 12 Tf 72 720 Td (Project Zwaluwstaart starts today) Tj ET",
                                                  "BT /F1 12 Tf 72 720 Td (The Zwaluwstaart team met again) Tj ET",
                                                  "BT /F1 12 Tf 72 720 Td (See www.zwaluwstaart.nl for more) Tj ET"});
    const auto url = testing::writeFile(dir.path(), "letter.pdf", pdf);
    h.model->setExportServices(services);
    EXPECT_TRUE(h.openAndWait(url));
  }

  // The name marked as a name on the first page, decided as `origin` says; the finding made.
  detect::DetectionResult mark(kit::DecisionOrigin origin) {
    const auto& first = *h.model->units().front();
    const auto word = std::find_if(first.textLayer().begin(), first.textLayer().end(),
                                   [](const kit::TextLayerWord& w) { return w.text == "Zwaluwstaart"; });
    EXPECT_NE(word, first.textLayer().end());
    detect::DetectionResult finding(platform::Uuid::random(), detect::PIICategory::personalName,
                                    word == first.textLayer().end() ? detect::Rect{} : word->bounds, 1.0f,
                                    std::string("Zwaluwstaart"), "Calverin.Manual", std::nullopt);
    h.model->units().front()->insert(finding, true, origin);
    return finding;
  }

  kit::ReviewedDocument exported() {
    FinishPlan plan;
    plan.folder = out;
    h.model->exportPlan(std::move(plan));
    EXPECT_TRUE(h.clock.runUntil([this] { return !h.model->isExporting(); }));
    h.clock.runPosted();
    EXPECT_TRUE(services->reviewed.has_value())
        << h.model->exportProblem().value_or(QStringLiteral("no problem shown")).toStdString();
    return services->reviewed.value_or(kit::ReviewedDocument{});
  }

  // The pages as the review holds them, as the analysis gave them.
  std::vector<kit::UnitAnalysis> analyses() const {
    std::vector<kit::UnitAnalysis> out;
    for (const auto& unit : h.model->units()) out.push_back(unit->handedOver());
    return out;
  }
};

bool hides(const std::vector<kit::ApprovedRegion>& regions, const detect::Rect& word) {
  return std::any_of(regions.begin(), regions.end(), [&](const kit::ApprovedRegion& r) {
    const auto cut = r.bounds.intersection(word);
    return cut && cut->width * cut->height >= 0.9 * word.width * word.height;
  });
}

detect::Rect wordOn(const ReviewUnit& unit, const std::string& text) {
  for (const auto& w : unit.textLayer())
    if (w.text == text) return w.bounds;
  ADD_FAILURE() << text;
  return {};
}

// Decided for every occurrence, the name is hidden on every page it stands on, inside the web
// address with the whole address; decided in its one box alone, nowhere else.
TEST(ReviewHandOver, AValueDecidedForEveryOccurrenceIsHiddenWhereverItStands) {
  for (const auto& [origin, spread] :
       {std::pair{kit::DecisionOrigin::value, true}, {kit::DecisionOrigin::reviewer, false}}) {
    SCOPED_TRACE(kit::rawValue(origin));
    Letter l;
    ASSERT_EQ(l.h.model->units().size(), 3u);
    for (const auto& unit : l.h.model->units()) ASSERT_TRUE(unit->detections().empty()) << "nothing else is found";
    const auto marked = l.mark(origin);
    const auto reviewed = l.exported();
    ASSERT_EQ(reviewed.units.size(), 3u);
    const auto& units = l.h.model->units();
    EXPECT_TRUE(hides(reviewed.units[0].approvals, marked.bounds()));
    EXPECT_EQ(hides(reviewed.units[1].approvals, wordOn(*units[1], "Zwaluwstaart")), spread);
    EXPECT_EQ(hides(reviewed.units[2].approvals, wordOn(*units[2], "www.zwaluwstaart.nl")), spread);
    EXPECT_FALSE(hides(reviewed.units[2].approvals, wordOn(*units[2], "See")));
    for (std::size_t i = 1; i < 3; ++i) {
      for (const auto& r : reviewed.units[i].approvals) {
        EXPECT_EQ(r.source, kit::RegionSource::propagated);
        EXPECT_EQ(r.decidedBy, origin);
      }
    }
  }
}

// The directions the analysis read each page in across the whole page, finding nothing, reach
// production with the digest of the pixels so read, which are the pixels production draws: it
// need not read those directions across the whole page again, as it need not for a batch.
TEST(ReviewHandOver, EachPageCarriesTheDirectionsItsAnalysisReadAndThePixelsItRead) {
  Letter l({1, 2, 3});
  ASSERT_EQ(l.h.model->units().size(), 3u);
  l.mark(kit::DecisionOrigin::value);
  const auto reviewed = l.exported();
  ASSERT_EQ(reviewed.units.size(), 3u);
  ASSERT_EQ(l.services->drawn.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(reviewed.units[i].quietTurns, (std::vector<int>{1, 2, 3}));
    EXPECT_NE(reviewed.units[i].pixelsRead, (std::array<std::uint8_t, 32>{}));
    EXPECT_EQ(reviewed.units[i].pixelsRead, l.services->drawn[i]);
  }
}

// The same decision on the same pages gives the review's export and the unattended run the same
// boxes and the same checks: the name decided for every occurrence in the review, every name by
// the run's rules. Both hand their decisions to the one builder.
TEST(ReviewHandOver, TheReviewAndTheUnattendedRunGetTheSamePagesFromTheSameDecisions) {
  Letter l;
  ASSERT_EQ(l.h.model->units().size(), 3u);
  l.mark(kit::DecisionOrigin::value);
  const auto fromReview = kit::productionUnits(l.exported(), nullptr);
  const kit::ReviewRules rules({}, {}, {});
  const kit::LoadedDocument document;
  const auto unattended = kit::DocumentPipeline::unattendedUnits(
      document, l.analyses(),
      [](const detect::DetectionResult& d) { return d.category() == detect::PIICategory::personalName; }, rules,
      fromReview.front().approvals.front().reasonCode, std::nullopt);

  // Who decided differs (a person, a rule); the boxes and what each page is checked for do not.
  using Box = std::tuple<std::string, double, double, double, double, std::optional<std::string>, kit::RegionSource,
                         std::optional<std::string>>;
  const auto boxes = [](const kit::DocumentPipeline::Unit& u) {
    std::vector<Box> out;
    for (const auto& r : u.approvals)
      out.emplace_back(r.category, r.bounds.x, r.bounds.y, r.bounds.width, r.bounds.height, r.reasonCode, r.source,
                       r.value);
    std::sort(out.begin(), out.end());
    return out;
  };
  const auto values = [](const kit::DocumentPipeline::Unit& u) {
    std::vector<std::tuple<std::string, std::string, bool>> out;
    for (const auto& v : u.decidedValues) out.emplace_back(v.key, v.category, v.capitalised);
    std::sort(out.begin(), out.end());
    return out;
  };
  ASSERT_EQ(unattended.size(), 3u);
  ASSERT_EQ(fromReview.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_FALSE(fromReview[i].approvals.empty());
    EXPECT_EQ(boxes(unattended[i]), boxes(fromReview[i]));
    EXPECT_EQ(values(unattended[i]), values(fromReview[i]));
    EXPECT_EQ(unattended[i].visibleValues, fromReview[i].visibleValues);
    EXPECT_EQ(unattended[i].textTurns, fromReview[i].textTurns);
    EXPECT_EQ(unattended[i].textAngles, fromReview[i].textAngles);
    EXPECT_EQ(unattended[i].uprightWords, fromReview[i].uprightWords);
    EXPECT_EQ(unattended[i].words, fromReview[i].words);
    EXPECT_EQ(unattended[i].detectionCounts, fromReview[i].detectionCounts);
  }
}

}  // namespace
}  // namespace calverin::app
