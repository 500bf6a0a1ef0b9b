#include <calverin/kit/Pipeline/DocumentPipeline.h>
#include <calverin/kit/Pipeline/ReadBackFindings.h>

#include <calverin/kit/Writers/ImageWriter.h>
#include <calverin/platform/Crypto.h>
#include <calverin/platform/Executor.h>
#include <calverin/platform/ImageFile.h>
#include <calverin/platform/OrderedWork.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "AuditLink.h"

namespace calverin::kit {

namespace {

// The written bytes opened again, only while an output is read back.
struct WrittenOutput {
  std::optional<LoadedDocument> document;

  WrittenOutput(const platform::SpooledBytes& data, DocumentFormat format, const PDFRasteriser& rasteriser) {
    const char* type = format == DocumentFormat::pdf   ? "com.adobe.pdf"
                       : format == DocumentFormat::png ? "public.png"
                                                       : "public.tiff";
    try {
      // Read where they lie, never copied: a long document's file is hundreds of megabytes.
      if (auto memory = data.memory())
        document = LoadedDocument::load(std::move(memory), "output", std::string(type), rasteriser, std::nullopt,
                                        std::numeric_limits<std::int64_t>::max());
      else
        document = LoadedDocument::load(data.view(), data.keeper(), "output", std::string(type), rasteriser,
                                        std::nullopt, std::numeric_limits<std::int64_t>::max());
    } catch (const std::exception&) {
      document.reset();  // every page then gets the could-not-reopen record
    }
  }

  std::optional<platform::Image> raster(std::int64_t index) const {
    if (!document || index >= document->pageCount) return std::nullopt;
    try {
      return document->image(index).first;
    } catch (const std::exception&) {
      return std::nullopt;
    }
  }

  std::vector<VerificationPass::Recognised> words(std::int64_t index) const {
    std::vector<VerificationPass::Recognised> out;
    if (!document || index >= document->pageCount) return out;
    try {
      for (auto& word : document->words(index)) out.push_back({std::move(word.text), word.bounds, word.quarterTurns});
    } catch (const std::exception&) {
      out.clear();
    }
    return out;
  }
};

}  // namespace

std::string DocumentPipeline::sha256Text(std::span<const std::uint8_t> bytes) {
  const auto digest = platform::crypto::sha256(bytes);
  return "sha256:" + platform::hexEncode(digest);
}

namespace {

std::string sha256TextOf(const platform::SpooledBytes& bytes) {
  return "sha256:" + platform::hexEncode(bytes.sha256());
}

std::filesystem::path spoolFolderOf(const std::optional<std::filesystem::path>& folder) {
  if (folder) return platform::SpoolWriter::folderFor(*folder);
  std::error_code error;
  auto temporary = std::filesystem::temp_directory_path(error);
  return error ? std::filesystem::path("/tmp") : temporary;
}

}  // namespace

std::string DocumentPipeline::textSource(const std::vector<ApprovedRegion>& regions) {
  bool textLayer = false, other = false;
  for (const auto& region : regions) {
    if (region.source == RegionSource::textLayer)
      textLayer = true;
    else if (region.source == RegionSource::detector || region.source == RegionSource::propagated)
      other = true;
  }
  if (!textLayer) return "ocr";
  return other ? "mixed" : "textLayer";
}

std::vector<ApprovedRegion> DocumentPipeline::regionsCheckedInTextLayer(const std::vector<ApprovedRegion>& regions) {
  const auto reps = representatives(regions);
  std::vector<ApprovedRegion> out;
  out.reserve(regions.size());
  for (std::size_t k = 0; k < regions.size(); ++k) {
    const auto& placeholder = regions[reps[k]].placeholder;
    if (!placeholder) {
      out.push_back(regions[k]);
      continue;
    }
    // The value stays: read along a slant, the box must show no piece of it.
    ApprovedRegion expected = regions[k].expecting(*placeholder);
    expected.value = regions[k].value;
    out.push_back(std::move(expected));
  }
  return out;
}

VerificationPass::PageChecks DocumentPipeline::pageChecks(const Production& production, const ProducedPage& page) {
  // Directions read around the boxes alone, only where the page read back is the page checked.
  return {production.values,      page.unit.textTurns,
          page.unit.textAngles,   production.visibleValues,
          page.unit.uprightWords, page.checkedReading ? page.checkedReading->nearFillsOnly : std::vector<int>{}};
}

DocumentPipeline::AssembledFile DocumentPipeline::assembleOnce(Production& production) const {
  const PageRange all{0, production.pages.size()};
  if (production.format != DocumentFormat::pdf) return assemble(production, all);
  MinimalPDFWriter::Builder pages = std::move(production.builder);
  production.builder = pages.pages(0, 0);
  AssembledFile file;
  platform::SpoolWriter spool(spoolFolderOf(spoolFolder));
  file.data = pages.finishOnceInto(spool);
  settlePDF(file, all.count());
  return file;
}

void DocumentPipeline::settlePDF(AssembledFile& file, std::size_t pageCount) const {
#ifdef CALVERIN_PIPELINE_WRITER_FAULT
  if (writerFault) file.data = writerFault(file.data.copy());
#endif
  file.container = auditlink::pdfContainer(file.data, static_cast<std::int64_t>(pageCount), searchableOutput,
                                           accessibility.has_value(), archival);
  // What the check read of the file stays in the file.
  file.data.releasePages();
  file.metadataClean = true;
}

DocumentPipeline::AssembledFile DocumentPipeline::assemble(const Production& production, PageRange pages) const {
  const std::size_t n = pages.count();
  AssembledFile file;
  if (production.format == DocumentFormat::pdf) {
    MinimalPDFWriter::Builder slice = production.builder.pages(pages.lower, pages.upper);
    platform::SpoolWriter spool(spoolFolderOf(spoolFolder));
    file.data = slice.finishInto(spool);
    settlePDF(file, n);
    return file;
  }
  const auto format = production.format == DocumentFormat::png ? ImageOutputFormat::png : ImageOutputFormat::tiff;
  if (n < 1) throw ImageWriterError(ImageWriterError::Kind::noPages, format);
  if (format == ImageOutputFormat::png && n > 1)
    throw ImageWriterError(ImageWriterError::Kind::multiplePagesUnsupported, format);
  // An image keeps the resolution it was read at, unless the input stated none.
  bool statesResolution = true;
  if (production.inputData && production.kind != UnitKind::pdfPage)
    if (const auto info = platform::ImageFile::probe(*production.inputData)) statesResolution = info->dpi.has_value();
  file.data = ImageWriter::encode(
      static_cast<int>(n), format,
      [&](int index) { return production.images[pages.lower + static_cast<std::size_t>(index)]; },
      [&](int index) {
        const std::size_t at = pages.lower + static_cast<std::size_t>(index);
        return statesResolution && at < production.pages.size() ? production.pages[at].dpi : 0.0;
      });
  const auto check = ImageWriter::check(file.data, format, static_cast<int>(n));
  file.container = check.container;
  file.metadataClean = !(check.gpsPresent || check.exifPresent || check.iptcPresent || check.xmpPresent);
  return file;
}

std::vector<VerificationRecord> DocumentPipeline::readBackPages(const Production& production, PageRange pages,
                                                                const DrawnPage& drawnAgain,
                                                                platform::SpooledBytes& data) const {
  const std::int64_t count = static_cast<std::int64_t>(pages.count());

  // The pages are checked as written: pseudonymised boxes must read back as their placeholder and
  // nothing else, so a value left inside them is found rather than painted over for the check.
  // Pages are drawn again and read side by side, as many at once as the recognition slots and the
  // page budget allow (drawing itself goes one page at a time). Records keep page order. Each
  // page's record is "not run" until its read-back has run: a page whose reading never ended (a
  // failure while another page's was handled) has earned no pass.
  VerificationRecord notReadBack;
  notReadBack.outcome = VerificationOutcome::notRun("the written page was not read back");
  notReadBack.recognitionLanguages = recognitionLanguages;
  std::vector<VerificationRecord> afterWrite(pages.count(), notReadBack);
  const auto readBack = [&](std::size_t k) -> std::function<void()> {
    const std::int64_t i = static_cast<std::int64_t>(k - pages.lower);
#ifdef CALVERIN_PIPELINE_WRITER_FAULT
    if (readBackFault) readBackFault(i);
#endif
    const ProducedPage* p = &production.pages[k];
    VerificationRecord* into = &afterWrite[static_cast<std::size_t>(i)];
    const auto notRun = [this, p, into](std::string reason) {
      *into = VerificationRecord{};
      into->outcome = VerificationOutcome::notRun(std::move(reason));
      into->recognitionLanguages = recognitionLanguages;
      into->checkedRegionCount = static_cast<std::int64_t>(p->regions.size());
    };
    std::shared_ptr<platform::Image> raster;
    try {
      if (auto drawn = drawnAgain(i)) raster = std::make_shared<platform::Image>(std::move(*drawn));
    } catch (...) {
      raster.reset();
    }
    if (!raster) {
      notRun("output page could not be reopened");
      return {};
    }
    return [this, p, into, notRun, raster, &production] {
      try {
        const auto expected = regionsCheckedInTextLayer(p->regions);
        const auto checks = pageChecks(production, *p);
        // Pixels identical to those checked before writing (an image output decoded again) read
        // the same words; any other raster (a PDF page drawn again, a writer fault, placeholders
        // drawn) is recognised afresh.
        if (p->checkedReading) {
          std::optional<VerificationPass::Reading> reading = *p->checkedReading;
          reading->uprightWords = p->unit.uprightWords;  // left with the page, as it was read
          *into = verification.verify(*raster, expected, recognitionLanguages, checks, reading);
        } else {
          *into = verification.verify(*raster, expected, recognitionLanguages, checks);
        }
      } catch (const std::exception& e) {
        notRun(e.what());
      } catch (...) {
        notRun("unknown error");
      }
    };
  };
  std::int64_t largest = 0;
  for (std::size_t k = pages.lower; k < pages.upper; ++k) largest = std::max(largest, production.pages[k].unit.pixels);
  // A page of unknown size is read back beside one other, as it was produced alone.
  const std::int64_t atOnce =
      largest > 0 ? pageBudget.pages(largest, verification.scheduler().concurrencyLimit()) : std::int64_t{2};
  try {
    platform::OrderedWork<bool> readings(count, atOnce, [&](std::int64_t i, std::stop_token) {
      // A page whose read-back cannot even be prepared (memory) keeps its "not run".
      std::function<void()> work;
      try {
        work = readBack(pages.lower + static_cast<std::size_t>(i));
      } catch (...) {
        return false;
      }
      if (work) work();
      return true;
    });
    for (std::int64_t i = 0; i < count; ++i) {
      (void)readings.take(i);
      // The pages read back stay in the file, not in this process.
      if (i % 16 == 15) data.releasePages();
    }
  } catch (...) {
    // Pages whose read-back did not run keep their "not run".
  }
  return afterWrite;
}

DocumentPipeline::Output DocumentPipeline::finish(const Production& production, AssembledFile assembled,
                                                  PageRange pages, const std::string& documentID) const noexcept {
  Output output;
  output.data = std::move(assembled.data);
  DocumentRecord& record = output.record;
  record.documentID = documentID;
  // The digest of what the file holds, streamed from it; a file that cannot be read is not read back
  // either, and none of its pages passes.
  bool readable = true;
  try {
    record.outputSHA256 = sha256TextOf(output.data);
  } catch (...) {
    readable = false;
  }
  if (recordInputHash) record.inputSHA256 = sha256Text(*production.inputData);
  record.inputInventory = production.inventory;
  record.outputContainer = assembled.container;

  std::optional<WrittenOutput> written;
  try {
    if (readable) written.emplace(output.data, production.format, rasteriser);
  } catch (...) {
    written.reset();
  }
  const auto takeBack = [&] {
    written.reset();
    output.data.releasePages();
  };
  const bool checkTextLayer = (searchableOutput || accessibility) && production.format == DocumentFormat::pdf;
  std::optional<TextModelRecord> model;
  if (textModel) model = *textModel;

  const std::int64_t count = static_cast<std::int64_t>(pages.count());

  // Pages drawn again from the file as written, and read.
  std::vector<VerificationRecord> afterWrite = readBackPages(
      production, pages,
      [&](std::int64_t i) { return written ? written->raster(i) : std::optional<platform::Image>(); }, output.data);

  for (std::size_t k = pages.lower; k < pages.upper; ++k) {
    const std::int64_t i = static_cast<std::int64_t>(k - pages.lower);
    const ProducedPage& p = production.pages[k];
    UnitRecord unit;
    unit.unit.kind = production.kind;
    if (production.kind != UnitKind::image) {
      unit.unit.pageIndex = i;
      unit.unit.pageCount = count;
      unit.unit.renderedAtDPI = p.dpi;
    }

    const auto expected = regionsCheckedInTextLayer(p.regions);
    unit.verificationAfterWrite = std::move(afterWrite[static_cast<std::size_t>(i)]);

    if (checkTextLayer && !p.regions.empty()) {
      const auto words = written ? written->words(i) : std::vector<VerificationPass::Recognised>{};
      VerificationRecord layer;
      layer.outcome = VerificationPass::evaluate(words, expected, verification.overlapRatioThreshold, 0,
                                                 verification.maximumDilation);
      // A decided value anywhere in the written text is found by anyone who searches for it; the
      // failure names where on this page it stands.
      auto values = VerificationPass::valuesReadOn(words, production.values, expected);
      // So is any value the detectors find in it outside the regions that was not left visible (a
      // text layer's own characters, not recognition's).
      for (auto& ref :
           ReadBackFindings::unboxed(words, expected, production.visibleValues, verification.overlapRatioThreshold, 0,
                                     verification.maximumDilation, 1, false))
        values.push_back(std::move(ref));
      if (!values.empty()) {
        std::vector<FailedRegionRef> failed = layer.outcome.regions;
        for (auto& ref : values)
          if (std::find(failed.begin(), failed.end(), ref) == failed.end()) failed.push_back(std::move(ref));
        layer.outcome = VerificationOutcome::failed(std::move(failed));
      }
      layer.recognitionLanguages = recognitionLanguages;
      layer.checkedRegionCount = static_cast<std::int64_t>(p.regions.size());
      unit.textLayerVerification = std::move(layer);
    }

    DetectionRecord& detection = unit.detection;
    for (const auto& [category, n] : p.unit.detectionCounts) detection.countsByCategory[category] += n;
    detection.approvedCount = static_cast<std::int64_t>(p.regions.size());
    detection.rejectedCount = p.unit.rejectedCount;
    for (const auto& region : p.regions) detection.approvedRegions.push_back(ApprovedRegionRecord::from(region));
    detection.model = model;
    if (model) {
      detection.textSource = textSource(p.regions);
      detection.modelCalibrated = textModel->isCalibrated(*detection.textSource);
    }
    detection.undecidedLeftVisible = p.unit.undecidedLeftVisible;

    unit.verification = p.beforeWrite;
    unit.coverage = p.unit.coverage;
    unit.viewedByReviewer = production.pagesViewed.count(p.unit.index) > 0;
    unit.searchableText = p.searchable;
    record.units.push_back(std::move(unit));

    for (const auto& original : p.originals) {
      output.places.push_back(PseudonymKey::Place{record.outputSHA256, static_cast<int>(i), original.bounds,
                                                  platform::Bytes(original.png.begin(), original.png.end())});
    }
  }
  takeBack();

  const bool pdf = production.format == DocumentFormat::pdf;
  output.guarantees = {auditlink::irreversibleFill(), auditlink::freshContainer(),
                       auditlink::containerAllowlist(assembled.container),
                       auditlink::metadataClean(pdf ? assembled.container.allowlistPassed : assembled.metadataClean,
                                                accessibility.has_value(), pdf && archival)};
  return output;
}

std::optional<std::string> DocumentPipeline::Output::problem() const {
  // The record's own problem covers an output without units too: nothing was checked.
  return auditlink::problems(record);
}

}  // namespace calverin::kit
