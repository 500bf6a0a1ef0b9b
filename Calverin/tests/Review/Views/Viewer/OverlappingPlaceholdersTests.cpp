// Pseudonymised boxes that overlap on the page (a name taken over the street of an address) show
// one placeholder, whole and legible, as the written file does: the largest box's, over both.
#include "../ReviewWindowRun.h"
#include "Review/Views/Viewer/PageCanvasView.h"
#include "Review/Views/Viewer/PageSheet.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>

namespace calverin::app {
namespace overlapping_placeholders_tests {
namespace {

namespace fs = std::filesystem;
using testing::quoted;
using testing::run;
using testing::waitFor;

TEST(OverlappingPlaceholders, OneLabelForBoxesThatOverlapAsTheWriterGroupsThem) {
  const detect::Rect street{0.30, 0.10, 0.20, 0.04};
  const detect::Rect address{0.36, 0.10, 0.40, 0.04};  // larger, over the street's second half
  const detect::Rect town{0.70, 0.11, 0.20, 0.03};     // overlaps only the address: one chain
  const detect::Rect apart{0.10, 0.50, 0.20, 0.04};
  const detect::Rect touching{0.30, 0.14, 0.20, 0.04};  // shares an edge with the street only
  const SharedLabel own{true, true, false};
  const SharedLabel written{true, true, true};
  const SharedLabel under{false, true, false};
  const SharedLabel plain{false, false, false};
  struct Case {
    const char* what;
    std::vector<detect::Rect> boxes;
    std::vector<bool> placeholders;
    std::vector<SharedLabel> expected;
  };
  const std::vector<Case> cases = {
      {"two overlapping: the larger writes", {street, address}, {true, true}, {under, written}},
      {"order does not matter", {address, street}, {true, true}, {written, under}},
      {"a chain is one group", {street, address, town}, {true, true, true}, {under, written, under}},
      {"apart: each its own", {street, apart}, {true, true}, {own, own}},
      {"an edge is no overlap", {street, touching}, {true, true}, {own, own}},
      {"a plain box among them: no placeholder", {street, address}, {true, false}, {plain, own}},
      {"one box alone", {street}, {true}, {own}},
  };
  for (const Case& c : cases) EXPECT_EQ(sharedLabels(c.boxes, c.placeholders), c.expected) << c.what;
}

// In the review window: a name value made over "de Oudegracht" and the address value it overlaps.
TEST(OverlappingPlaceholders, TheReviewWindowShowsThePlaceholderTheExportWrites) {
  QTemporaryDir dir;
  const fs::path root = dir.path().toStdString();
  fs::create_directories(root / "In");
  fs::create_directories(root / "Out");
  const fs::path input = root / "In" / "brief.pdf";
  ASSERT_TRUE(testing::writeTextPdf(QString::fromStdString(input.string()),
                                    {QStringLiteral("Geachte heer,|Wij schreven u aan de Oudegracht 231, 3511 NK "
                                                    "Utrecht.|Met vriendelijke groet.")}));

  LiveReview::Options options;
  options.profile.dpi = 150;
  testing::ReviewWindowRun opened(root, options);
  opened.host.resize(1300, 900);
  ASSERT_NO_FATAL_FAILURE(opened.drop(input));
  ReviewModel& m = opened.review.model();
  ReviewWindow* window = opened.window;
  m.setHandlingMode(kit::HandlingMode::pseudonymise);

  // The words of the line, as the page's text layer has them.
  const auto& words = m.units().front()->markable();
  const auto word = [&](const std::string& text) -> std::int64_t {
    for (std::size_t i = 0; i < words.size(); ++i)
      if (words[i].text == text) return static_cast<std::int64_t>(i);
    return -1;
  };
  const auto de = word("de"), street = word("Oudegracht"), town = word("Utrecht.");
  ASSERT_GE(de, 0);
  ASSERT_EQ(street, de + 1);
  ASSERT_GT(town, street);
  const auto boxes = [&] {
    std::set<platform::Uuid> ids;
    for (const auto& d : m.units().front()->detections()) ids.insert(d.id());
    return ids;
  };
  const auto before = boxes();
  m.setTextSelection(m.textSelection(0, street, town));
  m.pseudonymiseSelectedText(detect::PIICategory::postalAddress);
  const auto withAddress = boxes();
  m.setTextSelection(m.textSelection(0, de, street));
  m.pseudonymiseSelectedText(detect::PIICategory::personalName);
  const auto withName = boxes();
  std::vector<platform::Uuid> made;
  for (const auto& id : withName)
    if (!before.contains(id)) made.push_back(id);
  ASSERT_EQ(made.size(), 2u) << "an address box and a name box";
  const platform::Uuid addressBox = withAddress.contains(made[0]) && !before.contains(made[0]) ? made[0] : made[1];
  const platform::Uuid nameBox = addressBox == made[0] ? made[1] : made[0];
  for (const auto& group : m.valueGroups()) m.decideEveryOccurrence(group.id, Decision::approved);
  // Everything else found on the page is left visible, so the two values are the page's only boxes.
  for (const auto& d : m.units().front()->detections())
    if (d.id() != addressBox && d.id() != nameBox) m.decide(d.id(), Decision::rejected);

  PageCanvasView* canvas = window->canvas();
  canvas->setZoom(2.0);
  PageSheet* sheet = canvas->sheet(0);
  ASSERT_TRUE(sheet);
  ASSERT_TRUE(waitFor([&] {
    const MarkItem* a = sheet->markItem(addressBox);
    const MarkItem* n = sheet->markItem(nameBox);
    return a && n && a->look().placeholder && n->look().placeholder;
  }));
  QCoreApplication::processEvents();
  const MarkItem* address = sheet->markItem(addressBox);
  const MarkItem* name = sheet->markItem(nameBox);
  ASSERT_TRUE(address->frame().intersects(name->frame()));
  // The larger box writes its placeholder over both; the name's box shows none of its own.
  EXPECT_EQ(address->look().labelText(), address->look().placeholder);
  EXPECT_TRUE(address->liesAbove());
  EXPECT_GT(address->zValue(), name->zValue());
  EXPECT_FALSE(name->look().labelText().has_value());
  EXPECT_FALSE(name->liesAbove());
  const QString shown = *address->look().placeholder;

  canvas->centerOn(address->mapToScene(address->boundingRect().center()));
  QCoreApplication::processEvents();
  if (const char* shots = std::getenv("CALVERIN_TEST_SHOTS"))
    canvas->viewport()->grab().save(QString::fromUtf8(shots) + QStringLiteral("/overlapping-placeholders.png"));

  // The written file says the same: the address's placeholder once, the name's nowhere, and no word
  // of either value.
  FinishPlan plan;
  plan.folder = root / "Out";
  plan.searchable = true;
  plan.undecided = kit::UndecidedPolicy::handle;
  m.exportPlan(plan);
  ASSERT_TRUE(waitFor([&] { return !m.isExporting() && (m.exportSuccess() || m.withheld() || m.exportProblem()); }));
  ASSERT_TRUE(m.exportSuccess()) << m.exportProblem().value_or(QString()).toStdString()
                                 << (m.withheld() ? m.withheld()->problem : "");
  ASSERT_EQ(m.lastExportURLs().size(), 1u);
  const fs::path written = m.lastExportURLs().front();
  const auto text = run("pdftotext " + quoted(written) + " -");
  ASSERT_EQ(text.status, 0) << text.output;
  const std::string placeholder = shown.toStdString();
  const auto first = text.output.find(placeholder);
  EXPECT_NE(first, std::string::npos) << text.output;
  EXPECT_EQ(text.output.find(placeholder, first + 1), std::string::npos) << text.output;
  EXPECT_EQ(text.output.find("(PERSON-"), std::string::npos) << text.output;
  for (const char* part : {"Oudegracht", "231", "3511", "Utrecht"})
    EXPECT_EQ(text.output.find(part), std::string::npos) << part << "\n" << text.output;
  if (const char* shots = std::getenv("CALVERIN_TEST_SHOTS"))
    run("pdftoppm -r 110 -png -singlefile " + quoted(written) + " " +
        quoted(fs::path(shots) / "overlapping-placeholders-written"));
}

}  // namespace
}  // namespace overlapping_placeholders_tests
}  // namespace calverin::app
