// The banner area over a small review model whose last export's checks a test sets, as an export
// run leaves them: the withheld banner's first button, the failed page's outcome strip, and the
// slide-in that reduce motion turns off.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>

#include "Review/Model/ReviewModel.h"
#include "Review/Views/ReviewBars.h"

using namespace calverin::app;
using calverin::detect::DetectionResult;
using calverin::detect::PIICategory;
using calverin::kit::VerificationOutcome;
using calverin::kit::VerificationRecord;
using calverin::platform::Uuid;
namespace kit = calverin::kit;

namespace {

class CheckedModel : public ReviewModel {
public:
  explicit CheckedModel(const Environment& env) : ReviewModel(env) {}
  void setChecks(std::map<std::int64_t, VerificationRecord> records) {
    verification_ = std::move(records);
    emit verificationChanged();
  }
};

DetectionResult email(double y) {
  return DetectionResult(Uuid::random(), PIICategory::emailAddress, {0.1, y, 0.2, 0.02}, 0.99f,
                         std::string("ann@example.org"), "Test.Detector", std::nullopt);
}

std::shared_ptr<ReviewUnit> makePage(std::int64_t index, std::vector<DetectionResult> detections) {
  kit::UnitAnalysis a;
  a.index = index;
  a.pixelSize = {1224, 1584};
  a.renderedAtDPI = 144;
  std::map<Uuid, Decision> decisions;
  for (const auto& d : detections) decisions[d.id()] = Decision::approved;
  auto unit = std::make_shared<ReviewUnit>(a);
  unit->setDetections(std::move(detections));
  unit->setDecisions(std::move(decisions));
  return unit;
}

VerificationRecord failedAt(const std::vector<Uuid>& ids) {
  std::vector<kit::FailedRegionRef> regions;
  for (const auto& id : ids) regions.push_back({id.toString(), "email_address"});
  return VerificationRecord(VerificationOutcome::failed(std::move(regions)), {}, 0);
}

// Five pages, two e-mail addresses on page 2 and one on page 4 (indices 1 and 3).
struct Area {
  ManualScheduler clock;
  std::unique_ptr<CheckedModel> model;
  std::vector<Uuid> onSecond;
  Uuid onFourth;
  int kept = 0;
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
  Banners* banners = nullptr;

  Area() {
    ReviewModel::Environment env;
    env.scheduler = &clock;
    model = std::make_unique<CheckedModel>(env);
    auto a = email(0.1), b = email(0.3), c = email(0.5);
    onSecond = {a.id(), b.id()};
    onFourth = c.id();
    model->setUnits({makePage(0, {}), makePage(1, {a, b}), makePage(2, {}), makePage(3, {c}), makePage(4, {})});
    model->rebuildEntities();
    model->rebuildDerivedData();
    model->setPhase(Phase::reviewing());
    Banners::Hooks hooks;
    hooks.keepWithheld = [this] { ++kept; };
    banners = new Banners(*model, std::move(hooks), window.get());
    window->resize(900, 300);
    window->show();
  }
  void withhold() {
    model->setWithheld(Withheld{{QUrl::fromLocalFile("/tmp/out/letter.pdf")},
                                "readable text remains in a redacted region on page 2",
                                std::nullopt});
  }
};

}  // namespace

TEST(ReviewBanners, WithheldFirstButtonFollowsWhatTheCheckFound) {
  struct Case {
    const char* what;
    int findingsOnSecond;  // refused findings named by the failed record of page index 1
    bool failedPage;       // whether any written page failed at all
    QStringList buttons;
  };
  const std::vector<Case> cases = {
      {"one refused finding", 1, true, {"Show Place", "Keep Anyway…"}},
      {"two refused findings", 2, true, {"Show Next Place", "Keep Anyway…"}},
      {"a failed page without findings", 0, true, {"Go to Page 2", "Keep Anyway…"}},
      {"nothing to point at", 0, false, {"Keep Anyway…"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Area area;
    std::map<std::int64_t, VerificationRecord> checks{{0, VerificationRecord()}};
    if (c.failedPage)
      checks[1] = failedAt(std::vector<Uuid>(area.onSecond.begin(), area.onSecond.begin() + c.findingsOnSecond));
    area.model->setChecks(std::move(checks));
    area.withhold();
    ASSERT_EQ(area.banners->shown(), BannerKind::withheld);
    EXPECT_EQ(area.banners->banner()->actionTitles(), c.buttons);
    EXPECT_EQ(area.banners->banner()->title(), "Not written: readable text remains in a redacted region on page 2");
    // The failed page's outcome sits directly under the withheld banner.
    EXPECT_EQ(area.banners->outcomeStrip() != nullptr, c.failedPage);
    const QString message = area.banners->banner()->message();
    EXPECT_TRUE(message.startsWith("Nothing was saved to Calverin Exports.")) << message.toStdString();
    EXPECT_EQ(message.contains("Refused at page 2"), c.findingsOnSecond > 0) << message.toStdString();
    EXPECT_FALSE(message.endsWith(' '));
  }
}

// The region that decided a value on page 2, named by the records of pages 2, 3 and 4 as a
// production looking for the value everywhere once named it, and the value read on page 5 outside
// every box: the banner names each place once, and its button goes to each of them.
TEST(ReviewBanners, TheWithheldBannerFollowsThePlacesTheRecordsName) {
  Area area;
  VerificationRecord read = failedAt({});
  read.outcome.regions = {{"", "email_address", {0.1, 0.2, 0.2, 0.02}}};
  area.model->setChecks({{1, failedAt({area.onSecond[0]})},
                         {2, failedAt({area.onSecond[0]})},
                         {3, failedAt({area.onSecond[0]})},
                         {4, read}});
  area.model->setWithheld(Withheld{{QUrl::fromLocalFile("/tmp/out/letter.pdf")},
                                   "a value can still be read outside every box on page 5",
                                   std::nullopt});
  ASSERT_EQ(area.banners->shown(), BannerKind::withheld);
  EXPECT_EQ(area.banners->banner()->title(), "Not written: a value can still be read outside every box on page 5");
  const QString message = area.banners->banner()->message();
  EXPECT_TRUE(message.contains("Refused at page 2, Email address; page 5, Email address outside every box."))
      << message.toStdString();
  // The place outside every box is offered to be decided in the review, not only kept anyway.
  EXPECT_TRUE(
      message.contains("“Decide in Review” lists the place outside every box as a finding: redact it or "
                       "leave it visible, then export again."))
      << message.toStdString();
  ASSERT_NE(area.banners->banner()->action("Decide in Review"), nullptr);
  QPushButton* next = area.banners->banner()->action("Show Next Place");
  ASSERT_NE(next, nullptr);
  next->click();
  EXPECT_EQ(area.model->selection(), area.onSecond[0]);
  EXPECT_EQ(area.model->currentIndex(), 1);
  next->click();
  EXPECT_FALSE(area.model->selection());
  EXPECT_EQ(area.model->currentIndex(), 4) << "the page the value was read on";
  next->click();
  EXPECT_EQ(area.model->selection(), area.onSecond[0]);

  // Deciding in the review makes the place a finding of page 5 to decide, selected; the attempt
  // is discarded, as any change to the review discards it.
  area.banners->banner()->action("Decide in Review")->click();
  QCoreApplication::processEvents();
  EXPECT_EQ(area.model->currentIndex(), 4);
  ASSERT_TRUE(area.model->selection());
  const auto& fifth = *area.model->units()[4];
  ASSERT_EQ(fifth.detections().size(), 1u);
  EXPECT_EQ(fifth.detections()[0].id(), *area.model->selection());
  EXPECT_EQ(fifth.decision(*area.model->selection()), Decision::undecided);
  EXPECT_FALSE(area.model->withheld());
}

// Where every place is a box that still reads, there is nothing to decide in the review.
TEST(ReviewBanners, ABoxThatStillReadsIsNotOfferedToBeDecided) {
  Area area;
  area.model->setChecks({{1, failedAt({area.onSecond[0]})}});
  area.withhold();
  EXPECT_EQ(area.banners->banner()->action("Decide in Review"), nullptr);
  EXPECT_FALSE(area.banners->banner()->message().contains("Decide in Review"));
  EXPECT_NE(area.banners->banner()->action("Show Place"), nullptr);
}

TEST(ReviewBanners, ShowNextPlaceWalksTheRefusedFindingsAndWraps) {
  Area area;
  area.model->setChecks({{1, failedAt(area.onSecond)}, {3, failedAt({area.onFourth})}});
  area.withhold();
  QPushButton* next = area.banners->banner()->action("Show Next Place");
  ASSERT_NE(next, nullptr);
  std::vector<Uuid> visited;
  for (int i = 0; i < 4; ++i) {
    next->click();
    ASSERT_TRUE(area.model->selection().has_value());
    visited.push_back(*area.model->selection());
  }
  EXPECT_EQ(visited, (std::vector<Uuid>{area.onSecond[0], area.onSecond[1], area.onFourth, area.onSecond[0]}));
  EXPECT_EQ(area.model->currentIndex(), 1);
}

TEST(ReviewBanners, GoToPageNamesThePageOneBasedAndGoesThere) {
  Area area;
  area.model->setChecks({{4, VerificationRecord(VerificationOutcome::notRun("recognition failed"), {}, 0)}});
  area.withhold();
  ASSERT_EQ(area.banners->banner()->actionTitles(), (QStringList{"Go to Page 5", "Keep Anyway…"}));
  area.banners->banner()->action("Go to Page 5")->click();
  EXPECT_EQ(area.model->currentIndex(), 4);
}

TEST(ReviewBanners, AFailedPageShowsItsOutcomeInPlaceOfLaterBanners) {
  Area area;
  area.model->setExportProblem(QString("The folder is gone."));
  area.model->setSaveProblem(QString("The disk is full."));
  ASSERT_EQ(area.banners->shown(), BannerKind::notWritten);
  EXPECT_EQ(area.banners->outcomeStrip(), nullptr);
  area.model->setChecks({{0, VerificationRecord()}, {4, failedAt({})}});
  ASSERT_EQ(area.banners->shown(), BannerKind::outcomeStrip);
  EXPECT_EQ(area.banners->banner(), nullptr);
  ASSERT_NE(area.banners->outcomeStrip(), nullptr);
  EXPECT_EQ(area.banners->outcomeStrip()->pageLabel(), "Page 5");
  EXPECT_FALSE(area.banners->outcomeStrip()->headline().isEmpty());
  EXPECT_FALSE(area.banners->outcomeStrip()->accessibleName().isEmpty());
  // Once every written page passed, the held-back banners come back in their order.
  area.model->setChecks({{4, VerificationRecord()}});
  EXPECT_EQ(area.banners->shown(), BannerKind::notWritten);
  EXPECT_EQ(area.banners->outcomeStrip(), nullptr);
}

TEST(ReviewBanners, BannersSlideInUnlessMotionIsReduced) {
  for (const bool reduce : {false, true}) {
    SCOPED_TRACE(reduce ? "reduce motion" : "motion");
    if (reduce)
      qputenv("CALVERIN_REDUCE_MOTION", "1");
    else
      qunsetenv("CALVERIN_REDUCE_MOTION");
    Area area;
    EXPECT_FALSE(area.banners->isAnimating());
    area.model->setSaveProblem(QString("The disk is full."));
    ASSERT_EQ(area.banners->shown(), BannerKind::notSaved);
    EXPECT_EQ(area.banners->isAnimating(), !reduce);
    // Nothing new in the flags: a second notification does not restart the slide.
    area.model->setSaveProblem(QString("The disk is full."));
    EXPECT_EQ(area.banners->isAnimating(), !reduce);
  }
  qunsetenv("CALVERIN_REDUCE_MOTION");
}

TEST(ReviewBanners, ATitleNamingAFolderIsShownAsPlainText) {
  // The export folder's name is the user's or a watched folder's: markup in it stays text.
  const QString folder = QStringLiteral("<h1>Out<img src=\"x.png\">");
  Area area;
  ExportSuccess success;
  success.urls = {QUrl::fromLocalFile(QStringLiteral("/tmp/") + folder + "/a.pdf")};
  success.pages = 1;
  area.model->setExportSuccess(success);
  ASSERT_EQ(area.banners->shown(), BannerKind::exported);
  auto* label = area.banners->banner()->findChild<QLabel*>(QStringLiteral("bannerTitle"));
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->textFormat(), Qt::PlainText);
  EXPECT_TRUE(label->text().contains(folder)) << label->text().toStdString();
}

TEST(ReviewBanners, AMessageFromOutsideIsShownAsPlainText) {
  // A file's name can look like markup; the banner shows it as it is, never as rich text.
  const QString problem = QStringLiteral("Could not write <b>memo</b><img src=\"/etc/hostname\">.pdf");
  Area area;
  area.model->setSaveProblem(problem);
  ASSERT_EQ(area.banners->shown(), BannerKind::notSaved);
  auto* label = area.banners->banner()->findChild<QLabel*>(QStringLiteral("bannerMessage"));
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->textFormat(), Qt::PlainText);
  EXPECT_EQ(label->text(), problem);
}
