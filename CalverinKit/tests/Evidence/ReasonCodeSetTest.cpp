/*
 * Follows a reason-code set through validation, label choice, JSON and fingerprint, the record a
 * report keeps of it, and storage on disk. The helpers build a small set with id "set-1", which
 * tests then bend to reach one rule. The fingerprint links the parts: a set hashes its canonical
 * JSON, Python recomputes that hash from the written file, and the report record must carry the
 * same value. Tests that touch the disk use their own temporary folder, and the Python check needs
 * /usr/bin/python3.
 */
#include "EvidenceTestSupport.h"

#include <calverin/kit/Evidence/ReasonCodeSet.h>

#include <gtest/gtest.h>

namespace calverin::kit {
namespace {

using Kind = ReasonCodeSet::Problem::Kind;
namespace fs = std::filesystem;

// The default English label keeps a code from being reported as unlabelled, so a test sees only
// the problem it sets up.
ReasonCode code(std::string c, std::map<std::string, std::string> labels = {{"en", "Label"}}) {
  return {std::move(c), std::move(labels), std::nullopt};
}

ReasonCodeSet set(std::vector<ReasonCode> codes) { return {"set-1", "Set", "1", "Somewhere", false, std::move(codes)}; }

TEST(ReasonCodeSetTest, ValidatesInFixedOrder) {
  auto duplicates = set({code("A"), code("A"), code("B")}).problems();
  ASSERT_EQ(duplicates.size(), 1u);
  // "A" occurs twice in the set but is named once in the problem.
  EXPECT_EQ(duplicates[0], (ReasonCodeSet::Problem{Kind::duplicateCodes, {"A"}}));

  ReasonCodeSet empty = set({});
  empty.id.clear();
  // Clearing the jurisdiction adds no problem of its own: the count below stays at two, for the
  // identifier and the missing codes.
  empty.jurisdiction.clear();
  const auto two = empty.problems();
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0].kind, Kind::missingIdentifier);
  EXPECT_EQ(two[1].kind, Kind::noCodes);

  // Four of the eight codes hold a character outside ASCII, which matches the count of undrawable
  // ones; spaces, dots, brackets, underscores and hyphens in the others pass. X has two labels but
  // both are empty, so it is unlabelled, while Y passes with a single French one.
  const auto mixed = set({code("Art 5.1 (b)"), code("b_1-2"), code("\u00A75"), code("a\u00A0b"), code("caf\u00E9"),
                          code("e\u0301"), code("X", {{"en", ""}, {"nl", ""}}), code("Y", {{"fr", "ok"}})})
                         .problems();
  ASSERT_EQ(mixed.size(), 2u);
  EXPECT_EQ(mixed[0].kind, Kind::undrawable);
  EXPECT_EQ(mixed[0].codes.size(), 4u);
  EXPECT_EQ(mixed[1], (ReasonCodeSet::Problem{Kind::unlabelled, {"X"}}));
  EXPECT_EQ(ReasonCodeSet::Problem({Kind::noCodes, {}}).description(), "The set contains no codes.");
}

TEST(ReasonCodeSetTest, ChoosesLabelsByLanguage) {
  ReasonCode c{"5.1", {{"nl", "Privacy"}, {"en", "Privacy EN"}, {"fr", ""}}, std::nullopt};
  // A region falls back to its base language, so "nl-BE" finds "nl".
  EXPECT_EQ(c.label("nl-BE"), "Privacy");
  EXPECT_EQ(c.label("de"), "Privacy EN");
  // A label that exists but is empty is returned as it is; only an absent language falls back to
  // English, and then to the code itself.
  EXPECT_EQ(c.label("fr"), "");
  EXPECT_EQ(ReasonCode({"5.1", {{"nl", "x"}}, std::nullopt}).label("de"), "5.1");
  EXPECT_FALSE(c.explanation("nl").has_value());
  ReasonCode e{"5.1", {}, std::map<std::string, std::string>{{"en", "Why"}}};
  EXPECT_EQ(e.explanation("nl"), "Why");
}

TEST(ReasonCodeSetTest, FingerprintMatchesPythonCanonicalJSON) {
  testing::TempDir dir;
  // The texts hold the characters on which JSON writers tend to differ: quotes, a slash, a
  // newline, a tab, a control character and non-ASCII letters. One different escape would change
  // the bytes and so the hash.
  ReasonCodeSet s{"nl-woo",
                  "Woo \u2014 \"test\" / slash",
                  "2",
                  "Nederland",
                  true,
                  {{"5.1.2e",
                    {{"nl", "Persoonlijke levenssfeer \u00E9\u4E2D"}, {"en", "Privacy"}},
                    std::map<std::string, std::string>{{"nl", "Line\nbreak\ttab\u0001"}}},
                   {"10", {{"en", "Ten"}}, std::nullopt}}};
  s.write(dir.path / "set.json");
  const auto result = testing::run(
      "/usr/bin/python3 -c \"import json,hashlib,sys;o=json.load(open(sys.argv[1],encoding='utf-8'));"
      "print(hashlib.sha256(json.dumps(o,sort_keys=True,separators=(',',':'),ensure_ascii=False).encode('utf-8'))."
      "hexdigest())\" " +
      testing::quoted(dir.path / "set.json"));
  ASSERT_EQ(result.status, 0) << result.output;
  // Python's print adds the newline.
  EXPECT_EQ(result.output, s.sha256() + "\n");
  EXPECT_EQ(ReasonCodeSet::read(dir.path / "set.json"), s);
  // Layout and key order of the file do not matter; the order of codes does.
  EXPECT_EQ(ReasonCodeSet::fromJSON(s.compactJSON()).sha256(), s.sha256());
  // Sorting keys reorders objects but not arrays, so swapping two codes must give another
  // fingerprint.
  ReasonCodeSet reordered = s;
  std::swap(reordered.codes[0], reordered.codes[1]);
  EXPECT_NE(reordered.sha256(), s.sha256());
  EXPECT_EQ(s.prettyJSON().find("\\/"), std::string::npos);
}

TEST(ReasonCodeSetTest, EncodingFailureThrowsInsteadOfHashingNothing) {
  ReasonCodeSet s = set({code("A")});
  // The byte 0xFF cannot occur in valid UTF-8, so the name cannot be encoded as JSON.
  s.name = "bad \xFF utf8";
  EXPECT_THROW(s.sha256(), ReasonCodeSetError);
}

TEST(ReasonCodeSetTest, ReadsStrictly) {
  // This input lacks isTemplate, and the last one below has a number as version; both are refused.
  // Unknown keys, a null explanation and a code with no labels are accepted.
  EXPECT_THROW(ReasonCodeSet::fromJSON(R"({"id":"a","name":"b","version":"1","jurisdiction":"c","codes":[]})"),
               ReasonCodeSetError);
  const auto s = ReasonCodeSet::fromJSON(
      R"({"id":"a","name":"b","version":"1","jurisdiction":"c","isTemplate":false,"extra":1,
          "codes":[{"code":"X","labels":{},"explanations":null}]})");
  EXPECT_FALSE(s.codes[0].explanations.has_value());
  EXPECT_THROW(
      ReasonCodeSet::fromJSON(R"({"id":"a","name":"b","version":1,"jurisdiction":"c","isTemplate":false,"codes":[]})"),
      ReasonCodeSetError);
}

TEST(ReasonCodeSetTest, RecordsOnlySetsThatAccountForEveryCode) {
  const ReasonCodeSet s = set({code("B")});
  // The static form takes the set as a pointer, where null means no set was chosen. That is fine
  // as long as no box has a code.
  EXPECT_FALSE(ReasonCodeSet::reportRecord(nullptr, {std::nullopt, std::nullopt}).has_value());
  try {
    // Both "Z" and "A" are missing, yet the exception names "A", so the result does not follow the
    // order of the boxes.
    ReasonCodeSet::reportRecord(nullptr, {"Z", std::nullopt, "A"});
    FAIL();
  } catch (const ReasonCodeSet::CodeNotInSet& e) {
    EXPECT_EQ(e, ReasonCodeSet::CodeNotInSet("A", std::nullopt));
  }
  // With a set but no codes in use there is nothing to record either.
  EXPECT_FALSE(s.reportRecord({std::nullopt}).has_value());
  try {
    s.reportRecord({"B", "A"});
    FAIL();
  } catch (const ReasonCodeSet::CodeNotInSet& e) {
    EXPECT_EQ(e.code(), "A");
    EXPECT_EQ(e.setID(), "set-1");
    EXPECT_EQ(std::string(e.what()),
              "The reason code \u201CA\u201D is not in the set \u201Cset-1\u201D. A report can name only one set, so "
              "every box has to take its code from it.");
  }
  const auto record = s.reportRecord({"B", "B"});
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(record->sha256, s.sha256());
  EXPECT_EQ(record->isTemplate, false);
}

TEST(ReasonCodeSetTest, BlankTemplateIsValid) {
  const auto t = ReasonCodeSet::blankTemplate("United Kingdom");
  EXPECT_EQ(t.id, "united kingdom-draft");
  EXPECT_EQ(t.name, "United Kingdom \u2014 draft");
  EXPECT_TRUE(t.isTemplate);
  EXPECT_TRUE(t.problems().empty());
}

TEST(ReasonCodeSetTest, StoreNamesOnlySafeIdentifiers) {
  testing::TempDir dir;
  ReasonCodeSet s = set({code("A")});
  // Covers climbing out of the folder, hidden files, an empty name, both path separators and a
  // space. The accepted id further down shows that inner dots, hyphens and underscores are
  // allowed.
  for (const char* bad : {"../../evil", ".hidden", "", "a/b", "a\\b", "x y"}) {
    s.id = bad;
    EXPECT_THROW(s.storePath(dir.path), ReasonCodeSetError) << bad;
  }
  s.id = std::string(65, 'a');
  EXPECT_THROW(s.storePath(dir.path), ReasonCodeSetError);
  s.id = "nl-woo_2.1";
  EXPECT_EQ(s.storePath(dir.path), dir.path / "nl-woo_2.1.json");
}

TEST(ReasonCodeSetTest, LoadsFoldersInNameOrderAndFailsOnOneBadFile) {
  testing::TempDir dir;
  set({code("A")}).write(dir.path / "b.json");
  ReasonCodeSet second = set({code("B")});
  second.id = "a";
  second.write(dir.path / "a.json");
  // Neither this file nor notes.txt is loaded: the extension must be exactly ".json". If it were
  // read, its content would make the call throw.
  testing::writeFile(dir.path / "c.JSON", "not json");
  testing::writeFile(dir.path / "notes.txt", "x");
  const auto sets = ReasonCodeSet::loadFolder(dir.path);
  ASSERT_EQ(sets.size(), 2u);
  EXPECT_EQ(sets[0].id, "a");
  // Valid JSON without the required fields. One such file fails the whole folder instead of being
  // skipped.
  testing::writeFile(dir.path / "c.json", "{}");
  EXPECT_THROW(ReasonCodeSet::loadFolder(dir.path), ReasonCodeSetError);
}

TEST(ReasonCodeSetTest, ShippedSetsReadAndAreValid) {
  const auto sets = ReasonCodeSet::shipped();
  ASSERT_GE(sets.size(), 2u);
  for (const auto& s : sets) {
    EXPECT_TRUE(s.problems().empty()) << s.id;
    EXPECT_TRUE(ReasonCodeSet::isSafeFileID(s.id)) << s.id;
  }
}

}  // namespace
}  // namespace calverin::kit
