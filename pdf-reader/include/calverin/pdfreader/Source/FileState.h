#pragma once
// The mutable resolution state of one source reader: the memo of everything resolved during the
// open, and the sets that outlive it. Each part sits behind its own lock; none is ever nested.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "calverin/pdfsyntax/Locked.h"
#include "calverin/pdfsyntax/ObjRef.h"
#include "calverin/pdfsyntax/PDFFailure.h"
#include "calverin/pdfsyntax/PDFStream.h"
#include "calverin/pdfsyntax/ToleranceCounter.h"

namespace calverin::pdfreader {

class FileState {
public:
  struct MemoEntry {
    std::optional<pdf::Node> node;  // the object, or
    pdf::UnreadableReason reason;   // why it could not be read
  };
  struct Memo {
    std::unordered_map<pdf::ObjRef, MemoEntry> nodes;
    std::unordered_map<pdf::ObjRef, pdf::UnreadableReason> containers;
    std::unordered_map<pdf::ObjRef, pdf::ToleranceCounter> containerCounts;
    std::unordered_set<pdf::ObjRef> reported;
    std::unordered_set<pdf::ObjRef> unmeasured;
  };
  using ParameterSite = std::pair<pdf::ObjRef, std::string>;

  FileState();
  ~FileState();
  FileState(const FileState&) = delete;
  FileState& operator=(const FileState&) = delete;

  const std::uint64_t token;
  pdf::Locked<std::optional<Memo>> memo;
  pdf::Locked<std::unordered_set<pdf::ObjRef>> searched;
  pdf::Locked<std::set<ParameterSite>> parameterCounts;
  pdf::Locked<std::optional<std::vector<std::int64_t>>> offsets;
};

}  // namespace calverin::pdfreader
