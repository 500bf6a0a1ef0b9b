#pragma once
// How many pages of one document may be drawn and worked on at once: as many as the recognition
// slots keep busy, and no more than the memory set aside for page pixels holds. The count comes
// from the size of the document's largest page, never from how many pages it has.
#include <cstdint>

namespace calverin::kit {

struct PageBudget {
  // Pages drawn beyond the recognition slots: pages are drawn one at a time across the process, so
  // pages drawn ahead keep every slot reading, and a page that takes long to read holds back no
  // slot while the pages after it go on.
  static constexpr std::int64_t drawnAhead = 2;

  // Bytes of page pixels one document's pages in work may hold together.
  std::int64_t bytes = standardBytes();

  // An eighth of the machine's memory, at least 256 MiB and at most 2 GiB.
  static std::int64_t standardBytes();
  // What one page of `pixels` holds while it is read or produced: its bitmap with four bytes a
  // pixel, and as much again four times over for the copies made on the way (grey forms for the
  // recogniser, the filled page, the encoded image).
  static std::int64_t pageBytes(std::int64_t pixels);
  // Pages of at most `largestPagePixels` each that fit: at least one, at most `most`.
  std::int64_t pages(std::int64_t largestPagePixels, std::int64_t most) const;
};

}  // namespace calverin::kit
