/*
 * Keeps three caches, for objects, object streams and content, each behind its own lock and with
 * its own budget, and hands out one shared instance. Cache keys carry a token: nextToken makes a
 * fresh one, and purge drops whatever is stored under one. Operations that touch all three lock
 * them one after another, so another thread can see one cache already changed and the next not
 * yet.
 */
#include "calverin/pdfreader/Cache/EngineCaches.h"

#include "calverin/pdfreader/Object/ObjectStream.h"

namespace calverin::pdfreader {

EngineCaches::EngineCaches()
    : objects(ObjectCache(objectsBudget)),
      objectStreams(ObjectStreamCache(objectStreamsBudget)),
      content(ContentCache(contentBudget)) {}

EngineCaches& EngineCaches::shared() {
  // Never destroyed: pool work that outlives main may still look things up while statics go.
  static EngineCaches* const caches = new EngineCaches;
  return *caches;
}

void EngineCaches::purge(std::uint64_t token) {
  auto hasToken = [token](const CacheKey& key) { return key.token == token; };
  objects.withLock([&](ObjectCache& c) { c.removeIf(hasToken); });
  objectStreams.withLock([&](ObjectStreamCache& c) { c.removeIf(hasToken); });
  content.withLock([&](ContentCache& c) { c.removeIf(hasToken); });
}

void EngineCaches::setBudgetsForTests(std::int64_t bytes) {
  objects.withLock([&](ObjectCache& c) { c.setBudget(bytes); });
  objectStreams.withLock([&](ObjectStreamCache& c) { c.setBudget(bytes); });
  content.withLock([&](ContentCache& c) { c.setBudget(bytes); });
}

void EngineCaches::empty() {
  objects.withLock([](ObjectCache& c) { c.empty(); });
  objectStreams.withLock([](ObjectStreamCache& c) { c.empty(); });
  content.withLock([](ContentCache& c) { c.empty(); });
}

// The increment happens under the lock and comes before the return, so the first token is 1 and
// two threads can't get the same one.
std::uint64_t EngineCaches::nextToken() {
  static pdf::Locked<std::uint64_t> counter(0);
  return counter.withLock([](std::uint64_t& value) { return ++value; });
}

}  // namespace calverin::pdfreader
