#pragma once
// What the page picture itself shows, found independently of text recognition: glyph boxes
// grouped into lines (the safety net for text seen but not read), faces, people and codes.
// Each detector throws VisionError when it cannot run; an empty list means it found nothing.
// They look at grey levels only, so a page turned grey by imageops::pictureGrey gives each of
// them exactly what its colour original gives.
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <calverin/platform/Image.h>
#include <calverin/platform/vision/PixelBox.h>

namespace calverin::platform {

class VisionError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

class GlyphBoxDetector {
public:
  virtual ~GlyphBoxDetector() = default;
  // Lines of glyph boxes, each line left to right, lines top to bottom.
  virtual std::vector<std::vector<PixelBox>> lines(const Image& image) const = 0;
};

struct FoundFace {
  PixelBox box;
  float confidence = 0;
};

class FaceDetector {
public:
  virtual ~FaceDetector() = default;
  virtual std::vector<FoundFace> faces(const Image& image) const = 0;
  // How many searches' working memories it holds between searches (each some megabytes).
  virtual std::size_t searchersHeld() const { return 0; }
};

struct FoundCode {
  PixelBox box;
  bool isQRCode = false;
  std::optional<std::string> payload;  // absent when the content is not printable text
  std::string format;
};

class BarcodeReader {
public:
  virtual ~BarcodeReader() = default;
  virtual std::vector<FoundCode> codes(const Image& image) const = 0;
};

class PersonDetector {
public:
  virtual ~PersonDetector() = default;
  // The union of every upright person seen, or absent.
  virtual std::optional<PixelBox> people(const Image& image) const = 0;
};

// Connected components of an adaptive threshold, grouped into lines (OpenCV).
std::shared_ptr<const GlyphBoxDetector> makeGlyphBoxDetector();
// Haar cascades from `cascadeFolder` (the system's OpenCV data when empty); throws VisionError
// when the cascade files are missing.
std::shared_ptr<const FaceDetector> makeFaceDetector(std::filesystem::path cascadeFolder = {});
// The most face searches one detector runs at once: as many as the processors this process may
// use, at most four. Searches beyond them wait for one to end.
std::size_t faceSearchesAtOnce();
// ZXing-cpp, every format it reads.
std::shared_ptr<const BarcodeReader> makeBarcodeReader();
// OpenCV's HOG people detector.
std::shared_ptr<const PersonDetector> makePersonDetector();

}  // namespace calverin::platform
