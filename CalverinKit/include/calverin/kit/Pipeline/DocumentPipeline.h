#pragma once
// One production of a reviewed document: every unit drawn into a fresh raster with its fills,
// partial keeps, stamp and placeholders, checked by re-recognition before it is written, written
// as a new PDF, PNG or TIFF, read back, checked again and described by its records. No input is
// changed and nothing is named here: outputs are bytes and records for the caller, a PDF's bytes
// held in an unnamed file while they are checked.
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include <calverin/detect/Models/DetectionResult.h>
#include <calverin/detect/Models/OCRTextRegion.h>
#include <calverin/detect/Models/Rect.h>
#include <calverin/detect/TextModel/TextModel.h>
#include <calverin/kit/Records/ApprovedRegion.h>
#include <calverin/kit/Records/CoverageRecord.h>
#include <calverin/kit/Records/RedactionReport.h>
#include <calverin/kit/Intake/DocumentAnalyser.h>
#include <calverin/kit/Records/InventoryRecord.h>
#include <calverin/kit/Intake/LoadedDocument.h>
#include <calverin/kit/Intake/PDFRasteriser.h>
#include <calverin/kit/Intake/PageBudget.h>
#include <calverin/kit/Records/RedactableUnit.h>
#include <calverin/kit/Pipeline/VerificationPass.h>
#include <calverin/kit/Pipeline/PseudonymKey.h>
#include <calverin/kit/Review/ReviewRules.h>
#include <calverin/kit/Writers/MinimalPDFWriter.h>
#include <calverin/kit/Writers/ProductionStamp.h>
#include <calverin/platform/Image.h>
#include <calverin/platform/SpooledBytes.h>

namespace calverin::kit {

struct InkFit;
struct ReviewedDocument;
struct ProductionPlan;

// Every setting of a production, named where it is given:
//   DocumentPipeline pipeline({.rasteriser = r, .verification = v, .searchableOutput = true});
// The pipeline refuses settings no production can keep (DocumentPipeline's constructor).
struct ProductionSettings {
  PDFRasteriser rasteriser;
  VerificationPass verification;
  PDFImageCompression compression = PDFImageCompression::lossless;
  std::vector<std::string> recognitionLanguages{};
  bool recordInputHash = false;
  bool searchableOutput = false;
  std::shared_ptr<const DocumentAnalyser> analyser{};
  // The step box widths are rounded up to (0 fits nothing); none: the default step.
  std::optional<double> boxWidthStep{};
  bool keepAllowedDigits = false;
  std::optional<Accessibility> accessibility{};
  bool archival = false;
  std::optional<detect::TextModel::Record> textModel{};
  // A decided value the check before writing reads outside every box (where the page's analysis
  // read it otherwise) is boxed there and the page checked again. Off only where a box is left
  // open on purpose, to show the checks catch it.
  bool boxValuesTheCheckReads = true;
  // The most pages produced at once, whatever the slots and the budget allow; 1 produces them one
  // after another.
  std::int64_t maximumPagesAtOnce = 64;
  // The memory the pages in production may hold together.
  PageBudget pageBudget{};
  // Where a written PDF waits, unnamed, while it is read back: best the folder it goes to (made or
  // not yet; SpoolWriter::folderFor), so that naming it there stays on one file system and a
  // full temporary folder fails no export; the system's temporary folder when not given.
  std::optional<std::filesystem::path> spoolFolder{};
};

struct DocumentPipeline : ProductionSettings {
  using Bytes = std::vector<std::uint8_t>;
  using Progress = std::function<void(std::int64_t done, std::int64_t count)>;
  using RasterFunction = std::function<RasterPage()>;

  static constexpr double defaultBoxWidthStep = 0.05;

  // One page or image handed to a production.
  struct Unit {
    std::int64_t index = 0;
    RasterFunction raster;  // called when the production reaches the unit, and again only for a retry
    std::vector<ApprovedRegion> approvals;
    std::map<std::string, std::int64_t> detectionCounts;
    std::int64_t rejectedCount = 0;
    std::optional<CoverageRecord> coverage;
    std::vector<detect::Rect> words;
    std::optional<std::int64_t> undecidedLeftVisible;
    // The values this unit's regions decide (decidedValues); none of the document's may be
    // readable on any of its pages.
    std::vector<VerificationPass::DecidedValue> decidedValues;
    // The values of this unit's findings left visible (VerificationPass::valueKey): read on any of
    // the document's pages, they were meant to be seen.
    std::vector<std::string> visibleValues;
    // Directions the unit's text is known to run in besides upright; its pages are read in them.
    std::vector<int> textTurns;
    // Directions of its slanted text (degrees anticlockwise); its pages are read along them too.
    std::vector<double> textAngles;
    // Words its text layer prints upright: poorly read lines there are no sign of turned text.
    std::vector<detect::PrintedWord> uprightWords;
    // Directions its page was read in across the whole page with nothing found, and the digest of
    // the pixels so read (platform::SharedReadings::digest): a page produced from exactly those
    // pixels is read in them again only around its boxes.
    std::vector<int> quietTurns;
    std::array<std::uint8_t, 32> pixelsRead{};
    // Pixels of the unit's raster as drawn, when known beforehand: how many pages are produced at
    // once depends on the largest (0: not known).
    std::int64_t pixels = 0;

    Unit(std::int64_t index, RasterFunction raster, std::vector<ApprovedRegion> approvals,
         std::map<std::string, std::int64_t> detectionCounts, std::int64_t rejectedCount,
         std::optional<CoverageRecord> coverage, std::vector<detect::Rect> words);
    Unit(std::int64_t index, platform::Image image, double dpi, std::vector<ApprovedRegion> approvals,
         std::map<std::string, std::int64_t> detectionCounts, std::int64_t rejectedCount,
         std::optional<CoverageRecord> coverage, std::vector<detect::Rect> words);
  };

  // Where one placeholder replaces a value: every box of its group is filled, the text goes in `label`.
  struct PseudonymPlace {
    std::vector<detect::Rect> boxes;
    detect::Rect label;
    std::string placeholder;
    friend bool operator==(const PseudonymPlace&, const PseudonymPlace&) = default;
  };

  struct Original {
    detect::Rect bounds;
    Bytes png;  // the unredacted pixels under a pseudonymised box
    friend bool operator==(const Original&, const Original&) = default;
  };

  struct ProducedPage {
    Unit unit;
    double dpi = 0;
    VerificationRecord beforeWrite;
    std::vector<ApprovedRegion> regions;
    std::optional<SearchableTextRecord> searchable;
    std::vector<Original> originals;
    // What the check before writing read, when the page written is the page checked; the check
    // after writing uses it only for a read-back raster with exactly the pixels read. Its upright
    // words are the unit's, held there alone.
    std::shared_ptr<const VerificationPass::Reading> checkedReading;
  };

  struct Production {
    std::vector<ProducedPage> pages;
    MinimalPDFWriter::Builder builder{PDFImageCompression::lossless};
    std::vector<platform::Image> images;
    std::shared_ptr<const Bytes> inputData;
    InventoryRecord inventory;
    UnitKind kind = UnitKind::pdfPage;
    DocumentFormat format = DocumentFormat::pdf;
    std::set<std::int64_t> pagesViewed;
    // What every page is checked for besides its regions, before and after writing: the values the
    // document's regions decide and those left visible. Held once for the document, not by each
    // page: a long document decides values on every page, and a copy a page would grow with the
    // square of its length.
    std::vector<VerificationPass::DecidedValue> values;
    std::vector<std::string> visibleValues;
  };

  // A half-open range of produced pages.
  struct PageRange {
    std::size_t lower = 0;
    std::size_t upper = 0;
    std::size_t count() const noexcept { return upper > lower ? upper - lower : 0; }
    friend bool operator==(const PageRange&, const PageRange&) = default;
  };

  struct AssembledFile {
    platform::SpooledBytes data;
    ContainerRecord container;
    bool metadataClean = true;
  };

  struct Output {
    // A written PDF's bytes are in an unnamed file (spoolFolder), read through a mapping; images
    // are in memory. Either way the same bytes, to be written out under a name once verified.
    platform::SpooledBytes data;
    DocumentRecord record;
    std::vector<GuaranteeRecord> guarantees;
    std::vector<PseudonymKey::Place> places;
    // The first problem of the output in words, or none. An output without units has a problem:
    // nothing was checked, so nothing may be called verified.
    std::optional<std::string> problem() const;
    bool passed() const { return !problem(); }
  };

  // A page that alone is over a volume's size limit.
  class VolumeError : public std::runtime_error {
  public:
    enum class Case { pageTooLarge };
    static VolumeError pageTooLarge(std::int64_t page, std::int64_t bytes, std::int64_t limit);
    Case kind() const noexcept { return Case::pageTooLarge; }
    std::int64_t page() const noexcept { return page_; }
    std::int64_t bytes() const noexcept { return bytes_; }
    std::int64_t limit() const noexcept { return limit_; }
    friend bool operator==(const VolumeError& a, const VolumeError& b) noexcept {
      return a.page_ == b.page_ && a.bytes_ == b.bytes_ && a.limit_ == b.limit_;
    }

  private:
    VolumeError(std::int64_t page, std::int64_t bytes, std::int64_t limit, const std::string& message)
        : std::runtime_error(message), page_(page), bytes_(bytes), limit_(limit) {}
    std::int64_t page_, bytes_, limit_;
  };

#ifdef CALVERIN_PIPELINE_WRITER_FAULT
  // Test builds only: written PDF bytes pass through this before they are checked.
  std::function<Bytes(Bytes)> writerFault;
  // Test builds only: called as each written page (index in the output) is about to be read
  // back; what it throws leaves that page unread.
  std::function<void(std::int64_t)> readBackFault;
#endif

  // Throws std::invalid_argument for a box-width step that is negative or not a number, a
  // page budget of no bytes, or fewer than one page at once.
  explicit DocumentPipeline(ProductionSettings settings);

  double effectiveBoxWidthStep() const noexcept { return boxWidthStep.value_or(defaultBoxWidthStep); }

  // --- Units ---
  using IndexedRaster = std::function<RasterPage(std::int64_t index)>;
  using IncludeTest = std::function<bool(const detect::DetectionResult&)>;
  static std::vector<Unit> unattendedUnits(const LoadedDocument& document, const std::vector<UnitAnalysis>& analyses,
                                           const IncludeTest& include, const ReviewRules& rules,
                                           const std::optional<std::string>& reasonCode,
                                           const std::optional<std::string>& expectedLabel);
  // The boxes a production fills, before partial keeps and label checks. With the page's `ink`, a
  // box grown to its width step stops short of ink beside it that no word holds.
  static std::vector<ApprovedRegion> drawnRegions(const std::vector<ApprovedRegion>& approvals,
                                                  const std::vector<detect::Rect>& words, bool keepAllowedDigits,
                                                  int pixelWidth, int pixelHeight, double step,
                                                  const InkFit* ink = nullptr);
  static bool isKeepCategory(const std::string& category);
  // The values regions decide for every occurrence (by rule, by value, by a find; not one box a
  // person drew or decided alone): each region's value, and the words of a decided person's name
  // as `detections` spell it (a detection with the region's id or value).
  // The keys of the findings no region decides (by the finding's identifier), unread text aside.
  static std::vector<std::string> visibleValues(const std::vector<ApprovedRegion>& approvals,
                                                const std::vector<detect::DetectionResult>& detections);
  // A word of `ordinaryWords` (UnitAnalysis) the model alone read as a name is no value: the spread
  // leaves it, and so does the check.
  static std::vector<VerificationPass::DecidedValue> decidedValues(
      const std::vector<ApprovedRegion>& approvals, const std::vector<detect::DetectionResult>& detections,
      const std::vector<std::string>& ordinaryWords = {});

  // --- Produced pages ---
  static std::vector<std::size_t> representatives(const std::vector<ApprovedRegion>& regions);
  static std::vector<PseudonymPlace> pseudonymPlaces(const std::vector<ApprovedRegion>& regions);
  static std::vector<ApprovedRegion> regionsCheckedBeforeWrite(const std::vector<ApprovedRegion>& regions);
  static std::vector<SearchableWord> searchableWords(const std::vector<detect::OCRTextRegion>& words,
                                                     const std::vector<ApprovedRegion>& regions,
                                                     double overlapRatioThreshold, double dilation,
                                                     double maximumDilation);
  static std::optional<Bytes> croppedPNG(const platform::Image& raster, const detect::Rect& rect);

  // --- Page production ---
  // How many of `units` are produced at once: the recognition slots and PageBudget::drawnAhead more
  // (drawn and filled while the others are read), at most maximumPagesAtOnce, and no more than the
  // page budget holds of the largest unit; one at a time when a unit's size is not known.
  std::int64_t pagesAtOnce(const std::vector<Unit>& units) const;
  // Alternative text of a burnt-in box in a tagged PDF.
  static std::string markText(const ApprovedRegion& region);

  // --- Assembly, read-back and guarantees ---
  // What `page` of `production` is checked for besides its regions.
  static VerificationPass::PageChecks pageChecks(const Production& production, const ProducedPage& page);
  static std::string sha256Text(std::span<const std::uint8_t> bytes);
  static std::string textSource(const std::vector<ApprovedRegion>& regions);
  static std::vector<ApprovedRegion> regionsCheckedInTextLayer(const std::vector<ApprovedRegion>& regions);

  // --- Volumes ---
  // "name part 1 of 3.ext"…; names are made safe to use as one file name in a folder.
  static std::vector<std::string> volumeFileNames(const std::string& name, std::int64_t count);
  // One path component safe to create in an output folder: no separators, NUL or control
  // characters, no leading dot, at most 255 bytes (cut on a character boundary).
  static std::string safeFileName(const std::string& name);

private:
  // A document is produced through produceReviewed (ReviewedDocument.h) alone; the steps below are
  // what it chains, page production, then assembly and reading back under the volume limit.
  friend std::vector<Output> produceReviewed(const DocumentPipeline& pipeline, const LoadedDocument& document,
                                             const ReviewedDocument& reviewed, const ProductionPlan& plan);
  // The tests' way to drive the steps one by one; defined by the tests alone.
  friend struct ProductionSteps;
  // One page's production, step by step (PageProduction.cpp).
  struct PageJob;

  Production producePages(std::vector<Unit> units, std::shared_ptr<const Bytes> inputData, InventoryRecord inventory,
                          UnitKind kind, DocumentFormat format, std::set<std::int64_t> pagesViewed,
                          const std::optional<ProductionStamp>& stamp, std::int64_t stampOffset,
                          const Progress& progress, std::stop_token stop = {}) const;
  AssembledFile assemble(const Production& production, PageRange pages) const;
  // The file of every page when it is made once: a PDF's page encodings are taken from the
  // production and each goes as soon as it is in the file, so that the file and its pages are never
  // held whole side by side.
  AssembledFile assembleOnce(Production& production) const;
  // A written PDF's fault hook (in tests), container record and metadata mark.
  void settlePDF(AssembledFile& file, std::size_t pageCount) const;
  // The pages of `pages` drawn again from the file written (`drawnAgain`: none when a page cannot
  // be) and read back, a record each in page order; `data`, the file, lets go of the pages read.
  using DrawnPage = std::function<std::optional<platform::Image>(std::int64_t index)>;
  std::vector<VerificationRecord> readBackPages(const Production& production, PageRange pages,
                                                const DrawnPage& drawnAgain, platform::SpooledBytes& data) const;
  // Takes the file's bytes over: a large document's output is held once, not twice.
  Output finish(const Production& production, AssembledFile assembled, PageRange pages,
                const std::string& documentID) const noexcept;
  // Outputs of an already run production split under `limit`; the first holds the first pages.
  std::vector<Output> volumes(Production production, std::optional<std::int64_t> limit, const std::string& documentID,
                              std::stop_token stop = {}) const;
};

// A byte count in decimal units, as file sizes are shown: "12.4 MB", "10 MB", "512 bytes".
std::string formattedByteCount(std::int64_t bytes);

}  // namespace calverin::kit
