// Lines set at a steep slant on an otherwise straight scan (a stamp, a handwritten note) are seen
// but not read upright: they are read again along their own direction, and what they hold is
// found there like anything else on the page.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <regex>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include <calverin/detect/Engine/MurkveilEngine.h>
#include <calverin/platform/vision/ImageDecoder.h>

namespace calverin::detect {
namespace {

// Scans made once per test program by tools/scan-fixtures/make-scans.py, pictures beside them.
const std::filesystem::path& scans() {
  static std::once_flag once;
  static const std::filesystem::path folder =
      std::filesystem::path(CALVERIN_FIXTURE_OUTPUT_DIR).parent_path() / "scan-fixtures";
  std::call_once(once, [] {
    if (std::filesystem::exists(folder / "truth.json")) return;
    const std::filesystem::path part = folder.string() + ".part-" + std::to_string(::getpid());
    const std::string command = std::string("/usr/bin/python3 ") + CALVERIN_SCAN_FIXTURES_SCRIPT + " " + part.string() +
                                " --seed 5 --count 8 --png";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("could not make the scan fixtures");
    std::error_code ec;
    std::filesystem::rename(part, folder, ec);
    if (ec) std::filesystem::remove_all(part, ec);
  });
  return folder;
}

std::string key(const std::string& text) {
  std::string out;
  for (const char c : text)
    if (std::isalnum(static_cast<unsigned char>(c)))
      out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

EngineConfiguration englishConfiguration() {
  EngineConfiguration c = EngineConfiguration::defaultConfiguration();
  c.recognitionLanguageOverride = std::vector<std::string>{"en-US"};
  return c;
}

}  // namespace

TEST(ReadAlong, SlantedLinesOnAStraightPageAreReadAlongTheirDirection) {
  std::ifstream in(scans() / "truth.json");
  const auto truth = nlohmann::json::parse(in);
  struct Case {
    std::string file;
    std::vector<std::pair<PIICategory, std::string>> values;  // found along the slant
  };
  const std::vector<Case> cases{
      {"005-stamp", {{PIICategory::iban, truth["005-stamp"]["iban"]}}},
      {"006-handwritten",
       {{PIICategory::emailAddress, truth["006-handwritten"]["email"]},
        {PIICategory::phoneNumber, truth["006-handwritten"]["phone"]}}},
  };
  MurkveilEngine engine(englishConfiguration());
  for (const auto& c : cases) {
    const PageImage page(platform::decodeImageFile(scans() / (c.file + ".png")).image);
    const auto analysis = engine.analyzeWithRegions(page, AnalysisOptions::defaultOptions());
    const double angle = truth[c.file]["angles"][0].get<double>();
    for (const auto& [category, value] : c.values) {
      const auto found = std::find_if(analysis.detections.begin(), analysis.detections.end(), [&](const auto& d) {
        return d.category() == category && d.matchedText() &&
               key(*d.matchedText()).find(key(value).substr(key(value).size() - 7)) != std::string::npos;
      });
      ASSERT_NE(found, analysis.detections.end()) << c.file << ": " << value;
      // Its box is the upright box that holds the slanted value: in the lower half of the page,
      // and as tall as the value's rise.
      EXPECT_GT(found->bounds().midY(), 0.55) << c.file;
      EXPECT_GT(found->bounds().height * page.height(), 80) << c.file;
    }
    // The words read along the slant say which way they run, so the check reads the page that way.
    const bool slanted = std::any_of(analysis.regions.begin(), analysis.regions.end(), [&](const auto& r) {
      const double off = std::remainder(r.slant - angle, 180.0);
      return r.slant != 0 && std::abs(off) < 4;
    });
    EXPECT_TRUE(slanted) << c.file << " at " << angle;
    // What was read is no longer an unread line.
    for (const auto& line : analysis.unreadLines)
      EXPECT_FALSE(line.midY() > 0.6 && line.midY() < 0.9 && line.height > 0.03) << c.file;
  }
}

}  // namespace calverin::detect
