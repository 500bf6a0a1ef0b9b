#pragma once
// Reads one page image: text in every language pass, pinned passes for scripts whose recogniser
// must be named first, glyph boxes, faces, people and codes; then assembles the page reading
// and the picture findings. Also re-reads weak blocks from enlarged cut-outs.
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <calverin/detect/Models/DetectionResult.h>
#include <calverin/detect/Models/Detector.h>
#include <calverin/detect/Models/EngineConfiguration.h>
#include <calverin/detect/Models/OCRResult.h>
#include <calverin/detect/Models/OCRTextRegion.h>
#include <calverin/detect/Models/PrintedWord.h>
#include <calverin/detect/Detectors/RecognitionLanguageResolver.h>
#include <calverin/platform/vision/PictureDetectors.h>
#include <calverin/platform/vision/TextRecognizer.h>

namespace calverin::detect {

struct VisionOutput {
  OCRResult ocrResult;
  std::vector<DetectionResult> detections;
  // The glyph boxes seen on the page (normalised, pictures left out), whatever was read of them.
  std::vector<Rect> glyphs;
  // The directions besides upright every language pass read across the whole page, ascending.
  std::vector<int> turnsRead = {};
};

// No first-reading text request gave results and at least one failed.
class TextRecognitionUnavailable : public std::runtime_error {
public:
  explicit TextRecognitionUnavailable(std::string underlying)
      : std::runtime_error("Text recognition is unavailable: " + underlying), underlying(std::move(underlying)) {}
  std::string underlying;
};

// The words placed on an image of `width` by `height` pixels.
std::vector<platform::UprightWord> onImage(const std::vector<PrintedWord>& words, double width, double height);

// What is known of a page before it is read: the directions its text runs besides upright, the
// solid fills drawn on it (unit boxes, top-left origin), which the recogniser reads as letters
// of no direction, and the words its text layer prints upright, where a poorly read line is
// upright text all the same.
struct KnownLayout {
  std::vector<int> textTurns;
  std::vector<Rect> fills;
  std::vector<PrintedWord> uprightWords;
  // Directions read before across this page with nothing found, where only the fills have
  // changed it since: read around the fills alone.
  std::vector<int> nearFillsOnly = {};
};

// The platform services a reading uses. Tests hand in fakes.
struct VisionServices {
  std::shared_ptr<const platform::TextRecognizer> recognizer;
  std::shared_ptr<const platform::GlyphBoxDetector> glyphs;
  std::shared_ptr<const platform::FaceDetector> faces;  // may be null: counted as a failed read
  std::shared_ptr<const platform::BarcodeReader> barcodes;
  std::shared_ptr<const platform::PersonDetector> people;
  std::vector<std::string> supportedLanguages;                 // what the recogniser reads
  std::optional<std::vector<std::string>> preferredLanguages;  // absent: the environment's

  // The installed backends (Tesseract, OpenCV, ZXing), built once per process.
  static const VisionServices& system();
};

class VisionDetector {
public:
  // One line seen by a text request, in the page's top-left frame.
  struct Observation {
    Rect box;
    float confidence = 0;
    std::vector<RecognizedTextPtr> candidates;  // best first, up to three
    // The best reading's words: their boxes and the glyphs they account for. Coverage is
    // judged word by word, so a skewed line's tall box does not swallow its neighbours' glyphs
    // and a blot between two read words stays unread.
    std::vector<std::pair<Rect, int>> words;
    // Which way the line runs on the page (TextDirection).
    int quarterTurns = 0;
    std::string top() const { return candidates.empty() ? std::string() : candidates.front()->string(); }
  };
  using Pair = std::pair<Observation, std::optional<Observation>>;

  struct ReRead {
    int index = 0;
    TextBlock block;
    std::optional<SubstringBoundsResolver::ReRead> reading;
  };
  struct ReReadRun {
    std::vector<ReRead> reads;
    int failures = 0;
  };

  explicit VisionDetector(std::string id = "VisionDetector", VisionServices services = VisionServices::system());

  const std::string& id() const noexcept { return id_; }
  const VisionServices& services() const noexcept { return services_; }

  // Throws TextRecognitionUnavailable when no language pass could be read. A caller that only
  // wants the page's words leaves the people search out: nothing of the words depends on it.
  // `layout` names directions the text is known to run, read besides upright, and fills that are
  // no sign of turned text.
  VisionOutput runVisionRequests(const PageImage& image, const EngineConfiguration& configuration,
                                 bool lookForPeople = true, const KnownLayout& layout = {}) const;

  ReReadRun reOCR(const std::vector<std::pair<int, TextBlock>>& lowConfidenceBlocks, const PageImage& image,
                  const EngineConfiguration& configuration, bool assumeRightToLeft) const;
  std::optional<ReRead> reRead(int index, const TextBlock& block, const PageImage& image,
                               const EngineConfiguration& configuration, bool unreadableRightToLeft,
                               int& failures) const;

  // Unread lines read again in their own direction. Lines that lie together make one area; the
  // direction of an area's text comes from its glyph boxes (its slant, or a quarter turn), the
  // area is cut out, turned straight both ways along that direction and read, and the surer
  // reading is kept. Its lines read with some confidence become blocks in the page frame; an area
  // whose glyphs they account for is read, and its lines no longer unread. An area whose ink is
  // no text (a signature, a logo, a rule) is not read, and named.
  struct AlongReading {
    std::vector<TextBlock> blocks;
    std::vector<RecognizedTextPtr> readings;  // one per block, boxes on the page (bottom-left frame)
    std::vector<OCRTextRegion> words;         // the words read, each the upright box that holds it
    std::vector<std::size_t> readLines;       // indexes of the unread lines now read
    std::vector<std::size_t> notText;         // indexes of the unread lines whose ink is no text
    int failures = 0;
  };
  AlongReading readAlong(const std::vector<UnreadLine>& lines, const std::vector<Rect>& glyphs, const PageImage& image,
                         const EngineConfiguration& configuration) const;

  static platform::RecognitionRequest makeTextRequest(const std::vector<std::string>& languages,
                                                      bool languageCorrection, bool autoDetect);
  std::vector<RecognitionLanguageResolver::Pass> pinnedLanguageLists(
      const std::vector<RecognitionLanguageResolver::Pass>& passes, const std::vector<Observation>& firstReading) const;
  bool expectsUnreadableRightToLeft(const EngineConfiguration& configuration) const;
  std::vector<RecognitionLanguageResolver::Pass> languagePasses(const EngineConfiguration& configuration) const;

  static const std::vector<std::string>& pinnedScriptPrefixes();
  static const std::vector<std::string>& customWords();

  // Page text assembly.
  static std::vector<Observation> deduplicateObservations(std::vector<Observation> observations, double threshold);
  static std::vector<Pair> pairReadings(const std::vector<Observation>& automatic,
                                        const std::vector<Observation>& pinned);
  static int nonLatinLetters(const Observation& observation);
  static double overlap(const Rect& a, const Rect& b);
  // The block text's normalised form (script normalisation, homoglyphs, straight quotes).
  static std::string normalisedForm(const std::string& text);

  // Everything a run produced, before assembly.
  struct Requests {
    std::vector<std::pair<RecognitionLanguageResolver::Pass, std::vector<Observation>>> raw;  // one per pass that ran
    std::vector<std::pair<RecognitionLanguageResolver::Pass, std::vector<Observation>>> pinned;
    std::vector<std::pair<RecognitionLanguageResolver::Pass, std::vector<Observation>>> corrected;
    std::vector<platform::FoundFace> faces;
    std::vector<platform::FoundCode> codes;
    std::optional<platform::PixelBox> person;
    // The person box cut in small cells: their number, and those that hold ink.
    struct Ink {
      std::size_t cells = 0;
      std::vector<platform::PixelBox> inked;
    } personInk;
    std::vector<std::vector<platform::PixelBox>> glyphLines;
  };
  VisionOutput buildOutput(const Requests& requests, int imageWidth, int imageHeight,
                           const EngineConfiguration& configuration) const;

  // The cells of `box` on a grey page that hold ink, anything darker than paper.
  static Requests::Ink inkCells(const platform::Image& grey, const platform::PixelBox& box);

  // Observations of one recognition on an image of the given size.
  static std::vector<Observation> observations(const platform::RecognitionResult& result, int width, int height);

private:
  std::vector<std::string> preferredLanguages() const;

  std::string id_;
  VisionServices services_;
};

}  // namespace calverin::detect
