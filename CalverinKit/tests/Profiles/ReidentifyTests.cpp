/*
 * Checks the two ends of pseudonym handling with tables of inputs: turning a typed name into a
 * bracketed upper-case placeholder, and finding such placeholders in edited text to put the values
 * back. The name check either returns the placeholder or throws a problem with a kind, so its loop
 * accepts both outcomes.
 */
#include <gtest/gtest.h>

#include "calverin/kit/Profiles/PlaceholderName.h"
#include "calverin/kit/Profiles/Reidentify.h"

namespace reidentify_tests {

using namespace calverin::kit;
using Kind = PlaceholderName::Problem::Kind;

TEST(PlaceholderName, NormalisesOrSaysWhy) {
  struct Case {
    std::string typed;
    std::string placeholder;
    std::optional<Kind> problem;
  };
  // Length comes before the character check and is measured after upper-casing: eleven letters
  // with ten spaces make 21 characters and give tooLong, not characters. Outer brackets and blanks
  // do not count.
  const std::vector<Case> table{
      {"", "", Kind::empty},
      {" \n\t ", "", Kind::empty},
      {"()", "", Kind::empty},
      {"(   )", "", Kind::empty},
      {"client", "(CLIENT)", std::nullopt},
      {" ( client-a ) ", "(CLIENT-A)", std::nullopt},
      {"ABCDEFGHIJKLMNOPQRST", "(ABCDEFGHIJKLMNOPQRST)", std::nullopt},
      {"ABCDEFGHIJKLMNOPQRSTU", "", Kind::tooLong},
      {"a b c d e f g h i j k", "", Kind::tooLong},
      {"ABCDEFGHIJKLMNOPQRS\u00DF", "", Kind::tooLong},  // ß upper-cases to SS
      {"two words", "", Kind::characters},
      {"under_score", "", Kind::characters},
      {"Zo\u00EB", "", Kind::characters},
      {"1ST", "", Kind::characters},
      {"-A", "", Kind::characters},
      {"A-", "(A-)", std::nullopt},
      {"taken", "", Kind::taken},
  };
  // Holds the finished form, so the typed "taken" collides only once it has become "(TAKEN)".
  const std::set<std::string> taken{"(TAKEN)"};
  for (const auto& c : table) {
    try {
      EXPECT_EQ(PlaceholderName::normalised(c.typed, taken), c.placeholder) << c.typed;
      // Fails a row that expects a problem when the call returns normally.
      EXPECT_FALSE(c.problem) << c.typed;
    } catch (const PlaceholderName::Problem& problem) {
      EXPECT_EQ(problem.kind(), c.problem) << c.typed;
    }
  }
  EXPECT_STREQ(PlaceholderName::Problem(Kind::tooLong).what(), "A name has at most 20 characters.");
}

TEST(Reidentify, PutsValuesBackAcrossTheUsualVariations) {
  // For a repeated placeholder the first assignment wins, so "Second" must not appear. "$1" and
  // the backslash must come out literally.
  const std::vector<Pseudonyms::Assignment> assignments{{"(PERSON-3)", "personal_name", "Jane Doe", {}},
                                                        {"(CLIENT-A)", "personal_name", "Acme $1 \\ Ltd", {}},
                                                        {"(ACME-CLIENT-A)", "organisation_name", "Acme Group", {}},
                                                        {"(PERSON-3)", "personal_name", "Second", {}}};
  struct Case {
    std::string text;
    std::string expected;
  };
  // A name ending in a number is also found without brackets; CLIENT-A needs them.
  const std::vector<Case> table{
      {"(PERSON-3)", "Jane Doe"},
      {"[person 3]", "Jane Doe"},
      {"{Person_3}", "Jane Doe"},
      {"( PERSON\u20133 )", "Jane Doe"},
      {"PERSON3 wrote", "Jane Doe wrote"},
      {"PERSON-3)", "Jane Doe)"},
      {"(PERSON-03)", "Jane Doe"},
      {"(PERSON-30)", "(PERSON-30)"},
      {"(PERSON-3)5", "Jane Doe)5"},
      {"XPERSON-3", "XPERSON-3"},
      {"PERSON- 3", "Jane Doe"},
      {"PERSON - 3", "PERSON - 3"},
      {"(client a) and [CLIENT_A] and {clienta}", "Acme $1 \\ Ltd and Acme $1 \\ Ltd and Acme $1 \\ Ltd"},
      {"CLIENT-A", "CLIENT-A"},
      {"(ACME-CLIENT-A)", "Acme Group"},
      {"nothing here", "nothing here"},
      {"(PERSON-9)", "(PERSON-9)"},
      {"(PERSON-\u0663)", "(PERSON-\u0663)"},
  };
  for (const auto& c : table) EXPECT_EQ(Reidentify::restore(c.text, assignments), c.expected) << c.text;
  EXPECT_EQ(Reidentify::restore("(PERSON-3)", {}), "(PERSON-3)");
}

}  // namespace reidentify_tests
