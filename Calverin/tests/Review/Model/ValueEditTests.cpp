/*
 * Checks the edits a reviewer makes to values, a value being the findings that stand for the same
 * thing: merging and splitting, choosing a handling, naming placeholders, and listing, stepping
 * through and suggesting values. Tests review a page, call rebuild() so that findings are grouped,
 * and fetch a value's ID from one of its findings. Edits go through the model and are read back
 * from its entities, handling, names and undo action name. Calling endEvent() closes an edit
 * before the next, which keeps them separate for undo.
 */
#include <gtest/gtest.h>

#include <calverin/kit/Profiles/PlaceholderName.h>

#include "../../Common/Model/TestSupport.h"

using namespace calverin::app;
using namespace calverin::app::testing;
using calverin::detect::PIICategory;
using calverin::detect::Rect;
using calverin::kit::Handling;
using calverin::kit::HandlingMode;
using Problem = calverin::kit::PlaceholderName::Problem;

namespace {

DetectionResult found(PIICategory category, const std::string& text, double y, float confidence = 0.99f) {
  return finding({category, {0.1, y, 0.2, 0.02}, confidence, text, "T", {}});
}

DetectionResult email(const std::string& text, double y) { return found(PIICategory::emailAddress, text, y); }

// Needed after review() and before a test dereferences entityID(), which is an optional and holds
// a value once the findings are grouped.
void rebuild(Harness& h) {
  h.model->rebuildEntities();
  h.model->rebuildDerivedData();
}

// Keeps the order of the groups, so a comparison checks order as well as content.
std::vector<std::string> ids(const std::vector<ValueGroup>& groups) {
  std::vector<std::string> out;
  for (const auto& g : groups) out.push_back(g.id);
  return out;
}

}  // namespace

TEST(ValueEdits, MergeDropsTheMergedValuesChoiceAndUndoBringsItBack) {
  Harness h;
  const auto ann = email("ann@example.org", 0.1);
  const auto bob = email("bob@example.org", 0.2);
  h.review({page(0, {ann, bob})});
  rebuild(h);
  const auto annValue = *h.model->entities().entityID(ann.id());
  const auto bobValue = *h.model->entities().entityID(bob.id());

  // One value's choice is enough to leave plain redact mode. The default stays redact, so Bob, who
  // has no choice of his own, is handled as before.
  h.model->setHandling(Handling::pseudonymise, annValue);
  h.endEvent();
  EXPECT_EQ(h.model->handling().mode, HandlingMode::hybrid);
  EXPECT_EQ(h.model->handling().hybridDefault, Handling::redact);
  EXPECT_EQ(h.announcer.said.back(), "Now Hybrid: each value is redacted or pseudonymised by its own choice.");
  EXPECT_EQ(h.undo->undoActionName(), "Pseudonymise Instead");
  // The name is stored in capitals and brackets, which is the form the check after the undo
  // expects.
  h.model->renamePlaceholder(annValue, "witness-a");
  h.endEvent();
  ASSERT_EQ(h.model->placeholderNames().count(annValue), 1u);

  h.model->merge(annValue, annValue);
  EXPECT_TRUE(h.model->entityEdits().empty()) << "merging into itself is no edit";

  // The first value goes into the second: Ann's finding now belongs to Bob's value, and what was
  // stored under Ann's ID has to go, as that value no longer exists.
  h.model->merge(annValue, bobValue);
  h.endEvent();
  EXPECT_EQ(h.undo->undoActionName(), "Merge");
  EXPECT_EQ(h.model->entities().entityID(ann.id()), bobValue);
  EXPECT_FALSE(h.model->handling().chosen.contains(annValue)) << "the merged-away value's choice goes";
  EXPECT_FALSE(h.model->placeholderNames().contains(annValue)) << "and so does its custom name";

  // The merge is replayed on every rebuild: a drawn box does not undo it.
  h.model->markArea(0, Rect{0.5, 0.5, 0.1, 0.1});
  h.endEvent();
  EXPECT_EQ(h.model->entities().entityID(ann.id()), bobValue);
  h.undo->undo();  // the box
  h.undo->undo();  // the merge
  // Undoing a merge restores three things together: the grouping, the handling choice and the
  // custom name. Missing one would leave Ann as a value with its settings lost.
  EXPECT_EQ(h.model->entities().entityID(ann.id()), annValue);
  EXPECT_EQ(h.model->handling().chosen.at(annValue), Handling::pseudonymise);
  EXPECT_EQ(h.model->placeholderNames().at(annValue), "(WITNESS-A)");

  // Two steps were undone, so the redo brings back the merge and not the box. The split then has a
  // merged value with two spellings to take apart, and each address gets its own value again.
  h.undo->redo();
  h.model->split(bobValue);
  h.endEvent();
  EXPECT_EQ(h.undo->undoActionName(), "Split by Spelling");
  EXPECT_NE(h.model->entities().entityID(ann.id()), h.model->entities().entityID(bob.id()));
}

TEST(ValueEdits, MergingAValueThatDoesNotExistIsRecordedAndChangesNoValue) {
  Harness h;
  const auto ann = email("ann@example.org", 0.1);
  h.review({page(0, {ann})});
  rebuild(h);
  // A copy taken before the edit, so it can be compared with the entities afterwards.
  const auto before = h.model->entities();
  // The edit list holds what was asked for, not what it achieved, so an unknown ID still makes one
  // entry and one undo step while the grouping stays equal.
  h.model->merge("emailAddress|nobody", *before.entityID(ann.id()));
  h.endEvent();
  EXPECT_EQ(h.model->entityEdits().size(), 1u);
  EXPECT_EQ(h.undo->undoActionName(), "Merge");
  EXPECT_EQ(h.model->entities(), before);
  h.undo->undo();
  EXPECT_TRUE(h.model->entityEdits().empty());
}

TEST(ValueEdits, RenamingAPlaceholderNormalisesOrRefusesTheName) {
  Harness h;
  const auto ann = email("ann@example.org", 0.1);
  const auto bob = email("bob@example.org", 0.2);
  h.review({page(0, {ann, bob})});
  rebuild(h);
  // Placeholders come into play when values are pseudonymised; in this mode both values get a
  // label, and Bob's is needed as the name already taken.
  h.model->setHandlingMode(HandlingMode::pseudonymise);
  h.endEvent();
  EXPECT_EQ(h.undo->undoActionName(), "Change Handling");
  const auto annValue = *h.model->entities().entityID(ann.id());
  const auto bobValue = *h.model->entities().entityID(bob.id());
  const auto bobLabel = h.model->labelsNow().label(bobValue);
  ASSERT_TRUE(bobLabel.has_value()) << "undecided findings an export would handle take labels";
  EXPECT_EQ(h.model->valueGroup(bobValue)->placeholder, bobLabel);

  struct Case {
    std::string typed;
    std::optional<Problem::Kind> problem;
  };
  // The accepted name has to stay last: each refused case also checks that no custom name was
  // stored for Ann, which would fail after a success. The accepted one is trimmed, its brackets
  // are not doubled, and it is put in capitals: " (witness-a) " becomes "(WITNESS-A)".
  const std::vector<Case> cases{
      {"", Problem::Kind::empty},
      {std::string(21, 'A'), Problem::Kind::tooLong},
      {"two words", Problem::Kind::characters},
      {"1ST", Problem::Kind::characters},
      {*bobLabel, Problem::Kind::taken},
      {" (witness-a) ", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    if (c.problem) {
      try {
        h.model->renamePlaceholder(annValue, c.typed);
        // Reached when the call returns normally; without it a name wrongly accepted would slip
        // past the catch block.
        ADD_FAILURE() << "no problem thrown";
      } catch (const Problem& p) {
        EXPECT_EQ(p.kind(), *c.problem);
      }
      EXPECT_FALSE(h.model->placeholderNames().contains(annValue));
    } else {
      h.model->renamePlaceholder(annValue, c.typed);
      EXPECT_EQ(h.model->placeholderNames().at(annValue), "(WITNESS-A)");
    }
  }
  h.endEvent();
  EXPECT_EQ(h.model->labelsNow().label(annValue), "(WITNESS-A)");
  // The display label is the placeholder, a space and the value's own text.
  EXPECT_EQ(h.model->displayLabel(*h.model->valueGroup(annValue)), "(WITNESS-A) ann@example.org");
  // Another value's custom name is taken too.
  try {
    h.model->renamePlaceholder(bobValue, "witness-a");
    ADD_FAILURE() << "no problem thrown";
  } catch (const Problem& p) {
    EXPECT_EQ(p.kind(), Problem::Kind::taken);
  }
  // The name it already has records nothing.
  h.model->setHandlingMode(HandlingMode::hybrid);
  // The mode change gives the newest undo step a known name. If one of the next two calls recorded
  // a step, the name read after it would no longer be "Change Handling".
  h.endEvent();
  h.model->renamePlaceholder(annValue, "WITNESS-A");
  h.endEvent();
  EXPECT_EQ(h.undo->undoActionName(), "Change Handling");
  h.model->useAutomaticName(bobValue);
  h.endEvent();
  EXPECT_EQ(h.undo->undoActionName(), "Change Handling") << "no custom name: nothing to drop";
  h.model->useAutomaticName(annValue);
  h.endEvent();
  EXPECT_EQ(h.undo->undoActionName(), "Use the Automatic Name");
  EXPECT_FALSE(h.model->placeholderNames().contains(annValue));
}

TEST(ValueEdits, ValueListSectionsFilterAndOrder) {
  Harness h;
  // Eight findings make seven values in five categories, as Zoë Ärger occurs twice. The IBAN
  // stands first on the page and last in the list, so page order plays no part in the sections.
  std::vector<DetectionResult> all{
      found(PIICategory::iban, "GB33BUKB20201555555555", 0.05),
      found(PIICategory::personalName, "Zoë Ärger", 0.10),
      found(PIICategory::personalName, "Zoë Ärger", 0.12),
      found(PIICategory::personalName, "Adam Bell", 0.14),
      found(PIICategory::personalName, "Zed Young", 0.15),
      found(PIICategory::phoneNumber, "+44 20 7946 0000", 0.2),
      email("ann@example.org", 0.3),
      found(PIICategory::ssn, "078-05-1120", 0.4),
  };
  h.review({page(0, all)});
  rebuild(h);
  auto sections = h.model->shownValueGroups();
  std::vector<PIICategory> categories;
  for (const auto& s : sections) categories.push_back(s.category);
  ASSERT_EQ(categories.size(), 5u);
  EXPECT_EQ(categories[0], PIICategory::personalName);
  // E-mail and phone share a rank and are ordered by their names.
  EXPECT_EQ(categories[1], PIICategory::emailAddress);
  EXPECT_EQ(categories[2], PIICategory::phoneNumber);
  EXPECT_EQ(categories[3], PIICategory::ssn);
  EXPECT_EQ(categories[4], PIICategory::iban);
  ASSERT_EQ(sections[0].groups.size(), 3u);
  EXPECT_EQ(sections[0].groups[0].label, "Zoë Ärger") << "more occurrences first";
  // Adam and Zed occur once each, so their names decide, while Zoë comes before both by her two
  // occurrences.
  EXPECT_EQ(sections[0].groups[1].label, "Adam Bell");
  EXPECT_EQ(sections[0].groups[2].label, "Zed Young");

  h.model->setValuesFilterText("ARG");
  sections = h.model->shownValueGroups();
  ASSERT_EQ(sections.size(), 1u);
  ASSERT_EQ(sections[0].groups.size(), 1u);
  EXPECT_EQ(sections[0].groups[0].label, "Zoë Ärger") << "Ä folds to a, case aside";
  h.model->setValuesFilterText(ReviewModel::categoryName(PIICategory::emailAddress).toUpper());
  sections = h.model->shownValueGroups();
  ASSERT_EQ(sections.size(), 1u) << "the category's name matches too";
  EXPECT_EQ(sections[0].category, PIICategory::emailAddress);

  // The text filter has to be emptied first, or it would go on hiding the names and the next
  // checks would see e-mails alone.
  h.model->setValuesFilterText("");
  // Rejects both places of Zoë Ärger. The value then has nothing undecided, so it is the one entry
  // under the values left visible and is missing from those to review.
  h.model->decideEveryOccurrence(*h.model->entities().entityID(all[1].id()), Decision::rejected);
  h.model->setValuesFilter(ValuesFilter::left);
  sections = h.model->shownValueGroups();
  ASSERT_EQ(sections.size(), 1u);
  EXPECT_EQ(sections[0].groups.size(), 1u);
  h.model->setValuesFilter(ValuesFilter::toReview);
  for (const auto& s : h.model->shownValueGroups())
    for (const auto& g : s.groups) EXPECT_NE(g.label, "Zoë Ärger");
}

TEST(ValueEdits, NextUndecidedValueWrapsAndSkipsTheGivenOne) {
  // A value counts as decided once its decided occurrences reach their total: b with 2 of 2 is
  // done, while a and c with 0 of 1 are open.
  auto group = [](std::string id, int occurrences, int decided) {
    ValueGroup g;
    g.id = std::move(id);
    for (int i = 0; i < occurrences; ++i) g.occurrences.push_back({0, calverin::platform::Uuid::random()});
    g.redacted = decided;
    return g;
  };
  const std::vector<ValueGroup> list{group("a", 1, 0), group("b", 2, 2), group("c", 1, 0)};
  struct Case {
    std::size_t at;
    std::optional<std::string> next;
  };
  // From a the search passes the decided b and reaches c; from c it runs past the end and wraps to
  // a; from b it goes on to c. The starting position itself need not be undecided.
  for (const auto& c : std::vector<Case>{{0, "c"}, {2, "a"}, {1, "c"}}) {
    SCOPED_TRACE(c.at);
    EXPECT_EQ(ReviewModel::nextUndecidedValue(c.at, list), c.next);
  }
  const std::vector<ValueGroup> decided{group("a", 1, 0), group("b", 2, 2)};
  // The search wraps round to a, the sole open value, and stops there instead of offering the
  // reviewer the one they are on.
  EXPECT_EQ(ReviewModel::nextUndecidedValue(0, decided), std::nullopt) << "the one at the position is never returned";
}

TEST(ValueEdits, OccurrencesAreSteppedRoundAndFocusingSelectsOne) {
  Harness h;
  // Equal text on three pages makes one value with three occurrences, listed in page order.
  const auto a0 = email("ann@example.org", 0.1);
  const auto a1 = email("ann@example.org", 0.1);
  const auto a2 = email("ann@example.org", 0.1);
  h.review({page(0, {a0}), page(1, {a1}), page(2, {a2})});
  rebuild(h);
  const auto value = *h.model->entities().entityID(a0.id());
  const auto occurrences = h.model->valueGroup(value)->occurrences;
  ASSERT_EQ(occurrences.size(), 3u);

  // With nothing to step from, the direction is ignored; stepping back would otherwise land on the
  // last one. The next call does have a position, so -1 wraps from occurrence 0 to 2 and turns to
  // page 2, and +1 wraps back to 0.
  h.model->showOccurrence(value, -1);
  EXPECT_EQ(h.model->selection(), occurrences[0].detectionID) << "no selection, no cursor: the first";
  h.model->showOccurrence(value, -1);
  EXPECT_EQ(h.model->selection(), occurrences[2].detectionID);
  EXPECT_EQ(h.model->currentIndex(), 2);
  h.model->showOccurrence(value, 1);
  EXPECT_EQ(h.model->selection(), occurrences[0].detectionID);
  EXPECT_EQ(h.model->occurrenceCursor().at(value), 0);

  // Focusing the value of the selected finding moves nothing.
  h.model->setFocusedValue(std::nullopt);
  const auto before = h.model->scrollRequest();
  // The focus was cleared just before, so this is a real change of focus, yet the scroll request
  // stays equal because a finding of this value is already selected.
  h.model->setFocusedValue(value);
  EXPECT_EQ(h.model->scrollRequest(), before);
  // Focusing it with another finding selected goes to the cursor's occurrence.
  h.model->setSelection(std::nullopt);
  h.model->setFocusedValue(std::nullopt);
  // The cursor remembers occurrence 0 from the last step, so the focus selects that one although
  // the selection had been cleared.
  h.model->setFocusedValue(value);
  EXPECT_EQ(h.model->selection(), occurrences[0].detectionID);
  EXPECT_EQ(h.model->currentIndex(), 0);
}

TEST(ValueEdits, DrawnAreasAndTheWordsAroundAFinding) {
  Harness h;
  auto analysed = analysis(0, {});
  const char* line[] = {"one", "two",   "three", "four", "five",   "six",    "seven",    "Ann",
                        "Lee", "eight", "nine",  "ten",  "eleven", "twelve", "thirteen", "fourteen"};
  // Word i starts at 0.02 + 0.06 × i. Ann is word 7 at 0.44 and Lee word 8 from 0.50 to 0.55,
  // which are exactly the ends of the box given to the finding below.
  for (int i = 0; i < 16; ++i)
    analysed.textRegions.emplace_back(calverin::platform::Uuid::random(), line[i],
                                      Rect{0.02 + 0.06 * i, 0.30, 0.05, 0.02});
  const auto name = found(PIICategory::personalName, "Ann Lee", 0.30);
  auto named = name;
  // Rebuilt with the same ID but a box fitted to the two words, since the words around a finding
  // are told apart by where its box lies.
  named = DetectionResult(name.id(), name.category(), Rect{0.44, 0.30, 0.11, 0.02}, 0.99f, std::string("Ann Lee"), "T",
                          std::nullopt);
  // A strip 0.005 wide inside "seven" (0.38 to 0.43). It covers a tenth of that word, too little
  // to count as its text. Its detector is not the review's own, so it must also stay out of the
  // drawn areas.
  const auto signature = DetectionResult(calverin::platform::Uuid::random(), PIICategory::manualRedaction,
                                         Rect{0.40, 0.295, 0.005, 0.03}, 1.0f, std::nullopt, "T", std::nullopt);
  analysed.detections = {named, signature};
  h.review({std::make_shared<ReviewUnit>(analysed)});
  h.model->markArea(0, Rect{0.6, 0.6, 0.1, 0.1});
  // Drawing an area selects it, which is how its ID is obtained here.
  const auto area = *h.model->selection();
  const auto areas = h.model->drawnAreas();
  ASSERT_EQ(areas.size(), 1u) << "only review-made boxes without text";
  EXPECT_EQ(areas[0].second, area);
  // A drawn box has no text to stand for, so it forms no value.
  for (const auto& group : h.model->valueGroups()) EXPECT_NE(group.category, PIICategory::manualRedaction);

  const auto around = h.model->context(named.id());
  // Six words are given on either side: "one" is the seventh before the name and "fourteen" the
  // seventh after it, and both are cut off.
  EXPECT_EQ(around.before, "two three four five six seven");
  EXPECT_EQ(around.text, "Ann Lee");
  EXPECT_EQ(around.after, "eight nine ten eleven twelve thirteen");
  const auto overNothing = h.model->context(signature.id());
  // When the box covers no word there is no place to split the line, so the whole line comes
  // before, without the limit of six.
  EXPECT_EQ(overNothing.before,
            "one two three four five six seven Ann Lee eight nine ten eleven twelve thirteen fourteen");
  EXPECT_TRUE(overNothing.text.empty());
  // An unknown ID gives an empty context.
  EXPECT_EQ(h.model->context(calverin::platform::Uuid::random()), ReviewModel::FindingContext{});
}

TEST(ValueEdits, MergeTargetsAndDismissedSuggestions) {
  Harness h;
  const auto ann = email("ann@example.org", 0.1);
  const auto bob = email("bob@example.org", 0.2);
  const auto phone = found(PIICategory::phoneNumber, "+44 20 7946 0000", 0.3);
  const auto full = found(PIICategory::personalName, "Margaret Thornton", 0.4);
  const auto surname = found(PIICategory::personalName, "Thornton", 0.5);
  h.review({page(0, {ann, bob, phone, full, surname})});
  rebuild(h);
  const auto annGroup = *h.model->valueGroup(*h.model->entities().entityID(ann.id()));
  // Merging is offered within a category and not with the value itself, so of the four other
  // values Bob's is the one left.
  EXPECT_EQ(ids(h.model->mergeTargets(annGroup)), (std::vector<std::string>{*h.model->entities().entityID(bob.id())}));

  ASSERT_FALSE(h.model->valueSuggestions().empty()) << "a surname beside the full name is suggested";
  const auto suggestion = h.model->valueSuggestions().front();
  // Suggestions are dismissed by ID. The drawn area further down makes the model work through the
  // page again, and the dismissal has to outlast that, or the same question would return after an
  // unrelated edit.
  h.model->dismissSuggestion(suggestion);
  EXPECT_TRUE(h.model->dismissedSuggestions().contains(suggestion.id));
  for (const auto& s : h.model->valueSuggestions()) EXPECT_NE(s.id, suggestion.id);
  h.model->markArea(0, Rect{0.6, 0.6, 0.1, 0.1});
  for (const auto& s : h.model->valueSuggestions()) EXPECT_NE(s.id, suggestion.id) << "not shown again";
  // Dismissals belong to one document's view and must not hide a suggestion in the next.
  h.model->resetDocumentViewState();
  EXPECT_TRUE(h.model->dismissedSuggestions().empty()) << "another document forgets the dismissals";
}
