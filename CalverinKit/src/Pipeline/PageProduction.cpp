#include <calverin/kit/Pipeline/DocumentPipeline.h>

#include <algorithm>
#include <functional>
#include <future>
#include <map>
#include <set>
#include <unordered_set>

#include <calverin/detect/Models/TextDirection.h>
#include <calverin/kit/Intake/InkFit.h>
#include <calverin/kit/Writers/RedactionRenderer.h>
#include <calverin/platform/Executor.h>
#include <calverin/platform/OrderedWork.h>
#include <calverin/platform/vision/SharedReadings.h>

#include "AuditLink.h"

namespace calverin::kit {

namespace {

UnitRect unitRect(const detect::Rect& r) { return {r.x, r.y, r.width, r.height}; }

// Labels the renderer would not draw (below its smallest size) are not expected back either: the
// renderer itself says which it draws, so the two cannot drift apart.
std::vector<ApprovedRegion> withoutUndrawableLabels(std::vector<ApprovedRegion> regions, int W, int H) {
  for (auto& region : regions) {
    if (!region.expectedLabel) continue;
    if (!RedactionRenderer::drawnLabel(BurnRegion{unitRect(region.bounds), region.expectedLabel}, W, H))
      region.expectedLabel.reset();
  }
  return regions;
}

// Taken by value: without a stamp the page is handed on as it is, not copied.
platform::Image stamped(platform::Image page, const std::optional<ProductionStamp>& stamp, std::int64_t offset) {
  if (!stamp) return page;
  return stamp->draw(stamp->label(offset), page);
}

// One page made, waiting to be added to the output in page order.
struct MadePage {
  std::optional<MinimalPDFWriter::EncodedImage> encoded;  // a PDF's page image
  std::vector<SearchableWord> entries;
  std::vector<RedactionMark> marks;
  std::optional<platform::Image> image;  // an image output's page
  std::optional<DocumentPipeline::ProducedPage> page;
};

// On a page whose text also runs a quarter turn, a box taller than wide lies over such a line: its
// placeholder runs along that line, as the check reads it there. Drawn upright across the line, it
// would be squeezed into the line's height and read as no placeholder at all.
int placeholderTurns(const detect::Rect& label, const std::vector<int>& textTurns, int W, int H) {
  if (!(label.height * H > label.width * W)) return 0;
  for (const int turns : textTurns)
    if (detect::TextDirection::normalised(turns) % 2 != 0) return detect::TextDirection::normalised(turns);
  return 0;
}

std::vector<ReplacementPlace> replacementPlaces(const std::vector<DocumentPipeline::PseudonymPlace>& places,
                                                const std::vector<int>& textTurns, int W, int H) {
  std::vector<ReplacementPlace> out;
  for (const auto& place : places) {
    ReplacementPlace r;
    for (const auto& box : place.boxes) r.boxes.push_back(unitRect(box));
    r.label = unitRect(place.label);
    r.placeholder = place.placeholder;
    r.quarterTurns = placeholderTurns(place.label, textTurns, W, H);
    out.push_back(std::move(r));
  }
  return out;
}

// Boxes for the decided values `words` read whole outside every one of `checked`, each hidden as
// the region that decided its value hides it (`deciders` by id), line by line.
std::vector<ApprovedRegion> boxesForValuesRead(const std::vector<VerificationPass::Recognised>& words,
                                               const std::vector<VerificationPass::DecidedValue>& values,
                                               const std::vector<ApprovedRegion>& checked,
                                               const std::map<std::string, ApprovedRegion>& deciders) {
  std::vector<detect::Rect> fills;
  for (const auto& region : checked) fills.push_back(region.bounds);
  std::vector<ApprovedRegion> out;
  // A word boxed for one value (the name) is not boxed again for another (a word of it).
  std::set<std::size_t> boxed;
  for (const auto& place : VerificationPass::valuePlaces(words, values, fills)) {
    const auto decider = deciders.find(values[place.value].regionID);
    if (decider == deciders.end()) continue;
    if (std::all_of(place.words.begin(), place.words.end(), [&](std::size_t k) { return boxed.count(k) > 0; }))
      continue;
    boxed.insert(place.words.begin(), place.words.end());
    for (const auto& line : VerificationPass::linesOf(words, place.words)) {
      detect::Rect bounds = words[line.front()].bounds;
      std::string text;
      for (const std::size_t k : line) {
        bounds = bounds.united(words[k].bounds);
        text += (text.empty() ? "" : " ") + words[k].text;
      }
      const detect::DetectionResult occurrence(
          detect::DetectionResult::freshID(),
          detect::piiCategoryFromRaw(decider->second.category).value_or(detect::PIICategory::personalName), bounds,
          1.0F, text, DocumentAnalyser::propagatorDetectorID, std::nullopt);
      out.push_back(ApprovedRegion::hiding(occurrence, decider->second.hidingOf()));
    }
  }
  return out;
}

// The searchable words of a page as a reader of the written file gets them: the page written
// alone with these words and marks, as the output will hold it, and its text layer read back in
// the reader's own order, which may take a table's columns one after another where the words were
// read row by row. A word read back keeps the box of the words written under it, so that boxing it
// covers what was read and no more.
std::vector<VerificationPass::Recognised> layerAsReadBack(const std::vector<SearchableWord>& entries,
                                                          const std::vector<RedactionMark>& marks, int W, int H,
                                                          double dpi, const MinimalPDFWriter::Builder& like,
                                                          const PDFRasteriser& rasteriser) {
  std::vector<VerificationPass::Recognised> out;
  if (entries.empty() || W <= 0 || H <= 0 || !(dpi > 0)) return out;
  MinimalPDFWriter::Builder alone(like.compression);
  alone.accessibility = like.accessibility;
  alone.archival = like.archival;
  // The words do not depend on the picture: one white pixel drawn over the page's whole size.
  MinimalPDFWriter::EncodedImage pixel;
  pixel.data = {255};
  pixel.colorSpace = "DeviceGray";
  pixel.width = 1;
  pixel.height = 1;
  alone.addEncodedPage(std::move(pixel), entries, marks, dpi);
  alone.pageSizes.back() = {W / dpi * 72, H / dpi * 72};
  std::vector<TextLayerWord> readBack;
  try {
    auto bytes = std::make_shared<const DocumentPipeline::Bytes>(alone.finish());
    readBack =
        LoadedDocument::load(bytes, "searchable words", std::string("com.adobe.pdf"), rasteriser, std::nullopt, 1)
            .words(0);
  } catch (const std::exception&) {
    // Not read back: the words in the order they are written, and the check after writing judges.
    for (const auto& e : entries)
      out.push_back({e.text, {e.bounds.x, e.bounds.y, e.bounds.width, e.bounds.height}, e.quarterTurns});
    return out;
  }
  for (auto& word : readBack) {
    std::optional<UnitRect> written;
    for (const auto& entry : entries) {
      const double mx = entry.bounds.x + entry.bounds.width / 2, my = entry.bounds.y + entry.bounds.height / 2;
      if (detect::TextDirection::normalised(entry.quarterTurns) != word.quarterTurns || mx < word.bounds.minX() ||
          mx > word.bounds.maxX() || my < word.bounds.minY() || my > word.bounds.maxY())
        continue;
      written = written ? written->united(entry.bounds) : entry.bounds;
    }
    const detect::Rect bounds =
        written ? detect::Rect{written->x, written->y, written->width, written->height} : word.bounds;
    out.push_back({std::move(word.text), bounds, word.quarterTurns});
  }
  return out;
}

}  // namespace

std::int64_t DocumentPipeline::pagesAtOnce(const std::vector<Unit>& units) const {
  const std::int64_t most = std::min(std::max<std::int64_t>(maximumPagesAtOnce, 1),
                                     verification.scheduler().concurrencyLimit() + PageBudget::drawnAhead);
  std::int64_t largest = 0;
  for (const auto& unit : units) {
    if (unit.pixels <= 0) return 1;
    largest = std::max(largest, unit.pixels);
  }
  return pageBudget.pages(largest, most);
}

std::string DocumentPipeline::markText(const ApprovedRegion& region) {
  return RedactionMark(unitRect(region.bounds), region.reasonCode).alt;
}

// One page's production, step by step. The steps read the pipeline's settings and the
// document's values under the names the pipeline gives them; a job is made and run on the thread
// that makes its page, and is neither copied nor moved (its futures read its page).
struct DocumentPipeline::PageJob {
  // The pipeline's settings the steps read.
  const DocumentPipeline& pipeline;
  const VerificationPass& verification;
  const std::vector<std::string>& recognitionLanguages;
  const std::shared_ptr<const DocumentAnalyser>& analyser;
  const PDFRasteriser& rasteriser;
  const std::optional<Accessibility>& accessibility;
  const bool keepAllowedDigits, searchableOutput, boxValuesTheCheckReads;
  // What every page of the document reads alike.
  const std::vector<VerificationPass::DecidedValue>& values;
  const std::vector<std::string>& visible;
  const std::map<std::string, ApprovedRegion>& deciders;
  const Production& production;
  const std::optional<ProductionStamp>& stamp;
  const DocumentFormat format;
  const PDFImageCompression pageCompression;
  // The page's own.
  Unit& unit;
  const std::int64_t label;
  RasterPage raster;
  const int W, H;
  std::vector<int> nearFills;
  VerificationPass::PageChecks pageChecks;
  std::optional<InkFit> ink;
  const InkFit* inkOfPage = nullptr;
  std::vector<ApprovedRegion> checked;
  detect::PageImage page;
  // The check and the reading of the words for the text layer look at the same page: they run
  // side by side in one recognition slot, as a page's analysis reads its raw and corrected
  // readings in one. The raw reading they share is made once, so a slot of its own for each
  // would leave one waiting on the other while another document's page waits for a slot.
  const bool readWords = format == DocumentFormat::pdf && analyser && (searchableOutput || accessibility);
  const bool oneSlot = readWords && &analyser->scheduler() == &verification.scheduler();
  std::future<MinimalPDFWriter::EncodedImage> encodedPage;
  // What the check reads now can serve the check after writing where the page is read back as
  // the very pixels checked: an image output decoded again, or a PDF page written losslessly,
  // whose image is drawn at its own size. The read-back compares the pixels' digest, and any
  // other page is read afresh; a lossy PDF page never matches, so its digest is not taken.
  std::optional<VerificationPass::Reading> reading;
  const bool keepReading = format != DocumentFormat::pdf || pageCompression == PDFImageCompression::lossless;
  VerificationRecord beforeWrite;
  std::vector<detect::OCRTextRegion> read;
  std::vector<SearchableWord> entries;
  std::optional<SearchableTextRecord> searchable;
  std::vector<Original> originals;

  PageJob(const DocumentPipeline& pipeline, const std::vector<VerificationPass::DecidedValue>& values,
          const std::vector<std::string>& visible, const std::map<std::string, ApprovedRegion>& deciders,
          const Production& production, const std::optional<ProductionStamp>& stamp, std::int64_t stampOffset,
          DocumentFormat format, Unit& unit, std::int64_t i)
      : pipeline(pipeline),
        verification(pipeline.verification),
        recognitionLanguages(pipeline.recognitionLanguages),
        analyser(pipeline.analyser),
        rasteriser(pipeline.rasteriser),
        accessibility(pipeline.accessibility),
        keepAllowedDigits(pipeline.keepAllowedDigits),
        searchableOutput(pipeline.searchableOutput),
        boxValuesTheCheckReads(pipeline.boxValuesTheCheckReads),
        values(values),
        visible(visible),
        deciders(deciders),
        production(production),
        stamp(stamp),
        format(format),
        pageCompression(production.builder.compression),
        unit(unit),
        label(stampOffset + i),
        raster(unit.raster()),
        W(raster.image.width()),
        H(raster.image.height()) {
    // Directions read across the analysed page with nothing found are read again only around the
    // boxes, where the page drawn now is the page analysed pixel for pixel and only the boxes
    // change it (a stamp would change it elsewhere too).
    if (!unit.quietTurns.empty() && !stamp && platform::SharedReadings::digest(raster.image, {}) == unit.pixelsRead)
      nearFills = unit.quietTurns;
    pageChecks = {values, unit.textTurns, unit.textAngles, visible, unit.uprightWords, nearFills};
  }
  PageJob(const PageJob&) = delete;
  PageJob& operator=(const PageJob&) = delete;

  MadePage run() {
    fill(partialKeeps());
    encodeWhileChecked();
    checkAndRead();
    retryPlaceholders();
    boxValuesRead();
    recordSearchableText();
    drawPlaceholders();
    return madePage();
  }

  double effectiveBoxWidthStep() const noexcept { return pipeline.effectiveBoxWidthStep(); }

  std::vector<ApprovedRegion> partialKeeps() const {
    // Partial keeps: a keep box that cannot be measured is filled whole.
    std::vector<ApprovedRegion> kept;
    for (const auto& approval : unit.approvals) {
      if (keepAllowedDigits && isKeepCategory(approval.category)) {
        std::optional<std::vector<ApprovedRegion>> pieces;
        try {
          pieces = auditlink::keptRegions(approval, raster.image, recognitionLanguages);
        } catch (const std::exception&) {
          pieces.reset();
        }
        if (pieces && !pieces->empty()) {
          kept.insert(kept.end(), pieces->begin(), pieces->end());
          continue;
        }
      }
      kept.push_back(approval);
    }
    return kept;
  }

  void fill(const std::vector<ApprovedRegion>& kept) {
    // The page's ink, so that a box grown to its width step stops short of ink no word holds.
    ink = kept.empty() ? std::nullopt : InkFit::measure(raster.image);
    inkOfPage = ink ? &*ink : nullptr;
    const auto drawn = withoutUndrawableLabels(
        drawnRegions(kept, unit.words, keepAllowedDigits, W, H, effectiveBoxWidthStep(), inkOfPage), W, H);
    checked = regionsCheckedBeforeWrite(drawn);
    // The drawn page is drawn on again only for placeholders (and the retry that may drop their
    // labels); without them the fills go onto the drawn page itself rather than onto a copy.
    const bool drawnAgain =
        std::any_of(checked.begin(), checked.end(), [](const ApprovedRegion& r) { return r.placeholder.has_value(); });
    platform::Image filled = drawnAgain ? RedactionRenderer::burnIn(checked, raster.image)
                                        : RedactionRenderer::burnIn(checked, std::move(raster.image));
    if (!drawnAgain) raster.image = platform::Image();
    // Held as the engine's image type, so the word read looks at the page without copying it.
    page = stamped(std::move(filled), stamp, label);
  }

  // A page that gave up its raster is drawn again from the unit's own, should a retry add boxes.
  const platform::Image& original() {
    if (raster.image.empty()) raster.image = unit.raster().image;
    return raster.image;
  }

  // The page is encoded for the file while it is checked. Should the retry or the placeholders
  // change it, that encoding is dropped (waited for first: it reads the page) and the new page
  // is encoded at the end of the page's work.
  void encodeWhileChecked() {
    if (format == DocumentFormat::pdf) {
      encodedPage = std::async(std::launch::async, [this] { return MinimalPDFWriter::encode(page, pageCompression); });
    }
  }

  // The fills drawn on the page are no sign of text that runs another way (the check reads the
  // page alike); the directions the page's text was found to run are read as well.
  std::vector<detect::OCRTextRegion> readPage(const detect::PageImage& image,
                                              const std::vector<ApprovedRegion>& drawnFills, bool slotHeld) const {
    detect::KnownLayout layout{unit.textTurns, {}, unit.uprightWords, nearFills};
    for (const auto& region : drawnFills) layout.fills.push_back(region.bounds);
    std::vector<detect::OCRTextRegion> read;
    // Words as printed: a searchable copy keeps "E-mail:" and "25€", not only their letters.
    for (auto& region :
         slotHeld ? analyser->printedWordsInHeldSlot(image, layout) : analyser->printedWords(image, layout)) {
      if (!region.text.empty()) read.push_back(std::move(region));
    }
    return read;
  }

  // The words written into the page's searchable text, and the page's marks.
  std::vector<SearchableWord> entriesOf(const std::vector<detect::OCRTextRegion>& words,
                                        const std::vector<ApprovedRegion>& fills) const {
    std::vector<SearchableWord> out = searchableWords(words, fills, verification.overlapRatioThreshold,
                                                      verification.regionDilation, verification.maximumDilation);
    // A placeholder no upright reading placed runs along its turned line, as it is drawn.
    for (const auto& region : fills) {
      if (!region.placeholder) continue;
      const int turns = placeholderTurns(region.bounds, unit.textTurns, W, H);
      if (turns == 0) continue;
      const UnitRect box = unitRect(region.bounds);
      for (auto& entry : out)
        if (entry.text == *region.placeholder && entry.bounds == box && entry.quarterTurns == 0)
          entry.quarterTurns = turns;
    }
    return out;
  }

  static std::vector<RedactionMark> marksOf(const std::vector<ApprovedRegion>& fills) {
    std::vector<RedactionMark> out;
    for (const auto& region : fills) out.emplace_back(unitRect(region.bounds), region.reasonCode);
    return out;
  }

  // A page drawn again is read in every direction, as a check of other pixels than it was asked
  // for reads it.
  void pageChanges() {
    if (encodedPage.valid()) encodedPage.wait();
    encodedPage = {};
    nearFills.clear();
    pageChecks.nearFillsOnly.clear();
  }

  VerificationRecord check(bool slotHeld) {
    if (slotHeld)
      return verification.verifyInHeldSlot(page, checked, recognitionLanguages, pageChecks,
                                           keepReading ? &reading : nullptr);
    return keepReading ? verification.verify(page, checked, recognitionLanguages, pageChecks, reading)
                       : verification.verify(page, checked, recognitionLanguages, pageChecks);
  }

  // The words are read on a thread of their own while the check reads here; a failure to read
  // them ends the run once the check has ended.
  void checkAndRead() {
    if (!readWords) {
      beforeWrite = check(false);
      return;
    }
    if (!oneSlot) {
      auto wordsOfPage = std::async(std::launch::async, &PageJob::readPage, this, std::cref(page), checked, false);
      beforeWrite = check(false);
      read = wordsOfPage.get();
      return;
    }
    verification.scheduler().withSlot([&] {
      auto wordsOfPage = std::async(std::launch::async, &PageJob::readPage, this, std::cref(page), checked, true);
      beforeWrite = check(true);
      read = wordsOfPage.get();
    });
  }

  void retryPlaceholders() {
    // One retry: where a pseudonymised box's placeholder was misread, every pseudonymised box of
    // the page is checked for being unreadable. Dropping only the misread labels changes the page,
    // and the recogniser then misreads labels it read rightly before: a second reading would fail
    // boxes the first passed, with no retry left for them. The labels are the check's alone (the
    // page written draws its placeholders afresh), so none is lost.
    if (beforeWrite.outcome.kind == VerificationOutcome::Kind::failed) {
      std::set<std::string> failedIDs;
      for (const auto& ref : beforeWrite.outcome.regions) failedIDs.insert(ref.regionID);
      const bool labelMisread = std::any_of(checked.begin(), checked.end(), [&](const ApprovedRegion& r) {
        return r.placeholder && r.expectedLabel && failedIDs.count(r.id);
      });
      std::vector<ApprovedRegion> changed = checked;
      for (auto& region : changed) {
        if (labelMisread && region.placeholder && region.expectedLabel) region = region.expecting(std::nullopt);
      }
      if (changed != checked) {
        checked = std::move(changed);
        pageChanges();
        page = stamped(RedactionRenderer::burnIn(checked, original()), stamp, label);
        checkAndRead();
      }
    }
  }

  void boxValuesRead() {
    // A decided value the check read outside every box stands where the analysis did not read it
    // (the page read otherwise when it was analysed): it is boxed there as its decision hides it,
    // and the page checked again. So is a decided value that the searchable copy's words spell
    // outside every box as the check of that text after writing reads them: in the written file's
    // own reading order, where a value runs on from the end of one line to the start of the next,
    // or from one row of a table's column into the row below ("Withhold" over "Exempt"). A box
    // changes the page's words, and the words left may spell a value anew ("Withhold" and "Exempt"
    // side by side once the word between them is boxed): boxed and checked again, a few times at
    // most. Whatever still reads fails the page.
    for (int round = 0; boxValuesTheCheckReads && round < 3; ++round) {
      // A box inside one that already stands would change nothing.
      const auto newHere = [&](const std::vector<ApprovedRegion>& boxes, const ApprovedRegion& region) {
        const detect::Rect a = region.bounds.standardized();
        return std::none_of(boxes.begin(), boxes.end(), [&](const ApprovedRegion& r) {
          const detect::Rect b = r.bounds.standardized();
          return a.minX() >= b.minX() && a.maxX() <= b.maxX() && a.minY() >= b.minY() && a.maxY() <= b.maxY();
        });
      };
      std::vector<ApprovedRegion> added;
      const auto add = [&](std::vector<ApprovedRegion> found) {
        for (auto& region : found)
          if (newHere(checked, region) && newHere(added, region)) added.push_back(std::move(region));
      };
      if (readWords && !values.empty())
        add(boxesForValuesRead(layerAsReadBack(entriesOf(read, checked), marksOf(checked), W, H, raster.dpi,
                                               production.builder, rasteriser),
                               values, checked, deciders));
      const bool valueRead =
          std::any_of(beforeWrite.outcome.regions.begin(), beforeWrite.outcome.regions.end(),
                      [](const FailedRegionRef& r) { return r.regionID.empty() && !r.bounds.empty(); });
      if (beforeWrite.outcome.kind == VerificationOutcome::Kind::failed && valueRead) {
        std::vector<VerificationPass::Recognised> words;
        try {
          // The same pixels read by the same recogniser read the same words as the check did.
          words = reading ? reading->words : verification.scheduler().run([&] {
            return verification.recognise(page, recognitionLanguages, unit.textTurns, checked, unit.textAngles,
                                          unit.uprightWords, pageChecks.nearFillsOnly);
          });
        } catch (const std::exception&) {
          words.clear();  // the page keeps its failure
        }
        add(boxesForValuesRead(words, values, checked, deciders));
      }
      if (added.empty()) break;
      unit.approvals.insert(unit.approvals.end(), added.begin(), added.end());
      for (auto& region : regionsCheckedBeforeWrite(withoutUndrawableLabels(
               drawnRegions(added, unit.words, keepAllowedDigits, W, H, effectiveBoxWidthStep(), inkOfPage), W, H)))
        checked.push_back(std::move(region));
      pageChanges();
      page = stamped(RedactionRenderer::burnIn(checked, original()), stamp, label);
      checkAndRead();
    }
  }

  // The page's searchable text and the record of it.
  void recordSearchableText() {
    if (readWords) {
      const double t = verification.overlapRatioThreshold, d = verification.regionDilation,
                   m = verification.maximumDilation;
      entries = entriesOf(read, checked);
      std::int64_t wordsRead = 0;
      for (const auto& word : read) {
        const double wordArea = word.bounds.width * word.bounds.height;
        const bool under = std::any_of(checked.begin(), checked.end(), [&](const ApprovedRegion& r) {
          if (!r.placeholder) return false;
          const auto& b = r.bounds;
          const double mx = word.bounds.midX(), my = word.bounds.midY();
          if (mx >= b.minX() && mx < b.maxX() && my >= b.minY() && my < b.maxY()) return true;
          if (wordArea <= 0) return false;
          const double g = std::min(d * b.height, m);
          const auto overlap =
              detect::Rect{b.x - g, b.y - g, b.width + 2 * g, b.height + 2 * g}.intersection(word.bounds);
          return overlap && overlap->width * overlap->height / wordArea >= t;
        });
        if (!under) ++wordsRead;
      }
      const auto placeholders = std::count_if(checked.begin(), checked.end(),
                                              [](const ApprovedRegion& r) { return r.placeholder.has_value(); });
      SearchableTextRecord record;
      record.wordsRead = wordsRead;
      if (placeholders > 0) record.placeholdersWritten = placeholders;
      record.wordsWritten = static_cast<std::int64_t>(entries.size()) - placeholders;
      record.wordsDropped = std::max<std::int64_t>(0, record.wordsRead - record.wordsWritten);
      searchable = record;
    }
  }

  // The placeholders drawn on the page written, and the pixels they cover kept.
  void drawPlaceholders() {
    const auto places = pseudonymPlaces(checked);
    if (!places.empty()) {
      reading.reset();  // the page written carries placeholders the check did not see
      pageChanges();
      page = stamped(RedactionRenderer::drawReplacements(replacementPlaces(places, unit.textTurns, W, H),
                                                         RedactionRenderer::burnIn(checked, original()), original()),
                     stamp, label);
      for (const auto& place : places) {
        for (const auto& box : place.boxes) {
          if (auto png = croppedPNG(raster.image, box)) originals.push_back({box, std::move(*png)});
        }
      }
    }
  }

  // The page as it goes into the output.
  MadePage madePage() {
    MadePage made;
    if (format == DocumentFormat::pdf) {
      made.marks = marksOf(checked);
      // The page as addPage would encode it; encoded here, its pixels go with this page's work.
      made.encoded = encodedPage.valid() ? encodedPage.get() : MinimalPDFWriter::encode(page, pageCompression);
      made.entries = std::move(entries);
    } else {
      made.image = std::move(page);
    }
    // The reading was asked for with the unit's upright words, which the page keeps: held twice on
    // every page of a long born-digital document they would be its largest record.
    if (reading) reading->uprightWords = {};
    made.page.emplace(ProducedPage{
        std::move(unit), raster.dpi, std::move(beforeWrite), std::move(checked), searchable, std::move(originals),
        reading ? std::make_shared<const VerificationPass::Reading>(std::move(*reading)) : nullptr});
    // Its share of the document's values was gathered above; the page keeps only its own.
    made.page->unit.decidedValues = {};
    made.page->unit.visibleValues = {};
    return made;
  }
};

DocumentPipeline::Production DocumentPipeline::producePages(
    std::vector<Unit> units, std::shared_ptr<const Bytes> inputData, InventoryRecord inventory, UnitKind kind,
    DocumentFormat format, std::set<std::int64_t> pagesViewed, const std::optional<ProductionStamp>& stamp,
    std::int64_t stampOffset, const Progress& progress, std::stop_token stop) const {
  Production production;
  production.builder = MinimalPDFWriter::Builder(compression);
  production.builder.accessibility = accessibility;
  production.builder.archival = archival;
  production.inputData = inputData ? std::move(inputData) : std::make_shared<const Bytes>();
  production.inventory = std::move(inventory);
  production.kind = kind;
  production.format = format;
  production.pagesViewed = std::move(pagesViewed);

  // Every value the document's regions decide is looked for on every page: an occurrence left
  // outside the boxes fails the page it is on.
  std::vector<VerificationPass::DecidedValue> values;
  // And the values left visible anywhere, which the detectors may read on any page.
  std::vector<std::string> visible;
  // Each once, in the order first met: a long document names new values on every page.
  std::unordered_set<std::string> seen;
  for (const auto& unit : units)
    for (const auto& key : unit.visibleValues)
      if (seen.insert(key).second) visible.push_back(key);
  seen.clear();
  for (const auto& unit : units)
    for (const auto& value : unit.decidedValues)
      if (seen.insert(value.key).second) values.push_back(value);

  // The regions that decide those values, by id, to hide another occurrence alike.
  std::map<std::string, ApprovedRegion> deciders;
  for (const auto& value : values) deciders.emplace(value.regionID, ApprovedRegion("", "", {}, {}, {}, {}, {}, {}));
  for (const auto& unit : units)
    for (const auto& region : unit.approvals)
      if (auto at = deciders.find(region.id); at != deciders.end() && at->second.id.empty()) at->second = region;
  std::erase_if(deciders, [](const auto& entry) { return entry.second.id.empty(); });

  // Pages are produced several at a time, as many as the recognition slots keep busy and the page
  // budget holds, each exactly as it would be alone: a page's work reads only its own unit and the
  // values gathered above. They are added to the output, and progress and cancellation are
  // reported, strictly in page order; a page is not started before the page `atOnce` places
  // before it has been added, so no more than `atOnce` pages' pixels are held at once.
  const auto count = static_cast<std::int64_t>(units.size());
  auto makePage = [&](std::int64_t i, std::stop_token) -> MadePage {
    PageJob job(*this, values, visible, deciders, production, stamp, stampOffset, format,
                units[static_cast<std::size_t>(i)], i);
    return job.run();
  };
  {
    platform::OrderedWork<MadePage> pages(count, count > 1 ? pagesAtOnce(units) : 1, makePage, stop);
    for (std::int64_t i = 0; i < count; ++i) {
      if (stop.stop_requested()) throw platform::CancellationError();
      if (progress) progress(i + 1, count);
      MadePage made = pages.take(i);
      if (format == DocumentFormat::pdf)
        production.builder.addEncodedPage(std::move(*made.encoded), std::move(made.entries), std::move(made.marks),
                                          made.page->dpi);
      else
        production.images.push_back(std::move(*made.image));
      production.pages.push_back(std::move(*made.page));
    }
  }
  production.values = std::move(values);
  production.visibleValues = std::move(visible);
  return production;
}

}  // namespace calverin::kit
