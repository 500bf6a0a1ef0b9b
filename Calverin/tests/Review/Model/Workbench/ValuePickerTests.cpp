// The value picker's entries and highlight, over a small review with two values.
#include <gtest/gtest.h>

#include "../../../Common/Model/TestSupport.h"
#include "Review/Model/Workbench/ValuePickerEntries.h"

namespace value_picker_tests {

using namespace calverin::app;
using namespace calverin::app::testing;
using calverin::detect::PIICategory;
using calverin::detect::Rect;
namespace kit = calverin::kit;

namespace {

// Enters an undecided decision for each detection before the vector is moved into the page; after
// the move there would be no ids left to read.
std::shared_ptr<ReviewUnit> pageOf(std::int64_t index, std::vector<DetectionResult> detections) {
  std::map<calverin::platform::Uuid, Decision> decisions;
  for (const auto& d : detections) decisions[d.id()] = Decision::undecided;
  auto p = page(index, {});
  p->setDetections(std::move(detections));
  p->setDecisions(std::move(decisions));
  return p;
}

DetectionResult named(const std::string& text, double y) {
  return finding({PIICategory::personalName, Rect{0.1, y, 0.2, 0.02}, 0.9f, text, "T", {}});
}

QStringList titles(const std::vector<ValuePickerEntries::Entry>& entries) {
  QStringList out;
  for (const auto& e : entries) out << e.title;
  return out;
}

}  // namespace

TEST(ValuePickerList, NewKindsFirstThenValuesMostFrequentFirst) {
  Harness h;
  // The same name at two heights makes one value with two occurrences, so it must come before "Bob
  // Newton", which has one.
  h.review({pageOf(0, {named("Zoë Müller", 0.1), named("Bob Newton", 0.2), named("Zoë Müller", 0.3)})});
  h.model->rebuildEntities();
  h.model->rebuildDerivedData();
  const auto all = ValuePickerEntries::entries(*h.model, QString());
  EXPECT_EQ(titles(all), (QStringList{"New Person", "New Organisation", "New Place", "New Other",
                                      QString::fromUtf8("Zoë Müller"), "Bob Newton"}));
  // The id is built from the category, not from the title: "New Other" has the id
  // "new-manual_redaction".
  EXPECT_EQ(all[0].id, "new-personal_name");
  EXPECT_EQ(all[3].id, "new-manual_redaction");

  struct Case {
    const char* query;
    QStringList titles;
  };
  // A query matches inside a title, so "new" also finds "Bob Newton". Case, accents, doubled
  // spaces and spaces at the ends make no difference: "ZOE  muller" finds "Zoë Müller".
  const std::vector<Case> cases = {
      {"new", {"New Person", "New Organisation", "New Place", "New Other", "Bob Newton"}},
      {"ZOE  muller", {QString::fromUtf8("Zoë Müller")}},
      {"  place ", {"New Place"}},
      {"nobody has this", {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(titles(ValuePickerEntries::entries(*h.model, QString::fromUtf8(c.query))), c.titles) << c.query;

  // Pseudonymised values are listed, and found, by their pseudonym label too.
  h.model->setHandling(kit::HandlingState(kit::HandlingMode::pseudonymise));
  // The labels depend on the handling mode, so the derived data is rebuilt after the switch; the
  // findings are the same, so the entities are not.
  h.model->rebuildDerivedData();
  const auto pseudonymised = ValuePickerEntries::entries(*h.model, QString());
  // Index 4 is the first value, after the four "New …" entries at 0 to 3.
  const auto& zoe = pseudonymised[4];
  if (auto label = h.model->labelsNow().label(zoe.id)) {
    EXPECT_EQ(zoe.title, QString::fromStdString(*label) + QString::fromUtf8(" Zoë Müller"));
    EXPECT_EQ(titles(ValuePickerEntries::entries(*h.model, QString::fromStdString(*label))).value(0), zoe.title);
  }
}

TEST(ValuePickerList, ArrowsStayInsideTheList) {
  struct Case {
    int chosen, by, count, after;
  };
  // With five entries the highlight stops at 4 going down and at 0 going up; it does not wrap
  // round. Stepping down in an empty list leaves it at 0.
  const std::vector<Case> cases = {{0, 1, 5, 1},  {4, 1, 5, 4}, {0, -1, 5, 0},
                                   {3, -1, 5, 2}, {0, 1, 0, 0}, {2, -1, 0, 1}};
  for (const auto& c : cases) EXPECT_EQ(ValuePickerEntries::step(c.chosen, c.by, c.count), c.after);
}

}  // namespace value_picker_tests
