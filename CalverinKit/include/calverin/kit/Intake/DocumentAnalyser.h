#pragma once
// Turns the units of a loaded document into one analysis each: engine findings fitted to the read
// text, text-layer findings merged in, overlaps resolved, boxes ink-fitted, and values spread
// across units. Recognition runs inside slots of the shared scheduler.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <calverin/detect/Engine/MurkveilEngine.h>
#include <calverin/detect/Models/AnalysisOptions.h>
#include <calverin/detect/Models/DetectionResult.h>
#include <calverin/detect/Models/EngineConfiguration.h>
#include <calverin/detect/Models/OCRTextRegion.h>
#include <calverin/detect/TextModel/TextModel.h>
#include <calverin/kit/Records/CoverageRecord.h>
#include <calverin/kit/Intake/PDFRasteriser.h>
#include <calverin/kit/Intake/PageBudget.h>
#include <calverin/kit/Intake/PhraseSearch.h>
#include <calverin/kit/Intake/RecognitionScheduler.h>
#include <calverin/kit/Records/RedactableUnit.h>
#include <calverin/kit/Intake/TextLayer.h>
#include <calverin/platform/Image.h>

namespace calverin::kit {

class LoadedDocument;
struct InkFit;

// What the engine reads and finds on one page image.
struct PageReading {
  std::vector<detect::DetectionResult> detections;
  std::vector<detect::OCRTextRegion> regions;
  std::vector<detect::Rect> unreadLines;
  // User patterns not matched on the page because their time ran out.
  int skippedPatterns = 0;
  // The directions besides upright the page as given was read in across the whole page.
  std::vector<int> turnsRead = {};
};

// The engine's entry points on page images, as the analyser uses them. By default the analyser's
// own engine reads pages; tests and tools may plug in another reader.
class PageImageReader {
public:
  virtual ~PageImageReader() = default;
  virtual PageReading analyzeWithRegions(const platform::Image& image, const detect::AnalysisOptions& options) = 0;
  virtual std::vector<detect::OCRTextRegion> extractTextRegions(const platform::Image& image,
                                                                const detect::AnalysisOptions& options) = 0;
  // The page's words as printed between spaces, punctuation kept, read knowing `layout`; a reader
  // that cannot tell gives its text regions.
  virtual std::vector<detect::OCRTextRegion> extractPrintedWords(const platform::Image& image,
                                                                 const detect::AnalysisOptions& options,
                                                                 const detect::KnownLayout& /*layout*/) {
    return extractTextRegions(image, options);
  }
};

// The engine's page-image entry points behind the reader interface.
class EnginePageReader : public PageImageReader {
public:
  explicit EnginePageReader(std::shared_ptr<detect::MurkveilEngine> engine) : engine_(std::move(engine)) {}
  PageReading analyzeWithRegions(const platform::Image& image, const detect::AnalysisOptions& options) override;
  std::vector<detect::OCRTextRegion> extractTextRegions(const platform::Image& image,
                                                        const detect::AnalysisOptions& options) override;
  // The same readings of a page the caller already holds as the engine's own image type, read in
  // place: the other entry points copy the whole bitmap first.
  PageReading analyzePage(const detect::PageImage& page, const detect::AnalysisOptions& options,
                          const detect::MurkveilEngine::ReadingGate& gate = {}, const detect::KnownLayout& layout = {});
  std::vector<detect::OCRTextRegion> pageTextRegions(const detect::PageImage& page,
                                                     const detect::AnalysisOptions& options);
  std::vector<detect::OCRTextRegion> extractPrintedWords(const platform::Image& image,
                                                         const detect::AnalysisOptions& options,
                                                         const detect::KnownLayout& layout) override;
  std::vector<detect::OCRTextRegion> pagePrintedWords(const detect::PageImage& page,
                                                      const detect::AnalysisOptions& options,
                                                      const detect::KnownLayout& layout);

private:
  std::shared_ptr<detect::MurkveilEngine> engine_;
};

struct UnitAnalysis {
  std::int64_t index = 0;
  Size pixelSize;
  double renderedAtDPI = 0;
  platform::Image thumbnail;
  std::vector<detect::DetectionResult> detections;
  CoverageRecord coverage;
  std::vector<detect::OCRTextRegion> textRegions;
  std::vector<TextLayerWord> textLayer;
  // The document's own words that the text model read as names (VerificationPass::valueKey, in
  // order): they spread from no name found by the model, and the check does not look for them.
  std::vector<std::string> ordinaryWords;
  // The directions besides upright the page was read in across the whole page, and the digest
  // of the pixels so read (platform::SharedReadings::digest, no settings).
  std::vector<int> turnsRead = {};
  std::array<std::uint8_t, 32> pixelsRead{};

  std::vector<detect::Rect> readRegions() const;
  // Those of turnsRead in which no text was read (recognised or in the text layer).
  std::vector<int> quietTurns() const;
  std::vector<detect::DetectionResult> notReadByTextModel() const;
  // The directions, other than upright, in which text was read on the unit (recognised or in its
  // text layer), ascending.
  std::vector<int> textTurns() const;
  // Directions of the unit's slanted text on the page, in whole degrees anticlockwise from
  // reading left to right (0 to 359); empty when none of its text is slanted.
  std::vector<double> textAngles() const;
  // The same, from a page's recognised words and text layer held elsewhere (a page under review).
  static std::vector<int> turnsOf(const std::vector<detect::OCRTextRegion>& textRegions,
                                  const std::vector<TextLayerWord>& textLayer);
  static std::vector<double> anglesOf(const std::vector<detect::OCRTextRegion>& textRegions,
                                      const std::vector<TextLayerWord>& textLayer);
  // The text layer's words that run straight and upright: where the page is read, a poorly read
  // line on them is upright text, not text running another way.
  static std::vector<detect::PrintedWord> uprightOf(const std::vector<TextLayerWord>& textLayer);
};

class DocumentAnalyser {
public:
  struct Source {
    detect::PIICategory category;
    detect::DetectionTier tier;
    float confidence = 0;
    static Source preferred(const Source& candidate, const std::optional<Source>& existing);
    friend bool operator==(const Source&, const Source&) = default;
  };
  struct LineSegment {
    std::string text;
    detect::Rect bounds;
  };

  static constexpr const char* textLayerDetectorPrefix = "CalverinKit.TextLayer/";
  static constexpr const char* propagatorDetectorID = "CalverinKit.CrossUnitPropagator";
  static constexpr int thumbnailMaximumDimension = 320;

  PDFRasteriser rasteriser;
  detect::AnalysisOptions options;
  // 1 reads the units of one document one after another; any other count lets them be read side
  // by side (unitsAtOnce).
  std::int64_t maximumInFlightUnits = 4;
  // The memory the units in work may hold together.
  PageBudget pageBudget;

  DocumentAnalyser(PDFRasteriser rasteriser, detect::AnalysisOptions options, std::int64_t maximumInFlightUnits,
                   detect::EngineConfiguration configuration, RecognitionScheduler& scheduler,
                   std::shared_ptr<detect::MurkveilEngine> engine, std::shared_ptr<PageImageReader> reader = nullptr);
  // Builds its own engine from the configuration.
  DocumentAnalyser(PDFRasteriser rasteriser, detect::AnalysisOptions options, std::int64_t maximumInFlightUnits,
                   detect::EngineConfiguration configuration, RecognitionScheduler& scheduler,
                   std::shared_ptr<PageImageReader> reader = nullptr);

  DocumentAnalyser withFreshEngine() const;
  const detect::EngineConfiguration& configuration() const noexcept { return configuration_; }
  RecognitionScheduler& scheduler() const noexcept { return *scheduler_; }
  const std::shared_ptr<detect::MurkveilEngine>& engine() const noexcept { return engine_; }

  // Whole document, then propagation. Units are read several at a time (unitsAtOnce), each
  // exactly as if read alone, and handed on in order. Throws the failure of the first unit that
  // failed, CancellationError when `stop` is requested before every unit is produced.
  std::vector<UnitAnalysis> analyse(const LoadedDocument& document, std::stop_token stop = {}) const;
  // The same, handing each unit to `handedOn` on the calling thread as it is handed on, in page
  // order and before propagation, with the count of units done so far and the document's: for a
  // progress report, and for a caller that lets go of what it does not keep (a thumbnail nobody
  // shows) while a long document is still being read.
  using HandedOn = std::function<void(UnitAnalysis& unit, std::int64_t done, std::int64_t count)>;
  std::vector<UnitAnalysis> analyse(const LoadedDocument& document, std::stop_token stop,
                                    const HandedOn& handedOn) const;
  // How many units of `document` are drawn and read at once: the scheduler's slots and
  // PageBudget::drawnAhead more (drawn while the others are read), no more than the page budget
  // holds of the document's largest unit; 1 when maximumInFlightUnits is 1.
  std::int64_t unitsAtOnce(const LoadedDocument& document) const;
  UnitAnalysis analyseUnit(std::int64_t index, const platform::Image& image, double renderedAtDPI,
                           const std::vector<TextLayerWord>& textLayer) const;
  // The same for a bitmap held as the engine's image type, which the engine then reads without a copy.
  // A unit still waiting for its slot when `stop` is requested is not read (CancellationError).
  UnitAnalysis analyseUnit(std::int64_t index, const detect::PageImage& page, double renderedAtDPI,
                           const std::vector<TextLayerWord>& textLayer, std::stop_token stop = {}) const;
  std::vector<detect::OCRTextRegion> textRegions(const platform::Image& image) const;
  // The same for a bitmap held as the engine's image type, read without a copy.
  std::vector<detect::OCRTextRegion> textRegions(const detect::PageImage& page) const;
  // The page's words as printed, punctuation kept (EnginePageReader::extractPrintedWords), read in
  // a slot of the scheduler: the words of a searchable copy.
  std::vector<detect::OCRTextRegion> printedWords(const detect::PageImage& page,
                                                  const detect::KnownLayout& layout = {}) const;
  // The same for a caller that holds a slot of the scheduler for the page already.
  std::vector<detect::OCRTextRegion> printedWordsInHeldSlot(const detect::PageImage& page,
                                                            const detect::KnownLayout& layout = {}) const;
  std::vector<std::string> recognitionLanguages() const;
  // The record of the text model the process has installed, if any.
  std::optional<detect::TextModel::Record> textModelRecord() const;

  // The per-unit steps, inside a slot held by the caller (or by `gate` around the reading).
  UnitAnalysis unitAnalysis(std::int64_t index, const platform::Image& image, double renderedAtDPI,
                            const std::vector<TextLayerWord>& textLayer) const;
  // `gate`: runs the engine's reading of the page (the caller's slot held only around it).
  UnitAnalysis unitAnalysis(std::int64_t index, const detect::PageImage& page, double renderedAtDPI,
                            const std::vector<TextLayerWord>& textLayer,
                            const detect::MurkveilEngine::ReadingGate& gate = {}) const;
  static platform::Image thumbnail(const platform::Image& image);
  CoverageRecord coverage(const std::vector<detect::Rect>& unreadLines,
                          const std::vector<TextLayerWord>& textLayer) const;

  // Text-layer findings.
  // `skippedPatterns`, when given, receives the user patterns whose time ran out on these words.
  std::vector<detect::DetectionResult> textLayerDetections(const std::vector<TextLayerWord>& words,
                                                           int* skippedPatterns = nullptr) const;
  static std::vector<LineSegment> textLayerLines(const std::vector<TextLayerWord>& words);
  static std::vector<std::vector<TextLayerWord>> columnSegments(const std::vector<TextLayerWord>& line);
  static std::vector<detect::Rect> wordBoxes(const detect::DetectionResult& finding,
                                             const std::vector<LineSegment>& lines, const PhraseSearch::Folded& folded);
  static std::vector<detect::DetectionResult> merging(const std::vector<detect::DetectionResult>& raster,
                                                      const std::vector<detect::DetectionResult>& textLayer);

  // Box fitting and overlap resolution.
  static const std::set<detect::PIICategory>& weakCategories();
  static std::tuple<int, int, float, double, std::string> overlapPriority(const detect::DetectionResult& d);
  static std::vector<detect::DetectionResult> fitted(const detect::DetectionResult& d,
                                                     const std::vector<detect::OCRTextRegion>& regions, double aspect);
  static detect::DetectionResult fittedAsOneBox(const detect::DetectionResult& d,
                                                const std::vector<detect::OCRTextRegion>& regions, double aspect);
  // A finding whose box stands over several lines of the text layer while its text stands on
  // fewer of them (recognition read a block of lines as one and spread each word over all of
  // them) brought down to the text layer's words that spell it there, one finding per line;
  // otherwise the finding as it is.
  static std::vector<detect::DetectionResult> onTextLayerLines(const detect::DetectionResult& d,
                                                               const std::vector<TextLayerWord>& textLayer);
  // Whether a finding read from the page's pixels spells its text over words that the text layer
  // sets in cells of one row apart (a column's gap between them): recognition read the row as one
  // line, but the text layer's own reading, and the check after writing, never take neighbouring
  // cells for one value.
  static bool joinsCells(const detect::DetectionResult& d, const std::vector<TextLayerWord>& textLayer);
  // Whether a finding read from the page's pixels stands where the text layer holds marks and the
  // symbols of formulas only, no letter or digit of text (a dot leader that a second reading took
  // for "2.0.0.0", a formula's "𝑉𝑢𝑙,𝑗" read as the name "Vunj").
  static bool readOverMarks(const detect::DetectionResult& d, const std::vector<TextLayerWord>& textLayer);
  // Whether a finding was read only in an order the recogniser assumed for its line (figures taken
  // right to left, for script it could not read) where the text layer sets that row's figures in
  // an order of its own, with no right-to-left script, and does not spell the value: the figures
  // of a table's cells read backwards are no value.
  static bool readInAnotherOrder(const detect::DetectionResult& d, const std::vector<TextLayerWord>& textLayer);
  // Whether a number read from the page's pixels stands over two rows or more of the text layer's
  // upright words, one under the other where the box's middle runs down (a column of a table's
  // figures, read along the column): such a number is no number of one cell or line, and the check
  // after writing, which reads the rows apart, never takes it for one.
  static bool readDownRows(const detect::DetectionResult& d, const std::vector<TextLayerWord>& textLayer);
  // Findings whose box has no width or no height (their text could not be placed when it was
  // read) placed on the words that spell their text, one finding per line of those words, the
  // match nearest the finding's own band first; a finding whose text is not among the words keeps
  // its box, which no output fills: a region without area fails the page's check.
  static std::vector<detect::DetectionResult> placedOnWords(std::vector<detect::DetectionResult> detections,
                                                            const std::vector<detect::OCRTextRegion>& regions,
                                                            const std::vector<TextLayerWord>& textLayer);
  // A word the pixels show whole where the text layer has it in pieces (a font that gives some
  // glyphs no Unicode leaves "Wi" and "niewska" of "Wiśniewska"): a box that reaches into such a
  // word covers the word as recognition read it, its ink, not the text layer's pieces. Pieces of
  // one word that recognition read apart (they touch or overlap) are covered with it too.
  static std::vector<detect::DetectionResult> overWholeWords(std::vector<detect::DetectionResult> detections,
                                                             const std::vector<detect::OCRTextRegion>& regions,
                                                             const std::vector<TextLayerWord>& textLayer);
  // A box over one line kept off the ink of the lines set tightly above and below it: where the
  // box reaches into a neighbouring word (`words`, upright) and the ink in that reach stands apart
  // from the rest of the box by a blank row, the box stops at that row. Ink that runs on from the
  // box's own line without a blank row (a descender, an accent touching the next line) stays
  // covered: covering too much is the safe side.
  static detect::Rect offNeighbouringInk(const detect::Rect& box, const std::vector<detect::Rect>& words,
                                         const InkFit& ink);
  // The same regions as words, each with the way it runs.
  static std::optional<std::vector<PhraseSearch::Word>> matchingRegions(
      const detect::DetectionResult& d, const std::vector<detect::OCRTextRegion>& regions);
  static std::vector<std::string> wordTokens(const std::string& text);
  static bool tokensMatch(const std::string& a, const std::string& b);
  static void sortInReadingOrder(std::vector<detect::OCRTextRegion>& regions);
  static std::vector<detect::DetectionResult> resolveOverlaps(const std::vector<detect::DetectionResult>& detections);

  // Cross-unit propagation.
  struct ValueEntry {
    std::string key;
    std::string text;
    Source source;
    // Every spelling it was found in is capitalised words (ValueOccurrence): read small, it is
    // an ordinary word except where names are written small.
    bool capitalised = false;
  };
  struct Tables {
    std::unordered_map<std::string, Source> nameTokens;
    // Name words found spelled small somewhere: the name however it is spelled.
    std::unordered_set<std::string> smallTokens;
    std::vector<ValueEntry> values;  // first-seen order, so signed outputs are reproducible
    // Whole names, looked for only where they are spaced otherwise than where they were found
    // (their words spread on their own through nameTokens).
    std::vector<ValueEntry> names;
  };
  static std::string matchKey(const std::string& text);
  static std::vector<UnitAnalysis> propagate(std::vector<UnitAnalysis> units);
  // What a word that a name stands in as one of its pieces is, when it is an address: an e-mail
  // address, or else a link or host name ("www.berg-advies.nl"), which names the firm or site it
  // reaches and is classed as an organisation's (the findings have no kind of their own for it).
  // None for any other word ("Jansen-Smit", a file reference). A name boxed with such a word is
  // hidden as that word is, never as a person.
  static std::optional<detect::PIICategory> addressKind(const std::string& word);

private:
  detect::EngineConfiguration configuration_;
  RecognitionScheduler* scheduler_;
  std::shared_ptr<detect::MurkveilEngine> engine_;
  std::shared_ptr<PageImageReader> reader_;  // absent: the engine reads pages
  PageImageReader& reader() const;
  EnginePageReader& engineReader() const;
  // Made with the engine, never on first use: units of one document are read on several threads.
  std::shared_ptr<EnginePageReader> engineReader_;
  // Steps 2 to 13 of a unit's analysis, after the engine's reading of its bitmap.
  UnitAnalysis assembled(std::int64_t index, const platform::Image& image, PageReading reading, double renderedAtDPI,
                         const std::vector<TextLayerWord>& textLayer) const;
  // A picture-only unit whose text is set at a slant, read straightened; absent for any other.
  std::optional<UnitAnalysis> readStraightened(std::int64_t index, const platform::Image& image, double renderedAtDPI,
                                               const std::vector<TextLayerWord>& textLayer, bool asPage,
                                               const detect::MurkveilEngine::ReadingGate& gate = {}) const;
  // A page's analysis holding a slot of the scheduler only while the page is read: finding in
  // what was read and assembling the unit run outside it, beside the other pages' readings.
  UnitAnalysis unitAnalysisInSlot(std::int64_t index, const detect::PageImage& page, double renderedAtDPI,
                                  const std::vector<TextLayerWord>& textLayer, std::stop_token stop) const;
};

}  // namespace calverin::kit
