/*
 * Lets callers that want the same reading of the same pixels share one run of the recogniser. A
 * SHA-256 digest of image and settings picks an entry in a short first-in, first-out list of
 * shared futures. The first caller for a key adds the entry and reads; later ones wait on its
 * future. The lock covers the list alone, so readings of different keys run side by side.
 */
#include <calverin/platform/vision/SharedReadings.h>

#include <algorithm>
#include <exception>
#include <optional>

#include <calverin/platform/Crypto.h>

namespace calverin::platform {

// At least one entry is kept: with zero, a reading would be dropped as soon as it was listed.
SharedReadings::SharedReadings(std::size_t kept) : kept_(std::max<std::size_t>(kept, 1)) {}

std::array<std::uint8_t, 32> SharedReadings::digest(const Image& image, const std::string& settings) {
  crypto::Sha256 sha;
  const std::int64_t header[4] = {image.width(), image.height(), static_cast<std::int64_t>(image.format()),
                                  static_cast<std::int64_t>(settings.size())};
  sha.update({reinterpret_cast<const std::uint8_t*>(header), sizeof header});
  sha.update({reinterpret_cast<const std::uint8_t*>(settings.data()), settings.size()});
  if (!image.empty()) {
    const std::size_t rowBytes =
        static_cast<std::size_t>(image.width()) * (image.format() == Image::Format::gray8 ? 1 : 4);
    // Row by row, so padding between rows never changes the key; a gray8 row 100 pixels wide adds
    // 100 bytes, other formats 400.
    for (int y = 0; y < image.height(); ++y) sha.update({image.row(y), rowBytes});
  }
  return sha.finish();
}

RecognitionResult SharedReadings::read(const Image& image, const std::string& settings,
                                       const std::function<RecognitionResult()>& reader) {
  const auto key = digest(image, settings);
  std::promise<RecognitionResult> promise;
  std::shared_future<RecognitionResult> mine;
  std::optional<std::shared_future<RecognitionResult>> theirs;
  {
    std::lock_guard guard(lock_);
    const auto found = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.key == key; });
    if (found != entries_.end()) {
      theirs = found->result;
    } else {
      mine = promise.get_future().share();
      entries_.push_back({key, mine});
      // A reading still under way that falls out here only stops being shared with later callers.
      while (entries_.size() > kept_) entries_.pop_front();
    }
  }
  if (theirs) {
    try {
      return theirs->get();
    } catch (...) {
      // The shared reading failed, so this caller makes its own, which is not listed.
      return reader();
    }
  }
  try {
    RecognitionResult result = reader();
    promise.set_value(result);
    return result;
  } catch (...) {
    // Wakes the waiters with the error; erasing the entry then lets a later call try afresh.
    promise.set_exception(std::current_exception());
    std::lock_guard guard(lock_);
    std::erase_if(entries_, [&](const Entry& e) { return e.key == key; });
    throw;
  }
}

}  // namespace calverin::platform
