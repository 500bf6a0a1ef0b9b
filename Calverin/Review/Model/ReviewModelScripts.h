#pragma once
// The pages whose recognised words lie in scripts the recognition languages do not cover. Reads
// only the pages' words, so a load can work it out off the main thread.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace calverin::app {

class ReviewUnit;

std::vector<std::int64_t> pagesInOtherScripts(const std::vector<std::shared_ptr<ReviewUnit>>& units,
                                              const std::vector<std::string>& languages);

}  // namespace calverin::app
