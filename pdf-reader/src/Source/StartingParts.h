#pragma once
// What every way of opening a file starts its reader from: the file's bytes, where its header
// starts, its version, the bytes after its end, the limits, and the cross-reference store found.
#include <utility>

#include "calverin/pdfreader/Source/SourceReader.h"

namespace calverin::pdfreader::support {

template <typename Input>
SourceReader::Parts startingParts(const Input& input, XrefStore store) {
  SourceReader::Parts parts;
  parts.bytes = input.bytes;
  parts.base = input.headerOffset;
  parts.version = input.version;
  parts.trailingBytes = input.trailingBytes;
  parts.limits = input.limits;
  parts.store = std::move(store);
  return parts;
}

}  // namespace calverin::pdfreader::support
