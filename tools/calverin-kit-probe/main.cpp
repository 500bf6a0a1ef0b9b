// Developer tool: opens one file the way the application does and prints what intake sees as
// JSON: the load (or the refusal and its message), the inventory, per unit the raster size and
// text-layer words, and optionally the analysis.
//
//   calverin-kit-probe FILE [--password P] [--page-limit N] [--dpi D] [--no-render] [--no-words] [--analyse]
//
// --summary gives word counts instead of the words; --analyse runs the whole-document analysis
// (page recognition by the engine, text-layer findings, propagation).
#include <calverin/kit/Intake/DocumentAnalyser.h>
#include <calverin/kit/Intake/LoadedDocument.h>
#include <calverin/pdfsyntax/Limits.h>
#include <calverin/platform/Sanitizers.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>

using namespace calverin::kit;

#if CALVERIN_ADDRESS_SANITIZER
// The rendering library's font lookup keeps a fontconfig pattern for the life of the process, and
// OpenSSL keeps per-thread state on the shared pool's workers, which decrypt while a PDF opens.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\nleak:libcrypto.so\n"; }
#endif

// The source tree's resources, for a run from the build folder (a file generated there).
const char* calverinTreeResources();

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: calverin-kit-probe FILE [--password P] [--page-limit N] [--dpi D] [--no-render] [--no-words] "
                 "[--analyse] [--summary]\n";
    return 64;
  }
  setenv("CALVERIN_RESOURCES", calverinTreeResources(), 0);
  std::string path = argv[1];
  std::optional<std::string> password;
  std::int64_t pageLimit = static_cast<std::int64_t>(calverin::pdf::Limits::standard().workingCopyPages);
  PDFRasteriser rasteriser{300, {200, 600}, static_cast<std::int64_t>(calverin::pdf::Limits::standard().renderPixels)};
  bool render = true, words = true, analyse = false, summary = false;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--password" && i + 1 < argc)
      password = argv[++i];
    else if (a == "--page-limit" && i + 1 < argc)
      pageLimit = std::stoll(argv[++i]);
    else if (a == "--dpi" && i + 1 < argc)
      rasteriser.defaultDPI = std::stod(argv[++i]);
    else if (a == "--no-render")
      render = false;
    else if (a == "--no-words")
      words = false;
    else if (a == "--analyse")
      analyse = true;
    else if (a == "--summary")
      summary = true;
  }
  nlohmann::ordered_json out;
  const auto started = std::chrono::steady_clock::now();
  try {
    const LoadedDocument document = LoadedDocument::load(path, rasteriser, password, pageLimit);
    out["load"] = {{"name", document.name},
                   {"kind", std::string(rawValue(document.kind))},
                   {"pageCount", document.pageCount},
                   {"outputFormat", std::string(rawValue(document.outputFormat))}};
    out["inventory"] = toJSON(document.inventory);
    out["hasHiddenContent"] = document.inventory.hasHiddenContent();
    out["units"] = nlohmann::ordered_json::array();
    for (std::int64_t i = 0; i < document.pageCount; ++i) {
      nlohmann::ordered_json unit;
      unit["index"] = i;
      if (render) {
        const auto [image, dpi] = document.image(i);
        unit["raster"] = {{"width", image.width()}, {"height", image.height()}, {"dpi", dpi}};
      }
      if (words && summary) {
        const auto list = document.words(i);
        unit["wordCount"] = list.size();
        unit["slantedWordCount"] = std::count_if(list.begin(), list.end(), [](const auto& w) { return w.slanted(); });
      } else if (words) {
        unit["words"] = nlohmann::ordered_json::array();
        for (const auto& w : document.words(i)) {
          nlohmann::ordered_json word{{"text", w.text},
                                      {"bounds", {w.bounds.x, w.bounds.y, w.bounds.width, w.bounds.height}}};
          if (w.quarterTurns != 0) word["quarterTurns"] = w.quarterTurns;
          // Slanted text: its angle and the line it belongs to.
          if (w.slanted()) word["angle"] = w.angle, word["line"] = w.slantedLine;
          unit["words"].push_back(std::move(word));
        }
      }
      out["units"].push_back(std::move(unit));
    }
    if (analyse) {
      // The whole-document analysis: each unit read by the engine inside a recognition slot,
      // then values spread across units.
      const DocumentAnalyser analyser(rasteriser, calverin::detect::AnalysisOptions::defaultOptions(), 4,
                                      calverin::detect::EngineConfiguration::defaultConfiguration(),
                                      RecognitionScheduler::shared());
      auto box = [](const calverin::detect::Rect& b) { return nlohmann::ordered_json{b.x, b.y, b.width, b.height}; };
      out["analysis"] = nlohmann::ordered_json::array();
      for (const auto& u : analyser.analyse(document)) {
        nlohmann::ordered_json a;
        a["index"] = u.index;
        a["pixelSize"] = {u.pixelSize.width, u.pixelSize.height};
        a["renderedAtDPI"] = u.renderedAtDPI;
        a["detections"] = nlohmann::ordered_json::array();
        for (const auto& d : u.detections) {
          a["detections"].push_back({{"category", std::string(calverin::detect::rawValue(d.category()))},
                                     {"bounds", box(d.bounds())},
                                     {"confidence", d.confidence()},
                                     {"matchedText", d.matchedText().value_or("")},
                                     {"detectorID", d.detectorID()}});
        }
        a["textRegions"] = nlohmann::ordered_json::array();
        for (const auto& r : u.textRegions) a["textRegions"].push_back({{"text", r.text}, {"bounds", box(r.bounds)}});
        a["textLayerWords"] = u.textLayer.size();
        a["coverage"] = {{"unreadLineCount", u.coverage.unreadLineCount},
                         {"unreadLineBounds", u.coverage.unreadLineBounds},
                         {"recognitionLanguages", u.coverage.recognitionLanguages},
                         {"linesCarriedByTextLayer", u.coverage.linesCarriedByTextLayer}};
        a["thumbnail"] = {u.thumbnail.width(), u.thumbnail.height()};
        out["analysis"].push_back(std::move(a));
      }
    }
  } catch (const std::exception& e) {
    out["error"] = {{"message", LoaderError::message(e)}};
    if (const auto* l = dynamic_cast<const LoaderError*>(&e)) out["error"]["loaderError"] = static_cast<int>(l->kind());
  }
  out["seconds"] = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::cout << out.dump(2) << std::endl;
  return out.contains("error") ? 2 : 0;
}
