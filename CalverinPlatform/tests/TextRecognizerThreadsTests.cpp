// Recognition from many threads, short-lived ones included: loaded engines pass from one
// thread to the next, every reading stays whole, and no thread starts spinning OpenMP workers
// (which took tens of seconds per page on a busy machine).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include <calverin/platform/ImageFile.h>
#include <calverin/platform/vision/TextRecognizer.h>

#include "support/TempFolder.h"

namespace text_recognizer_threads_tests {

using namespace calverin::platform;

namespace {

// One line of printed text, drawn once for the whole program by PIL.
const Image& printedLine() {
  static const Image image = [] {
    calverin::platform::testing::TempFolder folder;
    const auto png = folder / "line.png";
    const std::string command =
        "/usr/bin/python3 -c 'import sys\n"
        "from PIL import Image, ImageDraw, ImageFont\n"
        "i=Image.new(\"L\",(1400,120),255)\n"
        "f=ImageFont.truetype(\"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf\",48)\n"
        "ImageDraw.Draw(i).text((20,30),\"Payment to Maria Jansen\",font=f,fill=0)\n"
        "i.save(sys.argv[1],dpi=(300,300))' '" +
        png.string() + "'";
    if (std::system(command.c_str()) != 0) return Image();
    std::ifstream in(png, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return ImageFile::decode(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), 0,
                             10'000'000);
  }();
  return image;
}

// The line with one corner pixel a shade off white: a page of its own, so that each reading below
// is made by an engine and not shared with an earlier reading of the same pixels.
Image variant(const Image& image, int k) {
  Image copy = image;
  copy.fillRect(k, 0, 1, 1, 254, 254, 254);
  return copy;
}

std::string text(const RecognitionResult& r) {
  std::string out;
  for (const auto& line : r.lines) out += line.text + "\n";
  return out;
}

}  // namespace

TEST(TextRecognizerThreads, ShortLivedAndConcurrentThreadsReadTheSame) {
  const Image& image = printedLine();
  ASSERT_FALSE(image.empty());
  const auto recognizer = makeTesseractRecognizer();
  RecognitionRequest request;
  request.languages = {"en-US"};
  const std::string first = text(recognizer->recognize(image, request));
  EXPECT_NE(first.find("Jansen"), std::string::npos) << first;

  // One thread after another (each engine is handed back when its thread is done with it), then
  // several at once (each holds its own engine).
  for (int round = 0; round < 2; ++round) {
    std::string read;
    const Image other = variant(image, round + 1);
    std::thread([&] { read = text(recognizer->recognize(other, request)); }).join();
    EXPECT_EQ(read, first);
  }
  std::vector<std::string> reads(2);
  std::vector<Image> pages{variant(image, 3), variant(image, 4)};
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < reads.size(); ++i)
    threads.emplace_back([&, i] { reads[i] = text(recognizer->recognize(pages[i], request)); });
  for (auto& t : threads) t.join();
  for (const auto& r : reads) EXPECT_EQ(r, first);
}

// Custom words go to the recogniser through a temporary file: however many engines load them, and
// at once, none is left in the temporary folder, and the words still read.
TEST(TextRecognizerThreads, CustomWordsLeaveNoFileBehind) {
  const Image& image = printedLine();
  ASSERT_FALSE(image.empty());
  calverin::platform::testing::TempFolder temp;
  calverin::platform::testing::ScopedEnv tmpdir("TMPDIR", temp.path().c_str());
  const auto recognizer = makeTesseractRecognizer();
  RecognitionRequest request;
  request.languages = {"en-US"};
  request.customWords = {"Jansen", "Calverin-words-test"};
  std::vector<std::string> reads(2);
  std::vector<Image> pages{variant(image, 5), variant(image, 6)};
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < reads.size(); ++i)
    threads.emplace_back([&, i] { reads[i] = text(recognizer->recognize(pages[i], request)); });
  for (auto& t : threads) t.join();
  for (const auto& r : reads) EXPECT_NE(r.find("Jansen"), std::string::npos) << r;
  EXPECT_TRUE(std::filesystem::is_empty(temp.path()));
}

}  // namespace text_recognizer_threads_tests
