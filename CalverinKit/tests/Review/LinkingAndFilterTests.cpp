#include <gtest/gtest.h>

#include <algorithm>

#include "ReviewFixtures.h"
#include "calverin/kit/Review/EntityFilter.h"
#include "calverin/kit/Review/NameLinking.h"

using namespace calverin::kit;
using calverin::detect::PIICategory;
using Ground = NameLinking::Suggestion::Ground;

namespace {
std::vector<NameLinking::Suggestion> names(std::vector<std::string> labels) {
  std::vector<NameLinking::Named> named;
  for (auto& l : labels) named.push_back({l, l});
  return NameLinking::suggestions(named);
}
}  // namespace

TEST(NameLinking, SplitsNames) {
  using P = NameLinking::Parts;
  EXPECT_EQ(NameLinking::parts("van der Berg"), (P{{}, "van der Berg"}));
  EXPECT_EQ(NameLinking::parts("Jan van der Berg"), (P{{"Jan"}, "van der Berg"}));
  EXPECT_EQ(NameLinking::parts("Berg, Jan"), (P{{"Jan"}, "Berg"}));
  EXPECT_EQ(NameLinking::parts("Jan Berg"), (P{{"Jan"}, "Berg"}));
  EXPECT_EQ(NameLinking::parts("de Wit, Anna"), (P{{"Anna"}, "Wit"}));
  EXPECT_EQ(NameLinking::parts("Dr.J.Smith"), (P{{"J"}, "Smith"}));
  EXPECT_EQ(NameLinking::parts("Dr Smith"), (P{{}, "Smith"}));
  EXPECT_FALSE(NameLinking::parts("Dr"));
  EXPECT_FALSE(NameLinking::parts("Иван Петров"));
  EXPECT_TRUE(NameLinking::parts("Nguy\u1EC5n V\u0103n"));
  EXPECT_EQ(NameLinking::cleaned("Dr.J.Smith"), "Dr J Smith");
  EXPECT_EQ(NameLinking::cleaned("  \"O'Neil-Smith\", "), "O'Neil-Smith");
  EXPECT_EQ(labelsBeyondLatin({"John", "Ἀλέξανδρος", "1234", "Lê"}), (std::vector<std::string>{"Ἀλέξανδρος", "1234"}));
}

TEST(NameLinking, SuggestsAndExplains) {
  auto s = names({"J. Smith", "John Smith"});
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].from, "J. Smith");
  EXPECT_EQ(s[0].ground, Ground::initialAndSurname);
  EXPECT_EQ(s[0].id, "J. Smith\u2192John Smith");
  EXPECT_EQ(s[0].explanation("J. Smith", "John Smith"),
            "\u201CJ. Smith\u201D could be \u201CJohn Smith\u201D \u2014 same surname, and the initial agrees.");

  s = names({"Smith", "John Smith"});
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].ground, Ground::surnameOnly);

  s = names({"Smith, John", "John Smith"});
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].from, "John Smith");
  EXPECT_EQ(s[0].ground, Ground::sameNameWrittenDifferently);

  EXPECT_TRUE(names({"John Smith", "JOHN SMITH"}).empty());

  s = names({"J. Smith", "Jane Smith", "John Smith"});
  ASSERT_EQ(s.size(), 2u);
  for (const auto& one : s) {
    EXPECT_EQ(one.from, "J. Smith");
    EXPECT_EQ(one.othersWithSameSurname, 1);
  }
  EXPECT_EQ(s[0].explanation("J. Smith", "Jane Smith"),
            "\u201CJ. Smith\u201D could be \u201CJane Smith\u201D \u2014 same surname, and the initial agrees. 1 other "
            "name in this set shares that surname, so check before merging.");
  EXPECT_TRUE(names({"Иван Петров", "И. Петров"}).empty());
  EXPECT_EQ(NameLinking::groundRank(Ground::partOfLongerValue), 9);
  EXPECT_EQ(suggestionGroundFromRaw("surnameOnly"), Ground::surnameOnly);
}

TEST(FragmentLinking, SuggestsTheTightestContainerOnThePage) {
  using namespace calverin::kit::testing;
  EntityIndex index;
  auto street = finding(PIICategory::streetAddress, "12 High Street");
  auto longer = finding(PIICategory::postalAddress, "12 High Street, Leeds LS1");
  auto fragment = finding(PIICategory::streetAddress, "High");
  auto two = finding(PIICategory::streetAddress, "Hi");
  auto person = finding(PIICategory::personalName, "High");
  index.add({{0, street}, {0, longer}, {0, fragment}, {0, two}, {0, person}, {1, fragment}, {1, street}}, "d", "d");
  auto s = FragmentLinking::suggestions(index.entities);
  std::vector<std::string> ids;
  for (auto& one : s) ids.push_back(one.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"fragment|street_address|12highstreet|postal_address|12highstreet,leedsls1",
                                           "fragment|street_address|high|street_address|12highstreet"}));
  EXPECT_EQ(s[1].ground, Ground::partOfLongerValue);
  EXPECT_EQ(s[1].othersWithSameSurname, 0);
}

TEST(EntityFilter, MatchesByTextCategoryDecisionAndDocument) {
  using namespace calverin::kit::testing;
  EntityIndex index;
  index.add({{0, name("Jane Doe")}, {0, finding(PIICategory::face, std::nullopt)}}, "A", "a");
  index.add({{0, finding(PIICategory::organisationName, "Jane Doe")}}, "B", "b");
  const auto& jane = *index.entity("personal_name|janedoe");
  const auto& face = *std::find_if(index.entities.begin(), index.entities.end(),
                                   [](const auto& e) { return e.category == PIICategory::face; });
  EntityFilter filter;
  EXPECT_FALSE(filter.isActive());
  EXPECT_TRUE(filter.matches(jane));
  filter.text = "   ";
  EXPECT_TRUE(filter.isActive());
  EXPECT_TRUE(filter.matches(jane));
  for (const char* text : {"jane", "JANE", "janë", " Jane ", "ne do"}) {
    filter.text = text;
    EXPECT_TRUE(filter.matches(jane)) << text;
    EXPECT_FALSE(filter.matches(face)) << text;
  }
  filter = EntityFilter{};
  filter.documentID = "B";
  EXPECT_FALSE(filter.matches(jane));
  filter = EntityFilter{};
  filter.decision = EntityFilter::Decision::leftVisible;
  EXPECT_FALSE(filter.matches(jane));
  index.setApproved(false, "personal_name|janedoe");
  EXPECT_TRUE(filter.matches(*index.entity("personal_name|janedoe")));
  filter.decision = EntityFilter::Decision::undecided;
  EXPECT_FALSE(filter.matches(*index.entity("personal_name|janedoe")));
  filter.decision = EntityFilter::Decision::all;
  filter.category = PIICategory::organisationName;
  EXPECT_FALSE(filter.matches(*index.entity("personal_name|janedoe")));
  EXPECT_EQ(entityFilterDecisionFromRaw("leftVisible"), EntityFilter::Decision::leftVisible);
  EXPECT_FALSE(entityFilterDecisionFromRaw("LeftVisible"));
}
