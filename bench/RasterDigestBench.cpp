// links: calverin_kit
// Digest of page rasters, read from the binary PPM files in $CALVERIN_BENCH_PPM_DIR (loaded before
// timing, as the review holds rasters in memory), one run over all of them per iteration.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <calverin/kit/Review/AnalysisInput.h>

namespace {

// Measures how fast RasterDigest works through a set of page images. readPPM turns each file into
// a four-byte-per-pixel image, rasters loads the whole folder on its first call and keeps it, and
// the benchmark asks for that set before its timed loop, so no file reading is measured. A missing
// or empty set skips the benchmark with an error message.
calverin::platform::Image readPPM(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int width = 0, height = 0, maximum = 0;
  in >> magic >> width >> height >> maximum;
  // Takes exactly one byte, the whitespace that ends the header. Skipping more could eat pixels,
  // since a sample may have the value of a space or line break.
  in.get();
  if (magic != "P6" || maximum != 255) throw std::runtime_error("not a binary 8-bit PPM: " + path.string());
  calverin::platform::Image image(width, height, calverin::platform::Image::Format::rgbx8);
  std::vector<char> row(static_cast<std::size_t>(width) * 3);
  for (int y = 0; y < height; ++y) {
    in.read(row.data(), static_cast<std::streamsize>(row.size()));
    std::uint8_t* out = image.row(y);
    for (int x = 0; x < width; ++x) {
      // Three source bytes become four: pixel 2 is read from bytes 6 to 8 and written to bytes 8
      // to 11, the last one a constant filler.
      out[4 * x] = static_cast<std::uint8_t>(row[3 * x]);
      out[4 * x + 1] = static_cast<std::uint8_t>(row[3 * x + 1]);
      out[4 * x + 2] = static_cast<std::uint8_t>(row[3 * x + 2]);
      out[4 * x + 3] = 0xFF;
    }
  }
  return image;
}

const std::vector<calverin::platform::Image>& rasters() {
  static const std::vector<calverin::platform::Image> images = [] {
    std::vector<calverin::platform::Image> out;
    const char* dir = std::getenv("CALVERIN_BENCH_PPM_DIR");
    if (!dir) return out;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
      if (entry.path().extension() == ".ppm") files.push_back(entry.path());
    // Directory iteration has no fixed order; sorting makes every run digest the files in the same
    // sequence.
    std::sort(files.begin(), files.end());
    for (const auto& file : files) out.push_back(readPPM(file));
    return out;
  }();
  return images;
}

void DigestAllRasters(benchmark::State& state) {
  const auto& images = rasters();
  if (images.empty()) {
    state.SkipWithError("set CALVERIN_BENCH_PPM_DIR to a folder of .ppm files");
    return;
  }
  std::int64_t bytes = 0;
  for (auto _ : state) {
    for (const auto& image : images) {
      auto digest = calverin::kit::RasterDigest::digest(image);
      benchmark::DoNotOptimize(digest);
      // Counts the three colour bytes of a pixel and not the filler, so the rate refers to PPM
      // pixel data.
      bytes += static_cast<std::int64_t>(image.width()) * image.height() * 3;
    }
  }
  state.SetBytesProcessed(bytes);
  state.counters["rasters"] = static_cast<double>(images.size());
}
BENCHMARK(DigestAllRasters)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
