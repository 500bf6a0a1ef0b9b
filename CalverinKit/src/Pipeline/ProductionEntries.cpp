#include <calverin/kit/Pipeline/DocumentPipeline.h>
#include <calverin/kit/Pipeline/ReviewedDocument.h>
#include <calverin/kit/Review/DocumentResume.h>
#include <calverin/pdfsyntax/Limits.h>

#include <fstream>
#include <system_error>

namespace calverin::kit {

namespace {
// A document without units is refused as the loader refuses it, before anything is produced;
// the writers could only fail later with nothing to write.
void requirePages(const LoadedDocument& document) {
  if (document.pageCount < 1) throw LoaderError::unreadable();
}
}  // namespace

DocumentPipeline::Output DocumentPipeline::produceUnattended(
    const LoadedDocument& document, const std::string& documentID, const std::vector<UnitAnalysis>& analyses,
    const IncludeTest& include, const ReviewRules& rules, const std::optional<std::string>& reasonCode,
    const std::optional<std::string>& expectedLabel, std::set<std::int64_t> pagesViewed, std::stop_token stop) const {
  requirePages(document);
  auto made = unattendedUnits(document, analyses, include, rules, reasonCode, expectedLabel);
  return produce(std::move(made), document.data, document.inventory, document.kind, document.outputFormat, documentID,
                 std::move(pagesViewed), std::nullopt, 0, nullptr, stop);
}

DocumentPipeline::Output DocumentPipeline::produce(std::vector<Unit> units, std::shared_ptr<const Bytes> inputData,
                                                   InventoryRecord inventory, UnitKind kind, DocumentFormat format,
                                                   const std::string& documentID, std::set<std::int64_t> pagesViewed,
                                                   const std::optional<ProductionStamp>& stamp,
                                                   std::int64_t stampOffset, const Progress& progress,
                                                   std::stop_token stop) const {
  const std::size_t count = units.size();
  Production production = producePages(std::move(units), std::move(inputData), std::move(inventory), kind, format,
                                       std::move(pagesViewed), stamp, stampOffset, progress, stop);
  const PageRange all{0, count};
  AssembledFile file = assembleOnce(production);
  return finish(production, std::move(file), all, documentID);
}

std::optional<LoadedDocument> reloadReviewed(const std::filesystem::path& file, const std::string& name,
                                             const std::string& reviewedHash, const PDFRasteriser& rasteriser) {
  namespace fs = std::filesystem;
  const auto& limits = pdf::Limits::standard();
  const auto size = fs::file_size(file);
  if (size > limits.workingCopyBytes) throw LoaderError::unreadable();
  std::ifstream in(file, std::ios::binary);
  if (!in) throw fs::filesystem_error("cannot open", file, std::make_error_code(std::errc::permission_denied));
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
  if (static_cast<std::uintmax_t>(in.gcount()) != size)
    throw fs::filesystem_error("short read", file, std::make_error_code(std::errc::io_error));
  // The hash is checked over exactly the bytes that are produced from.
  if (DocumentResume::documentHash(platform::ByteView(bytes.data(), bytes.size())) != reviewedHash) return std::nullopt;
  return LoadedDocument::load(std::move(bytes), name, LoadedDocument::declaredTypeOf(file), rasteriser, std::nullopt,
                              static_cast<std::int64_t>(limits.workingCopyPages));
}

std::vector<DocumentPipeline::Output> produceReviewed(const DocumentPipeline& pipeline, const LoadedDocument& document,
                                                      const ReviewedDocument& reviewed, const ProductionPlan& plan) {
  requirePages(document);
  DocumentPipeline::IndexedRaster raster = plan.raster;
  if (!raster) {
    raster = [document](std::int64_t i) {
      auto [image, dpi] = document.image(i);
      return RasterPage{std::move(image), dpi};
    };
  }
  auto units = productionUnits(reviewed, raster);
  // Pages are produced several at a time as far as the largest of them allows.
  const std::int64_t largest = document.largestUnitPixels();
  for (auto& unit : units) unit.pixels = largest;
  return pipeline.produceVolumes(std::move(units), document.data, document.inventory, document.kind,
                                 document.outputFormat, plan.volumeLimit, reviewed.viewed, reviewed.stamp,
                                 reviewed.stampOffset, plan.documentID, plan.progress, plan.stop);
}

}  // namespace calverin::kit
