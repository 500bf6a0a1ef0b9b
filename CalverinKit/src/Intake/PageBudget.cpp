/*
 * Sizes the memory for drawn pages as an eighth of physical memory, held between 256 MiB and 2
 * GiB, and turns a byte budget into a page count at 16 bytes a pixel.
 */
#include <calverin/kit/Intake/PageBudget.h>

#include <unistd.h>

#include <algorithm>
#include <limits>

namespace calverin::kit {

std::int64_t PageBudget::standardBytes() {
  constexpr std::int64_t least = std::int64_t{256} << 20, most = std::int64_t{2} << 30;
  const long pages = sysconf(_SC_PHYS_PAGES), size = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || size <= 0) return least;
  const std::int64_t memory = static_cast<std::int64_t>(pages) * static_cast<std::int64_t>(size);
  return std::clamp(memory / 8, least, most);
}

std::int64_t PageBudget::pageBytes(std::int64_t pixels) {
  constexpr std::int64_t perPixel = 4 * 4;
  if (pixels <= 0) return 0;
  // Saturates rather than overflows; pages() then divides to 0 and its clamp still grants one
  // page.
  if (pixels > std::numeric_limits<std::int64_t>::max() / perPixel) return std::numeric_limits<std::int64_t>::max();
  return pixels * perPixel;
}

std::int64_t PageBudget::pages(std::int64_t largestPagePixels, std::int64_t most) const {
  most = std::max<std::int64_t>(most, 1);
  const std::int64_t page = pageBytes(largestPagePixels);
  if (page <= 0) return most;
  // With 2 GiB and pages of 2480 x 3508 pixels (139,197,440 bytes each) this gives 15.
  return std::clamp<std::int64_t>(bytes / page, 1, most);
}

}  // namespace calverin::kit
