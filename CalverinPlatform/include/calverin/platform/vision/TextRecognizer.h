#pragma once
// Text recognition of one upright page image or cut-out: lines with their boxes, confidence,
// same-length alternative readings and a box for any character range. A failure to run (missing
// language data, an engine error) is a RecognitionError; a page with no text is an empty result.
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <calverin/platform/Image.h>
#include <calverin/platform/vision/PixelBox.h>

namespace calverin::platform {

class RecognitionError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

struct RecognitionRequest {
  std::vector<std::string> languages;  // BCP-47 tags, most preferred first
  bool languageCorrection = false;     // use the language's word lists
  bool singleBlock = false;            // the image is one cut-out block, not a page
  std::vector<std::string> customWords;
};

struct RecognizedLine {
  std::string text;                     // the best reading
  std::vector<std::string> candidates;  // the best reading first, then up to two of the same length
  PixelBox box;
  float confidence = 0;                  // 0 to 1
  std::vector<PixelBox> characterBoxes;  // one per user-perceived character of `text`; spaces from gaps

  // The union of the boxes of characters [start, end) of `text`; absent for an empty or
  // out-of-range range. Alternative candidates share the boxes (they have the same length).
  std::optional<PixelBox> boundingBox(int start, int end) const;
};

struct RecognitionResult {
  std::vector<RecognizedLine> lines;  // in the recogniser's reading order
};

class TextRecognizer {
public:
  virtual ~TextRecognizer() = default;
  // Thread-safe; each calling thread keeps its own engine instance.
  virtual RecognitionResult recognize(const Image& image, const RecognitionRequest& request) const = 0;
  // The tags this recogniser can read on this system, most common first.
  virtual std::vector<std::string> supportedLanguages() const = 0;
};

// Tesseract over the installed language packs ($TESSDATA_PREFIX, else the system folder).
std::shared_ptr<const TextRecognizer> makeTesseractRecognizer(std::filesystem::path dataPath = {});

// The Tesseract language-pack name of a BCP-47 tag ("de-DE" → "deu"), or absent.
std::optional<std::string> tesseractLanguage(const std::string& tag);

}  // namespace calverin::platform
