// The verification record: failing, ordering of check ids, failures and JSON.

#include <gtest/gtest.h>

#include "duzadezi/Model/Verification.h"
#include "duzadezi/Model/ModelJSON.h"

using duzadezi::Verification;
using Check = Verification::Check;

TEST(VerificationResult, FailingReplacesAndSorts) {
  Verification v;
  // Out of order on purpose, so the sorting shows in the result.
  v.checks = {{"V-6", "passed", "a"}, {"V-2", "passed", "b"}, {"V-7", "passed", "c"}, {"V-8", "passed", "d"}};
  v.notExamined = {{"word/media/a.wmf", "why"}};
  Verification f = v.failing("V-7", "new");
  EXPECT_EQ(f.result, Verification::Result::failed);
  // V-7 loses its old result and detail, the others keep theirs, and the list comes back in order
  // of id.
  EXPECT_EQ(f.checks,
            (std::vector<Check>{
                {"V-2", "passed", "b"}, {"V-6", "passed", "a"}, {"V-7", "failed", "new"}, {"V-8", "passed", "d"}}));
  EXPECT_EQ(f.notExamined, v.notExamined);

  // V-3 appears twice and must end up as one failed entry. V-10 belongs after V-3, which a plain
  // string comparison would reverse.
  v.checks = {{"V-10", "passed", ""}, {"V-3", "passed", ""}, {"V-3", "limited", ""}, {"V-0", "passed", ""}};
  f = v.failing("V-3", "x");
  EXPECT_EQ(f.checks, (std::vector<Check>{{"V-0", "passed", ""}, {"V-3", "failed", "x"}, {"V-10", "passed", ""}}));
  // Neither id is in the list, so both are added: R-4 goes ahead of the V ids and V-9 just before
  // V-10.
  f = v.failing("R-4", "y").failing("V-9", "z");
  EXPECT_EQ(f.checks.front().id, "R-4");
  EXPECT_EQ(f.checks[f.checks.size() - 2].id, "V-9");
  EXPECT_EQ(f.checks.back().id, "V-10");
}

TEST(VerificationResult, FailedFailuresAndJSON) {
  Verification failed = Verification::failed("V-1", "the output could not be read back from disk");
  EXPECT_EQ(failed.checks.size(), 1u);
  EXPECT_TRUE(failed.notExamined.empty());

  Verification v;
  v.result = Verification::Result::passedWithLimits;
  v.checks = {
      {"V-1", "passed", "ok"}, {"V-3", "limited", "some"}, {"V-4", "failed", "differs in document.xml (1 line)"}};
  v.notExamined = {{"word/media/a.emf", "picture metadata in this format is not examined"}};
  // A limited check is not a failure.
  EXPECT_EQ(v.failures(), (std::vector<Check>{v.checks[2]}));
  auto json = v.toJSON();
  // The JSON spelling differs from the enumerator name, and reading rejects the latter below.
  EXPECT_EQ(json["result"], "passed_with_limits");
  EXPECT_EQ(Verification::fromJSON(json), v);

  auto wrongCase = json;
  wrongCase["result"] = "passedWithLimits";
  EXPECT_ANY_THROW(Verification::fromJSON(wrongCase));
  auto noChecks = json;
  noChecks.erase("checks");
  EXPECT_ANY_THROW(Verification::fromJSON(noChecks));
  // A check without its detail is refused rather than filled in with an empty one.
  auto badCheck = json;
  badCheck["checks"][0].erase("detail");
  EXPECT_ANY_THROW(Verification::fromJSON(badCheck));
}
