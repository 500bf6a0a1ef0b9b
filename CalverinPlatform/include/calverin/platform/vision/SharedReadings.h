#pragma once
// One reading for callers that read the same pixels with the same settings at about the same
// time: the first caller reads, the others wait for its result instead of reading again. The
// pixels and the settings are compared by their SHA-256 digest, so a result only ever serves the
// very image and settings it was read from.
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <string>

#include <calverin/platform/Image.h>
#include <calverin/platform/vision/TextRecognizer.h>

namespace calverin::platform {

class SharedReadings {
public:
  // `kept`: how many recent readings stay to be shared after they are done.
  explicit SharedReadings(std::size_t kept = 8);
  SharedReadings(const SharedReadings&) = delete;
  SharedReadings& operator=(const SharedReadings&) = delete;

  // The reading of `image` with `settings` (everything besides the pixels that decides what the
  // reader returns): `reader`'s result, or the result of a caller that read the same. A failed
  // reading is shared with nobody: who waited for it reads for itself.
  RecognitionResult read(const Image& image, const std::string& settings,
                         const std::function<RecognitionResult()>& reader);

  // The digest that decides whether two readings are the same: the image's size, format and
  // visible pixels (not the padding at the end of its rows), and the settings.
  static std::array<std::uint8_t, 32> digest(const Image& image, const std::string& settings);

private:
  struct Entry {
    std::array<std::uint8_t, 32> key;
    std::shared_future<RecognitionResult> result;
  };
  std::mutex lock_;
  std::deque<Entry> entries_;  // oldest first
  std::size_t kept_;
};

}  // namespace calverin::platform
