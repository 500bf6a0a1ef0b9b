// Benchmark driver: renders N letter pages at 300 dpi (half grey, half colour), writes them as PNG
// files for the comparison tool, then times MinimalPDFWriter::write on the same decoded rasters.
//   writer-bench <folder> <pages> <lossless|compact|bilevel>
#include "calverin/kit/Writers/ImageWriter.h"
#include "calverin/kit/Writers/MinimalPDFWriter.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

using namespace calverin;

static platform::Image page(int index) {
  platform::Image image(2550, 3300, platform::Image::Format::rgbx8);
  image.fill(255, 255, 255);
  const bool colour = index % 2 == 1;
  // Text-like rows of short dark strokes, plus a photo-like block on colour pages.
  for (int line = 0; line < 60; ++line)
    for (int word = 0; word < 12; ++word) {
      const int x = 200 + word * 180 + (line * 37 + word * 11) % 40, y = 250 + line * 48;
      image.fillRect(x, y, 120 + (line + word) % 50, 22, 20, 20, 20);
    }
  if (colour)
    for (int y = 0; y < 400; ++y)
      for (int x = 0; x < 600; ++x) {
        std::uint8_t* p = image.row(2700 + y) + (1700 + x) * 4;
        p[0] = static_cast<std::uint8_t>(x * 255 / 600);
        p[1] = static_cast<std::uint8_t>(y * 255 / 400);
        p[2] = 128;
      }
  return image;
}

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: writer-bench <folder> <pages> <lossless|compact|bilevel>\n");
    return 2;
  }
  const std::string folder = argv[1];
  const int count = std::stoi(argv[2]);
  const auto compression = kit::pdfImageCompressionFromRaw(argv[3]);
  if (!compression) return 2;
  std::vector<kit::RasterPage> pages;
  for (int i = 0; i < count; ++i) {
    pages.push_back({page(i), 300});
    const auto png = kit::ImageWriter::encode({pages.back().image}, kit::ImageOutputFormat::png);
    char name[64];
    std::snprintf(name, sizeof name, "/page-%02d.png", i);
    std::ofstream(folder + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  }
  const auto begin = std::chrono::steady_clock::now();
  const auto bytes = kit::MinimalPDFWriter::write(pages, *compression);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  std::ofstream(folder + "/ours.pdf", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  std::printf("%.3f %zu\n", seconds, bytes.size());
  return 0;
}
