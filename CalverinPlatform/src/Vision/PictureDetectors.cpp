#include <calverin/platform/vision/PictureDetectors.h>

#include <sched.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <numeric>

#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

#include "OpenCVSupport.h"

namespace calverin::platform {

namespace {

// The grey page with its longer side brought down to `side` (never enlarged); `scale` is the
// factor it was shrunk by.
cv::Mat shrunk(const cv::Mat& grey, int side, double& scale) {
  scale = std::min(1.0, double(side) / std::max(grey.cols, grey.rows));
  if (scale >= 1) return grey;
  cv::Mat small;
  cv::resize(grey, small, cv::Size(), scale, scale, cv::INTER_AREA);
  return small;
}

// ---- glyph boxes ---------------------------------------------------------------------------

struct Component {
  int x0, y0, x1, y1;  // inclusive-exclusive pixel bounds
  int ownHeight = 0;   // before any mark was merged in
  int height() const { return y1 - y0; }
  int width() const { return x1 - x0; }
};

class OpenCVGlyphBoxDetector final : public GlyphBoxDetector {
public:
  std::vector<std::vector<PixelBox>> lines(const Image& image) const override {
    if (image.empty()) return {};
    cv::Mat grey = cvsupport::grey(image);
    const int h = grey.rows;
    // Ink is what stands out from its neighbourhood, so faint and unevenly lit scans still give
    // their glyphs; flat backgrounds give nothing.
    int block = std::max(15, (std::min(grey.rows, grey.cols) / 60) | 1);
    cv::Mat ink;
    cv::adaptiveThreshold(grey, ink, 255, cv::ADAPTIVE_THRESH_MEAN_C, cv::THRESH_BINARY_INV, block, 12);
    cv::Mat labels, stats, centroids;
    const int n = cv::connectedComponentsWithStats(ink, labels, stats, centroids, 8, CV_32S);
    std::vector<Component> parts;
    const int minSide = std::max(3, h / 400);
    const int maxHeight = std::max(minSide + 1, h / 12);
    for (int i = 1; i < n; ++i) {
      const int x = stats.at<int>(i, cv::CC_STAT_LEFT), y = stats.at<int>(i, cv::CC_STAT_TOP);
      const int w = stats.at<int>(i, cv::CC_STAT_WIDTH), hh = stats.at<int>(i, cv::CC_STAT_HEIGHT);
      const int area = stats.at<int>(i, cv::CC_STAT_AREA);
      if (hh > maxHeight || w > 3 * maxHeight) continue;  // pictures, rules, frames
      if (area < 4 || std::max(w, hh) < 2) continue;      // speckles
      parts.push_back({x, y, x + w, y + hh, hh});
    }
    mergeStacked(parts);
    std::erase_if(parts, [&](const Component& c) {
      return c.height() < minSide || c.height() > maxHeight || c.width() > 4 * c.height() + minSide;
    });
    // Specks of a noisy scan pair up into short false lines. The page's text height, taken from
    // lines of several glyphs, sets how small a glyph may be.
    std::vector<int> heights;
    for (const auto& line : group(parts, 0))
      if (line.size() >= 4)
        for (const auto& b : line) heights.push_back(static_cast<int>(b.height));
    if (!heights.empty()) {
      std::nth_element(heights.begin(), heights.begin() + heights.size() / 2, heights.end());
      const int textHeight = heights[heights.size() / 2];
      std::erase_if(parts, [&](const Component& c) { return c.height() * 5 < textHeight * 2; });
    }
    return group(parts, 2);
  }

private:
  // The dot of an i, an accent over its letter: one glyph, one box.
  static void mergeStacked(std::vector<Component>& parts) {
    std::sort(parts.begin(), parts.end(), [](const Component& a, const Component& b) { return a.x0 < b.x0; });
    std::vector<bool> gone(parts.size(), false);
    for (size_t i = 0; i < parts.size(); ++i) {
      if (gone[i]) continue;
      for (size_t j = i + 1; j < parts.size() && parts[j].x0 < parts[i].x1; ++j) {
        if (gone[j]) continue;
        Component& a = parts[i];
        const Component& b = parts[j];
        const int overlapX = std::min(a.x1, b.x1) - std::max(a.x0, b.x0);
        if (overlapX * 2 < std::min(a.width(), b.width())) continue;
        const int gap = std::max(a.y0, b.y0) - std::min(a.y1, b.y1);
        const int tall = std::max(a.height(), b.height());
        const int small = std::min(a.height(), b.height());
        if (gap > tall / 2 || small * 2 > tall + 1) continue;  // only a small mark near a bigger one
        const int base = std::max(a.ownHeight, b.ownHeight);
        if ((std::max(a.y1, b.y1) - std::min(a.y0, b.y0)) * 5 > base * 9) continue;  // never a tower of specks
        a = {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1), base};
        gone[j] = true;
      }
    }
    std::vector<Component> kept;
    for (size_t i = 0; i < parts.size(); ++i)
      if (!gone[i]) kept.push_back(parts[i]);
    parts = std::move(kept);
  }

  // Left to right, each glyph joins the line whose last glyph it sits beside (half its height
  // shared vertically, a gap of at most a few heights), which follows lines that are skewed.
  static std::vector<std::vector<PixelBox>> group(const std::vector<Component>& parts, size_t minimumGlyphs) {
    struct Line {
      std::vector<Component> members;
      int top, bottom, left;
    };
    std::vector<Line> open;
    for (const auto& c : parts) {
      int best = -1;
      double bestShare = 0;
      for (size_t k = 0; k < open.size(); ++k) {
        const Component& last = open[k].members.back();
        const int span = std::max(last.height(), c.height());
        if (c.x0 - last.x1 > 3 * span || c.x0 < last.x0) continue;
        const int shared = std::min(last.y1, c.y1) - std::max(last.y0, c.y0);
        const double share = double(shared) / std::min(last.height(), c.height());
        // A line may slope (skewed scans) but never climb or fall faster than a few degrees.
        const int top = std::min(open[k].top, c.y0), bottom = std::max(open[k].bottom, c.y1);
        const bool straight = bottom - top <= 2 * span + (c.x1 - open[k].left) / 12;
        if (straight && share >= 0.5 && share > bestShare &&
            std::max(last.height(), c.height()) <= 3 * std::min(last.height(), c.height())) {
          best = static_cast<int>(k);
          bestShare = share;
        }
      }
      if (best < 0) {
        open.push_back({{c}, c.y0, c.y1, c.x0});
      } else {
        open[best].members.push_back(c);
        open[best].top = std::min(open[best].top, c.y0);
        open[best].bottom = std::max(open[best].bottom, c.y1);
      }
    }
    std::vector<std::pair<double, std::vector<PixelBox>>> out;
    for (const auto& line : open) {
      if (line.members.size() < std::max<size_t>(1, minimumGlyphs)) continue;
      // A chain of specks that wanders up or down the page is no line of text.
      std::vector<int> hs;
      for (const auto& m : line.members) hs.push_back(m.height());
      std::nth_element(hs.begin(), hs.begin() + hs.size() / 2, hs.end());
      if (minimumGlyphs > 0 && line.bottom - line.top > 4 * hs[hs.size() / 2]) continue;
      std::vector<PixelBox> boxes;
      double top = line.members.front().y0;
      for (const auto& m : line.members) {
        boxes.push_back({double(m.x0), double(m.y0), double(m.width()), double(m.height())});
        top = std::min<double>(top, m.y0);
      }
      out.emplace_back(top, std::move(boxes));
    }
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::vector<PixelBox>> result;
    for (auto& [top, boxes] : out) result.push_back(std::move(boxes));
    return result;
  }
};

// ---- faces -----------------------------------------------------------------------------------

// Faces are looked for on a copy whose longer side is at most this many pixels.
constexpr int faceWorkingSide = 800;

class HaarFaceDetector final : public FaceDetector {
public:
  explicit HaarFaceDetector(std::filesystem::path folder)
      : file_((folder.empty() ? std::filesystem::path(CALVERIN_HAAR_DIR) : folder) /
              "haarcascade_frontalface_default.xml") {
    if (!std::filesystem::is_regular_file(file_))
      throw VisionError("The face detection data is not installed (" + file_.string() + ").");
  }

  std::vector<FoundFace> faces(const Image& image) const override {
    if (image.empty()) return {};
    Lent lent(*this);
    cv::CascadeClassifier& cascade = *lent.cascade;
    cv::Mat grey = cvsupport::grey(image);
    double scale = 1;
    const cv::Mat small = shrunk(grey, faceWorkingSide, scale);
    // Never in place: a small grey page is `small` itself, and the caller's page stays as it was.
    cv::Mat equalised;
    cv::equalizeHist(small, equalised);
    std::vector<cv::Rect> found;
    std::vector<int> levels;
    std::vector<double> weights;
    cascade.detectMultiScale(equalised, found, levels, weights, 1.15, 5, 0, cv::Size(24, 24), cv::Size(), true);
    std::vector<FoundFace> out;
    for (size_t i = 0; i < found.size(); ++i) {
      const double w = i < weights.size() ? weights[i] : 0;
      // The cascade's last-stage weight, mapped onto 0.5…1: every hit passed all stages.
      const float confidence = static_cast<float>(std::clamp(0.5 + w / 10.0, 0.5, 1.0));
      out.push_back(
          {{found[i].x / scale, found[i].y / scale, found[i].width / scale, found[i].height / scale}, confidence});
    }
    return out;
  }

  std::size_t searchersHeld() const override {
    std::lock_guard lock(mutex_);
    return made_;
  }

private:
  // A classifier keeps the working memory of its largest search (some 20 MB for a page) for as long
  // as it lives. One for each thread that ever searched kept that much on every thread of the
  // process; a few, lent to one search at a time, keep it a few times over.
  struct Lent {
    const HaarFaceDetector& owner;
    std::unique_ptr<cv::CascadeClassifier> cascade;
    explicit Lent(const HaarFaceDetector& detector) : owner(detector), cascade(detector.borrow()) {}
    ~Lent() { owner.giveBack(std::move(cascade)); }
    Lent(const Lent&) = delete;
    Lent& operator=(const Lent&) = delete;
  };

  std::unique_ptr<cv::CascadeClassifier> borrow() const {
    std::unique_lock lock(mutex_);
    returned_.wait(lock, [&] { return !idle_.empty() || made_ < faceSearchesAtOnce(); });
    if (!idle_.empty()) {
      auto cascade = std::move(idle_.back());
      idle_.pop_back();
      return cascade;
    }
    ++made_;
    lock.unlock();
    auto cascade = std::make_unique<cv::CascadeClassifier>();
    if (!cascade->load(file_.string())) {
      lock.lock();
      --made_;
      returned_.notify_one();
      throw VisionError("The face detection data could not be loaded.");
    }
    return cascade;
  }

  void giveBack(std::unique_ptr<cv::CascadeClassifier> cascade) const {
    {
      std::lock_guard lock(mutex_);
      idle_.push_back(std::move(cascade));
    }
    returned_.notify_one();
  }

  std::filesystem::path file_;
  mutable std::mutex mutex_;
  mutable std::condition_variable returned_;
  mutable std::vector<std::unique_ptr<cv::CascadeClassifier>> idle_;
  mutable std::size_t made_ = 0;
};

// ---- codes -------------------------------------------------------------------------------------

bool printable(const std::string& s) {
  if (s.empty()) return false;
  for (unsigned char c : s)
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return false;
  return true;
}

class ZXingBarcodeReader final : public BarcodeReader {
public:
  std::vector<FoundCode> codes(const Image& image) const override {
    if (image.empty()) return {};
    cv::Mat dense = cvsupport::grey(image).clone();
    std::vector<FoundCode> out;
    // Two-dimensional codes in one search. Linear codes one at a time, each found code then
    // painted out: ZXing's multi-symbol search over linear codes trips an assertion of its own
    // when one code is read on several rows.
    ZXing::DecodeHints matrix;
    matrix.setTryHarder(true).setTryRotate(true).setFormats(ZXing::BarcodeFormat::MatrixCodes);
    for (const auto& r : ZXing::ReadBarcodes(view(dense), matrix)) add(r, dense, out);
    ZXing::DecodeHints linear;
    linear.setTryHarder(true).setTryRotate(true).setFormats(ZXing::BarcodeFormat::LinearCodes);
    for (int k = 0; k < maxLinearCodes; ++k) {
      const auto r = ZXing::ReadBarcode(view(dense), linear);
      if (!r.isValid()) break;
      add(r, dense, out);
      const auto& b = out.back().box;
      // Paint out the bars: the position is the scan line they were read on, and a linear code
      // is rarely taller than it is wide.
      const int reach = std::max(1, int(b.width));
      cv::rectangle(dense,
                    cv::Rect(int(b.x), int(b.y) - reach, reach, int(b.height) + 2 * reach) &
                        cv::Rect(0, 0, dense.cols, dense.rows),
                    cv::Scalar(255), cv::FILLED);
    }
    return out;
  }

private:
  static constexpr int maxLinearCodes = 8;

  static ZXing::ImageView view(const cv::Mat& m) {
    return ZXing::ImageView(m.data, m.cols, m.rows, ZXing::ImageFormat::Lum, static_cast<int>(m.step));
  }

  static void add(const ZXing::Result& r, const cv::Mat& dense, std::vector<FoundCode>& out) {
    if (!r.isValid()) return;
    const auto& p = r.position();
    int x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
    for (const auto& q : p) {
      x0 = std::min(x0, q.x);
      x1 = std::max(x1, q.x);
      y0 = std::min(y0, q.y);
      y1 = std::max(y1, q.y);
    }
    if (y1 - y0 < 2) {
      y0 = std::max(0, y0 - 1);
      y1 = std::min(dense.rows, y1 + 1);
    }
    FoundCode code;
    code.box = {double(x0), double(y0), double(x1 - x0), double(y1 - y0)};
    code.isQRCode = r.format() == ZXing::BarcodeFormat::QRCode || r.format() == ZXing::BarcodeFormat::MicroQRCode;
    code.format = ZXing::ToString(r.format());
    const std::string text = r.text();
    if (printable(text)) code.payload = text;
    out.push_back(std::move(code));
  }
};

// ---- people ----------------------------------------------------------------------------------

constexpr int peopleWorkingSide = 640;

class HOGPersonDetector final : public PersonDetector {
public:
  std::optional<PixelBox> people(const Image& image) const override {
    if (image.empty()) return std::nullopt;
    cv::Mat grey = cvsupport::grey(image);
    double scale = 1;
    const cv::Mat small = shrunk(grey, peopleWorkingSide, scale);
    if (small.cols < 64 || small.rows < 128) return std::nullopt;
    thread_local cv::HOGDescriptor hog = [] {
      cv::HOGDescriptor d;
      d.setSVMDetector(cv::HOGDescriptor::getDefaultPeopleDetector());
      return d;
    }();
    std::vector<cv::Rect> found;
    std::vector<double> weights;
    hog.detectMultiScale(small, found, weights, 0.5, cv::Size(8, 8), cv::Size(0, 0), 1.1, 2.0);
    std::optional<PixelBox> unionBox;
    for (const auto& r : found) {
      PixelBox b{r.x / scale, r.y / scale, r.width / scale, r.height / scale};
      unionBox = unionBox ? unionBox->united(b) : b;
    }
    return unionBox;
  }
};

}  // namespace

std::shared_ptr<const GlyphBoxDetector> makeGlyphBoxDetector() { return std::make_shared<OpenCVGlyphBoxDetector>(); }
std::size_t faceSearchesAtOnce() {
  // Searches beyond the processors this process may use would only wait for them.
  static const std::size_t most = [] {
    cpu_set_t set;
    CPU_ZERO(&set);
    const int usable = ::sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
    return std::clamp<std::size_t>(static_cast<std::size_t>(usable), 1, 4);
  }();
  return most;
}

std::shared_ptr<const FaceDetector> makeFaceDetector(std::filesystem::path cascadeFolder) {
  return std::make_shared<HaarFaceDetector>(std::move(cascadeFolder));
}
std::shared_ptr<const BarcodeReader> makeBarcodeReader() { return std::make_shared<ZXingBarcodeReader>(); }
std::shared_ptr<const PersonDetector> makePersonDetector() { return std::make_shared<HOGPersonDetector>(); }

}  // namespace calverin::platform
