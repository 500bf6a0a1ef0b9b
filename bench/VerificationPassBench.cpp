// links: calverin_kit
// The verification pass on one 300-dpi page against one plain `tesseract` run on the same page,
// in one run, printed as a ratio. The page is a full page of text made with pdftoppm; ten of its
// words are filled black and checked as approved regions, as the export does before writing.
// Usage: OMP_THREAD_LIMIT=1 VerificationPassBench [runs]   (the limit must be in the environment
// before start: the OpenMP runtime reads it when loaded; both sides then run on one core each)
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include <calverin/kit/Pipeline/VerificationPass.h>
#include <calverin/kit/Intake/RecognitionScheduler.h>
#include <calverin/platform/ImageFile.h>

namespace fs = std::filesystem;
using namespace calverin;

namespace {

const char* kMakePage = R"PY(
import sys
lines = []
words = "Invoice payment reference customer account Utrecht Amsterdam street number contract signed".split()
for i in range(40):
    text = " ".join(words[(i + k) % len(words)] for k in range(8)) + " %d" % (1000 + i)
    lines.append(b"BT /F1 12 Tf 60 %d Td (%s) Tj ET" % (740 - i * 17, text.encode()))
s = b"\n".join(lines)
o = [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
     b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
     b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 5 0 R /Resources << /Font << /F1 3 0 R >> >> >>",
     b"<< /Length %d >>\nstream\n" % len(s) + s + b"\nendstream"]
out = bytearray(b"%PDF-1.4\n"); offs = []
for i, b in enumerate(o, 1):
    offs.append(len(out)); out += b"%d 0 obj\n" % i + b + b"\nendobj\n"
x = len(out)
out += b"xref\n0 6\n0000000000 65535 f \n" + b"".join(b"%010d 00000 n \n" % v for v in offs)
out += b"trailer\n<< /Size 6 /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % x
open(sys.argv[1], "wb").write(out)
)PY";

double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const fs::path work = fs::temp_directory_path() / ("calverin-verify-bench-" + std::to_string(getpid()));
  fs::create_directories(work);
  { std::ofstream(work / "make.py") << kMakePage; }
  const std::string make = "python3 '" + (work / "make.py").string() + "' '" + (work / "page.pdf").string() +
                           "' && pdftoppm -r 300 -png -singlefile '" + (work / "page.pdf").string() + "' '" +
                           (work / "page").string() + "'";
  if (std::system(make.c_str()) != 0) return 1;
  std::ifstream in(work / "page.png", std::ios::binary);
  const std::vector<std::uint8_t> png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  platform::Image page = platform::ImageFile::decode(png, 0, 200'000'000);

  kit::RecognitionScheduler scheduler(1);
  kit::VerificationPass pass(scheduler);
  const auto words = pass.recognise(page, {"en"});  // also warms the engine, as a running app has it warm
  std::vector<kit::ApprovedRegion> regions;
  for (std::size_t i = 0; i < words.size() && regions.size() < 10; i += words.size() / 10 + 1) {
    const auto& b = words[i].bounds;
    regions.emplace_back("r" + std::to_string(i), "person_name", b, std::nullopt, kit::RegionSource::detector,
                         std::nullopt, std::nullopt, std::nullopt);
    const int left = static_cast<int>(std::floor(b.minX() * page.width()));
    const int top = static_cast<int>(std::floor(b.minY() * page.height()));
    page.fillRect(left, top, static_cast<int>(std::ceil(b.maxX() * page.width())) - left,
                  static_cast<int>(std::ceil(b.maxY() * page.height())) - top, 0, 0, 0);
  }
  // The reference reads the same filled page.
  const std::string ppm = (work / "filled.pgm").string();
  {
    const auto grey = page.converted(platform::Image::Format::gray8);
    std::ofstream out(ppm, std::ios::binary);
    out << "P5\n" << grey.width() << " " << grey.height() << "\n255\n";
    for (int y = 0; y < grey.height(); ++y) out.write(reinterpret_cast<const char*>(grey.row(y)), grey.width());
  }

  double ours = 1e300, theirs = 1e300;
  std::string outcome;
  for (int r = 0; r < runs; ++r) {
    auto t0 = std::chrono::steady_clock::now();
    const auto record = pass.verify(page, regions, {"en"});
    ours = std::min(ours, seconds(std::chrono::steady_clock::now() - t0));
    outcome = record.explanation();
    const std::string tess = "tesseract '" + ppm + "' - -l eng >/dev/null 2>&1";
    t0 = std::chrono::steady_clock::now();
    if (std::system(tess.c_str()) != 0) return 1;
    theirs = std::min(theirs, seconds(std::chrono::steady_clock::now() - t0));
  }
  std::cout << "page " << page.width() << " x " << page.height() << " px at 300 dpi, " << words.size() << " words, "
            << regions.size() << " regions filled; " << outcome << "\n"
            << "  verification pass (best of " << runs << "): " << ours * 1000 << " ms\n"
            << "  tesseract page - (best of " << runs << "):  " << theirs * 1000 << " ms\n"
            << "  ratio: " << ours / theirs << "\n";
  fs::remove_all(work);
  return 0;
}
