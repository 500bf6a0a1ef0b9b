#include <calverin/kit/Evidence/AuditSidecar.h>

#include <calverin/kit/Records/RegionSource.h>

#include <calverin/platform/FileWriter.h>
#include <calverin/platform/Iso8601.h>

#include <nlohmann/json.hpp>

namespace calverin::kit::AuditSidecar {

nlohmann::json object(const DocumentRecord& record, std::string_view appVersion, ReportTime at) {
  nlohmann::json regions = nlohmann::json::array();
  for (const auto& unit : record.units) {
    const std::int64_t page = unit.unit.pageIndex ? *unit.unit.pageIndex + 1 : 1;
    for (const auto& region : unit.detection.approvedRegions) {
      nlohmann::json bounds = nlohmann::json::array();
      for (double v : region.bounds) bounds.push_back(v);
      regions.push_back({{"page", page},
                         {"category", region.category},
                         {"source", std::string(rawValue(region.source))},
                         {"bounds", std::move(bounds)}});
    }
  }
  return {{"version", "1.0"},
          {"generatedAt", platform::iso8601::format(at)},
          {"appVersion", appVersion.empty() ? std::string("0.0.0") : std::string(appVersion)},
          {"outputHash", record.outputSHA256},
          {"redactionStyle", "solidFill"},
          {"regions", std::move(regions)}};
}

std::string text(const DocumentRecord& record, std::string_view appVersion, ReportTime at) {
  // Strict UTF-8: a category that is not valid text fails the record instead of being altered.
  return object(record, appVersion, at).dump(2) + "\n";
}

std::filesystem::path url(const std::filesystem::path& output) {
  std::filesystem::path name = output.filename();
  std::string stem = name.has_extension() ? name.stem().string() : name.string();
  return output.parent_path() / (stem + "." + std::string(extension));
}

std::filesystem::path write(const DocumentRecord& record, const std::filesystem::path& output,
                            std::string_view appVersion, ReportTime at) {
  const std::string bytes = text(record, appVersion, at);
  const std::filesystem::path destination = url(output);
  // An earlier record of this output is ours to replace; the replacing move refuses anything that
  // is not a regular file, so a planted link or folder is never followed or removed.
  platform::replaceFile(destination, bytes, 0644);
  return destination;
}

}  // namespace calverin::kit::AuditSidecar
