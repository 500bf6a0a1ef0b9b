// links: calverin_detect
// The entity benchmark as a developer tool: runs the engine (with the text model of a model
// folder) over the rendered pages of each language folder of a benchmark made by
// tools/textmodel/make_benchmark.py, prints true and false positives, recall and precision per
// category and language, and writes the model card from that run.
//
//   EntityBenchmarkTool <benchmark folder> <model folder> [<card to write>]
//
// The pages are read from their layout sidecar (page-NNN.png.layout.json): the figures measure
// detection on a perfect reading of the page, not text recognition.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <map>
#include <sstream>

#include <nlohmann/json.hpp>
#include <unicode/unistr.h>

#include <calverin/detect/Calibration/BenchmarkSuite.h>
#include <calverin/detect/Calibration/ModelCard.h>
#include <calverin/detect/Engine/MurkveilEngine.h>
#include <calverin/detect/Normalization/ScriptNormalizer.h>
#include <calverin/detect/TextModel/EntityModelStage.h>
#include <calverin/detect/TextModel/TextModel.h>
#include <calverin/platform/Iso8601.h>

using namespace calverin::detect;
namespace fs = std::filesystem;

namespace {

// Character boxes of a monospaced line (the benchmark pages are drawn in one).
class MonospacedLine final : public RecognizedText {
public:
  MonospacedLine(std::string s, Rect line) : s_(std::move(s)), line_(line) {
    // Counts code points, not bytes, so an accented letter of two UTF-8 bytes still takes one
    // cell.
    count_ = icu::UnicodeString::fromUTF8(s_).countChar32();
  }
  const std::string& string() const override { return s_; }
  // Gives each character an equal share of the line's width and measures y from the opposite edge
  // of the page. For a line of 20 characters at x 0.1, y 0.3, width 0.4 and height 0.05, the range
  // 5 to 10 gives x 0.2, y 0.65 and width 0.1. The end of a range is exclusive; an empty range, or
  // one outside the line, has no box.
  std::optional<Rect> boundingBox(CharRange r) const override {
    if (r.start < 0 || r.end > count_ || r.start >= r.end || count_ == 0) return std::nullopt;
    const double w = line_.width / count_;
    return Rect{line_.x + w * r.start, 1.0 - line_.y - line_.height, w * (r.end - r.start), line_.height};
  }

private:
  std::string s_;
  Rect line_;
  int32_t count_ = 0;
};

// Builds the result a recogniser would give, from the sidecar alone. Blocks, candidates and bounds
// each gain one element per line in the same order, so one index means the same line in all three.
// A missing sidecar or a missing key throws.
OCRResult readLayout(const fs::path& image) {
  std::ifstream in(fs::path(image.string() + ".layout.json"));
  if (!in) throw std::runtime_error("no layout beside the page");
  const auto layout = nlohmann::json::parse(in);
  std::vector<TextBlock> blocks;
  std::vector<RecognizedTextPtr> candidates;
  std::vector<Rect> bounds;
  std::string full, normalised;
  for (const auto& line : layout) {
    const std::string text = line.at("text");
    const auto& b = line.at("bounds");
    const Rect r{b.at("x"), b.at("y"), b.at("width"), b.at("height")};
    const std::string norm = ScriptNormalizer::foldHomoglyphs(ScriptNormalizer::normalize(text));
    // Tested before this line's block is added, so the newline falls between lines and never
    // before the first. Both texts get it at the same point and keep equal line counts.
    if (!blocks.empty()) {
      full += '\n';
      normalised += '\n';
    }
    full += text;
    normalised += norm;
    blocks.emplace_back(text, norm, std::vector<std::string>{}, false, std::vector<std::string>{}, r, 1.0f);
    candidates.push_back(std::make_shared<MonospacedLine>(text, r));
    bounds.push_back(r);
  }
  // The resolver receives one candidate and one box per line; its maps and its set stay empty, as
  // there are no re-reads here.
  auto resolver =
      std::make_shared<SubstringBoundsResolver>(candidates, std::map<int, RecognizedTextPtr>{}, bounds, std::set<int>{},
                                                std::map<int, SubstringBoundsResolver::ReRead>{});
  return OCRResult(std::move(blocks), full, normalised, {}, "", resolver, {}, 0);
}

// Compares the eight signature bytes and decodes nothing. A file shorter than that sets the
// stream's fail state and gives false.
bool opensAsPNG(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  char sig[8] = {};
  in.read(sig, 8);
  return in && std::string(sig, 8) == "\x89PNG\r\n\x1a\n";
}

std::string fixed(double v) {
  std::ostringstream s;
  s << std::fixed << std::setprecision(3) << v;
  return s.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: EntityBenchmarkTool <benchmark folder> <model folder> [<card to write>]\n";
    return 2;
  }
  const fs::path root = argv[1];
  const fs::path modelFolder = argv[2];
  // Registered before installed() asks for the model. The lambda holds its own copy of the path.
  TextModel::process().registerLoader([modelFolder] { return TextModel::fromDirectory(modelFolder); });
  const auto model = TextModel::installed();
  // Stops here so that no figures or card are ever produced without the text model.
  if (!model) {
    std::cerr << "the model did not load: " << TextModel::loadFailure().value_or("unknown") << "\n";
    return 1;
  }
  const auto configuration = EngineConfiguration::defaultConfiguration();
  const MurkveilEngine engine(configuration, MurkveilEngine::defaultTier1Detectors(configuration),
                              std::make_shared<EntityModelStage>());
  BenchmarkSuite::Engine run;
  run.openImage = opensAsPNG;
  // The image path serves to find the sidecar and to label findings. The engine is given a blank 1
  // by 1 page, because the text and its boxes come from the layout. The lambda refers to engine,
  // which must outlive run.
  run.analyze = [&](const fs::path& image) {
    const OCRResult ocr = readLayout(image);
    auto found = engine.detectInText(ocr, PageImage::blank(1, 1), {}, AnalysisOptions::defaultOptions(), false);
    // Being set is enough, even to an empty value; the same holds for BENCHMARK_VERBOSE below.
    if (std::getenv("BENCHMARK_FINDINGS"))
      for (const auto& f : found)
        std::cout << "  finding " << image.parent_path().filename().string() << "/" << image.filename().string() << " "
                  << rawValue(f.category()) << " '" << f.matchedText().value_or("") << "' (" << f.bounds().x << ", "
                  << f.bounds().y << ", " << f.bounds().width << ", " << f.bounds().height << ") " << f.detectorID()
                  << "\n";
    return found;
  };

  // Collects the suite's progress apart from standard output, so that it does not break up the
  // table; it is printed at the end on request.
  std::ostringstream progress;
  const BenchmarkSuite suite(progress);
  std::map<std::string, BenchmarkResult> overall;
  std::vector<ModelCard::CategoryStats> perLanguage;
  // Taken once, so the card and all its rows carry the same time.
  const std::string today = calverin::platform::iso8601::format(std::chrono::system_clock::now());
  std::vector<fs::path> languages;
  // Entries without a groundtruth.json are passed over. Directory order is unspecified, and the
  // sort below makes the output order repeatable.
  for (const auto& e : fs::directory_iterator(root))
    if (fs::exists(e.path() / "groundtruth.json")) languages.push_back(e.path());
  std::sort(languages.begin(), languages.end());
  std::cout << "language category tp fp fn samples recall precision\n";
  for (const auto& folder : languages) {
    const std::string lang = folder.filename().string();
    for (const auto& r : suite.run(run, folder / "groundtruth.json", folder)) {
      const std::string raw(rawValue(r.category));
      std::cout << lang << " " << raw << " " << r.truePositives << " " << r.falsePositives << " " << r.falseNegatives
                << " " << r.sampleCount << " " << fixed(r.recall()) << " " << fixed(r.precision()) << "\n";
      perLanguage.push_back({raw + "/" + lang, r.recall(), r.precision(), r.sampleCount, today});
      // Creates the pooled row the first time a category appears, then adds counts to it. Pooling
      // counts rather than averaging rates gives each item equal weight: 1 of 2 found in one
      // language and 90 of 98 in another make 91 of 100, not the mean of the two rates.
      auto& o = overall.try_emplace(raw, BenchmarkResult{r.category}).first->second;
      o.truePositives += r.truePositives;
      o.falsePositives += r.falsePositives;
      o.falseNegatives += r.falseNegatives;
      o.sampleCount += r.sampleCount;
    }
  }
  ModelCard card;
  card.engineVersion = "calverin-detect with text model " + model->record().id;
  card.benchmarkDate = today;
  // This text and the limitations below are fixed, not derived from the run. A change to the
  // languages, the templates, the font or the matching rule has to be carried over by hand.
  card.methodology =
      "Generated benchmark (tools/textmodel/make_benchmark.py): pages of synthetic text in en, nl, de, fr, es and "
      "it built from benchmark-only sentence templates (kept apart from the training templates) with Faker-generated "
      "names, organisations, places and addresses, drawn in a monospaced font. The engine (pattern detectors and the "
      "text model) read each page's exact text layout, so text recognition is not measured. A finding counts when "
      "its box overlaps a marked item by an intersection over union of at least 0.5. Rows named category/language "
      "give the figures per language; rows named by category alone pool all languages.";
  card.knownLimitations = {
      "All figures come from synthetic text; real documents (scans, OCR errors, unusual layouts, other phrasing) will "
      "score lower.",
      "The student model was trained on synthetic text from templates in six languages and on real text (the "
      "training files of Debian's fortunes and manual pages) used as text without names or with generated names put "
      "into it; no language is validated on real documents.",
      "Names that are also common words, names in lower case, and names in scripts other than Latin are weakly "
      "covered.",
      "Addresses are marked as one item; a finding covering only part of an address does not count.",
      "The text model does not see line breaks: names are cut at a line end afterwards, but a capitalised word "
      "starting a line after a name can still be read as a name of its own.",
      "A word wrongly read as a name is also marked wherever else it occurs on the page (name findings are copied to "
      "their other occurrences), so one misreading can count several times.",
      "Dates, reference numbers, occupations and amounts are not reported by the text model and are not measured "
      "here."};
  // Pooled rows come first, in category order because overall is a sorted map; the
  // category/language rows follow in folder order.
  for (const auto& [raw, r] : overall) card.stats.push_back({raw, r.recall(), r.precision(), r.sampleCount, today});
  for (auto& s : perLanguage) card.stats.push_back(s);
  for (const auto& [raw, r] : overall)
    std::cout << "all " << raw << " " << r.truePositives << " " << r.falsePositives << " " << r.falseNegatives << " "
              << r.sampleCount << " " << fixed(r.recall()) << " " << fixed(r.precision()) << "\n";
  if (argc > 3) {
    std::ofstream(argv[3]) << card.toJSON() << "\n";
    std::cout << "model card written to " << argv[3] << "\n";
  }
  if (std::getenv("BENCHMARK_VERBOSE")) std::cout << progress.str();
  return 0;
}
