// Readings shared between callers: the same pixels with the same settings are read once; any
// other pixel or setting is read for itself, and a failed reading serves nobody.
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>

#include <calverin/platform/vision/SharedReadings.h>

namespace shared_readings_tests {

using namespace calverin::platform;

namespace {

// White with a black block of 5 by 3 pixels. Equal arguments give equal pixels, so two pages
// differ only by what a test varies.
Image page(int width, int height, Image::Format format) {
  Image image(width, height, format);
  image.fill(255, 255, 255);
  image.fillRect(2, 2, 5, 3, 0, 0, 0);
  return image;
}

// Box and confidence are fixed, so the text alone tells which callback made a reading.
RecognitionResult reading(const std::string& text) {
  RecognizedLine line;
  line.text = text;
  line.box = {1, 2, 3, 4};
  line.confidence = 0.5f;
  return {{line}};
}

}  // namespace

TEST(SharedReadings, OnlyTheSamePixelsAndSettingsShareAReading) {
  const Image first = page(16, 12, Image::Format::gray8);
  Image onePixel = page(16, 12, Image::Format::gray8);
  // Changes the last pixel of the 16 by 12 page from 255 to 254, the smallest difference there can
  // be, in the place a partial comparison would miss.
  onePixel.fillRect(15, 11, 1, 1, 254, 254, 254);
  const Image wider = page(17, 12, Image::Format::gray8);
  const Image colour = page(16, 12, Image::Format::rgbx8);
  struct Case {
    const char* what;
    const Image* image;
    std::string settings;
    int readings;  // of the two asked for
  };
  const Case cases[] = {
      {"the same pixels and settings", &first, "eng|raw", 1},
      {"one pixel differs", &onePixel, "eng|raw", 2},
      {"another size", &wider, "eng|raw", 2},
      {"another pixel format", &colour, "eng|raw", 2},
      {"other settings", &first, "eng|corrected", 2},
  };
  for (const auto& c : cases) {
    // A new object for each case, so no reading is carried over from the case before.
    SharedReadings shared;
    int read = 0;
    const auto a = shared.read(first, "eng|raw", [&] { return reading("first " + std::to_string(++read)); });
    // The counter is part of the text. When the reading is shared this callback never runs, and b
    // holds "first 1"; otherwise it runs as the second reading and gives "second 2".
    const auto b = shared.read(*c.image, c.settings, [&] { return reading("second " + std::to_string(++read)); });
    EXPECT_EQ(read, c.readings) << c.what;
    EXPECT_EQ(a.lines.at(0).text, "first 1") << c.what;
    EXPECT_EQ(b.lines.at(0).text, c.readings == 1 ? "first 1" : "second 2") << c.what;
  }
}

TEST(SharedReadings, CallersAtTheSameTimeWaitForOneReading) {
  SharedReadings shared;
  const Image image = page(40, 30, Image::Format::gray8);
  // Atomic because the callbacks belong to two threads. The two results need no lock: each is
  // written by one thread and looked at after both joins.
  std::atomic<int> read{0};
  std::latch started(1), release(1);
  RecognitionResult mine, theirs;
  std::thread reader([&] {
    mine = shared.read(image, "s", [&] {
      ++read;
      started.count_down();
      release.wait();  // still reading while the other caller asks
      return reading("once");
    });
  });
  // Holds back the second caller until the first is inside its callback, so "again" can never be
  // the reading that gets made.
  started.wait();
  std::thread waiter([&] {
    theirs = shared.read(image, "s", [&] {
      ++read;
      return reading("again");
    });
  });
  release.count_down();
  reader.join();
  waiter.join();
  EXPECT_EQ(read.load(), 1);
  EXPECT_EQ(mine.lines.at(0).text, "once");
  EXPECT_EQ(theirs.lines.at(0).text, "once");
}

TEST(SharedReadings, AFailedReadingIsReadAgainAndOldReadingsAreLetGo) {
  SharedReadings shared(1);
  const Image image = page(20, 20, Image::Format::gray8);
  // The exception reaches the caller unchanged. The lambda names its return type because, having
  // no return statement, it would otherwise be deduced as void.
  EXPECT_THROW(shared.read(image, "s", []() -> RecognitionResult { throw RecognitionError("no"); }), RecognitionError);
  int read = 0;
  // Makes a callback that gives the chosen text and adds to the one shared counter each time it
  // really runs.
  auto reader = [&read](const std::string& text) {
    return [&read, text] {
      ++read;
      return reading(text);
    };
  };
  EXPECT_EQ(shared.read(image, "s", reader("now")).lines.at(0).text, "now");
  EXPECT_EQ(read, 1);
  // Only the last reading is kept: another one pushes it out, and it is read again.
  shared.read(image, "other", reader("other"));
  shared.read(image, "s", reader("now"));
  // Traced: "s" makes 1, "other" makes 2 and takes the single place, so "s" must be read again and
  // makes 3.
  EXPECT_EQ(read, 3);
}

}  // namespace shared_readings_tests
