#pragma once
// Process-wide caches shared by every opened PDF: parsed objects, decoded object streams and
// decoded content. Keys carry the token of the file's resolution state, so files never see
// each other's entries, and a file's entries leave when its state is released.
#include <cstdint>
#include <memory>

#include "calverin/pdfreader/Cache/LRU.h"
#include "calverin/pdfsyntax/Bytes.h"
#include "calverin/pdfsyntax/Locked.h"
#include "calverin/pdfsyntax/ObjRef.h"
#include "calverin/pdfsyntax/PDFStream.h"

namespace calverin::pdfreader {

class ObjectStream;

struct CacheKey {
  std::uint64_t token = 0;
  pdf::ObjRef ref;
  friend bool operator==(const CacheKey&, const CacheKey&) = default;
};

struct CacheKeyHash {
  std::size_t operator()(const CacheKey& key) const noexcept {
    return std::hash<std::uint64_t>{}(key.token) * 31 ^ std::hash<pdf::ObjRef>{}(key.ref);
  }
};

class EngineCaches {
public:
  static constexpr std::int64_t objectsBudget = 33'554'432;
  static constexpr std::int64_t objectStreamsBudget = 67'108'864;
  static constexpr std::int64_t contentBudget = 33'554'432;

  using ObjectCache = LRU<CacheKey, pdf::Node, CacheKeyHash>;
  using ObjectStreamCache = LRU<CacheKey, std::shared_ptr<const ObjectStream>, CacheKeyHash>;
  using ContentCache = LRU<CacheKey, std::shared_ptr<const pdf::Bytes>, CacheKeyHash>;

  EngineCaches();
  static EngineCaches& shared();

  pdf::Locked<ObjectCache> objects;
  pdf::Locked<ObjectStreamCache> objectStreams;
  pdf::Locked<ContentCache> content;

  void purge(std::uint64_t token);
  void setBudgetsForTests(std::int64_t bytes);
  void empty();

  // The next resolution-state token: 1 for the first, never repeated in a process.
  static std::uint64_t nextToken();
};

}  // namespace calverin::pdfreader
