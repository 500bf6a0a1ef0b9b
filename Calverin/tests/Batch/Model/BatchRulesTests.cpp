// The Batch window's pure rules: value labels, the map's rows and selection, state lines, the
// export summary and the places of a value grouped by document.
#include <gtest/gtest.h>

#include <algorithm>

#include "Batch/Model/BatchRules.h"

namespace calverin::app::batch {
namespace {

using Entity = kit::EntityIndex::Entity;
using Occurrence = kit::EntityIndex::Occurrence;

// Builds one place of a value. The unit index counts from zero, so unit 4 is the page a label
// calls page 5. Without a name the document is called after its id, so "d1" becomes "d1.pdf".
Occurrence at(const std::string& doc, int unit, const std::string& name = "") {
  Occurrence o;
  o.documentID = doc;
  o.documentName = name.empty() ? doc + ".pdf" : name;
  o.unitIndex = unit;
  return o;
}

// Builds an entity whose places are dealt out to the documents in turn, each on its own page: a
// count of 3 over d1 and d2 gives d1 unit 0, d2 unit 1, d1 unit 2. The document list must not be
// empty when the count is above zero, because its size is the divisor. Leaving out the decision
// means undecided.
Entity value(const std::string& id, const std::string& label, int count, std::optional<bool> approved = std::nullopt,
             std::vector<std::string> docs = {"d1"}) {
  Entity e;
  e.id = id;
  e.label = label;
  e.category = detect::PIICategory::emailAddress;
  // An entity without a label also gets no spellings, which stands for a value that has no text to
  // show.
  if (!label.empty()) e.spellings = {label};
  for (int i = 0; i < count; ++i) e.occurrences.push_back(at(docs[static_cast<std::size_t>(i) % docs.size()], i));
  e.approved = approved;
  return e;
}

// A value with text is labelled by it. One without text falls back to its first place, and to an
// empty label when it has no places either.
TEST(BatchRules, ValueLabelsAndDecisionWords) {
  Entity face = value("f", "", 0);
  // The first place in the list is d2, unit 0, so the label must read "scan.png, page 1". Picking
  // the lowest document id instead would give the letter.
  face.occurrences = {at("d2", 0, "scan.png"), at("d1", 4, "letter.pdf")};
  struct Case {
    Entity entity;
    QString label;
    QString decision;
  };
  const std::vector<Case> cases{
      {value("a", "ann@example.org", 3, std::nullopt, {"d1", "d2"}), "ann@example.org", "To decide"},
      {face, "scan.png, page 1", "To decide"},
      {value("e", "", 0, true), "", "Redact"},
      {value("v", "x", 1, false), "x", "Leave visible"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(batchLabel(c.entity), c.label);
    EXPECT_EQ(decisionLabel(c.entity), c.decision);
  }
}

TEST(BatchRules, RowsFollowFilterAndStableSort) {
  // Three of the four values share the count 2, so sorting by count shows whether ties keep the
  // order a, c, d behind b with its 5.
  const std::vector<Entity> entities{value("a", "bravo", 2, true), value("b", "alpha", 5), value("c", "charlie", 2),
                                     value("d", "delta", 2, false)};
  const std::vector<SortKey> byCount{{SortKey::Column::occurrences, false}};
  // Joins the ids into one string, so membership and order are checked together. This reads
  // clearly because each id is a single letter.
  const auto ids = [](const std::vector<Entity>& rows) {
    std::string out;
    for (const auto& r : rows) out += r.id;
    return out;
  };
  // Most occurrences first; equal counts keep the model's order.
  EXPECT_EQ(ids(rebuildRows(entities, {}, byCount)), "bacd");
  // Ascending decision order puts undecided first (b, c), then redact (a), then leave visible (d).
  EXPECT_EQ(ids(rebuildRows(entities, {}, {{SortKey::Column::decision, true}})), "bcad");
  EXPECT_EQ(ids(rebuildRows(entities, {}, {{SortKey::Column::value, true}})), "bacd");
  kit::EntityFilter undecided;
  undecided.decision = kit::EntityFilter::Decision::undecided;
  EXPECT_EQ(ids(rebuildRows(entities, undecided, byCount)), "bc");
  kit::EntityFilter text;
  text.text = "char";
  EXPECT_EQ(ids(rebuildRows(entities, text, byCount)), "c");
}

// One set of rows kept over a list, as the window keeps it across keystrokes and sorts: each
// rebuild gives exactly what a rebuild from scratch gives, whatever came before it.
TEST(BatchRules, KeptRowsAgreeWithAFreshRebuildAcrossKeystrokesAndSorts) {
  // The labels mix case, an accent and numbers whose character order differs from their numeric
  // order (10 and 9), where a kept sort key could drift from a fresh comparison.
  std::vector<Entity> entities{value("a", "Bravo 10", 2, true, {"d1", "d2"}), value("b", "alpha", 5),
                               value("c", "charlie", 2), value("d", "Bravo 9", 2, false),
                               value("e", "ÉCHO", 3, std::nullopt, {"d2"})};
  // A second category is needed, otherwise sorting by category would tie on every row and test
  // nothing.
  entities[2].category = detect::PIICategory::personalName;
  // No label contains "nine", so that filter can find this value only through its extra spelling.
  entities[3].spellings.insert("b-nine");
  const auto text = [](const char* typed) {
    kit::EntityFilter f;
    f.text = typed;
    return f;
  };
  // Values with a place in d2 are a, whose second place falls there, and e, whose places are all
  // there.
  kit::EntityFilter inD2;
  inD2.documentID = "d2";
  // Both values matching "br" are decided, so the two conditions together leave no rows.
  kit::EntityFilter undecidedBr = text("br");
  undecidedBr.decision = kit::EntityFilter::Decision::undecided;
  using C = SortKey::Column;
  const std::vector<std::vector<SortKey>> orders{{{C::occurrences, false}},
                                                 {{C::value, true}},
                                                 {{C::value, false}, {C::occurrences, true}},
                                                 {{C::category, true}, {C::value, true}},
                                                 {{C::documents, false}},
                                                 {{C::decision, true}},
                                                 {}};
  // The texts first narrow step by step (b, br, bra), then jump to ones that do not extend the
  // last. Rows kept from a narrower filter must come back, also after "zz", which matches nothing.
  const std::vector<kit::EntityFilter> filters{{},           text("b"),  text("br"), text("bra"), text("echo"),
                                               text("nine"), text("zz"), inD2,       undecidedBr};
  // One object serves all 63 combinations of order and filter, so state left over from an earlier
  // rebuild would show up as a difference.
  MapRows kept(entities);
  for (const auto& order : orders) {
    for (const auto& filter : filters) {
      SCOPED_TRACE(filter.text);
      std::vector<std::string> fresh, reused;
      for (const auto& e : rebuildRows(entities, filter, order)) fresh.push_back(e.id);
      // The kept rows are indices into the entity list, so they are turned into ids before
      // comparing.
      for (const std::size_t i : kept.rebuild(filter, order)) reused.push_back(entities[i].id);
      EXPECT_EQ(reused, fresh);
      for (const auto& e : entities) {
        EXPECT_EQ(kept.shows(e.id), std::find(fresh.begin(), fresh.end(), e.id) != fresh.end()) << e.id;
      }
    }
  }
  // Folded text finds "ÉCHO".
  EXPECT_EQ(kept.rebuild(text("echo"), {}).size(), 1u);
  // Pruning asks the rows of the last rebuild.
  kept.rebuild(text("br"), {});
  // The rows are now a and d. A selection wholly inside them needs no change, which is reported as
  // no value rather than as an equal set.
  EXPECT_EQ(kept.prunedSelection({"a", "d"}), std::nullopt);
  // Here b is hidden by the filter and "gone" is not in the list at all; both are dropped.
  EXPECT_EQ(kept.prunedSelection({"a", "b", "gone"}), std::optional<std::set<std::string>>({"a"}));
  EXPECT_EQ(kept.prunedSelection({}), std::nullopt);
}

// The free function follows the same rule as the kept rows, but takes the visible rows as an
// argument.
TEST(BatchRules, SelectionIsPrunedOnlyWhenItHoldsHiddenValues) {
  const std::vector<Entity> rows{value("a", "a", 1), value("b", "b", 1)};
  EXPECT_EQ(prunedSelection({"a", "b"}, rows), std::nullopt);
  EXPECT_EQ(prunedSelection({"a", "x", "y"}, rows), std::optional<std::set<std::string>>({"a"}));
  EXPECT_EQ(prunedSelection({}, rows), std::nullopt);
}

TEST(BatchRules, StateLines) {
  kit::BatchDocument d;
  d.id = "d";
  d.name = "letter.pdf";
  d.pageCount = 3;
  d.detectionCount = 7;
  kit::BatchExport::PageReview review;
  // Viewed pages are a set of zero-based indices, giving "2 of 3 pages"; the single region on page
  // 0 gives "1 box in all".
  review.viewed = {0, 2};
  review.approvals[0] = {kit::ApprovedRegion("r", "manual", {0, 0, 1, 1}, std::nullopt, kit::RegionSource::manual,
                                             std::nullopt, std::nullopt, std::nullopt)};
  using O = kit::BatchExport::Outcome;
  using S = kit::BatchDocumentState;
  struct Case {
    S state;
    std::optional<O> outcome;
    bool withReview;
    bool reading;
    QString text;
    bool problem;
  };
  // The cases fix the precedence: an export outcome wins over a page review, and a page review
  // over the count of findings. A waiting document reads "Waiting" only while reading is under
  // way, otherwise "Not read".
  const std::vector<Case> cases{
      {S::reviewable(), O::written({"/x/Out/letter.pdf"}), true, false, "Written: letter.pdf", false},
      {S::reviewable(), O::written({"/a", "/b"}), false, false, "Written in 2 volumes, each under the limit", false},
      {S::reviewable(), O::needsAttention({"/n"}, "text remains"), false, false, "Needs attention: text remains", true},
      {S::reviewable(), O::failed("gone"), false, false, "Not written: gone", true},
      {S::reviewable(), std::nullopt, true, false, "Reviewed page by page: 2 of 3 pages viewed, 1 box in all", false},
      {S::exported("abc"), std::nullopt, false, false, "Exported", false},
      {S::failed("Damaged file"), std::nullopt, false, false, "Damaged file", true},
      {S::reviewable(), std::nullopt, false, false, "7 found", false},
      {S::reviewed(), std::nullopt, false, false, "Reviewed", false},
      {S::analysing(), std::nullopt, false, true, "Reading…", false},
      {S::waiting(), std::nullopt, false, true, "Waiting", false},
      {S::waiting(), std::nullopt, false, false, "Not read", false},
  };
  for (const auto& c : cases) {
    d.state = c.state;
    const auto line = stateLine(d, c.outcome, c.withReview ? std::optional(review) : std::nullopt, c.reading);
    EXPECT_EQ(line.text, c.text);
    EXPECT_EQ(line.problem, c.problem) << c.text.toStdString();
  }
}

// The written part stays even at zero, while the other two vanish at zero. Singular and plural are
// chosen for each part separately.
TEST(BatchRules, SummaryLineJoinsThePartsThatApply) {
  EXPECT_EQ(summaryLine(5, 0, 0), "5 documents written to Calverin Exports");
  EXPECT_EQ(summaryLine(3, 1, 1), "3 documents written to Calverin Exports · 1 needs attention · 1 not written");
  EXPECT_EQ(summaryLine(1, 2, 0), "1 document written to Calverin Exports · 2 need attention");
  EXPECT_EQ(summaryLine(0, 0, 2), "0 documents written to Calverin Exports · 2 not written");
  EXPECT_TRUE(needsAttentionWarning().contains("“needs-attention” inside Calverin Exports"));
}

TEST(BatchRules, DocumentGroupsFollowTheSetsOrderAndSortPagesStably) {
  Entity e = value("v", "ann", 0);
  // Places are deliberately out of order, and d2 holds page index 1 twice, at positions 3 and 5.
  // The first two places lie in different documents, so a limit of 2 still yields two groups;
  // limiting after grouping would leave only d1.
  e.occurrences = {at("d2", 3), at("d1", 2), at("gone", 0), at("d2", 1), at("d1", 0), at("d2", 1)};
  std::vector<kit::BatchDocument> documents(2);
  documents[0].id = "d1";
  documents[1].id = "d2";
  const auto groups = documentGroups(e, documents);
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groups[0].documentID, "d1");
  EXPECT_EQ(groups[1].documentID, "d2");
  // A document missing from the set still gets its group, after the known ones and without a
  // document attached.
  EXPECT_EQ(groups[2].documentID, "gone");
  EXPECT_FALSE(groups[2].document.has_value());
  ASSERT_EQ(groups[1].items.size(), 3u);
  // A position is the index in the entity's own occurrence list, kept through the sort by page: 3
  // and 5 tie on page index 1 and keep their order, then 0 on page index 3.
  EXPECT_EQ(groups[1].items[0].position, 3u);
  EXPECT_EQ(groups[1].items[1].position, 5u);
  EXPECT_EQ(groups[1].items[2].position, 0u);
  // At most the first `limit` places are listed.
  EXPECT_EQ(documentGroups(e, documents, 2).size(), 2u);
}

}  // namespace
}  // namespace calverin::app::batch
