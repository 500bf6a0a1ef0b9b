// Benchmark driver for bench/restore-vs-pdftoppm-img2pdf.sh.
//   restore-bench restore <folder> <pages>: writes a pseudonymised 300-dpi PDF of <pages> letter
//     pages (two labels a page, one of them with its original picture in the key) to
//     <folder>/pseudonymised.pdf, then times the restore; prints "<seconds> <places restored>".
//   restore-bench key <assignments> <places>: times sealing and opening a key of that size;
//     prints "<seconds>".
#include "calverin/kit/Profiles/PDFRestore.h"
#include "calverin/kit/Pipeline/PseudonymKey.h"
#include "calverin/kit/Writers/ImageWriter.h"
#include "calverin/kit/Writers/MinimalPDFWriter.h"
#include "calverin/platform/Crypto.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

using namespace calverin;
using Clock = std::chrono::steady_clock;

namespace {

// 2550 by 3300 pixels is 8.5 by 11 inches at 300 dpi, so the size has to change together with the
// 300 passed to addPage.
platform::Image page(int index) {
  platform::Image image(2550, 3300, platform::Image::Format::rgbx8);
  image.fill(255, 255, 255);
  for (int line = 0; line < 60; ++line)
    for (int word = 0; word < 12; ++word) {
      const int x = 200 + word * 180 + (line * 37 + word * 11 + index) % 40, y = 250 + line * 48;
      image.fillRect(x, y, 120 + (line + word) % 50, 22, 20, 20, 20);
    }
  return image;
}

// The word layer and the key both take their text from here, so the two spellings stay identical.
std::string label(int n) { return "(PERSON-" + std::to_string(n) + ")"; }

int restoreBench(const std::string& folder, int pages) {
  kit::MinimalPDFWriter::Builder builder(kit::PDFImageCompression::lossless);
  kit::PseudonymKey::Contents key;
  std::vector<std::pair<int, detect::Rect>> withPlaces;
  for (int i = 0; i < pages; ++i) {
    std::vector<kit::SearchableWord> words;
    // Boxes are fractions of the page in a ten by ten grid. Word 37 lands in column 7, row 3, at x
    // 0.675 and y 0.34; the last row ends at 0.83, clear of the labels at 0.9.
    for (int w = 0; w < 100; ++w)
      words.push_back({"word" + std::to_string(w), {0.08 + (w % 10) * 0.085, 0.1 + (w / 10) * 0.08, 0.06, 0.01}});
    for (int k = 0; k < 2; ++k) {
      // Numbers start at 1 and don't repeat across pages: page index 3 with k = 1 gives 8.
      const int n = i * 2 + k + 1;
      const detect::Rect box{0.2 + k * 0.4, 0.9, 0.25, 0.02};
      words.push_back({label(n), {box.x, box.y, box.width, box.height}});
      key.assignments.push_back({label(n), "personal_name", "Person " + std::to_string(n), {}});
      // Only the page and box are kept for now, because a place also needs the digest of the
      // finished PDF.
      if (k == 0) withPlaces.emplace_back(i, box);
    }
    builder.addPage(page(i), std::move(words), {}, 300);
  }
  const auto pdf = builder.finish();
  std::ofstream(folder + "/pseudonymised.pdf", std::ios::binary)
      .write(reinterpret_cast<const char*>(pdf.data()), static_cast<std::streamsize>(pdf.size()));
  // Hashes the same bytes that are passed to restore, so this has to come after finish().
  const std::string digest = "sha256:" + kit::PDFRestore::hexDigits(platform::crypto::sha256({pdf.data(), pdf.size()}));
  // Matches the label box at 300 dpi: 0.25 of 2550 is 637.5, rounded up to 638, and 0.02 of 3300
  // is 66.
  platform::Image original(638, 66, platform::Image::Format::rgbx8);
  original.fill(240, 240, 200);
  const auto png = kit::ImageWriter::encode({original}, kit::ImageOutputFormat::png);
  for (const auto& [index, box] : withPlaces) key.places.push_back({digest, index, box, png});

  const kit::PDFRasteriser rasteriser{300, {200, 600}, 80'000'000};
  // The clock starts after the PDF and key are built and stops before the result is written, so
  // only the restore is measured.
  const auto begin = Clock::now();
  const auto restored = kit::PDFRestore::restore(pdf, key, rasteriser);
  const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
  std::ofstream(folder + "/restored.pdf", std::ios::binary)
      .write(reinterpret_cast<const char*>(restored.data.data()), static_cast<std::streamsize>(restored.data.size()));
  std::printf("%.3f %lld\n", seconds, static_cast<long long>(restored.placesRestored));
  return 0;
}

int keyBench(int assignments, int places) {
  std::vector<kit::Pseudonyms::Assignment> list;
  for (int i = 0; i < assignments; ++i)
    list.push_back({label(i + 1), "personal_name", "Person number " + std::to_string(i), {}});
  std::vector<kit::PseudonymKey::Place> placeList;
  platform::Image original(300, 40, platform::Image::Format::rgbx8);
  original.fill(250, 250, 250);
  const auto png = kit::ImageWriter::encode({original}, kit::ImageOutputFormat::png);
  // Places cycle over page indexes 0 to 19, so place 45 falls on page 5. They share one digest,
  // box and picture.
  for (int i = 0; i < places; ++i)
    placeList.push_back({"sha256:" + std::string(64, 'a'), i % 20, {0.1, 0.1, 0.2, 0.02}, png});
  const std::string passphrase = "correct horse battery staple";
  const auto begin = Clock::now();
  const auto sealed = kit::PseudonymKey::seal(list, placeList, passphrase);
  const auto opened = kit::PseudonymKey::open(sealed, passphrase);
  const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
  // A differing assignment count after the round trip exits with 1 and prints no time.
  if (opened.assignments.size() != list.size()) return 1;
  std::printf("%.3f\n", seconds);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "restore" && argc == 4) return restoreBench(argv[2], std::stoi(argv[3]));
  if (mode == "key" && argc == 4) return keyBench(std::stoi(argv[2]), std::stoi(argv[3]));
  std::fprintf(stderr, "usage: restore-bench restore <folder> <pages> | restore-bench key <assignments> <places>\n");
  return 2;
}
