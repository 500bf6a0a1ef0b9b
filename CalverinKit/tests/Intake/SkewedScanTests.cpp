// A scanned letter page turned a degree or two: every value on it is found, each boxed over the
// whole of it as tesseract places its words on the page.
#include <calverin/kit/Intake/DocumentAnalyser.h>
#include <calverin/kit/Intake/LoadedDocument.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "../Support/Shell.h"
#include "TempFolder.h"

namespace skewed_scan_tests {

using namespace calverin::kit;
using calverin::detect::PIICategory;
using calverin::detect::Rect;

namespace {

// The quotes keep a path with spaces as one word of the shell command, so the path must hold no
// single quote itself.
std::string inQuotes(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

// Leaves only the ASCII digits, so two spellings of one number compare equal whatever stands
// between them: "+31 (0)20 12" gives "3102012". Text without digits gives an empty string.
std::string digitsOf(const std::string& text) {
  std::string out;
  for (const char c : text)
    if (c >= '0' && c <= '9') out += c;
  return out;
}

// The words tesseract reads on the page drawn by pdftoppm at 300 dpi, each with its box as a part of
// the page, on the line that starts with `first`.
std::vector<std::pair<std::string, Rect>> lineRead(const std::string& first, const std::filesystem::path& pdf,
                                                   const std::filesystem::path& folder) {
  // No extension here: with -singlefile pdftoppm adds ".png" to this name and no page number,
  // which is why tesseract is given the name with ".png" appended.
  const auto page = folder / "page";
  const auto drawn = testshell::run("pdftoppm -r 300 -gray -png -singlefile " + inQuotes(pdf) + " " + inQuotes(page),
                                    testshell::errorsKept);
  EXPECT_EQ(drawn.first, 0) << drawn.second;
  const auto read = testshell::run("OMP_THREAD_LIMIT=1 tesseract " + inQuotes(page.string() + ".png") + " - tsv",
                                   testshell::errorsDropped);
  EXPECT_EQ(read.first, 0);
  std::vector<std::pair<std::string, Rect>> words;
  std::string wanted;
  std::istringstream lines(read.second);
  std::string line;
  // Set by the level 1 row, which stands for the page and comes before its words. Word rows are
  // passed over while these are 0, so the division below never has a zero under it.
  double width = 0, height = 0;
  while (std::getline(lines, line)) {
    std::vector<std::string> f;
    std::istringstream fields(line);
    for (std::string field; std::getline(fields, field, '\t');) f.push_back(field);
    // getline yields no field after a trailing tab, so a row with an empty text has 11 fields
    // instead of 12 and must still be let through: the page's own row is one of these.
    if (f.size() < 11 || f[0] == "level") continue;
    const std::string text = f.size() > 11 ? f[11] : "";
    const double x = std::stod(f[6]), y = std::stod(f[7]), w = std::stod(f[8]), h = std::stod(f[9]);
    if (f[0] == "1") width = w, height = h;
    // Block, paragraph and line number together, such as "1.2.3", since line numbers start again
    // in each paragraph.
    const std::string key = f[2] + "." + f[3] + "." + f[4];
    if (f[0] != "5" || !(width > 0 && height > 0)) continue;
    // Only the first match picks the line. Until then `wanted` is empty and equals no key, so
    // words to the left of `first` are not returned.
    if (text == first && wanted.empty()) wanted = key;
    if (key == wanted) words.push_back({text, Rect{x / width, y / height, w / width, h / height}});
  }
  return words;
}

}  // namespace

TEST(SkewedScan, ThePhoneNumberOfAPageTurnedTwoDegreesIsFoundAndBoxedWhole) {
  calverin::platform::testing::TempFolder folder;
  const auto made = testshell::run(
      "/usr/bin/python3 " + inQuotes(std::filesystem::path(CALVERIN_SOURCE_DIR) / "tools/scan-fixtures/make-scans.py") +
          " " + inQuotes(folder.path()) + " --count 1",
      testshell::errorsKept);
  ASSERT_EQ(made.first, 0) << made.second;
  std::ifstream truthFile(folder / "truth.json");
  const auto truth = nlohmann::json::parse(truthFile);
  // `truth` is const, so operator[] cannot add a missing key: the script must have written this
  // one.
  const auto& page = truth["000-skew-left"];
  ASSERT_EQ(page["kind"], "skew-left");
  const std::string phone = page["phone"];

  const auto file = folder / "000-skew-left.pdf";
  const PDFRasteriser rasteriser{300, {200, 600}, 80'000'000};
  auto configuration = calverin::detect::EngineConfiguration::defaultConfiguration();
  configuration.recognitionLanguageOverride = std::vector<std::string>{"en-US"};
  const DocumentAnalyser analyser(rasteriser, calverin::detect::AnalysisOptions::defaultOptions(), 4, configuration,
                                  RecognitionScheduler::shared());
  const auto document = LoadedDocument::load(file, rasteriser, std::nullopt, 10);
  const auto analyses = analyser.analyse(document);
  ASSERT_EQ(analyses.size(), 1u);

  // Found as a phone number, its digits all of the value's.
  std::optional<Rect> box;
  std::string found;
  for (const auto& d : analyses[0].detections) {
    found += "\n  " + std::string(calverin::detect::rawValue(d.category())) + " " + d.matchedText().value_or("");
    // All digits must agree, so a finding that covers only part of the number does not count. If
    // several match, the last one's box is kept.
    if (d.category() == PIICategory::phoneNumber && digitsOf(d.matchedText().value_or("")) == digitsOf(phone))
      box = d.bounds().standardized();
  }
  ASSERT_TRUE(box) << phone << " among" << found;

  // The box holds every word of the number where tesseract reads them on the page.
  const auto words = lineRead("Telephone:", file, folder.path());
  std::istringstream parts(phone);
  int held = 0;
  for (std::string part; parts >> part;) {
    const auto word = std::find_if(words.begin(), words.end(), [&](const auto& w) { return w.first == part; });
    ASSERT_NE(word, words.end()) << part << " read by tesseract";
    const Rect& w = word->second;
    // Only a box that is too small fails; a larger one passes. The slack is a part of the page: on
    // a picture 2480 pixels wide, 0.002 is about 5 pixels.
    EXPECT_LE(box->minX(), w.minX() + 0.002) << part;
    EXPECT_GE(box->maxX(), w.maxX() - 0.002) << part;
    EXPECT_LE(box->minY(), w.minY() + 0.004) << part;
    EXPECT_GE(box->maxY(), w.maxY() - 0.004) << part;
    ++held;
  }
  // Fails if the phone number is not in four groups, and keeps an empty one from passing with no
  // comparison made.
  EXPECT_EQ(held, 4);
}

}  // namespace skewed_scan_tests
