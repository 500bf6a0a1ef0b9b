/*
 * Tests a ledger of number ranges used under text prefixes, first in memory and then as a sealed
 * file. Recording takes a start and a count and keeps a first and last number; nextStart, overlaps
 * and forget look the ranges up under the same normalised prefix. The storage tests go through an
 * environment of a temporary folder and an in-memory secret store, where load, save and the delete
 * functions work on a single record. Deleting a prefix rewrites that record, while deleting all
 * removes its key and file.
 */
#include "calverin/kit/Writers/BatesLedger.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <limits>

#include <calverin/kit/Records/Coding.h>
#include <calverin/platform/SecretStore.h>
#include "TempFolder.h"

namespace calverin::kit {
namespace {

namespace fs = std::filesystem;
using Use = BatesLedger::Use;
// The largest number a range can hold, used to reach the overflow checks.
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

const BatesLedger::Date kDay = BatesLedger::Date(std::chrono::seconds(1741478400));  // 2025-03-09

// The order of the members matters: folder is initialised from scratch, and environment from
// secrets and folder, so those must be declared first.
struct Store {
  platform::testing::TempFolder scratch;
  fs::path folder = scratch.path();
  std::shared_ptr<platform::InMemorySecretStore> secrets = std::make_shared<platform::InMemorySecretStore>();
  SealedStore::Environment environment{secrets, folder};
};

TEST(BatesLedger, PrefixesAreTrimmedAndLowerCased) {
  BatesLedger ledger;
  ledger.record("ABC-", 1, 10, kDay);
  // Ten numbers from 1 end at 10, so 11 is next. The result is the larger of that and the
  // requested start, which is why asking for 40 gives 40.
  EXPECT_EQ(ledger.nextStart(" abc-\n", 1), 11);
  EXPECT_EQ(ledger.nextStart("\u00A0ABC-\u2003", 40), 40);
  EXPECT_EQ(BatesLedger::normalisedPrefix(" \u00C9TAT "), "\u00E9tat");
  // A prefix without any uses gives back the requested start.
  EXPECT_EQ(ledger.nextStart("other", 7), 7);
}

TEST(BatesLedger, NextStartAndOverlaps) {
  BatesLedger ledger;
  ledger.record("abc", 1, 10, kDay);
  // 15 numbers from 11 run to 25, so the next free one is 26.
  ledger.record("abc", 11, 15, kDay);
  EXPECT_EQ(ledger.nextStart("abc", 1), 26);
  EXPECT_EQ(ledger.nextStart("abc", 40), 40);

  // Leaves 11 to 20 free between the ranges 1 to 10 and 21 to 30.
  BatesLedger gaps;
  gaps.record("p", 1, 10, kDay);
  gaps.record("p", 21, 10, kDay);
  struct Case {
    std::int64_t start, count;
    std::vector<std::int64_t> firsts;
  };
  // 11+10 covers 11 to 20 and fits the gap exactly; 10+3 touches only the number 10; 5+21 reaches
  // 25 and meets both ranges. A count of zero or less overlaps nothing. 30+kMax would run past the
  // largest integer, yet must still meet the range that ends at 30.
  for (const Case& c :
       std::vector<Case>{{11, 10, {}}, {10, 3, {1}}, {5, 21, {1, 21}}, {1, 0, {}}, {1, -3, {}}, {30, kMax, {21}}}) {
    std::vector<std::int64_t> firsts;
    for (const Use& use : gaps.overlaps("P", c.start, c.count)) firsts.push_back(use.first);
    EXPECT_EQ(firsts, c.firsts) << c.start << "+" << c.count;
  }
  EXPECT_TRUE(gaps.overlaps("none", 1, 100).empty());
}

TEST(BatesLedger, RecordingKeepsEverythingAndRefusesWhatDoesNotFit) {
  BatesLedger ledger;
  // A count of zero or less leaves no trace, not even an empty entry for the prefix, or the
  // comparison with a new ledger would fail.
  ledger.record("x", 5, 0, kDay);
  ledger.record("x", 5, -2, kDay);
  EXPECT_EQ(ledger, BatesLedger{});
  ledger.record("x", 5, 3, kDay);
  // The same range recorded twice is kept twice, and forget returns the number of uses it removed,
  // here 2.
  ledger.record("x", 5, 3, kDay);
  EXPECT_EQ(ledger.uses.at("x"), (std::vector<Use>{{5, 7, kDay}, {5, 7, kDay}}));
  EXPECT_EQ(ledger.forget(" X "), 2);
  EXPECT_EQ(ledger.forget("x"), 0);

  const BatesLedger before = ledger;
  // The last number would be kMax + 1. The check has to come before anything is stored, so that
  // the ledger stays unchanged.
  EXPECT_THROW(ledger.record("x", kMax, 2, kDay), BatesLedgerError);
  EXPECT_THROW(ledger.record("x", kMax - 5, kMax, kDay), BatesLedgerError);
  EXPECT_EQ(ledger, before);  // nothing recorded
  // A single number at kMax still fits, but there is no number after it, so nextStart throws
  // instead of wrapping round.
  ledger.record("x", kMax, 1, kDay);
  EXPECT_THROW((void)ledger.nextStart("x", 1), BatesLedgerError);
}

TEST(BatesLedger, PrefixList) {
  BatesLedger ledger;
  EXPECT_TRUE(ledger.prefixes().empty());
  ledger.record("b", 1, 1, kDay);
  ledger.record("a", 1, 1, kDay);
  // Blanks trim to the empty prefix, which is an entry like the others and sorts first.
  ledger.record("  ", 1, 4, kDay);
  EXPECT_EQ(ledger.prefixes(), (std::vector<std::string>{"", "a", "b"}));
  EXPECT_EQ(ledger.nextStart("", 1), 5);
}

TEST(BatesLedger, StoredFormDecodesStrictly) {
  BatesLedger ledger;
  ledger.record("ABC-", 3, 2, kDay);
  const auto text = ledger.json();
  // The range is stored by its last number (3 + 2 - 1 = 4), and the date in seconds since the
  // start of 2001: 1741478400 - 978307200 = 763171200.
  EXPECT_EQ(text, R"({"uses":{"abc-":[{"date":763171200.0,"first":3,"last":4}]}})");
  EXPECT_EQ(BatesLedger::fromJSON(text), ledger);
  for (const char* bad :
       {"{}", R"({"uses":[]})", R"({"uses":{"a":[{"first":1,"last":2}]}})", R"({"uses":{"a":[{"first":1,"date":0}]}})",
        R"({"uses":{"a":[{"first":"1","last":2,"date":0}]}})", R"({"uses":{"a":[{"first":1,"last":2,"date":"now"}]}})",
        "not json"}) {
    // A missing field, a wrong type and text that is not JSON end in the same error type; no
    // default is filled in.
    EXPECT_THROW(BatesLedger::fromJSON(bad), DecodingError) << bad;
  }
}

TEST(BatesLedger, SealedOnDiskUnderProductions) {
  Store s;
  EXPECT_EQ(BatesLedger::load(s.environment), BatesLedger{});
  EXPECT_EQ(BatesLedger::fileDate(s.environment), std::nullopt);
  BatesLedger ledger;
  ledger.record("ABC-", 1, 10, kDay);
  ledger.save(s.environment);
  const fs::path file = s.folder / "Productions" / "ledger.resume";
  ASSERT_TRUE(fs::exists(file));
  EXPECT_EQ(BatesLedger::load(s.environment), ledger);
  EXPECT_TRUE(BatesLedger::fileDate(s.environment).has_value());
  std::ifstream in(file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes.find("abc-"), std::string::npos);  // sealed, not readable

  // Only the entry is reported as deleted, since the file and its key stay in use for the other
  // prefixes.
  const auto receipt = BatesLedger::deletePrefix("abc-", s.environment);
  EXPECT_EQ(receipt.kind, DeletionReceipt::Kind::batesPrefix);
  EXPECT_EQ(receipt.items, (std::vector<DeletionReceipt::Item>{{DeletionReceipt::Item::Part::entry, true}}));
  EXPECT_FALSE(receipt.count);
  EXPECT_FALSE(receipt.signature);
  EXPECT_TRUE(BatesLedger::load(s.environment).uses.empty());
  EXPECT_TRUE(BatesLedger::deletePrefix("never", s.environment).allDeleted());

  const auto all = BatesLedger::deleteAll(s.environment);
  EXPECT_EQ(all.kind, DeletionReceipt::Kind::batesLedger);
  EXPECT_EQ(all.items, (std::vector<DeletionReceipt::Item>{{DeletionReceipt::Item::Part::key, true},
                                                           {DeletionReceipt::Item::Part::file, true}}));
  EXPECT_FALSE(fs::exists(file));
  EXPECT_TRUE(BatesLedger::deleteAll(s.environment).allDeleted());  // nothing stored
}

TEST(BatesLedger, DeletingAPrefixWithNothingStoredWritesAnEmptyLedger) {
  Store s;
  // The ledger is loaded, changed and saved even when nothing was stored, so the call creates both
  // the file and its key.
  EXPECT_TRUE(BatesLedger::deletePrefix("abc", s.environment).allDeleted());
  EXPECT_TRUE(fs::exists(s.folder / "Productions" / "ledger.resume"));
  EXPECT_TRUE(s.secrets->get(BatesLedger::service, BatesLedger::recordID).has_value());
}

TEST(BatesLedger, DamagedRecordThrowsAndIsLeftAsItWas) {
  Store s;
  BatesLedger ledger;
  ledger.record("a", 1, 1, kDay);
  ledger.save(s.environment);
  const fs::path file = s.folder / "Productions" / "ledger.resume";
  {
    // Opening for both reading and writing keeps the content, so only one byte is replaced;
    // writing alone would empty the file. The block closes the stream, and so flushes it, before
    // the file is read again.
    std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(14);
    f.put('\x55');
  }
  const auto damaged = fs::file_size(file);
  EXPECT_ANY_THROW(BatesLedger::load(s.environment));
  // The delete has to load the ledger first, and must fail there. Saving an empty ledger over the
  // damaged one would give a shorter file, which the size comparison would show.
  EXPECT_ANY_THROW(BatesLedger::deletePrefix("a", s.environment));
  EXPECT_EQ(fs::file_size(file), damaged);
}

}  // namespace
}  // namespace calverin::kit
