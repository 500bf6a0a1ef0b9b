/*
 * Exercises Mapping, which hands out numbered placeholders for typed entities and keeps the
 * spellings that belong to them. The tests fill a Mapping through add and addTerms, or write to
 * its entities directly when a state is needed that those calls would not give, and then check the
 * entity list, pairs, isConsistent and the JSON form. Entities are addressed by index throughout,
 * so the order of creation is part of what is tested. Numbers must also survive merging and
 * encoding, because later calls to add depend on them.
 */
#include "duzadezi/Pseudonymize.h"

#include <gtest/gtest.h>

#include <limits>

using duzadezi::Mapping;
using duzadezi::MappingDecodeError;

namespace {

// Builds a whole entity so that a test can compare placeholder, type and spellings in one equality
// check.
Mapping::Entity entity(std::string placeholder, std::string type, std::vector<std::string> variants) {
  return {std::move(placeholder), std::move(type), std::move(variants)};
}

}  // namespace

TEST(Mapping, PlaceholderKeepsTypeAsGiven) {
  // The type is copied unchanged here; upper-casing happens in add.
  EXPECT_EQ(Mapping::placeholder("PERSON", 1), "(PERSON-1)");
  EXPECT_EQ(Mapping::placeholder("org", 12), "(org-12)");
}

TEST(Mapping, AddJoinsSpellingsIgnoringCaseWithinOneType) {
  Mapping m;
  EXPECT_EQ(m.add("PERSON", {"Jane Doe"}), "(PERSON-1)");
  // Both the type and the spelling differ only in case, so nothing is appended and the first
  // spelling stays as stored.
  EXPECT_EQ(m.add("person", {"jane doe"}), "(PERSON-1)");
  ASSERT_EQ(m.entities.size(), 1u);
  EXPECT_EQ(m.entities[0].variants, std::vector<std::string>{"Jane Doe"});

  // The match is the second spelling in the list, so add has to look at the whole list before it
  // decides to create an entity.
  EXPECT_EQ(m.add("PERSON", {"J. Doe", "Jane Doe"}), "(PERSON-1)");
  EXPECT_EQ(m.entities[0].variants, (std::vector<std::string>{"Jane Doe", "J. Doe"}));
  EXPECT_TRUE(m.isConsistent());

  // Another type never joins, even with the same spelling.
  EXPECT_EQ(m.add("ORG", {"Jane Doe"}), "(ORG-1)");
  ASSERT_EQ(m.entities.size(), 2u);
  EXPECT_EQ(m.entities[1], entity("(ORG-1)", "ORG", {"Jane Doe"}));
  // The same spelling now leads to two placeholders, which breaks consistency even though the
  // types differ.
  EXPECT_FALSE(m.isConsistent());
}

TEST(Mapping, AddUpperCasesTypeWithFullMappingAndComparesCanonically) {
  Mapping m;
  // One letter becomes two here (ß to SS), which a character-by-character upper-casing could not
  // produce.
  EXPECT_EQ(m.add("straße", {"x"}), "(STRASSE-1)");
  // "é" precomposed and decomposed are one spelling.
  m.add("PERSON", {"Ren\xC3\xA9"});
  // Case and composition differ at once: C3 A9 is a single é, while CC 81 is an accent that
  // combines with the E before it. The stored form remains the first one.
  EXPECT_EQ(m.add("PERSON", {"RENE\xCC\x81", "other"}), "(PERSON-1)");
  EXPECT_EQ(m.entities[1].variants, (std::vector<std::string>{"Ren\xC3\xA9", "other"}));
}

TEST(Mapping, SpellingsOfOneCallAreCountedAsTheyAreAppended) {
  Mapping m;
  m.add("PERSON", {"Ann"});
  // "ANNIE" is dropped because "Annie" was appended a moment earlier in the same call. Comparing
  // only with the spellings held before the call would keep both.
  m.add("PERSON", {"ann", "Annie", "ANNIE"});
  EXPECT_EQ(m.entities[0].variants, (std::vector<std::string>{"Ann", "Annie"}));
  // A new entity keeps its spellings as given, duplicates included.
  m.add("PERSON", {"Bob", "BOB"});
  EXPECT_EQ(m.entities[1].variants, (std::vector<std::string>{"Bob", "BOB"}));
  EXPECT_FALSE(m.isConsistent());
}

TEST(Mapping, SpellingsAreTrimmedOfSpacesButNotLineBreaks) {
  Mapping m;
  // The no-break space (C2 A0) is trimmed like a space or tab, and spellings left empty are
  // dropped.
  m.add("ORG", {"  Acme  ", "", " \t\xC2\xA0 ", "\nLine"});
  EXPECT_EQ(m.entities[0].variants, (std::vector<std::string>{"Acme", "\nLine"}));
}

TEST(Mapping, EmptySpellingListStillCreatesAnEntity) {
  Mapping m;
  // The blank spelling is trimmed away, yet an entity is created and uses up number 1. The next
  // empty list gets number 2, as two entities without spellings have nothing to join on.
  EXPECT_EQ(m.add("ORG", {" "}), "(ORG-1)");
  EXPECT_EQ(m.add("ORG", {}), "(ORG-2)");
  EXPECT_TRUE(m.entities[1].variants.empty());
}

TEST(Mapping, NumbersFollowTheHighestInUse) {
  struct Case {
    std::vector<std::string> existing;
    std::string expected;
  };
  // The next number is the highest valid one of the same type plus one, so the gap between 1 and 3
  // is not filled. Suffixes that are empty, not numeric or beyond the signed 64-bit range count
  // for nothing.
  const std::vector<Case> cases = {
      {{"(PERSON-1)", "(PERSON-3)"}, "(PERSON-4)"},
      {{"(PERSON-x)"}, "(PERSON-1)"},
      {{"(PERSON-2)", "(PERSON-)"}, "(PERSON-3)"},
      {{"(PERSON-9223372036854775808)", "(PERSON-5)"}, "(PERSON-6)"},  // out of range: ignored
      {{"(ORG-7)"}, "(PERSON-1)"},
  };
  for (const Case& c : cases) {
    Mapping m;
    for (const std::string& p : c.existing) {
      // For "(PERSON-1)" the dash is at index 7, so six characters from index 1 give "PERSON".
      std::string type = p.substr(1, p.find('-') - 1);
      m.entities.push_back(entity(p, type, {p + "v"}));
    }
    EXPECT_EQ(m.add("PERSON", {"new"}), c.expected) << c.existing.front();
  }
}

TEST(Mapping, NumberNeverWrapsRound) {
  Mapping m;
  m.entities.push_back(entity("(ID-1)", "ID", {"a"}));
  // This is the largest signed 64-bit value, so highest plus one would overflow. The free number 2
  // is given instead.
  m.entities.push_back(entity("(ID-9223372036854775807)", "ID", {"b"}));
  EXPECT_EQ(m.add("ID", {"c"}), "(ID-2)");
  EXPECT_TRUE(m.isConsistent());
}

// A merged number stood for a value in earlier documents: a new value never
// receives it, and the emptied entity keeps the mapping consistent.
TEST(Mapping, MergeNeverFreesANumber) {
  Mapping m;
  m.add("PERSON", {"Jane"});
  m.add("PERSON", {"Janet", "jane"});  // joins (PERSON-1)
  m.add("PERSON", {"J. D."});
  ASSERT_EQ(m.entities.size(), 2u);
  // The first argument is emptied into the second. The emptied entity keeps its place, so 2 still
  // counts as used and the next new person gets 3.
  m.merge("(PERSON-2)", "(PERSON-1)");
  ASSERT_EQ(m.entities.size(), 2u);
  EXPECT_EQ(m.entities[0], entity("(PERSON-1)", "PERSON", {"Jane", "Janet", "J. D."}));
  EXPECT_EQ(m.entities[1], entity("(PERSON-2)", "PERSON", {}));
  EXPECT_TRUE(m.isConsistent());
  EXPECT_EQ(m.add("PERSON", {"Other"}), "(PERSON-3)");
  // The emptied entity must survive encoding too, or a reloaded mapping could hand out its number
  // again.
  EXPECT_EQ(Mapping::decoded(m.encoded()), m);
}

TEST(Mapping, ImpossibleMergesChangeNothing) {
  Mapping m;
  m.add("PERSON", {"Jane"});
  m.add("ORG", {"Acme"});
  m.add("PERSON", {"Bob", "jane"});  // joins (PERSON-1)
  const Mapping before = m;
  // The four calls cover different types, an entity merged into itself, an unknown source and an
  // unknown target.
  m.merge("(PERSON-1)", "(ORG-1)");
  m.merge("(PERSON-1)", "(PERSON-1)");
  m.merge("(PERSON-9)", "(PERSON-1)");
  m.merge("(PERSON-1)", "(PERSON-9)");
  EXPECT_EQ(m, before);
}

TEST(Mapping, MergeSkipsSpellingsAlreadyHeld) {
  Mapping m;
  m.add("PERSON", {"Jane", "J."});
  m.add("PERSON", {"JANE D"});
  // Set directly so that the target already holds "j.", which equals the source's "J." when case
  // is ignored. Only "Jane" is carried over, but the source is still emptied.
  m.entities[1].variants = {"JANE D", "j.", "Jay"};
  m.add("ORG", {"Acme"});
  m.merge("(PERSON-1)", "(PERSON-2)");
  ASSERT_EQ(m.entities.size(), 3u);
  EXPECT_EQ(m.entities[0], entity("(PERSON-1)", "PERSON", {}));
  EXPECT_EQ(m.entities[1], entity("(PERSON-2)", "PERSON", {"JANE D", "j.", "Jay", "Jane"}));
  EXPECT_EQ(m.entities[2].placeholder, "(ORG-1)");
}

TEST(Mapping, TermsFile) {
  Mapping m;
  // The sample ends its lines in every way the parser must accept: CR LF, CR, LF, vertical tab,
  // form feed, U+0085, U+2028 and U+2029.
  m.addTerms(
      "# clients\r\n"
      "person: Jane Doe | J. Doe\r\n"
      "\r\n"
      "   \r\n"
      "Acme Ltd\r"
      "NAME : x\n"
      "ORG:\x0B"
      "  # indented comment\f"
      "Person:jane doe|Janie||\xC2\x85"
      "url: http://x.test/a:b\xE2\x80\xA8"
      "T1: y\xE2\x80\xA9"
      ":z");
  // A prefix such as "NAME ", "T1" or an empty one is no type, so the whole line becomes a TERM.
  // Only the first colon splits, which keeps the URL whole, and "ORG:" alone gives an entity
  // without spellings. The later "Person" line joins the first entity and adds just "Janie".
  const std::vector<Mapping::Entity> expected = {
      entity("(PERSON-1)", "PERSON", {"Jane Doe", "J. Doe", "Janie"}),
      entity("(TERM-1)", "TERM", {"Acme Ltd"}),
      entity("(TERM-2)", "TERM", {"NAME : x"}),
      entity("(ORG-1)", "ORG", {}),
      entity("(URL-1)", "URL", {"http://x.test/a:b"}),
      entity("(TERM-3)", "TERM", {"T1: y"}),
      entity("(TERM-4)", "TERM", {":z"}),
  };
  EXPECT_EQ(m.entities, expected);
}

TEST(Mapping, PairsAreLongestFirstAndStable) {
  Mapping m;
  m.add("PERSON", {"Jo", "Johanna"});
  m.add("PERSON", {"Joe"});
  m.add("ORG", {"Ab", "Cd"});
  // Replacing "Jo" first would break up "Johanna", hence longest first. The three two-letter
  // values keep their entity order.
  const std::vector<Mapping::Pair> expected = {
      {"Johanna", "(PERSON-1)"}, {"Joe", "(PERSON-2)"}, {"Jo", "(PERSON-1)"}, {"Ab", "(ORG-1)"}, {"Cd", "(ORG-1)"},
  };
  EXPECT_EQ(m.pairs(), expected);
}

TEST(Mapping, PairsCountUserPerceivedCharacters) {
  Mapping m;
  m.add("TERM", {"abc"});
  m.add("TERM", {"e\xCC\x81\xCC\x81\xCC\x81\xCC\x81"});                             // one character, five scalars
  m.add("TERM", {"\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB\xF0\x9F\x91\xA9"});  // two characters
  // Bytes would rank these 15, 9 and 3 and put "abc" last, and scalars would do so too (4, 5 and
  // 3). Counted as perceived characters they are 2, 1 and 3, so "abc" leads.
  const auto pairs = m.pairs();
  ASSERT_EQ(pairs.size(), 3u);
  EXPECT_EQ(pairs[0].value, "abc");
  EXPECT_EQ(pairs[1].placeholder, "(TERM-3)");
  EXPECT_EQ(pairs[2].placeholder, "(TERM-2)");
}

TEST(Mapping, ConsistencyNeedsUniquePlaceholders) {
  Mapping m;
  // Written directly, since add would number the second entity differently. The spellings differ,
  // so the shared placeholder alone causes the failure.
  m.entities = {entity("(A-1)", "A", {"x"}), entity("(A-1)", "A", {"y"})};
  EXPECT_FALSE(m.isConsistent());
  m.entities[1].placeholder = "(A-2)";
  EXPECT_TRUE(m.isConsistent());
  EXPECT_TRUE(Mapping().isConsistent());
}

TEST(MappingJSON, RoundTrip) {
  Mapping m;
  // Covers quotes that need escaping, non-ASCII letters and an entity with no spellings.
  m.addTerms("PERSON: Jane Doe | J. Doe\nORG: Acme \"Holdings\" | Ünïcødé\nTERM:");
  const std::string text = m.encoded();
  EXPECT_EQ(Mapping::decoded(text), m);
  const nlohmann::json j = nlohmann::json::parse(text);
  ASSERT_TRUE(j.is_object());
  // The two size checks pin the format: an added key would fail here even though decoding ignores
  // unknown keys.
  EXPECT_EQ(j.size(), 1u);
  const auto& first = j.at("entities").at(0);
  EXPECT_EQ(first.size(), 3u);
  EXPECT_EQ(first.at("placeholder"), "(PERSON-1)");
  EXPECT_EQ(first.at("type"), "PERSON");
  EXPECT_EQ(first.at("variants"), nlohmann::json::array({"Jane Doe", "J. Doe"}));
  EXPECT_EQ(j.get<Mapping>(), m);
  EXPECT_EQ(Mapping::decoded(R"J({"entities":[]})J"), Mapping());
}

TEST(MappingJSON, KeyOrderAndExtraKeysDoNotMatter) {
  const Mapping m =
      Mapping::decoded(R"J({"other":1,"entities":[{"variants":["a"],"type":"T","placeholder":"(T-1)","note":null}]})J");
  ASSERT_EQ(m.entities.size(), 1u);
  EXPECT_EQ(m.entities[0], entity("(T-1)", "T", {"a"}));
}

TEST(MappingJSON, StrictDecoding) {
  // The first two texts fail to parse. The others, up to the last, are valid JSON of the wrong
  // shape: a key missing, or a value of another type, which must not be converted. The last holds
  // a byte that is not valid UTF-8.
  const std::vector<std::string> bad = {
      "",
      "not json",
      "[]",
      "{}",
      R"J({"entities":{}})J",
      R"J({"entities":[1]})J",
      R"J({"entities":[{"type":"T","variants":[]}]})J",
      R"J({"entities":[{"placeholder":"(T-1)","variants":[]}]})J",
      R"J({"entities":[{"placeholder":"(T-1)","type":"T"}]})J",
      R"J({"entities":[{"placeholder":1,"type":"T","variants":[]}]})J",
      R"J({"entities":[{"placeholder":"(T-1)","type":null,"variants":[]}]})J",
      R"J({"entities":[{"placeholder":"(T-1)","type":"T","variants":"a"}]})J",
      R"J({"entities":[{"placeholder":"(T-1)","type":"T","variants":["a",2]}]})J",
      "{\"entities\":[{\"placeholder\":\"(T-1)\",\"type\":\"T\",\"variants\":[\"\xFF\"]}]}",
  };
  for (const std::string& text : bad) {
    // Parse errors and shape errors must both arrive as this one type, so a caller needs no
    // handler for the JSON library's own exceptions.
    EXPECT_THROW(Mapping::decoded(text), MappingDecodeError) << text;
  }
  EXPECT_THROW(Mapping::fromJSON(nlohmann::json::parse(R"J({"entities":null})J")), MappingDecodeError);
}
