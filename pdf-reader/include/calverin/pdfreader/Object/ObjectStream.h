#pragma once
// The table and the objects of one decoded object stream.
#include <cstdint>
#include <utility>
#include <vector>

#include "calverin/pdfsyntax/Bytes.h"
#include "calverin/pdfsyntax/Fuel.h"
#include "calverin/pdfsyntax/Limits.h"
#include "calverin/pdfsyntax/PDFObject.h"
#include "calverin/pdfsyntax/ToleranceCounter.h"

namespace calverin::pdfreader {

class ObjectStream {
public:
  struct Slot {
    std::uint32_t num = 0;
    std::int64_t offset = 0;  // absolute offset inside data
  };

  // Reads the header of N pairs before First; throws Unreadable(objectStreamHeader).
  ObjectStream(pdf::Bytes data, std::int64_t count, std::int64_t first, const pdf::Limits& limits, pdf::Fuel& fuel);

  const pdf::Bytes& data() const noexcept { return data_; }
  const std::vector<Slot>& objects() const noexcept { return objects_; }

  // The value at an index and its length in bytes.
  std::pair<pdf::PDFObject, std::int64_t> object(std::size_t index, const pdf::Limits& limits, pdf::Fuel& fuel,
                                                 pdf::ToleranceCounter& tolerances) const;

private:
  pdf::Bytes data_;
  std::vector<Slot> objects_;
};

}  // namespace calverin::pdfreader
