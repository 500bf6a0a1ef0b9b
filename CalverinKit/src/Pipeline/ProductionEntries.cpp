#include <calverin/kit/Pipeline/DocumentPipeline.h>
#include <calverin/kit/Pipeline/ReviewedDocument.h>
#include <calverin/kit/Records/ValueFolding.h>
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

// Drops the last region (in unit and region order) whose value is `text`'s, or else a word of it.
void leaveLastBoxOpen(std::vector<DocumentPipeline::Unit>& units, const std::string& text) {
  const std::string value = folding::foldedValue(text);
  for (int pass = 0; pass < 2; ++pass) {
    for (auto unit = units.rbegin(); unit != units.rend(); ++unit) {
      auto& regions = unit->approvals;
      for (auto region = regions.rbegin(); region != regions.rend(); ++region) {
        if (!region->value) continue;
        const bool same = *region->value == value;
        const bool part = pass == 1 && region->value->size() >= 3 && value.find(*region->value) != std::string::npos;
        if (same || part) {
          regions.erase(std::next(region).base());
          return;
        }
      }
    }
  }
}
}  // namespace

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
  if (plan.leaveBoxOpen) leaveLastBoxOpen(units, *plan.leaveBoxOpen);
  // Pages are produced several at a time as far as the largest of them allows.
  const std::int64_t largest = document.largestUnitPixels();
  for (auto& unit : units) unit.pixels = largest;
  auto production = pipeline.producePages(std::move(units), document.data, document.inventory, document.kind,
                                          plan.format.value_or(document.outputFormat), reviewed.viewed, reviewed.stamp,
                                          reviewed.stampOffset, plan.progress, plan.stop);
  return pipeline.volumes(std::move(production), plan.volumeLimit, plan.documentID, plan.stop);
}

}  // namespace calverin::kit
