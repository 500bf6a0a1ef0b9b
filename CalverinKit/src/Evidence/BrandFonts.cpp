/*
 * Resolves PostScript font names to report fonts through a fontconfig configuration of its own, to
 * which the .otf files of one folder are added. shared() builds the process-wide instance from the
 * resource folder. font() tries the wanted face, then the fallback, then a generic family, so a
 * caller gets a font even when neither face is found; find() does each lookup.
 */
#include <calverin/kit/Evidence/BrandFonts.h>

#include <calverin/platform/Resources.h>

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <array>
#include <mutex>
#include <utility>
#include <vector>

namespace calverin::kit {

namespace fs = std::filesystem;

namespace {

// The one place where the platform's names for the fallback faces are chosen.
constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kFallbackFaces{{
    {"Helvetica", "NimbusSans-Regular"},
    {"Helvetica-Bold", "NimbusSans-Bold"},
    {"Courier", "NimbusMonoPS-Regular"},
    {"Courier-Bold", "NimbusMonoPS-Bold"},
}};

}  // namespace

BrandFonts::BrandFonts(std::optional<fs::path> fontsFolder) {
  config_ = FcInitLoadConfigAndFonts();
  if (!config_ || !fontsFolder) return;
  std::error_code ec;
  fs::directory_iterator it(*fontsFolder, ec);
  if (ec) return;
  std::vector<fs::path> files;
  for (const auto& entry : it) {
    if (entry.path().extension() == ".otf") files.push_back(entry.path());
  }
  // Means the folder could be listed, not that a font was loaded: it is set even when no .otf file
  // was found.
  registered_ = true;
  // A file fontconfig rejects is skipped; the rest still count.
  for (const auto& file : files) {
    FcConfigAppFontAddFile(config_, reinterpret_cast<const FcChar8*>(file.c_str()));
  }
}

BrandFonts::~BrandFonts() {
  if (config_) FcConfigDestroy(config_);
}

const BrandFonts& BrandFonts::shared() {
  static std::once_flag once;
  // Registration lasts as long as the process: the instance is never destroyed, so fonts the
  // drawing libraries still cache at exit stay valid.
  static BrandFonts* fonts = nullptr;
  // Runs once, so a missing resource folder is not looked for again; the instance then works with
  // the system's fonts alone.
  std::call_once(once, [] {
    std::optional<fs::path> folder;
    try {
      const fs::path candidate = platform::Resources::locate().root() / "Fonts";
      std::error_code ec;
      if (fs::is_directory(candidate, ec)) folder = candidate;
    } catch (const platform::ResourceError&) {}
    fonts = new BrandFonts(folder);
  });
  return *fonts;
}

std::optional<ReportFont> BrandFonts::find(std::string_view postScriptName, double size) const {
  if (!config_) return std::nullopt;
  std::string wanted(postScriptName);
  // Only exact names are mapped: "Helvetica-Bold" becomes "NimbusSans-Bold", and the result
  // carries the mapped name, not the one asked for.
  for (const auto& [alias, face] : kFallbackFaces) {
    if (alias == postScriptName) wanted = face;
  }
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_POSTSCRIPT_NAME, reinterpret_cast<const FcChar8*>(wanted.c_str()));
  // Matches carry only the properties listed here, so one that is read below must be in this list.
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_WEIGHT, FC_SLANT, FC_POSTSCRIPT_NAME, nullptr);
  FcFontSet* set = FcFontList(config_, pattern, objects);
  std::optional<ReportFont> result;
  if (set && set->nfont > 0) {
    FcPattern* match = set->fonts[0];
    FcChar8* family = nullptr;
    int weight = FC_WEIGHT_REGULAR;
    int slant = FC_SLANT_ROMAN;
    if (FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch) {
      FcPatternGetInteger(match, FC_WEIGHT, 0, &weight);
      FcPatternGetInteger(match, FC_SLANT, 0, &slant);
      ReportFont font;
      font.postScriptName = wanted;
      // The family string points into the set, so it is read before the set is destroyed.
      font.family = reinterpret_cast<const char*>(family);
      // Turns fontconfig's weight scale into the OpenType one that font() also uses: bold is 200
      // there and 700 here.
      font.weight = FcWeightToOpenType(weight);
      font.italic = slant != FC_SLANT_ROMAN;
      font.size = size;
      result = font;
    }
  }
  if (set) FcFontSetDestroy(set);
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  return result;
}

ReportFont BrandFonts::font(std::string_view postScriptName, std::string_view fallback, double size) const {
  if (auto found = find(postScriptName, size)) return *found;
  if (auto found = find(fallback, size)) return *found;
  // Neither face is installed: let fontconfig pick by role so a report is still written.
  const bool monospaced = fallback.starts_with("Courier");
  // Family and weight follow from the fallback's name: "Courier-Bold" gives Monospace at 700,
  // "Helvetica" gives Sans at 400.
  ReportFont font;
  font.postScriptName = std::string(fallback);
  font.family = monospaced ? "Monospace" : "Sans";
  font.weight = fallback.ends_with("Bold") ? 700 : 400;
  font.size = size;
  return font;
}

}  // namespace calverin::kit
