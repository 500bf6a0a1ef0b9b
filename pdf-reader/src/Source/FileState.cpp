#include "calverin/pdfreader/Source/FileState.h"

#include "calverin/pdfreader/Cache/EngineCaches.h"

namespace calverin::pdfreader {

FileState::FileState()
    : token(EngineCaches::nextToken()),
      memo(std::optional<Memo>(Memo{})),
      searched({}),
      parameterCounts({}),
      offsets(std::nullopt) {}

// The shared caches must not keep entries of a state that no reader can reach any more.
FileState::~FileState() { EngineCaches::shared().purge(token); }

}  // namespace calverin::pdfreader
