/*
 * Checks how approved values become bracketed labels such as "(PERSON-1)": numbering by prefix,
 * names chosen by the caller, labels supplied by a function, the JSON form, and which labels can
 * be drawn. Values go in as a list of entities; the constructor walks it in order, keeps one
 * counter per prefix and records an assignment for each value that gets a label. Order therefore
 * decides the numbers, and labels are looked up afterwards by entity id.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <map>
#include <string_view>

#include "../Review/ReviewFixtures.h"
#include "calverin/kit/Profiles/Pseudonyms.h"
#include "calverin/kit/Review/Coding.h"

using namespace calverin::kit;
using calverin::detect::PIICategory;

namespace {

// The label is the last spelling in the set's byte order. Capitals sort before small letters, so
// {"Jane", "JANE"} is held as JANE, Jane and the label becomes "Jane".
EntityIndex::Entity value(const std::string& id, PIICategory category, std::set<std::string> spellings,
                          std::optional<bool> approved = true) {
  EntityIndex::Entity e;
  e.id = id;
  e.category = category;
  e.spellings = std::move(spellings);
  e.label = e.spellings.empty() ? "" : *e.spellings.rbegin();
  e.approved = approved;
  return e;
}

}  // namespace

TEST(Pseudonyms, NumbersPerKindInOrder) {
  EXPECT_EQ(Pseudonyms(std::vector<EntityIndex::Entity>{}), Pseudonyms());
  EXPECT_FALSE(Pseudonyms().label("x"));
  // Nine values give five assignments. The face without spellings, the undecided value, the
  // rejected one and the second "p1" get none and use up no number.
  const std::vector<EntityIndex::Entity> values{value("p1", PIICategory::personalName, {"Jane", "JANE"}),
                                                value("p2", PIICategory::personalName, {"Bob"}),
                                                value("e1", PIICategory::emailAddress, {"a@b.org"}),
                                                value("i1", PIICategory::iban, {"GB29"}),
                                                value("c1", PIICategory::cardExpiry, {"01/29"}),
                                                value("face", PIICategory::face, {}),
                                                value("u", PIICategory::personalName, {"Undecided"}, std::nullopt),
                                                value("r", PIICategory::personalName, {"Rejected"}, false),
                                                value("p1", PIICategory::personalName, {"Again"})};
  const Pseudonyms p(values);
  EXPECT_EQ(p.label("p1"), "(PERSON-1)");
  EXPECT_EQ(p.label("p2"), "(PERSON-2)");
  EXPECT_EQ(p.label("e1"), "(EMAIL-1)");
  // The prefix, not the category, owns the counter: an IBAN is counted under ACCOUNT, as a credit
  // card would be.
  EXPECT_EQ(p.label("i1"), "(ACCOUNT-1)");
  EXPECT_EQ(p.label("c1"), "(ITEM-1)");
  EXPECT_FALSE(p.label("face"));
  EXPECT_FALSE(p.label("u"));
  EXPECT_FALSE(p.label("r"));
  ASSERT_EQ(p.assignments.size(), 5u);
  // The value is the entity's label, while the spellings keep the order of the set.
  EXPECT_EQ(p.assignments[0], (Pseudonyms::Assignment{"(PERSON-1)", "personal_name", "Jane", {"JANE", "Jane"}}));
  EXPECT_EQ(nlohmann::json(p.assignments[0]).dump(),
            R"j({"category":"personal_name","label":"(PERSON-1)","spellings":["JANE","Jane"],"value":"Jane"})j");
  EXPECT_EQ(nlohmann::json(p.assignments[0]).get<Pseudonyms::Assignment>(), p.assignments[0]);
  // A missing "spellings" member is an error; it is not read as an empty list.
  EXPECT_THROW((void)nlohmann::json::parse(R"({"label":"x","category":"y","value":"z"})").get<Pseudonyms::Assignment>(),
               DecodingError);

  // Calling assign directly skips the constructor's selection, so the face that got no label above
  // gets one here.
  Pseudonyms single;
  single.assign(value("face", PIICategory::face, {}));
  EXPECT_EQ(single.label("face"), "(ITEM-1)");
  EXPECT_TRUE(single.assignments[0].spellings.empty());
}

TEST(Pseudonyms, CustomNamesAndPlaceholderFunctions) {
  const std::vector<EntityIndex::Entity> people{value("A", PIICategory::personalName, {"Ann"}),
                                                value("B", PIICategory::personalName, {"Ben"}),
                                                value("C", PIICategory::personalName, {"Cy"})};
  auto all = [](const EntityIndex::Entity&) { return true; };
  // Custom names are reserved before numbering. B takes 1, C would take 2 but finds it reserved
  // for A and moves on to 3, which is where the counter ends.
  const Pseudonyms named(people, all, {{"A", "(PERSON-2)"}}, nullptr);
  EXPECT_EQ(named.label("A"), "(PERSON-2)");
  EXPECT_EQ(named.label("B"), "(PERSON-1)");
  EXPECT_EQ(named.label("C"), "(PERSON-3)");
  EXPECT_EQ(named.counters.at("PERSON"), 3);

  // Two values may share a custom name; it is not made unique.
  const Pseudonyms twice(people, all, {{"A", "(Client)"}, {"B", "(Client)"}}, nullptr);
  EXPECT_EQ(twice.label("A"), "(Client)");
  EXPECT_EQ(twice.label("B"), "(Client)");

  std::vector<std::vector<std::string>> asked;
  // With a placeholder function the custom names are ignored and nothing is reserved. A gets what
  // the function returns; B gets nullopt and falls back to the counter, which still starts at 1.
  const Pseudonyms functional(
      {value("A", PIICategory::personalName, {"Ann", "ANN", "ann"}), value("B", PIICategory::personalName, {"Ben"})},
      all, {{"A", "(ignored)"}},
      [&](PIICategory, const std::vector<std::string>& variants) -> std::optional<std::string> {
        asked.push_back(variants);
        if (variants[0] == "ann") return std::string("(PERSON-1)");
        return std::nullopt;
      });
  EXPECT_TRUE(functional.reserved.empty());
  EXPECT_EQ(functional.label("A"), "(PERSON-1)");
  EXPECT_EQ(functional.label("B"), "(PERSON-1)");  // nothing prevents it
  // The function sees the entity's own label first, here "ann", then the other spellings in set
  // order.
  EXPECT_EQ(asked[0], (std::vector<std::string>{"ann", "ANN", "Ann"}));
}

TEST(Pseudonyms, DrawableLabels) {
  // Only the label matters for this check, so the other members stay empty.
  auto labelled = [](std::string label) { return std::vector<Pseudonyms::Assignment>{{std::move(label), "", "", {}}}; };
  EXPECT_TRUE(Pseudonyms::labelsAreDrawable({}));
  EXPECT_TRUE(Pseudonyms::labelsAreDrawable(labelled("(PERSON-12)")));
  EXPECT_TRUE(Pseudonyms::labelsAreDrawable(labelled("(the client.)")));
  // One character outside the drawable set, an accented letter or a slash, is enough to refuse the
  // whole list.
  EXPECT_FALSE(Pseudonyms::labelsAreDrawable(labelled("(Zoë)")));
  EXPECT_FALSE(Pseudonyms::labelsAreDrawable(labelled("(a/b)")));
}

// Every category's placeholder prefix: the named ones below, "ITEM" for every other category.
TEST(Pseudonyms, PrefixOfEveryCategory) {
  using C = PIICategory;
  const std::map<PIICategory, std::string_view> named{
      {C::personalName, "PERSON"},
      {C::organisationName, "ORG"},
      {C::emailAddress, "EMAIL"},
      {C::phoneNumber, "PHONE"},
      {C::postalAddress, "ADDRESS"},
      {C::streetAddress, "ADDRESS"},
      {C::creditCard, "ACCOUNT"},
      {C::iban, "ACCOUNT"},
      {C::sortCode, "ACCOUNT"},
      {C::niNumber, "ID"},
      {C::ssn, "ID"},
      {C::idNumber, "ID"},
      {C::twNationalID, "ID"},
      {C::hkID, "ID"},
      {C::cnResidentID, "ID"},
      {C::twARC, "ID"},
      {C::myNRIC, "ID"},
      {C::egNationalID, "ID"},
      {C::dateOfBirth, "DOB"},
  };
  for (PIICategory c : calverin::detect::allPIICategories()) {
    // A category that is given a prefix of its own must be added to the table above, or this loop
    // expects "ITEM" for it.
    const auto found = named.find(c);
    EXPECT_EQ(Pseudonyms::prefix(c), found == named.end() ? "ITEM" : found->second) << calverin::detect::caseName(c);
  }
}
