#pragma once
// The detection engine: reads page images (preparation, recognition, re-reads) and turns a page
// reading, or text lines that need no reading, into findings. Its methods may be called from
// several threads at once; each call works on its own page.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <vector>

#include <calverin/detect/Detectors/FoundationModelsDetector.h>
#include <calverin/detect/Detectors/VisionDetector.h>
#include <calverin/detect/Models/OCRTextRegion.h>
#include <calverin/detect/Models/RedactionStyle.h>

#include <calverin/detect/Models/LanguageModelStage.h>
#include <calverin/detect/Models/AnalysisOptions.h>
#include <calverin/detect/Models/Detector.h>
#include <calverin/detect/Models/EngineConfiguration.h>

namespace calverin::detect {

// The engine's own error: a page image that cannot be brought into the recognition size range.
class EngineError : public std::runtime_error {
public:
  enum class Kind { downsamplingFailed };
  explicit EngineError(Kind kind)
      : std::runtime_error("The page image could not be resized for reading."), kind_(kind) {}
  Kind kind() const noexcept { return kind_; }

private:
  Kind kind_;
};

class MurkveilEngine {
public:
  struct PageText {
    std::string normalisedText;
    std::string fullText;
    std::vector<OCRTextRegion> blocks;
  };
  struct PageAnalysis {
    std::vector<DetectionResult> detections;
    std::vector<OCRTextRegion> regions;
    std::vector<Rect> unreadLines;
    // Text reads of this page that failed (language passes, pinned passes, re-reads); a page
    // with failed reads was not fully read.
    int failedReads = 0;
    // User patterns not matched on this page because their time ran out.
    int skippedPatterns = 0;
    // The directions besides upright the page itself (not a copy prepared from it) was read in
    // across the whole page.
    std::vector<int> turnsRead = {};
  };
  struct Reading {
    std::optional<PageImage> prepared;  // absent: the page was used as it came
    VisionOutput firstPass;
    VisionOutput final;
    // Words of unread lines read again in their own direction, in the page frame.
    std::vector<OCRTextRegion> alongWords;
    // Unread lines of the first pass (indexes) whose ink is no text: still marked, never counted.
    std::vector<std::size_t> notText;
  };

  explicit MurkveilEngine(EngineConfiguration configuration);
  // An engine whose tier-1 detectors are the given list (the tier-1 run adds the legal-reference
  // detector itself). Use defaultTier1Detectors(configuration) as the base list. `vision` reads
  // page images; absent, the installed backends are used when the first image comes.
  // `systemModel` answers the system language-model pass; absent, the platform's (none here).
  MurkveilEngine(EngineConfiguration configuration, std::vector<DetectorPtr> tier1Detectors,
                 std::shared_ptr<const LanguageModelStage> languageModels = nullptr,
                 std::shared_ptr<const VisionDetector> vision = nullptr,
                 std::shared_ptr<const SystemLanguageModel> systemModel = nullptr);

  // ---- page images ----
  // Reads the page, finds everything, and returns the read lines of the first pass and the
  // lines that could not be read. Throws EngineError, TextRecognitionUnavailable or a
  // detector's error.
  PageAnalysis analyzeWithRegions(const PageImage& image, const AnalysisOptions& options, std::stop_token stop = {});
  // Runs the page's reading (text recognition and the vision requests): given, it is called once
  // with the reading, which it runs before it returns (a caller's recognition slot); finding in
  // the text read then runs outside it. `layout` is what is known of the page
  // (VisionDetector::runVisionRequests).
  using ReadingGate = std::function<void(const std::function<void()>&)>;
  PageAnalysis analyzeWithRegions(const PageImage& image, const AnalysisOptions& options, std::stop_token stop,
                                  const ReadingGate& gate, const KnownLayout& layout = {});
  // The same findings handed one by one to `sink`, which returns false to stop listening (the
  // rest is then dropped). Errors are thrown after nothing more is handed on.
  void analyze(const PageImage& image, const AnalysisOptions& options,
               const std::function<bool(const DetectionResult&)>& sink, std::stop_token stop = {});
  // The page's text only; no detector runs.
  PageText readText(const PageImage& image, const AnalysisOptions& options);
  // Words with their places, unread word boxes first (empty text); no re-read, no detection.
  std::vector<OCRTextRegion> extractTextRegions(const PageImage& image, const AnalysisOptions& options);
  // The same reading, each region a word as printed between spaces, its punctuation and symbols
  // kept ("E-mail:", "25€", "(2024)"): the words a searchable copy of the page carries.
  // `layout` is what is known of the page (VisionDetector::runVisionRequests).
  std::vector<OCRTextRegion> extractPrintedWords(const PageImage& image, const AnalysisOptions& options,
                                                 const KnownLayout& layout = {});
  // A copy of the image with an opaque fill over every finding.
  PageImage apply(const std::vector<DetectionResult>& results, const PageImage& image,
                  const RedactionStyle& style) const;

  // Image preparation: contrast (when asked), then into [minimumOCRDimension, maxImageDimension].
  // Absent when the image needs no change.
  std::optional<PageImage> preprocess(const PageImage& image, const AnalysisOptions& options) const;
  static PageImage resample(const PageImage& image, int longestSide);
  // Re-reads weak blocks and unread spots of a first pass and merges what reads better.
  VisionOutput multiScaleReOCR(const VisionOutput& visionOutput, const PageImage& image) const;
  // The unread lines of the first pass read again in their own direction (VisionDetector::readAlong):
  // what was read joins the final reading, and the lines read leave the unread lines of both.
  void readUnreadAlong(Reading& reading, const PageImage& image) const;
  static std::vector<VisionDetector::ReRead> joiningNumberGroups(std::vector<VisionDetector::ReRead> reads,
                                                                 const std::function<int(int)>& line, double xPerY);
  static std::vector<OCRTextRegion> textRegions(const VisionOutput& output, bool printedWords = false);
  // The shared page read of the image entry points.
  Reading read(const PageImage& image, const AnalysisOptions& options, const KnownLayout& layout = {});
  const VisionDetector& visionDetector() const;

  // The engine's own tier-1 detectors for a configuration, in run order.
  static std::vector<DetectorPtr> defaultTier1Detectors(const EngineConfiguration& configuration);

  const EngineConfiguration& configuration() const noexcept { return configuration_; }
  const std::vector<DetectorPtr>& tier1Detectors() const noexcept { return tier1_; }
  int lastReadFailures() const noexcept { return lastReadFailures_.load(); }

  // Finds everything in text lines: line i of n is a block spanning y = i/n to (i+1)/n.
  // `skippedPatterns`, when given, receives the user patterns whose time ran out before they matched.
  std::vector<DetectionResult> analyzeText(const std::vector<std::string>& lines, const AnalysisOptions& options,
                                           std::stop_token stop = {}, int* skippedPatterns = nullptr) const;

  // The page detection pass over one reading.
  std::vector<DetectionResult> detectInText(const OCRResult& ocr, const PageImage& image,
                                            const std::vector<DetectionResult>& pictureFindings,
                                            const AnalysisOptions& options, bool byValue,
                                            std::stop_token stop = {}) const;

  // Runs every detector at once over the reading (plus the legal-reference detector) and
  // concatenates their findings in list order. The first failure cancels the rest and is rethrown.
  static std::vector<DetectionResult> runTier1Detectors(const PageImage& image, const OCRResult& ocr,
                                                        const EngineConfiguration& configuration,
                                                        const std::vector<DetectorPtr>& detectors,
                                                        std::stop_token stop = {});

  // Identifier findings (phone, ID, long numbers, national identifiers) that stand inside a legal
  // reference, judged by where they stand on the page (by value: every occurrence must be inside).
  static std::vector<DetectionResult> suppressInsideLegalReferences(const std::vector<DetectionResult>& results,
                                                                    const OCRResult& ocr, bool byValue);
  // Without identifier, telephone and card findings read in a reading that runs down the page
  // across upright lines: the figures of a table's column, one per line, are no number.
  static std::vector<DetectionResult> withoutNumbersReadDownColumns(std::vector<DetectionResult> results,
                                                                    const OCRResult& ocr);
  // The categories of numbers that a column of figures read as one line could give.
  static bool isNumberCategory(PIICategory category);
  // The reading that analyzeText builds from lines; `recognised` when text recognition read them.
  static OCRResult textReading(const std::vector<std::string>& lines, bool recognised = false);

private:
  EngineConfiguration configuration_;
  std::vector<DetectorPtr> tier1_;
  std::shared_ptr<const LanguageModelStage> languageModels_;
  std::shared_ptr<const SystemLanguageModel> systemModel_;
  mutable std::mutex visionLock_;
  mutable std::shared_ptr<const VisionDetector> vision_;
  std::atomic<int> lastReadFailures_{0};
};

}  // namespace calverin::detect
