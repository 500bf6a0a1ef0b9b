/*
 * Checks how findings are grouped into values, decided by people and rules, and rearranged by
 * hand. Findings go in through add or the constructor for unattended runs, and are then looked up
 * by an identifier made of the category and the folded text, such as "personal_name|janedoe", or
 * by "face#" plus the finding's own identifier. Decisions sit on the value, while rules are
 * weighed for each finding, so a value can be partly decided. Tests that move findings between
 * values finish with a shared consistency check, since entities, byDetection and findings must
 * keep agreeing.
 */
#include <gtest/gtest.h>

#include <set>

#include "ReviewFixtures.h"
#include "calverin/kit/Review/EntityIndex.h"

using namespace calverin::kit;
using namespace calverin::kit::testing;
using calverin::detect::DetectionResult;
using calverin::detect::PIICategory;
using calverin::platform::Uuid;
using Action = ReviewRules::Action;

namespace {

// The invariants every operation keeps: ids unique; every occurrence indexed by byDetection and
// present in findings; labels among spellings; ruleDecided bounded; entities in sorted order.
void expectConsistent(const EntityIndex& index) {
  std::set<std::string> ids;
  std::size_t occurrences = 0;
  for (const auto& entity : index.entities) {
    EXPECT_TRUE(ids.insert(entity.id).second) << "duplicate id " << entity.id;
    EXPECT_FALSE(entity.occurrences.empty()) << entity.id;
    // A value can be decided by rules for some of its findings only, so this count may lie
    // anywhere from zero up to the number of occurrences.
    EXPECT_LE(entity.ruleDecided, entity.occurrenceCount());
    if (!entity.label.empty()) {
      EXPECT_TRUE(entity.spellings.contains(entity.label)) << entity.label;
    }
    for (const auto& o : entity.occurrences) {
      ++occurrences;
      auto owner = index.entityID(o.detectionID);
      // Stops the check at once, because the next line dereferences the optional.
      ASSERT_TRUE(owner.has_value());
      EXPECT_EQ(*owner, entity.id);
      EXPECT_TRUE(index.findings.contains(o.detectionID));
      // An attached finding keeps its own spelling without lending it to the value, so it is
      // exempt. A finding without text has no spelling to list.
      if (!o.attached && !o.spelling.empty()) {
        EXPECT_TRUE(entity.spellings.contains(o.spelling));
      }
    }
  }
  // Each occurrence was found in byDetection above, so equal totals also rule out stale entries
  // that point to findings no value holds any more.
  EXPECT_EQ(occurrences, index.byDetection.size());
  // Checks the main sort key only: counts must not rise along the list. The order among equal
  // counts is tested separately with fixed names.
  for (std::size_t i = 1; i < index.entities.size(); ++i)
    EXPECT_GE(index.entities[i - 1].occurrenceCount(), index.entities[i].occurrenceCount());
}

// Places all findings on the same unit, in the order given.
std::vector<EntityIndex::UnitDetection> onPage(int unit, const std::vector<DetectionResult>& detections) {
  std::vector<EntityIndex::UnitDetection> out;
  for (const auto& d : detections) out.emplace_back(unit, d);
  return out;
}

}  // namespace

TEST(EntityIndex, SpellingsOfOneValueGroupTogether) {
  EntityIndex index;
  auto a = name("Jane Doe"), b = name("JANE DOE"), c = name("Jane  Doe"), d = name("Jané Doe");
  index.add(onPage(0, {a, b, c, d}), "doc", "doc");
  ASSERT_EQ(index.entities.size(), 1u);
  const auto& entity = index.entities[0];
  // Case, spaces and the accent all drop out of the key, so the four spellings share "janedoe",
  // while the spellings set still keeps them apart as written.
  EXPECT_EQ(entity.id, "personal_name|janedoe");
  EXPECT_EQ(entity.spellings.size(), 4u);
  // Each spelling occurs once, so frequency cannot choose the label. The form with two spaces wins
  // here, and labels are shown as written, not tidied.
  EXPECT_EQ(entity.label, "Jane  Doe");
  EXPECT_EQ(entity.occurrenceCount(), 4);
  expectConsistent(index);

  EntityIndex ties;
  ties.add(onPage(0, {name("Abc"), name("ABC")}), "doc", "doc");
  // Again one occurrence each: the mixed-case form is preferred to the one in capitals.
  EXPECT_EQ(ties.entities[0].label, "Abc");
}

TEST(EntityIndex, CategoriesFacesAndUnreadMarkers) {
  EntityIndex index;
  auto person = name("Acme");
  auto org = finding(PIICategory::organisationName, "Acme");
  auto face1 = finding(PIICategory::face, std::nullopt);
  auto face2 = finding(PIICategory::face, std::string());
  auto unread = finding(PIICategory::unreadText, "line");
  auto blank = name("   ");
  index.add(onPage(0, {person, org, face1, face2, unread, blank}), "doc", "doc");
  // Six findings give five values: the person and the organisation stay apart despite equal text,
  // the two faces stay apart, and the blank name counts as a value. The unread marker is left out.
  EXPECT_EQ(index.entities.size(), 5u);
  EXPECT_FALSE(index.entityID(unread.id()));
  EXPECT_FALSE(index.findings.contains(unread.id()));
  // A face has no text to group by, so its identifier comes from the finding itself, whether its
  // text is missing or an empty string.
  const auto* face = index.entity("face#" + face1.id().toString());
  ASSERT_NE(face, nullptr);
  EXPECT_TRUE(face->label.empty());
  EXPECT_TRUE(face->spellings.empty());
  // Three spaces fold to nothing, which leaves the identifier with an empty part after the bar.
  EXPECT_TRUE(index.entity("personal_name|"));
  expectConsistent(index);
}

TEST(EntityIndex, CountsAcrossDocumentsAndOrder) {
  EntityIndex index;
  index.add(onPage(0, {name("Jane")}), "A", "a.pdf");
  index.add({{0, name("Jane")}, {2, name("Jane")}}, "B", "b.pdf");
  const auto& jane = index.entities[0];
  EXPECT_EQ(jane.documentIDs(), (std::set<std::string>{"A", "B"}));
  // Units are counted per document: page 0 of A, page 0 of B and page 2 of B make 3, although only
  // two different page numbers occur.
  EXPECT_EQ(jane.unitCount(), 3);
  EXPECT_EQ(jane.occurrenceCount(), 3);

  EntityIndex ordered;
  std::vector<DetectionResult> page;
  // Ten findings each for Smith and adams, then eleven for Zed. The larger count puts Zed first,
  // and the tie is broken by name without regard to case; plain byte order would put the capital S
  // before the small a.
  for (int i = 0; i < 10; ++i) {
    page.push_back(name("Smith"));
    page.push_back(name("adams"));
  }
  for (int i = 0; i < 11; ++i) page.push_back(name("Zed"));
  ordered.add(onPage(0, page), "d", "d");
  ASSERT_EQ(ordered.entities.size(), 3u);
  EXPECT_EQ(ordered.entities[0].label, "Zed");
  EXPECT_EQ(ordered.entities[1].label, "adams");
  EXPECT_EQ(ordered.entities[2].label, "Smith");
}

TEST(EntityIndex, RulesDecideOccurrenceByOccurrence) {
  EntityIndex index;
  index.add(onPage(0, {name("J. Doe"), name("J.Doe")}), "d", "d");
  ASSERT_EQ(index.entities.size(), 1u);
  // The term is matched against the spelling, not the folded key. "J. Doe" is decided and "J.Doe"
  // is not, although both belong to one value, so the value as a whole stays undecided with one of
  // two findings settled.
  index.setRules(ReviewRules({}, {"J. Doe"}, {}));
  EXPECT_EQ(index.entities[0].approved, std::nullopt);
  EXPECT_EQ(index.entities[0].ruleDecided, 1);
  EXPECT_EQ(index.undecidedOccurrenceCount(), 1);

  EntityIndex people;
  auto jane = name("Jane");
  people.add(onPage(0, {jane, name("John")}), "d", "d");
  // The decision is made before the rules arrive, to show that a category rule neither overrides
  // it nor takes over its origin.
  people.setApproved(false, "personal_name|john");
  people.setRules(ReviewRules({{"personal_name", Action::redact}}, {}, {}));
  EXPECT_EQ(people.entity("personal_name|jane")->approved, true);
  EXPECT_EQ(people.entity("personal_name|jane")->origin, DecisionOrigin::categoryRule);
  EXPECT_EQ(people.entity("personal_name|john")->approved, false);
  EXPECT_EQ(people.approval(jane.id()), true);
  EXPECT_EQ(people.redactedOccurrenceCount(), 1);
  // Taking the rules away undoes what they decided for Jane, but John keeps the decision made by
  // hand. An implementation that writes rule results into the value must still be able to tell the
  // two apart.
  people.setRules(ReviewRules::none());
  EXPECT_EQ(people.entity("personal_name|jane")->approved, std::nullopt);
  EXPECT_EQ(people.entity("personal_name|john")->approved, false);
  EXPECT_EQ(people.entity("personal_name|john")->origin, std::nullopt);
}

TEST(EntityIndex, BulkDecisionsOnlyForValuesAsShown) {
  EntityIndex index;
  index.add(onPage(0, {name("A1"), name("A1"), name("A1"), name("A1"), name("B2")}), "d", "d");
  // Each entry pairs a value with the number of findings that was on show. A1 has 4 findings but
  // was shown with 3, so it stays undecided; B2 has 1 and was shown with 1, so it is approved.
  index.decideRemaining(true, {{"personal_name|a1", 3}, {"personal_name|b2", 1}});
  EXPECT_EQ(index.entity("personal_name|a1")->approved, std::nullopt);
  EXPECT_EQ(index.entity("personal_name|b2")->approved, true);
  EXPECT_TRUE(index.entity("personal_name|b2")->inBulk);
  index.setDecision(false, "personal_name|a1", DecisionOrigin::find, true);
  EXPECT_EQ(index.entity("personal_name|a1")->origin, DecisionOrigin::find);
  // Clearing a decision also clears its origin and the bulk mark, even though the call passes
  // both.
  index.setDecision(std::nullopt, "personal_name|a1", DecisionOrigin::find, true);
  EXPECT_EQ(index.entity("personal_name|a1")->origin, std::nullopt);
  EXPECT_FALSE(index.entity("personal_name|a1")->inBulk);
}

TEST(EntityIndex, UnattendedRunIndexesOnlyWhatItHandles) {
  auto email = finding(PIICategory::emailAddress, "a@b.org", 0.1f);
  auto person = name("Jane");
  // Without rules the email address is indexed as approved in advance, while the name gets no
  // entry at all. No reviewer is there to decide it, so it is not listed as undecided.
  EntityIndex plain({{"doc", "doc.pdf", {{0, email}, {1, person}}}}, ReviewRules::none());
  ASSERT_EQ(plain.entities.size(), 1u);
  EXPECT_EQ(plain.entities[0].id, "email_address|a@b.org");
  EXPECT_EQ(plain.entities[0].approved, true);
  EXPECT_EQ(plain.entities[0].origin, DecisionOrigin::preapproved);

  // The rules turn the outcome round: the name is now handled, and the leave rule keeps the email
  // address out of the index.
  const ReviewRules rules({{"personal_name", Action::redact}, {"email_address", Action::leave}}, {}, {});
  EntityIndex ruled({{"doc", "doc.pdf", {{0, email}, {1, person}}}}, rules);
  ASSERT_EQ(ruled.entities.size(), 1u);
  EXPECT_EQ(ruled.entities[0].id, "personal_name|jane");
  EXPECT_EQ(ruled.rules, rules);
}

TEST(EntityEdits, MergeKeepsTheTargetAndNeverMixesTextWithAreas) {
  EntityIndex index;
  auto jon = name("Jon"), jonathan = name("Jonathan"), face1 = finding(PIICategory::face, std::nullopt),
       face2 = finding(PIICategory::face, std::nullopt);
  index.add(onPage(0, {jon, jonathan, face1, face2}), "d", "d");
  const std::string faceID1 = "face#" + face1.id().toString(), faceID2 = "face#" + face2.id().toString();

  // A full copy, so that the comparisons below would notice a change in any part that equality
  // covers, not just in the number of values.
  auto before = index;
  index.merge(faceID1, "personal_name|jon");
  EXPECT_EQ(index, before);
  index.merge("personal_name|jon", "personal_name|jon");
  EXPECT_EQ(index, before);
  // Two areas may be merged, which takes the four values down to three. The finding of the first
  // face then answers to the identifier of the second.
  index.merge(faceID1, faceID2);
  EXPECT_EQ(index.entities.size(), 3u);
  EXPECT_EQ(index.entityID(face1.id()), faceID2);

  // Copied here so that both directions of the name merge start from the same state.
  EntityIndex other = index;
  index.merge("personal_name|jon", "personal_name|jonathan");
  EXPECT_EQ(index.entity("personal_name|jonathan")->label, "Jonathan");
  EXPECT_EQ(index.entityID(jon.id()), "personal_name|jonathan");
  other.merge("personal_name|jonathan", "personal_name|jon");
  // The identifier follows the target, but the label is chosen from the spellings of both. Merging
  // into "jon" therefore gives a value whose identifier says jon and whose label says Jonathan.
  EXPECT_EQ(other.entity("personal_name|jon")->label, "Jonathan");
  expectConsistent(index);
  expectConsistent(other);
}

TEST(EntityEdits, SplitMakesOneUndecidedValuePerFoldedSpelling) {
  EntityIndex index;
  auto a = name("Jane Doe"), b = name("JANE DOE"), c = name("J. Doe");
  index.add(onPage(0, {a, b, c}), "d", "d");
  // "J. Doe" folds to "j.doe", a value of its own until this merge. Without it, the value would
  // hold a single folded spelling and the split would have nothing to separate.
  index.merge("personal_name|j.doe", "personal_name|janedoe");
  index.setApproved(true, "personal_name|janedoe");
  index.split("personal_name|janedoe");
  ASSERT_EQ(index.entities.size(), 2u);
  const auto* jane = index.entity("personal_name|janedoe");
  ASSERT_NE(jane, nullptr);
  // The approval was given to the merged value, so the parts do not inherit it and have to be
  // decided again.
  EXPECT_EQ(jane->approved, std::nullopt);
  EXPECT_EQ(jane->label, "Jane Doe");
  // "Jane Doe" and "JANE DOE" have the same key and stay together; only "J. Doe" leaves.
  EXPECT_EQ(jane->occurrenceCount(), 2);
  EXPECT_EQ(index.entityID(c.id()), "personal_name|j.doe");
  expectConsistent(index);

  auto once = index;
  index.split("personal_name|j.doe");  // one spelling: nothing to do
  EXPECT_EQ(index, once);
}

TEST(EntityEdits, AttachAndDetach) {
  EntityIndex index;
  auto jane = name("Jane Doe"), jd = name("J.D."), smith = name("Smith"),
       face = finding(PIICategory::face, std::nullopt);
  auto blank = name("");
  index.add(onPage(0, {jane, jd, smith, face, blank}), "d", "d");
  const std::string faceID = "face#" + face.id().toString();
  auto before = index;
  index.attach(jd.id(), faceID);                     // a value without text takes no attachments
  index.attach(face.id(), "personal_name|janedoe");  // nothing to attach without text
  index.detach(jd.id());                             // never attached
  EXPECT_EQ(index, before);

  index.attach(jd.id(), "personal_name|janedoe");  // the last finding of its value
  // The attachment took this value's only finding, and a value without findings must not remain in
  // the index.
  EXPECT_FALSE(index.entity("personal_name|j.d."));
  const auto* target = index.entity("personal_name|janedoe");
  // "J.D." does not join the spellings, so it can neither become the label nor form a group of its
  // own when the value is split.
  EXPECT_EQ(target->spellings, (std::set<std::string>{"Jane Doe"}));
  EXPECT_EQ(target->label, "Jane Doe");
  EXPECT_TRUE(index.isAttached(jd.id()));
  expectConsistent(index);

  // Splitting keeps the attached finding with the group of the label.
  auto doe = name("Doe");
  // Brings in a second folded spelling, so that the split below really divides the value.
  index.add(onPage(1, {doe}), "d", "d");
  index.merge("personal_name|doe", "personal_name|janedoe");
  index.split("personal_name|janedoe");
  EXPECT_EQ(index.entityID(jd.id()), "personal_name|janedoe");
  expectConsistent(index);

  // Detach recreates the natural value, merged away or not.
  index.detach(jd.id());
  EXPECT_FALSE(index.isAttached(jd.id()));
  // The finding returns to the value its own text names, although that value vanished when the
  // finding was attached.
  EXPECT_EQ(index.entityID(jd.id()), "personal_name|j.d.");
  EXPECT_EQ(index.entity("personal_name|j.d.")->occurrenceCount(), 1);
  expectConsistent(index);
}

TEST(EntityEdits, IdentifiersStayUniqueWhenSplitMeetsARecreatedValue) {
  EntityIndex index;
  auto jane = name("Jane"), janeCaps = name("JANE"), jd = name("J. D.");
  auto jane2 = name("jane");
  index.add(onPage(0, {jane, jd}), "d", "d");
  // Merge Jane into J. D., attach a second Jane to J. D., then detach it: "personal_name|jane" comes back.
  index.add(onPage(1, {jane2}), "d", "d");
  // Both findings that fold to "jane" move into J. D. and the identifier "personal_name|jane"
  // becomes free.
  index.merge("personal_name|jane", "personal_name|j.d.");
  index.add(onPage(2, {janeCaps}), "d", "d");
  index.attach(janeCaps.id(), "personal_name|j.d.");
  index.detach(janeCaps.id());
  ASSERT_TRUE(index.entity("personal_name|jane"));
  // Splitting J. D. now yields a "Jane" group whose identifier exists: it joins that value.
  index.split("personal_name|j.d.");
  expectConsistent(index);
  // The two findings that come out of the split, Jane and jane, join the detached JANE: 2 + 1 = 3.
  // Two values with the same identifier would also fail the consistency check above.
  EXPECT_EQ(index.entity("personal_name|jane")->occurrenceCount(), 3);
}
