// Decisions refresh only what they change; what they leave must equal a full rebuild. Random
// decisions from fixed seeds are applied to one model, refreshed as the keys refresh it, and to a
// twin over the same findings that rebuilds everything after each step.
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <calverin/detect/TextModel/TextModel.h>

#include "../../Common/Model/TestSupport.h"

using namespace calverin::app;
using namespace calverin::app::testing;
using calverin::detect::PIICategory;
using calverin::detect::Rect;

namespace {

// One drawn document: the analysed pages and the ids of every finding on them, locked lines
// included. The ids are kept apart from the pages so that a step can pick a finding by index and
// name the same one to both models.
struct Document {
  std::vector<calverin::kit::UnitAnalysis> pages;
  std::vector<calverin::platform::Uuid> findings;
};

// Pages of names, e-mail addresses and places drawn from small pools, so that values recur across
// pages, with the words of the names standing on other pages too (second look) and a line the text
// model did not read (locked).
Document makeDocument(std::mt19937& random) {
  // "Berg" stands here alone and inside "Anna Berg", and the words below hold the single parts of
  // these names. Two of the e-mail addresses differ in nothing but the case of their letters.
  const std::vector<std::string> names{"Margaret Thornton", "Peter Quill", "Anna Berg", "Berg", "Carl Dahl"};
  const std::vector<std::string> emails{"ann@example.org", "bob@example.org", "Ann@Example.org", "cy@example.net"};
  const std::vector<std::string> words{"Thornton", "Peter", "Anna", "Dahl", "wrote", "Berg", "Quill", "Margaret"};
  Document doc;
  const int pageCount = 9;
  for (int p = 0; p < pageCount; ++p) {
    std::vector<DetectionResult> found;
    // Between 0 and 5 findings, so some pages may have none before the locked line is added. The
    // lowest possible one, i = 4, lies at y = 0.45.
    const int count = static_cast<int>(random() % 6);
    for (int i = 0; i < count; ++i) {
      // The same formula places the lines of words further down, so finding i shares its height
      // with word line i: both have y = 0.25 for i = 2.
      const double y = 0.05 + 0.1 * i;
      const auto kind = random() % 4;
      const float confidence = random() % 3 == 0 ? 0.5f : 0.95f;  // some only possible
      if (kind == 0 || kind == 1) {
        const auto& text = names[random() % names.size()];
        // Over the first word on its line, or over nothing read.
        found.push_back(finding({PIICategory::personalName, {0.05, y, 0.18, 0.02}, confidence, text, "T", {}}));
      } else if (kind == 2) {
        found.push_back(finding(
            {PIICategory::emailAddress, {0.3, y, 0.2, 0.02}, confidence, emails[random() % emails.size()], "T", {}}));
      } else {
        found.push_back(finding({PIICategory::postalAddress,
                                 {0.6, y, 0.2, 0.02},
                                 confidence,
                                 std::string("Main Street ") + std::to_string(random() % 3),
                                 "T",
                                 {}}));
      }
    }
    // With nine pages this picks pages 3 and 7. The line lies at y = 0.9, below the last line of
    // words at 0.55, and its id joins the others, so random steps also try to decide locked lines.
    if (p % 4 == 3)
      found.push_back(finding({PIICategory::unreadText,
                               {0.1, 0.9, 0.5, 0.02},
                               1.0f,
                               std::nullopt,
                               std::string("X.") + std::string(calverin::detect::TextModel::unreadDetectorID),
                               {}}));
    // The ids have to be read before the next statement moves the findings into the analysis;
    // afterwards the vector can no longer be relied on.
    for (const auto& d : found) doc.findings.push_back(d.id());
    auto a = analysis(p, std::move(found));
    for (int line = 0; line < 6; ++line) {
      const double y = 0.05 + 0.1 * line;
      for (int w = 0; w < 3; ++w) {
        // The three words of a line start at x = 0.05, 0.15 and 0.25. A name's box, 0.05 to 0.23,
        // spans the first two; an e-mail box from 0.3 overlaps the end of the third, which reaches
        // 0.33; a place at 0.6 meets none.
        const Rect box{0.05 + 0.1 * w, y, 0.08, 0.02};
        a.textRegions.emplace_back(calverin::platform::Uuid::random(), words[random() % words.size()], box);
      }
    }
    doc.pages.push_back(std::move(a));
  }
  return doc;
}

// Each call makes its own ReviewUnits from the shared analyses, so a decision in one model cannot
// reach the other through a common unit.
void open(Harness& h, const Document& doc) {
  std::vector<std::shared_ptr<ReviewUnit>> units;
  for (const auto& a : doc.pages) units.push_back(std::make_shared<ReviewUnit>(a));
  h.review(std::move(units));
  h.model->rebuildEntities();
  h.model->rebuildDerivedData();
  // The search waits for a quiet spell on the harness's clock. Without the advance below there
  // would be no matches yet, and comparing their coverage would compare nothing.
  h.model->setSearchTerm("berg");
  h.clock.advance(ReviewModel::searchDelay);
}

std::vector<bool> coverage(const ReviewModel& model) {
  std::vector<bool> out;
  for (const auto& match : model.matches()) out.push_back(match.covered);
  return out;
}

// Counts from the units themselves, finding by finding, and so gives a figure that does not depend
// on the count the model keeps.
std::int64_t countToReview(const ReviewModel& model) {
  std::int64_t n = 0;
  for (const auto& unit : model.units())
    for (const auto& d : unit->detections())
      if (ReviewUnit::needsDecision(d, unit->decision(d.id()))) ++n;
  return n;
}

}  // namespace

TEST(DecisionRefresh, RandomDecisionsLeaveWhatAFullRebuildGives) {
  // One generator per seed draws the document first and the steps after it. The standard fixes
  // what mt19937 yields, so the seed and step in a failure message are enough to draw the same
  // texts, boxes and acts again.
  for (const unsigned seed : {1u, 2u, 3u, 7u, 11u, 42u}) {
    std::mt19937 random(seed);
    const Document doc = makeDocument(random);
    if (doc.findings.empty()) continue;
    Harness keys;
    Harness full;
    open(keys, doc);
    open(full, doc);
    // With no matches the coverage check in the loop would compare two empty lists and pass
    // whatever the refresh did.
    ASSERT_FALSE(keys.model->matches().empty()) << "seed " << seed;

    for (int step = 0; step < 120; ++step) {
      // All four draws of a step are made before the loop over the two models, so both get the
      // same finding, decision, act and handling. They are made whether the act uses them or not,
      // which keeps the sequence at four draws a step.
      const auto& finding = doc.findings[random() % doc.findings.size()];
      const auto decision = static_cast<Decision>(random() % 3);
      const auto act = random() % 10;
      const auto handling = random() % 2 ? calverin::kit::Handling::pseudonymise : calverin::kit::Handling::redact;
      for (Harness* h : {&keys, &full}) {
        auto& model = *h->model;
        // Out of ten values of act, four decide one finding, three toggle it, two decide every
        // occurrence of its value and one changes the handling.
        if (act < 4) {
          model.decide(finding, decision);
        } else if (act < 7) {
          model.toggleDecision(finding);
        } else if (act < 9) {
          model.decideEveryOccurrenceOfFinding(finding, decision);
        } else {
          // Now and then the handling changes, so that labels come and go with decisions.
          const auto mode = static_cast<calverin::kit::HandlingMode>(step / 10 % 3);
          // The mode follows the step number in blocks of ten: steps 0 to 9 give 0, step 57 gives
          // 5 % 3 = 2, step 60 gives 0 again. It takes effect when an act of 9 is drawn within the
          // block.
          model.setHandlingMode(mode);
          // A handling is set for a single value in hybrid mode only, and a finding that belongs
          // to no value is passed over.
          if (const auto value = model.entities().entityID(finding);
              value && mode == calverin::kit::HandlingMode::hybrid)
            model.setHandling(handling, *value);
        }
        h->endEvent();
      }
      // Only the twin is rebuilt. Doing the same to the other model would repair anything its own
      // refresh had left stale, and the comparisons below could no longer find it.
      full.model->rebuildEntities();
      full.model->rebuildDerivedData();
      full.model->refreshMatchCoverage();

      const auto where = "seed " + std::to_string(seed) + ", step " + std::to_string(step);
      ASSERT_EQ(keys.model->valueGroups(), full.model->valueGroups()) << where;
      ASSERT_EQ(keys.model->labelsNow(), full.model->labelsNow()) << where;
      ASSERT_EQ(keys.model->secondLook(), full.model->secondLook()) << where;
      ASSERT_EQ(coverage(*keys.model), coverage(*full.model)) << where;
      // The kept count is held against a fresh count over the same units as well as against the
      // twin, so a counting error that both models share still shows.
      ASSERT_EQ(keys.model->toReviewCount(), countToReview(*keys.model)) << where;
      ASSERT_EQ(keys.model->toReviewCount(), full.model->toReviewCount()) << where;
    }
  }
}

TEST(DecisionRefresh, UndoingADecisionCountsItAgain) {
  Harness h;
  // Even at a confidence of 0.99 a finding waits for a decision, which is why the count below
  // starts at 2.
  const auto a = finding({PIICategory::emailAddress, {0.1, 0.1, 0.2, 0.02}, 0.99f, "ann@example.org", "T", {}});
  const auto b = finding({PIICategory::emailAddress, {0.1, 0.3, 0.2, 0.02}, 0.99f, "bob@example.org", "T", {}});
  h.review({page(0, {a, b})});
  h.model->rebuildEntities();
  h.model->rebuildDerivedData();
  EXPECT_EQ(h.model->toReviewCount(), 2);
  h.model->decide(a.id(), Decision::approved);
  h.endEvent();
  EXPECT_EQ(h.model->toReviewCount(), 1);
  h.undo->undo();
  h.endEvent();
  EXPECT_EQ(h.model->toReviewCount(), 2) << "a page put back by undo is counted afresh";
  // The count is not all that has to follow the undo: the value's group, which had one redacted
  // occurrence, must be back at none.
  EXPECT_EQ(h.model->valueGroup(*h.model->entities().entityID(a.id()))->redacted, 0);
}

// Walks one model through decisions, merges, splits, undo and redo, and after each step looks up
// every group id met so far, both as a pointer and as a copy.
TEST(DecisionRefresh, AValueGroupLookedUpIsTheFirstOfItsIdInTheGroups) {
  Harness h;
  const auto mail = [](const std::string& text, double y) {
    return finding({PIICategory::emailAddress, {0.1, y, 0.2, 0.02}, 0.99f, text, "T", {}});
  };
  const auto ann = mail("ann@example.org", 0.1);
  const auto bob = mail("bob@example.org", 0.2);
  const auto annUpper = mail("Ann@Example.org", 0.1);
  const auto cy = mail("cy@example.net", 0.2);
  const auto ann2 = mail("ann@example.org", 0.1);
  const auto bob2 = mail("bob@example.org", 0.2);
  h.review({page(0, {ann, bob}), page(1, {annUpper, cy}), page(2, {ann2, bob2})});
  h.model->rebuildEntities();
  h.model->rebuildDerivedData();
  auto& model = *h.model;
  // Looked up at the moment of each step, because merging, attaching and splitting change which
  // value a finding belongs to; an id saved at the start could be out of date.
  const auto value = [&](const DetectionResult& d) { return *model.entities().entityID(d.id()); };

  struct Step {
    const char* name;
    std::function<void()> act;
  };
  // The steps build on one another and cannot be reordered freely: the split, for one, acts on the
  // value that the merge, attach and detach before it have left.
  const std::vector<Step> steps = {
      {"as read", [] {}},
      {"one finding decided", [&] { model.decide(ann.id(), Decision::approved); }},
      {"every occurrence left", [&] { model.decideEveryOccurrenceOfFinding(bob.id(), Decision::rejected); }},
      {"merged", [&] { model.merge(value(bob), value(ann)); }},
      {"decided after the merge", [&] { model.decide(bob2.id(), Decision::approved); }},
      {"attached", [&] { model.attach(cy.id(), value(ann)); }},
      {"detached", [&] { model.removeFromValue(cy.id()); }},
      {"split by spelling", [&] { model.split(value(annUpper)); }},
      {"decided after the split", [&] { model.decide(annUpper.id(), Decision::rejected); }},
      {"split undone", [&] { h.undo->undo(); }},
      {"every edit undone",
       [&] {
         while (h.undo->canUndo()) h.undo->undo();
       }},
      {"redone", [&] { h.undo->redo(); }},
  };
  // Ids are added and never removed, so one that vanished through a merge or an undo is still
  // looked up and must then give nothing. The made-up id covers that case from the first step on.
  std::set<std::string> seen{"emailAddress|nobody"};
  for (const auto& step : steps) {
    step.act();
    h.endEvent();
    const auto& groups = model.valueGroups();
    ASSERT_FALSE(groups.empty()) << step.name;
    for (const auto& g : groups) seen.insert(g.id);
    for (const auto& id : seen) {
      // What a plain search of the groups gives.
      const ValueGroup* first = nullptr;
      for (const auto& g : groups)
        if (g.id == id) {
          first = &g;
          break;
        }
      // Compares addresses, not contents: the lookup has to return the very element of the model's
      // list, or null when no group has the id.
      EXPECT_EQ(model.findValueGroup(id), first) << step.name << ": " << id;
      const auto copy = model.valueGroup(id);
      EXPECT_EQ(copy.has_value(), first != nullptr) << step.name << ": " << id;
      if (copy && first) {
        EXPECT_EQ(*copy, *first) << step.name << ": " << id;
      }
    }
  }
}
