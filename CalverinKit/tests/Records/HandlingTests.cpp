/*
 * Checks how a document decides between redacting and pseudonymising a value, and how that state
 * changes and is stored. A single mode applies one handling throughout, while hybrid mode looks at
 * the choice for the value, then the rule, then the default. Choosing or absorbing a different
 * handling moves a single mode to hybrid, and the mode left behind supplies the new default.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "calverin/kit/Records/Coding.h"
#include "calverin/kit/Records/Handling.h"

using namespace calverin::kit;

TEST(HandlingState, ValuesWithoutTextAreAlwaysRedacted) {
  HandlingState pseudonymise(HandlingMode::pseudonymise);
  EXPECT_EQ(pseudonymise.handling("face#1", false, std::nullopt), Handling::redact);
  // Choice, rule and default all ask for a pseudonym here, and the missing text still overrides
  // them.
  HandlingState hybrid(HandlingMode::hybrid, Handling::pseudonymise, {{"face#1", Handling::pseudonymise}});
  EXPECT_EQ(hybrid.handling("face#1", false, Handling::pseudonymise), Handling::redact);
}

TEST(HandlingState, PrecedenceInSingleAndHybridModes) {
  HandlingState state(HandlingMode::redact);
  // Written straight into the map, because choose() would switch the mode to hybrid and the single
  // mode could not be tested.
  state.chosen["v"] = Handling::pseudonymise;
  EXPECT_EQ(state.handling("v", true, Handling::pseudonymise), Handling::redact);
  state.setMode(HandlingMode::hybrid);
  EXPECT_EQ(state.hybridDefault, Handling::redact);
  EXPECT_EQ(state.handling("v", true, Handling::redact), Handling::pseudonymise);        // choice beats rule
  EXPECT_EQ(state.handling("w", true, Handling::pseudonymise), Handling::pseudonymise);  // rule beats default
  EXPECT_EQ(state.handling("w", true, std::nullopt), Handling::redact);                  // default
}

TEST(HandlingState, ChoicesAndRulesTurnTheDocumentHybrid) {
  HandlingState redact(HandlingMode::redact);
  // The result tells whether the mode changed, not whether the choice was stored: this one returns
  // false and is kept all the same.
  EXPECT_FALSE(redact.choose(Handling::redact, "a"));
  EXPECT_EQ(redact.mode, HandlingMode::redact);
  EXPECT_EQ(redact.chosen.at("a"), Handling::redact);
  EXPECT_TRUE(redact.choose(Handling::pseudonymise, "b"));
  EXPECT_EQ(redact.mode, HandlingMode::hybrid);
  EXPECT_EQ(redact.hybridDefault, Handling::redact);

  HandlingState state(HandlingMode::pseudonymise);
  state.chosen["x"] = Handling::redact;
  state.setMode(HandlingMode::hybrid);
  EXPECT_EQ(state.hybridDefault, Handling::pseudonymise);
  // Going back to a single mode keeps the choices, so they apply again on the next switch to
  // hybrid. The default does not survive: it is taken anew from the mode being left, here redact
  // instead of the earlier pseudonymise.
  state.setMode(HandlingMode::redact);
  EXPECT_EQ(state.chosen.size(), 1u);
  state.setMode(HandlingMode::hybrid);
  EXPECT_EQ(state.hybridDefault, Handling::redact);
  EXPECT_EQ(state.handling("x", true, std::nullopt), Handling::redact);

  HandlingState absorbing(HandlingMode::redact);
  // An empty list changes nothing; one handling that differs from the mode is enough to turn it
  // hybrid.
  EXPECT_FALSE(absorbing.absorb({}));
  EXPECT_FALSE(absorbing.absorb({Handling::redact, Handling::redact}));
  EXPECT_TRUE(absorbing.absorb({Handling::redact, Handling::pseudonymise}));
  EXPECT_FALSE(absorbing.absorb({Handling::pseudonymise}));  // already hybrid
  EXPECT_EQ(HandlingState(HandlingMode::hybrid).hybridDefault, Handling::redact);

  HandlingState pruned(HandlingMode::hybrid, Handling::redact,
                       {{"a", Handling::redact}, {"b", Handling::pseudonymise}});
  // Keeps the choices whose keys are listed. "c" has no choice and gains none.
  pruned.prune({"b", "c"});
  EXPECT_EQ(pruned.chosen, (std::map<std::string, Handling>{{"b", Handling::pseudonymise}}));
}

TEST(HandlingState, JSONFormAndStrictReading) {
  EXPECT_EQ(nlohmann::json(HandlingState(HandlingMode::redact)).dump(),
            R"({"chosen":{},"hybridDefault":"redact","mode":"redact"})");
  HandlingState state(HandlingMode::hybrid, Handling::pseudonymise, {{"personal_name|jane", Handling::redact}});
  EXPECT_EQ(nlohmann::json(state).get<HandlingState>(), state);
  // A missing "chosen" is an error, not an empty map.
  EXPECT_THROW((void)nlohmann::json::parse(R"({"mode":"redact","hybridDefault":"redact"})").get<HandlingState>(),
               DecodingError);
  EXPECT_THROW((void)nlohmann::json::parse(R"({"mode":"pseudonymize","hybridDefault":"redact","chosen":{}})")
                   .get<HandlingState>(),
               DecodingError);
  EXPECT_EQ(handlingModeFromRaw("hybrid"), HandlingMode::hybrid);
  // Unknown spellings and other capitals give no value rather than a nearby match.
  EXPECT_FALSE(handlingFromRaw("pseudonymize"));
  EXPECT_EQ(undecidedPolicyFromRaw("leaveVisible"), UndecidedPolicy::leaveVisible);
  EXPECT_FALSE(undecidedPolicyFromRaw("leavevisible"));
  EXPECT_EQ(allHandlingModes[0], HandlingMode::redact);
  EXPECT_EQ(allHandlingModes[2], HandlingMode::hybrid);
}
