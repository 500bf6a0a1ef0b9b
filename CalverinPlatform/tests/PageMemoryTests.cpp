// Page-sized pixel memory is reused through a small pool: the pool stays bounded, a reused block
// never shows the page it held before, and threads taking and handing back blocks at once each
// keep their own pixels.
#include <calverin/platform/Image.h>
#include <calverin/platform/PageMemory.h>
#include <calverin/platform/PdfRenderer.h>
#include <calverin/platform/vision/ImageOps.h>
#include <calverin/platform/vision/SharedReadings.h>
#include <calverin/platform/vision/TextRecognizer.h>

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-image.h>
#include <poppler/cpp/poppler-page-renderer.h>
#include <poppler/cpp/poppler-page.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "CalverinTestCorpora.h"

using calverin::platform::Image;
using calverin::platform::PageMemory;
using calverin::platform::PdfRenderer;
namespace imageops = calverin::platform::imageops;
namespace fs = std::filesystem;

namespace {

constexpr std::size_t MiB = std::size_t{1} << 20;

bool allBytesAre(const Image& image, std::uint8_t value) {
  const std::size_t rowBytes = static_cast<std::size_t>(image.width()) * Image::bytesPerPixel(image.format());
  for (int y = 0; y < image.height(); ++y) {
    const std::uint8_t* row = image.row(y);
    if (std::any_of(row, row + rowBytes, [value](std::uint8_t b) { return b != value; })) return false;
  }
  return true;
}

// Leaves one block in the pool, the memory of a width × height image, holding dark pixels.
void leaveDarkBlock(int width, int height, Image::Format format) {
  Image dark = Image::forOverwrite(width, height, format);
  dark.fill(0x11, 0x22, 0x33);
}

}  // namespace

TEST(PageMemory, KeepsAFewBlocksAndGivesThemToPagesOfTheirSize) {
  PageMemory::releaseKept();
  constexpr std::size_t count = 2 * PageMemory::keptLimit;
  std::vector<PageMemory::Bytes> blocks;
  for (std::size_t k = 0; k < count; ++k) blocks.push_back(PageMemory::take((4 + k) * MiB));
  std::uint8_t* const last = blocks.back().get();
  for (auto& block : blocks) block.reset();
  const PageMemory::Counts kept = PageMemory::counts();
  EXPECT_EQ(kept.kept, PageMemory::keptLimit);
  EXPECT_LE(kept.keptBytes, PageMemory::keptBytesLimit);

  // The newest are kept; a page of the size of one takes it.
  PageMemory::Bytes again = PageMemory::take((4 + count - 1) * MiB);
  EXPECT_EQ(again.get(), last);
  EXPECT_EQ(PageMemory::counts().reused, kept.reused + 1);
  EXPECT_EQ(PageMemory::counts().kept, kept.kept - 1);
  again.reset();

  // Large blocks are bounded by their bytes as well.
  PageMemory::releaseKept();
  for (int k = 0; k < 5; ++k) blocks[static_cast<std::size_t>(k)] = PageMemory::take(60 * MiB);
  for (auto& block : blocks) block.reset();
  EXPECT_EQ(PageMemory::counts().kept, 3u);
  EXPECT_LE(PageMemory::counts().keptBytes, PageMemory::keptBytesLimit);

  // A block much larger than asked for stays for a page of its own size; small sizes and blocks
  // larger than the whole pool are never kept.
  PageMemory::releaseKept();
  { const PageMemory::Bytes large = PageMemory::take(40 * MiB); }
  const PageMemory::Bytes small = PageMemory::take(8 * MiB);
  EXPECT_EQ(PageMemory::counts().kept, 1u);
  { const PageMemory::Bytes tiny = PageMemory::take(64 * 1024); }
  { const PageMemory::Bytes huge = PageMemory::take(PageMemory::keptBytesLimit + MiB); }
  EXPECT_EQ(PageMemory::counts().kept, 1u);
  EXPECT_EQ(PageMemory::counts().keptBytes, 40 * MiB);
  PageMemory::releaseKept();
  EXPECT_EQ(PageMemory::counts().kept, 0u);
  EXPECT_EQ(PageMemory::counts().keptBytes, 0u);
}

TEST(PageMemory, AReusedBlockShowsNothingOfTheEarlierPage) {
  // A white page; every image made from it below is page-sized and, made from a block a dark page
  // left, must come out all white (or all zero where a fresh image is zeroed).
  constexpr int W = 2100, H = 2100;
  Image white(W, H, Image::Format::rgbx8);
  white.fill(255, 255, 255);
  Image whiteGrey(W, H, Image::Format::gray8);
  whiteGrey.fill(255, 255, 255);
  struct Case {
    const char* what;
    Image::Format format;
    int width, height;  // of the dark page whose block the image is made in
    std::function<Image()> make;
    std::uint8_t every;
  };
  const Case cases[] = {
      {"zeroed", Image::Format::rgbx8, W, H, [] { return Image(W, H, Image::Format::rgbx8); }, 0},
      {"copied", Image::Format::rgbx8, W, H, [&] { return Image(white); }, 255},
      {"to grey", Image::Format::gray8, W, H, [&] { return white.converted(Image::Format::gray8); }, 255},
      {"to colour", Image::Format::rgbx8, W, H, [&] { return whiteGrey.converted(Image::Format::rgbx8); }, 255},
      {"turned", Image::Format::rgbx8, H, W, [&] { return imageops::turnedBack(white, 1); }, 255},
      {"oriented", Image::Format::rgbx8, H, W, [&] { return imageops::oriented(white, 7); }, 255},
      {"cut", Image::Format::rgbx8, W - 10, H - 20,
       [&] {
         return imageops::cropped(white, {5, 10, W - 10.0, H - 20.0});
       },
       255},
      {"resized", Image::Format::rgbx8, W - 100, H, [&] { return imageops::resized(white, W - 100, H); }, 255},
      {"picture grey", Image::Format::gray8, W, H, [&] { return imageops::pictureGrey(white); }, 255},
      {"straightened", Image::Format::rgbx8, W + 200, H + 200,
       [&] { return calverin::platform::straightened(white, 3).image; }, 255},
  };
  for (const Case& c : cases) {
    PageMemory::releaseKept();
    leaveDarkBlock(c.width, c.height, c.format);
    ASSERT_EQ(PageMemory::counts().kept, 1u);
    const std::size_t reused = PageMemory::counts().reused;
    const Image made = c.make();
    EXPECT_EQ(PageMemory::counts().reused, reused + 1) << c.what << ": the dark block was not reused";
    EXPECT_TRUE(allBytesAre(made, c.every)) << c.what;
  }
}

TEST(PageMemory, ThreadsKeepTheirOwnPixels) {
  PageMemory::releaseKept();
  constexpr int threads = 4, rounds = 12;
  std::atomic<int> wrong{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([t, &wrong] {
      for (int round = 0; round < rounds; ++round) {
        // Two sizes of one block size: a smaller page takes the block a larger one left.
        const int side = (t + round) % 2 ? 2100 : 2200;
        Image image = Image::forOverwrite(side, side, Image::Format::gray8);
        const auto value = static_cast<std::uint8_t>(16 * t + round);
        image.fill(value, value, value);
        std::this_thread::yield();
        if (!allBytesAre(image, value)) ++wrong;
        const Image zeroed(side, side, Image::Format::gray8);
        if (!allBytesAre(zeroed, 0)) ++wrong;
      }
    });
  }
  for (auto& worker : workers) worker.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_LE(PageMemory::counts().kept, PageMemory::keptLimit);
  EXPECT_LE(PageMemory::counts().keptBytes, PageMemory::keptBytesLimit);
  EXPECT_GT(PageMemory::counts().reused, 0u);
}

TEST(PageMemory, APageDrawnIntoAReusedBlockIsThePageAlone) {
  CALVERIN_SKIP_WITHOUT_CORPORA();
  const fs::path file = fs::path(CALVERIN_CORPORA_DIR) / "pdf-tika/testColorRendering.pdf";
  std::ifstream in(file, std::ios::binary);
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const auto renderer = PdfRenderer::open(bytes);
  ASSERT_TRUE(renderer);
  const auto box = renderer->cropBox(0);
  ASSERT_TRUE(box);
  const double dpi = 150;
  const int width = static_cast<int>(std::lround(box->width * dpi / 72));
  const int height = static_cast<int>(std::lround(box->height * dpi / 72));
  ASSERT_GE(static_cast<std::size_t>(width) * height * 4, PageMemory::pooledFrom);

  // The library's public renderer draws the same page into memory of its own.
  std::unique_ptr<poppler::document> document(poppler::document::load_from_raw_data(
      reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size())));
  std::unique_ptr<poppler::page> page(document->create_page(0));
  poppler::page_renderer reference;
  reference.set_render_hints(poppler::page_renderer::antialiasing | poppler::page_renderer::text_antialiasing |
                             poppler::page_renderer::text_hinting);
  reference.set_image_format(poppler::image::format_rgb24);
  reference.set_paper_color(0xffffffff);
  const poppler::image expected = reference.render_page(page.get(), dpi, dpi, 0, 0, width, height);
  ASSERT_EQ(expected.width(), width);

  for (int pass = 0; pass < 2; ++pass) {
    PageMemory::releaseKept();
    leaveDarkBlock(width, height, Image::Format::rgbx8);
    const std::size_t reused = PageMemory::counts().reused;
    const Image drawn = renderer->render(0, dpi, width, height);
    EXPECT_EQ(PageMemory::counts().reused, reused + 1);
    int different = 0;
    for (int y = 0; y < height; ++y) {
      const auto* want = reinterpret_cast<const std::uint8_t*>(expected.const_data()) + y * expected.bytes_per_row();
      const std::uint8_t* got = drawn.row(y);
      for (int x = 0; x < width; ++x) {
        if (got[x * 4] != want[x * 3] || got[x * 4 + 1] != want[x * 3 + 1] || got[x * 4 + 2] != want[x * 3 + 2] ||
            got[x * 4 + 3] != 255)
          ++different;
      }
    }
    EXPECT_EQ(different, 0) << "pass " << pass;
  }
}

namespace {

// Reads nothing; records what it was given, and says the first image shows a line on end so that
// every direction is read.
class RecordingRecognizer final : public calverin::platform::TextRecognizer {
public:
  explicit RecordingRecognizer(std::optional<Image::Format> form) : form_(form) {}
  calverin::platform::RecognitionResult recognize(const Image& image,
                                                  const calverin::platform::RecognitionRequest&) const override {
    const std::lock_guard lock(mutex_);
    seen.push_back({image.format(), calverin::platform::SharedReadings::digest(image, "")});
    calverin::platform::RecognitionResult result;
    calverin::platform::RecognizedLine line;
    line.text = "Lines";
    line.box = {1, 1, 2, 8};
    line.onEnd = true;
    result.lines.push_back(line);
    return result;
  }
  std::vector<std::string> supportedLanguages() const override { return {"en-US"}; }
  std::optional<Image::Format> readsAs() const override { return form_; }

  struct Seen {
    Image::Format format;
    std::array<std::uint8_t, 32> digest;
  };
  mutable std::vector<Seen> seen;

private:
  std::optional<Image::Format> form_;
  mutable std::mutex mutex_;
};

}  // namespace

TEST(PageMemory, EveryDirectionIsReadFromOneConversionOfThePage) {
  // A colour page with a different colour in each corner, so every turn gives other pixels.
  Image page(37, 23, Image::Format::rgbx8);
  page.fill(250, 240, 230);
  page.fillRect(0, 0, 5, 4, 200, 10, 10);
  page.fillRect(30, 0, 7, 6, 10, 200, 10);
  page.fillRect(0, 18, 9, 5, 10, 10, 200);
  for (const bool grey : {true, false}) {
    RecordingRecognizer recognizer(grey ? std::optional(Image::Format::gray8) : std::nullopt);
    (void)calverin::platform::recognizeEveryWay(recognizer, page, {});
    ASSERT_EQ(recognizer.seen.size(), 4u);
    for (int turns = 0; turns < 4; ++turns) {
      // Each reading is given what the page turned, then converted, would be.
      const Image turned = imageops::turnedBack(page, turns);
      const Image expected = grey ? turned.converted(Image::Format::gray8) : turned;
      EXPECT_EQ(recognizer.seen[static_cast<std::size_t>(turns)].format, expected.format()) << turns;
      EXPECT_TRUE(recognizer.seen[static_cast<std::size_t>(turns)].digest ==
                  calverin::platform::SharedReadings::digest(expected, ""))
          << "turns " << turns << (grey ? " grey" : " colour");
    }
  }
}
