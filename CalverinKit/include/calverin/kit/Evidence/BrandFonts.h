#pragma once
// The report fonts: Source Serif 4 for text and Source Code Pro for figures, registered from the
// "Fonts" resource folder for this process only and found by PostScript name, with Nimbus faces
// (fonts-urw-base35) standing in for the Helvetica and Courier fallbacks.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

typedef struct _FcConfig FcConfig;

namespace calverin::kit {

// A face resolved to what fontconfig has: the PostScript name that will actually be drawn.
struct ReportFont {
  std::string postScriptName;
  std::string family;
  int weight = 400;  // Pango/OpenType weight
  bool italic = false;
  double size = 10;
};

class BrandFonts {
public:
  static constexpr std::string_view serifRegular = "SourceSerif4-Regular";
  static constexpr std::string_view serifSemibold = "SourceSerif4-Semibold";
  static constexpr std::string_view serifItalic = "SourceSerif4-It";
  static constexpr std::string_view monoRegular = "SourceCodePro-Regular";
  static constexpr std::string_view monoSemibold = "SourceCodePro-Semibold";

  // Registers every "*.otf" (exact, lower case) file of `fontsFolder`; none or a missing folder
  // registers nothing, and every report font then falls back.
  explicit BrandFonts(std::optional<std::filesystem::path> fontsFolder);
  ~BrandFonts();
  BrandFonts(const BrandFonts&) = delete;
  BrandFonts& operator=(const BrandFonts&) = delete;

  // The process-wide fonts from the "Fonts" resource folder, registered once on first use.
  static const BrandFonts& shared();

  // True when the folder was found and listed.
  bool registered() const noexcept { return registered_; }
  // The font named, or `fallback` at the same size when that face is not available.
  ReportFont font(std::string_view postScriptName, std::string_view fallback, double size) const;
  FcConfig* config() const noexcept { return config_; }

private:
  std::optional<ReportFont> find(std::string_view postScriptName, double size) const;
  FcConfig* config_ = nullptr;
  bool registered_ = false;
};

}  // namespace calverin::kit
