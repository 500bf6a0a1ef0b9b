// links: calverin_platform
// Draws every page of a PDF through the platform renderer, one document and one thread, and the
// same pages at the same pixels with pdftoppm, in one run. Prints both times and their ratio.
//
//   PdfRenderBench FILE.pdf --width PIXELS     (every page that wide, as the viewer asks)
//   PdfRenderBench FILE.pdf --dpi DPI          (every page at that resolution, as intake asks)
#include <calverin/platform/PdfRenderer.h>

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using calverin::platform::PdfRenderer;

namespace {

double seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Processor time (user + system) of this process or of its finished children: steadier than the
// clock on a shared machine.
double cpuSeconds(int who) {
  rusage usage{};
  getrusage(who, &usage);
  const auto s = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return s(usage.ru_utime) + s(usage.ru_stime);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 || (std::string(argv[2]) != "--width" && std::string(argv[2]) != "--dpi")) {
    std::fprintf(stderr, "usage: %s FILE.pdf --width PIXELS | --dpi DPI\n", argv[0]);
    return 2;
  }
  const std::string path = argv[1];
  const bool byWidth = std::string(argv[2]) == "--width";
  const double value = std::atof(argv[3]);
  std::ifstream in(path, std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

  const auto start = std::chrono::steady_clock::now();
  auto renderer = PdfRenderer::open(bytes);
  if (!renderer || renderer->isLocked()) {
    std::fprintf(stderr, "%s did not open\n", path.c_str());
    return 1;
  }
  std::uint64_t checksum = 0;
  int lastWidth = 0, lastHeight = 0;
  for (int i = 0; i < renderer->pageCount(); ++i) {
    const auto box = renderer->cropBox(i);
    if (!box) return 1;
    const bool quarter = box->rotation % 180 != 0;
    const double w = quarter ? box->height : box->width, h = quarter ? box->width : box->height;
    const double dpi = byWidth ? 72.0 * value / w : value;
    const int width = byWidth ? static_cast<int>(value) : static_cast<int>(std::lround(dpi / 72.0 * w));
    const int height =
        byWidth ? static_cast<int>(std::lround(value * h / w)) : static_cast<int>(std::lround(dpi / 72.0 * h));
    const auto image = renderer->render(i, dpi, width, height);
    checksum += image.row(height / 2)[width * 2];
    lastWidth = width, lastHeight = height;
  }
  const double ours = seconds(start);
  const double oursCpu = cpuSeconds(RUSAGE_SELF);

  const auto dir = std::filesystem::temp_directory_path() / ("pdfrenderbench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string size =
      byWidth ? "-scale-to-x " + std::string(argv[3]) + " -scale-to-y -1" : "-r " + std::string(argv[3]);
  const std::string command = "pdftoppm -cropbox " + size + " '" + path + "' '" + (dir / "p").string() + "'";
  const auto peerStart = std::chrono::steady_clock::now();
  const int status = std::system(command.c_str());
  const double peer = seconds(peerStart);
  const double peerCpu = cpuSeconds(RUSAGE_CHILDREN);
  std::filesystem::remove_all(dir);
  if (status != 0) {
    std::fprintf(stderr, "pdftoppm failed\n");
    return 1;
  }
  std::printf(
      "pages %d, last %d x %d (check %llu)\nrenderer %.2f s (processor %.2f s)\n"
      "pdftoppm %.2f s (processor %.2f s)\nratio %.2f (processor %.2f)\n",
      renderer->pageCount(), lastWidth, lastHeight, static_cast<unsigned long long>(checksum), ours, oursCpu, peer,
      peerCpu, ours / peer, oursCpu / peerCpu);
  return 0;
}
