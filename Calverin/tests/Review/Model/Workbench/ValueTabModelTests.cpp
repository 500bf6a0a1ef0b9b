// The Values tab's rows, value-row texts, value menu and name-link cards, as tables over small
// reviews.
#include <gtest/gtest.h>

#include <calverin/kit/Review/PageReviewState.h>

#include "../../../Common/Model/TestSupport.h"
#include "Review/Model/Commands/CategoryMenu.h"
#include "Review/Model/Workbench/SuggestionCards.h"
#include "Review/Model/Workbench/ValueMenu.h"
#include "Review/Model/Workbench/ValueRows.h"

namespace value_tab_model_tests {

using namespace calverin::app;
using namespace calverin::app::testing;
using calverin::detect::PIICategory;
using calverin::detect::Rect;
namespace kit = calverin::kit;

namespace {

// Findings with the same text and category become occurrences of one value; `y` keeps them apart
// on the page. Passing the manual detector's id instead of "T" makes the finding count as a drawn
// box.
DetectionResult found(PIICategory category, const std::string& text, double y, std::string detector = "T") {
  return finding({category, Rect{0.1, y, 0.2, 0.02}, 0.99f, text, std::move(detector), {}});
}

// Tests call this after h.review() and before they look up an entity id, a value group or a
// suggestion, since those lookups read what is built here.
void rebuild(Harness& h) {
  h.model->rebuildEntities();
  h.model->rebuildDerivedData();
}

// The counts are stored as given and not worked out from the occurrences, which all lie on page
// index 0. So group(3, 2, 0, 0) claims two pages although its three occurrences share one; callers
// must pass counts that make sense together.
ValueGroup group(std::int64_t occurrences, std::int64_t pages, std::int64_t redacted, std::int64_t left,
                 kit::Handling handling = kit::Handling::redact) {
  ValueGroup g;
  g.id = "v";
  g.label = "Ann Lee";
  g.pages = pages;
  g.redacted = redacted;
  g.left = left;
  g.handling = handling;
  for (std::int64_t i = 0; i < occurrences; ++i) g.occurrences.push_back({0, calverin::platform::Uuid::random()});
  return g;
}

// Flattens rows into one string apiece so that order, kind and text can be compared in a single
// check. A header reads "# title count", the heading over drawn boxes "## title", a box "[]
// title", and a value is its bare title.
QStringList kinds(const std::vector<ValueRows::Row>& rows) {
  QStringList out;
  for (const auto& r : rows) {
    switch (r.kind) {
      case ValueRows::Row::Kind::header:
        out << "# " + r.title + " " + QString::number(r.count);
        break;
      case ValueRows::Row::Kind::areasHeader:
        out << "## " + r.title;
        break;
      case ValueRows::Row::Kind::value:
        out << r.title;
        break;
      case ValueRows::Row::Kind::area:
        // The " | " appears only with a caption, so an unnamed box gives "[] Box on page 1" and
        // nothing after it.
        out << "[] " + r.title + (r.caption.isEmpty() ? "" : " | " + r.caption);
        break;
    }
  }
  return out;
}

}  // namespace

TEST(ValueRowLook, SquareStateAndCountFollowTheCounts) {
  using kit::Handling;
  struct Case {
    ValueGroup g;
    Decision square;
    bool mixed;
    const char* phrase;
    const char* count;
  };
  // The square is approved when the redacted count reaches the number of occurrences, and rejected
  // when the left count does. Anything decided short of that is mixed: with 4 occurrences, 2
  // redacted and 2 left, nothing is open, yet the square stays undecided and the phrase is "partly
  // decided". The page count is added to the text only above one page.
  const std::vector<Case> cases = {
      {group(3, 1, 0, 0), Decision::undecided, false, "not yet decided", "3"},
      {group(3, 2, 0, 0), Decision::undecided, false, "not yet decided", "3 on 2 pages"},
      {group(4, 1, 2, 0), Decision::undecided, true, "partly decided", "4"},
      {group(4, 1, 2, 2), Decision::undecided, true, "partly decided", "4"},
      {group(4, 3, 0, 4), Decision::rejected, false, "left visible", "4 on 3 pages"},
      {group(2, 1, 2, 0, Handling::pseudonymise), Decision::approved, false, "will be pseudonymised", "2"},
      {group(2, 1, 2, 0), Decision::approved, false, "will be redacted", "2"},
  };
  for (const auto& c : cases) {
    const auto look = ValueRows::look(c.g, "Personal name");
    EXPECT_EQ(look.square, c.square) << c.phrase;
    EXPECT_EQ(look.mixed, c.mixed) << c.phrase;
    // The count is drawn as a warning exactly when the square is mixed, so the table needs no
    // separate column for it.
    EXPECT_EQ(look.countWarns, c.mixed) << c.phrase;
    EXPECT_EQ(look.statePhrase, c.phrase);
    EXPECT_EQ(look.count, c.count) << c.phrase;
    EXPECT_TRUE(look.spokenValue.startsWith(c.phrase)) << c.phrase;
  }
  // An undecided group again, now with a placeholder and two attached boxes, to check the texts
  // that the table leaves out.
  auto g = group(3, 2, 0, 0);
  g.placeholder = "[Person 1]";
  g.attached = 2;
  const auto look = ValueRows::look(g, "Personal name");
  EXPECT_EQ(look.spokenLabel, "Ann Lee, Personal name");
  EXPECT_EQ(look.spokenValue, "not yet decided, 3 occurrences on 2 pages");
  EXPECT_EQ(look.placeholder, QString("[Person 1]"));
  EXPECT_EQ(look.addedByHand, QString("2 added by hand"));
  // With nothing attached the text is missing altogether, rather than reading "0 added by hand".
  EXPECT_FALSE(ValueRows::look(group(1, 1, 0, 0), "x").addedByHand);

  struct Side {
    int step, side;
  };
  // The side grows with the text size step and is held at both ends: -3 gives the same 11 as -1,
  // and 5 the same 18 as 2.
  for (const auto& s : std::vector<Side>{{-3, 11}, {-1, 11}, {0, 12}, {1, 15}, {2, 18}, {5, 18}})
    EXPECT_EQ(ValueRows::squareSide(s.step), s.side) << s.step;
  EXPECT_EQ(ValueRows::actionName(ValueRows::Action::decideAll, kit::Handling::pseudonymise), "Pseudonymise all");
  EXPECT_EQ(ValueRows::actionName(ValueRows::Action::decideAll, kit::Handling::redact), "Redact all");
  EXPECT_EQ(ValueRows::actionName(ValueRows::Action::leaveAll, kit::Handling::redact), "Leave all visible");
  EXPECT_EQ(ValueRows::actionName(ValueRows::Action::showNext, kit::Handling::redact), "Show next occurrence");
}

TEST(ValueRowLook, ActionsDecideEveryOccurrenceAndStep) {
  Harness h;
  // The same address on two pages gives one value with two occurrences, the least that lets
  // showNext move from one to another.
  const auto a = found(PIICategory::emailAddress, "ann@example.org", 0.1);
  const auto b = found(PIICategory::emailAddress, "ann@example.org", 0.2);
  h.review({page(0, {a}), page(1, {b})});
  rebuild(h);
  const auto id = *h.model->entities().entityID(a.id());
  // Sets the handling for this value alone, not for the document. That one exception is what makes
  // the handling switch appear further down.
  h.model->setHandling(kit::Handling::pseudonymise, id);
  h.endEvent();
  // `g` is a copy of the group as it is now. Its counts do not follow later decisions, so it is
  // fetched again after decideAll before `redacted` is read.
  auto g = *h.model->valueGroup(id);
  EXPECT_EQ(ValueRows::actionName(ValueRows::Action::decideAll, g.handling), "Pseudonymise all");
  ValueRows::perform(*h.model, g, ValueRows::Action::decideAll);
  h.endEvent();
  g = *h.model->valueGroup(id);
  EXPECT_EQ(g.redacted, 2) << "still decides every occurrence approved";
  ValueRows::perform(*h.model, g, ValueRows::Action::leaveAll);
  h.endEvent();
  EXPECT_EQ(h.model->valueGroup(id)->left, 2);
  // Clears the selection so that the first showNext has to set one by itself; the second must then
  // land on the other occurrence.
  h.model->setSelection(std::nullopt);
  ValueRows::perform(*h.model, g, ValueRows::Action::showNext);
  ASSERT_TRUE(h.model->selection());
  const auto first = *h.model->selection();
  ValueRows::perform(*h.model, g, ValueRows::Action::showNext);
  EXPECT_NE(*h.model->selection(), first) << "steps on to the next occurrence";

  EXPECT_TRUE(ValueRows::showsHandlingSwitch(*h.model, *h.model->valueGroup(id))) << "hybrid after one choice";
  // Choosing one mode for the whole document ends the mixed handling, and the switch goes away
  // with it.
  h.model->setHandlingMode(kit::HandlingMode::redact);
  h.endEvent();
  EXPECT_FALSE(ValueRows::showsHandlingSwitch(*h.model, *h.model->valueGroup(id)));
}

TEST(ValueList, SectionsFilterAndDrawnAreas) {
  Harness h;
  const auto zoe = found(PIICategory::personalName, "Zoë Müller", 0.1);
  const auto zoe2 = found(PIICategory::personalName, "Zoë Müller", 0.2);
  const auto bob = found(PIICategory::personalName, "Bob Newton", 0.3);
  const auto mail = found(PIICategory::emailAddress, "ann@example.org", 0.4);
  // The two empty pages are there so that a box can be drawn on page index 2, shown to the reader
  // as page 3.
  h.review({page(0, {zoe, zoe2, bob, mail}), page(1, {}), page(2, {})});
  rebuild(h);
  EXPECT_FALSE(ValueRows::showsEmptyState(*h.model));
  const QString personal = CategoryMenu::title(PIICategory::personalName);
  const QString email = CategoryMenu::title(PIICategory::emailAddress);
  // A header counts values, not findings: three personal-name findings give "2", because "Zoë
  // Müller" is found twice. She also comes before "Bob Newton" for that reason.
  EXPECT_EQ(kinds(ValueRows::rows(*h.model)), (QStringList{"# " + personal + " 2", QString::fromUtf8("Zoë Müller"),
                                                           "Bob Newton", "# " + email + " 1", "ann@example.org"}));

  // Two drawn boxes: one named whose category became a personal name on the third page, one
  // unnamed on the first.
  h.model->markArea(2, Rect{0.5, 0.5, 0.1, 0.1});
  h.model->markArea(0, Rect{0.5, 0.7, 0.1, 0.1});
  h.endEvent();
  // The box on page index 2 was drawn first, yet the one on page index 0 comes first here: the
  // list is ordered by page, not by when a box was drawn. `areas` is a local copy, so the ids
  // bound below outlive the model changes that follow.
  const auto areas = h.model->drawnAreas();
  ASSERT_EQ(areas.size(), 2u);
  const auto& [page0, unnamed] = areas[0];
  const auto& [page2, named] = areas[1];
  EXPECT_EQ(page0, 0);
  h.model->nameArea(named, "Signature & stamp");
  // A new category does not move the box up among the personal names. It stays under "Areas you
  // drew" and shows the category in its caption, with page index 2 written as "p. 3".
  h.model->changeCategory({named}, PIICategory::personalName);
  h.endEvent();
  const auto rows = ValueRows::rows(*h.model);
  // Cuts the list at the drawn-box heading, because the value rows above it were checked before
  // the boxes existed.
  const auto tail = kinds(rows).mid(kinds(rows).indexOf("## Areas you drew"));
  EXPECT_EQ(tail, (QStringList{"## Areas you drew", "[] Box on page 1",
                               "[] Signature & stamp | " + personal + QString::fromUtf8(" · p. 3")}));

  struct Case {
    const char* filter;
    ValuesFilter show;
    QStringList values;
  };
  // Filter text is trimmed and compared without case or accents, against the value and against its
  // category's title. The last case has no text and hides the values through the `redacted` choice
  // alone, as none of them has been decided.
  const std::vector<Case> cases = {
      {"zoe muller", ValuesFilter::all, {QString::fromUtf8("Zoë Müller")}},
      {"  EMAIL ", ValuesFilter::all, {"ann@example.org"}},  // the category's name matches
      {"nobody", ValuesFilter::all, {}},
      {"", ValuesFilter::redacted, {}},
  };
  for (const auto& c : cases) {
    h.model->setValuesFilterText(QString::fromUtf8(c.filter));
    h.model->setValuesFilter(c.show);
    QStringList values;
    bool areasShown = false;
    for (const auto& r : ValueRows::rows(*h.model)) {
      if (r.kind == ValueRows::Row::Kind::value) values << r.title;
      if (r.kind == ValueRows::Row::Kind::area) areasShown = true;
    }
    EXPECT_EQ(values, c.values) << c.filter;
    // The drawn boxes depend on the text alone, not on the chosen decision filter: in the last
    // case no value is listed and the boxes are still shown.
    EXPECT_EQ(areasShown, QString::fromUtf8(c.filter).isEmpty()) << "any filter text hides the drawn boxes";
    EXPECT_FALSE(ValueRows::showsEmptyState(*h.model)) << "a filter hiding everything is not the empty state";
  }
  h.model->setValuesFilterText({});
  h.model->setValuesFilter(ValuesFilter::all);
}

TEST(ValueList, EmptyDocumentShowsTheEmptyState) {
  Harness h;
  h.review({page(0, {})});
  rebuild(h);
  EXPECT_TRUE(ValueRows::showsEmptyState(*h.model));
  // No header is left behind either; the list has no rows at all.
  EXPECT_TRUE(ValueRows::rows(*h.model).empty());
}

TEST(ValueMenuItems, ItemsFollowHandlingSpellingsAndDrawnBoxes) {
  Harness h;
  // Spellings that differ in case form one value, hence "Redact All 2" below, but they still count
  // as two spellings, which is what brings up "Split by Spelling".
  const auto a = found(PIICategory::personalName, "Ann Lee", 0.1);
  const auto a2 = found(PIICategory::personalName, "ANN LEE", 0.2);
  const auto only = found(PIICategory::phoneNumber, "+44 20 7946 0000", 0.3);
  // Holds the two characters that a menu title cannot show as they are, `&` and a tab.
  const auto amp = found(PIICategory::personalName, "A & B\tCo", 0.4);
  h.review({page(0, {a, a2, only, amp})});
  rebuild(h);
  const auto ann = *h.model->valueGroup(*h.model->entities().entityID(a.id()));
  const auto phone = *h.model->valueGroup(*h.model->entities().entityID(only.id()));
  QStringList renamed;
  // Stands in for the rename editor and records the id it is called with.
  const auto rename = [&](const std::string& v) { renamed << QString::fromStdString(v); };

  // The plain redacted value with two spellings.
  const auto annMenu = ValueMenu::make(*h.model, ann, rename);
  EXPECT_EQ(outline(annMenu), (QStringList{"Redact All 2", "Leave All 2 Visible", "-", "Pseudonymise Instead", "-",
                                           "Show Next Occurrence", "-", "Merge Into", "Split by Spelling"}))
      << outline(annMenu).join(" | ").toStdString();
  const auto* merge = findEntry(annMenu, "Merge Into");
  ASSERT_NE(merge, nullptr);
  EXPECT_TRUE(merge->enabled);
  // Merging stays within the category, and a value is not offered to itself. "Ann Lee" can
  // therefore go only into "A & B\tCo"; the phone number is left out.
  ASSERT_EQ(merge->children.size(), 1u);
  const auto ampGroup = *h.model->valueGroup(*h.model->entities().entityID(amp.id()));
  EXPECT_EQ(merge->children[0].title, ValueMenu::menuTitle(QString::fromStdString(ampGroup.label)));
  struct Title {
    const char* text;
    const char* title;
  };
  // Qt reads a single `&` in a menu title as the mark of a shortcut letter and a tab as the start
  // of the shortcut column. So `&` is doubled and the tab dropped, while angle brackets pass
  // through unchanged.
  for (const auto& t :
       std::vector<Title>{{"A & B", "A && B"}, {"a\tb", "ab"}, {"<b>x</b>", "<b>x</b>"}, {"&&", "&&&&"}})
    EXPECT_EQ(ValueMenu::menuTitle(QString::fromUtf8(t.text)), QString::fromUtf8(t.title)) << t.text;

  // The only value of its category: nothing to merge into, one spelling, no split.
  const auto phoneMenu = ValueMenu::make(*h.model, phone, rename);
  // The two items behave differently when they have nothing to do: "Merge Into" stays in the menu
  // but disabled, while "Split by Spelling" is left out.
  EXPECT_FALSE(findEntry(phoneMenu, "Merge Into")->enabled);
  EXPECT_EQ(findEntry(phoneMenu, "Split by Spelling"), nullptr);

  // Pseudonymised: both handling items, and the count in the first title.
  h.model->setHandling(kit::Handling::pseudonymise, ann.id);
  h.endEvent();
  // `ann` was copied before the handling changed, so the group is read again; a menu made from the
  // old copy would carry the old handling.
  const auto pseudo = *h.model->valueGroup(ann.id);
  const auto pseudoMenu = ValueMenu::make(*h.model, pseudo, rename);
  EXPECT_EQ(pseudoMenu[0].title, "Pseudonymise All 2");
  ASSERT_NE(findEntry(pseudoMenu, "Redact Instead"), nullptr);
  ASSERT_NE(findEntry(pseudoMenu, QString::fromUtf8("Rename Placeholder…")), nullptr);
  findEntry(pseudoMenu, QString::fromUtf8("Rename Placeholder…"))->trigger();
  // The callback is handed the value's id, not its label or its placeholder.
  EXPECT_EQ(renamed, QStringList{QString::fromStdString(ann.id)});

  // Merging takes the menu's value into the chosen one, never the other way round.
  findEntry(pseudoMenu, "Merge Into")->children[0].trigger();
  h.endEvent();
  EXPECT_FALSE(h.model->valueGroup(ann.id)) << "the menu's value was absorbed";
  EXPECT_EQ(h.undo->undoActionName(), "Merge");
}

TEST(ValueMenuItems, DrawnBoxesGetTheCategorySectionAndManualValuesMergeByCategory) {
  Harness h;
  const std::string manual(kit::ReviewDetectorIDs::manual);
  // Same text and category, so `drawn` and `detected` are two occurrences of one value. Only the
  // first comes from the manual detector, and drawnBoxes() must return that one alone.
  const auto drawn = found(PIICategory::personalName, "Ann Lee", 0.1, manual);
  const auto detected = found(PIICategory::personalName, "Ann Lee", 0.2);
  const auto area = found(PIICategory::manualRedaction, "Stamp text", 0.3, manual);
  std::vector<DetectionResult> many{drawn, detected, area};
  // 45 addresses leave 44 others for any one of them, which is over the limit of 40. Counting from
  // 100 keeps the numbers at three digits, so they sort the same as text and as numbers.
  for (int i = 0; i < 45; ++i)
    many.push_back(found(PIICategory::emailAddress, "p" + std::to_string(100 + i) + "@example.org", 0.4 + i * 0.001));
  many.push_back(found(PIICategory::phoneNumber, "+44 20 7946 0000", 0.5));
  h.review({page(0, many)});
  rebuild(h);
  const auto ann = *h.model->valueGroup(*h.model->entities().entityID(drawn.id()));
  // No rename callback is given, as nothing in this test triggers that item.
  const auto menu = ValueMenu::make(*h.model, ann, {});
  const auto* category = findEntry(menu, "Category");
  ASSERT_NE(category, nullptr);
  EXPECT_EQ(ValueMenu::drawnBoxes(*h.model, ann), (std::vector<calverin::platform::Uuid>{drawn.id()}));
  // The value's present category is the ticked one in the nested list.
  const auto* ticked = findEntry(category->children, CategoryMenu::title(PIICategory::personalName));
  ASSERT_NE(ticked, nullptr);
  EXPECT_TRUE(ticked->checked);

  // Of the 45 other addresses, an address value lists the first 40.
  const auto mail = *h.model->valueGroup(*h.model->entities().entityID(many[3].id()));
  // Index 3 is the first address: the drawn name, the detected name and the stamp text come before
  // it.
  EXPECT_EQ(findEntry(ValueMenu::make(*h.model, mail, {}), "Merge Into")->children.size(), 40u);

  // A manual-redaction value: one nested list per category, by name, each at most 40 long.
  const auto stamp = *h.model->valueGroup(*h.model->entities().entityID(area.id()));
  const auto stampMenu = ValueMenu::make(*h.model, stamp, {});
  const auto* nested = findEntry(stampMenu, "Merge Into");
  ASSERT_NE(nested, nullptr);
  QStringList names;
  for (const auto& sub : nested->children) {
    names << sub.title;
    EXPECT_LE(sub.children.size(), 40u);
  }
  QStringList sorted = names;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(names, sorted);
  // Personal name, email address and phone number. The stamp is the one manual-redaction value, so
  // its own category has nothing to offer.
  EXPECT_EQ(names.size(), 3);
}

TEST(SuggestionBlock, ThreeCardsTheRestCountedAndTheOtherScriptsNote) {
  Harness h;
  std::vector<DetectionResult> names;
  // Five full names, each followed by its surname alone, so that there are more possible links
  // than the three cards can show.
  const char* people[] = {"Margaret Thornton", "Thornton", "Peter Hale", "Hale", "Oliver Crane", "Crane",
                          "Susan Webb",        "Webb",     "Nora Quill", "Quill"};
  double y = 0.05;
  for (const char* p : people) names.push_back(found(PIICategory::personalName, p, y += 0.05));
  // A name in Cyrillic script gets no card; it is there to bring up the note checked below.
  names.push_back(found(PIICategory::personalName, "Иван Петров", y += 0.05));
  h.review({page(0, names)});
  rebuild(h);
  const auto all = h.model->valueSuggestions();
  // The fourth suggestion is read by index further down, so the test must stop here if there are
  // fewer.
  ASSERT_GE(all.size(), 4u);
  auto block = SuggestionCards::block(*h.model);
  EXPECT_EQ(block.cards.size(), 3u);
  // The line counts what the cards leave out, the full number of suggestions less three.
  EXPECT_EQ(block.moreLine, QString::number(all.size() - 3) + " more suggestions after these.");
  ASSERT_TRUE(block.otherScriptsNote);
  EXPECT_EQ(*block.otherScriptsNote,
            "Not linked: names in scripts other than Latin, where the surname cannot be told from the given name.");
  const auto* from = h.model->entities().entity(block.cards[0].suggestion.from);
  ASSERT_NE(from, nullptr);
  EXPECT_EQ(block.cards[0].fromLabel, QString::fromStdString(from->label));

  // Keep Separate drops the first card; the fourth moves up.
  const auto first = block.cards[0].suggestion;
  const auto fourth = all[3];
  SuggestionCards::keepSeparate(*h.model, first);
  block = SuggestionCards::block(*h.model);
  EXPECT_EQ(block.cards[2].suggestion.id, fourth.id);

  // Merge: `from` into `into`, one undo step.
  const auto next = block.cards[0].suggestion;
  SuggestionCards::merge(*h.model, next);
  h.endEvent();
  EXPECT_FALSE(h.model->valueGroup(next.from));
  EXPECT_TRUE(h.model->valueGroup(next.into));
  EXPECT_EQ(h.undo->undoActionName(), "Merge");
}

namespace {
// The model's own sections as "# category count" lines and value labels, the way rows are read.
QStringList sectionsOf(const ReviewModel& model) {
  QStringList out;
  for (const auto& section : model.shownValueGroups()) {
    out << "# " + CategoryMenu::title(section.category) + " " + QString::number(section.groups.size());
    for (const auto& g : section.groups) out << QString::fromStdString(g.label);
  }
  return out;
}
// Writes rows in the format of sectionsOf() so that the two lists can be compared directly. Drawn
// boxes are skipped, since the model's sections do not hold them.
QStringList valueLines(const std::vector<ValueRows::Row>& rows) {
  QStringList out;
  for (const auto& r : rows) {
    if (r.kind == ValueRows::Row::Kind::header) out << "# " + r.title + " " + QString::number(r.count);
    if (r.kind == ValueRows::Row::Kind::value) out << r.title;
  }
  return out;
}
}  // namespace

TEST(ValueList, KeptIndexAgreesWithTheModelAcrossDecisionsAndFilters) {
  Harness h;
  // The name lies on both pages, so its one value draws its occurrences from two pages.
  const auto ann = found(PIICategory::personalName, "Ann Lee", 0.1);
  const auto ann2 = found(PIICategory::personalName, "Ann Lee", 0.15);
  const auto zoe = found(PIICategory::personalName, "Zoë Müller", 0.2);
  const auto bob = found(PIICategory::personalName, "Bob Newton", 0.25);
  const auto mail = found(PIICategory::emailAddress, "ann@example.org", 0.3);
  const auto phone = found(PIICategory::phoneNumber, "020 7946 0000", 0.35);
  const auto iban = found(PIICategory::iban, "GB82 WEST 1234 5698 7654 32", 0.4);
  const auto other = found(PIICategory::longNumericID, "123456789012", 0.45);
  h.review({page(0, {ann, zoe, bob, mail}), page(1, {ann2, phone, iban, other})});
  rebuild(h);
  // Built before the decision and kept to the end of the test: what matters is that this one
  // object stays right without being built again.
  ValueRows::Index kept(*h.model);
  const auto before = kept.rows(*h.model);

  // One decision: the kept index follows, only the decided value's row looks different.
  h.model->decide(zoe.id(), Decision::approved);
  h.endEvent();
  kept.update(*h.model);
  const auto after = kept.rows(*h.model);
  // The loop reads both lists by the same index, so a difference in length has to end the test
  // here.
  ASSERT_EQ(after.size(), before.size());
  int changed = 0;
  for (std::size_t i = 0; i < after.size(); ++i) {
    // sameKey() tells whether two rows stand for the same entry, sameLook() whether they would be
    // drawn alike. A decision may change the second but not the first, or the row would seem to
    // have been replaced.
    EXPECT_TRUE(after[i].sameKey(before[i])) << i;
    if (!after[i].sameLook(before[i])) {
      ++changed;
      EXPECT_EQ(after[i].title, QString::fromUtf8("Zoë Müller"));
      EXPECT_EQ(after[i].group().redacted, 1);
    }
  }
  EXPECT_EQ(changed, 1);

  struct Case {
    const char* filter;
    ValuesFilter show;
  };
  // The cases cover text alone, a decision filter alone and both together, and also a text that
  // matches nothing, where the lists must agree on being empty.
  for (const auto& c : std::vector<Case>{{"", ValuesFilter::all},
                                         {"ann", ValuesFilter::all},
                                         {"  ZOE ", ValuesFilter::all},
                                         {"name", ValuesFilter::all},  // a category's name matches
                                         {"", ValuesFilter::toReview},
                                         {"", ValuesFilter::redacted},
                                         {"e", ValuesFilter::left},
                                         {"zzz", ValuesFilter::all}}) {
    h.model->setValuesFilterText(QString::fromUtf8(c.filter));
    h.model->setValuesFilter(c.show);
    // The expected rows come from the model itself and not from a list written by hand. The kept
    // index and a fresh one must both match it, and the kept one gets no update() between filters,
    // so rows() has to apply the current filter on its own.
    const auto expected = sectionsOf(*h.model);
    EXPECT_EQ(valueLines(kept.rows(*h.model)), expected) << c.filter;
    EXPECT_EQ(valueLines(ValueRows::Index(*h.model).rows(*h.model)), expected) << c.filter;
  }
  h.model->setValuesFilterText({});
  h.model->setValuesFilter(ValuesFilter::all);
}

}  // namespace value_tab_model_tests
