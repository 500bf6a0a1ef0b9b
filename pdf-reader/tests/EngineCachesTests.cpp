/*
 * Checks the cost accounting and eviction of a least-recently-used cache, and the purging of
 * cached objects by token. insert takes the value, its cost and then the key, an order that is
 * easy to mix up when all three are integers. Object cache keys pair a token with an object
 * reference, so the same reference can be held once per token.
 */
#include <gtest/gtest.h>

#include <string>

#include "calverin/pdfreader/Cache/EngineCaches.h"
#include "calverin/pdfreader/Cache/LRU.h"

using namespace calverin::pdfreader;
using calverin::pdf::Node;
using calverin::pdf::ObjRef;
using calverin::pdf::PDFObject;

TEST(LRUTests, OverBudgetValueIsRefusedAndDropsOldEntry) {
  LRU<int, std::string> cache(100);
  cache.insert("old", 10, 1);
  cache.insert("huge", 101, 1);
  EXPECT_FALSE(cache.value(1).has_value());
  EXPECT_EQ(cache.total(), 0);
}

TEST(LRUTests, HitProtectsEntryFromEviction) {
  LRU<char, int> cache(100);
  cache.insert(1, 40, 'A');
  cache.insert(2, 40, 'B');
  // This read makes A the most recent entry. Adding C would bring the total to 120, so B goes and
  // 80 remains.
  ASSERT_TRUE(cache.value('A').has_value());
  cache.insert(3, 40, 'C');
  EXPECT_TRUE(cache.contains('A'));
  EXPECT_FALSE(cache.contains('B'));
  EXPECT_TRUE(cache.contains('C'));
  EXPECT_EQ(cache.total(), 80);
}

TEST(LRUTests, ReplacingKeyAdjustsTotal) {
  LRU<int, int> cache(100);
  cache.insert(1, 30, 7);
  cache.insert(2, 50, 7);
  EXPECT_EQ(cache.total(), 50);
  EXPECT_EQ(cache.value(7), 2);
  EXPECT_EQ(cache.size(), 1u);
}

TEST(LRUTests, BudgetIsClampedAndEvicts) {
  LRU<int, int> cache(100);
  cache.insert(1, 60, 1);
  // A negative budget becomes 0 and empties the cache; a later 1,000 is cut to the 100 given at
  // construction.
  cache.setBudget(-5);
  EXPECT_EQ(cache.budget(), 0);
  EXPECT_EQ(cache.size(), 0u);
  cache.setBudget(1'000);
  EXPECT_EQ(cache.budget(), 100);
}

TEST(EngineCachesTests, PurgeRemovesOnlyOneToken) {
  EngineCaches caches;
  const ObjRef ref{5, 0};
  caches.objects.withLock([&](EngineCaches::ObjectCache& c) {
    c.insert(Node(PDFObject::integer(1)), 80, CacheKey{1, ref});
    c.insert(Node(PDFObject::integer(2)), 80, CacheKey{2, ref});
  });
  caches.purge(1);
  caches.objects.withLock([&](EngineCaches::ObjectCache& c) {
    EXPECT_FALSE(c.contains(CacheKey{1, ref}));
    ASSERT_TRUE(c.contains(CacheKey{2, ref}));
    EXPECT_EQ(std::get<PDFObject>(*c.value(CacheKey{2, ref})), PDFObject::integer(2));
  });
  const auto a = EngineCaches::nextToken();
  const auto b = EngineCaches::nextToken();
  EXPECT_GT(b, a);
}
