/*
 * Renders the page pictures on first use, then serves the images, their recorded boxes and an
 * overlap measure to the tests. The image and truth helpers go through the same folder accessor,
 * so any of them may be called first.
 */
#pragma once
// Page pictures rendered once per test program by tools/ocr-fixtures/render_pages.py, with the
// true ink box of every value they show.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <calverin/detect/Models/Detector.h>
#include <calverin/detect/Models/Rect.h>
#include <calverin/platform/vision/ImageDecoder.h>

namespace calverin::detect::testing {

inline const std::filesystem::path& ocrFixtures() {
  static std::once_flag once;
  static std::filesystem::path folder = CALVERIN_FIXTURE_OUTPUT_DIR;
  std::call_once(once, [] {
    // An existing truth.json counts as a finished rendering, so delete it to have the pages drawn
    // again.
    if (std::filesystem::exists(folder / "truth.json")) return;
    const std::string command = std::string("/usr/bin/python3 ") + CALVERIN_OCR_FIXTURES_SCRIPT + " " + folder.string();
    // Throwing inside call_once leaves the flag unset, so the next caller tries again.
    if (std::system(command.c_str()) != 0) throw std::runtime_error("could not render the page fixtures");
  });
  return folder;
}

inline PageImage fixtureImage(const std::string& name) {
  return PageImage(platform::decodeImageFile(ocrFixtures() / name).image);
}

inline const nlohmann::json& fixtureTruth() {
  static const nlohmann::json truth = [] {
    std::ifstream in(ocrFixtures() / "truth.json");
    return nlohmann::json::parse(in);
  }();
  return truth;
}

inline Rect truthBox(const std::string& file, const std::string& key) {
  const auto& b = fixtureTruth().at(file).at(key).at("box");
  return {b[0].get<double>(), b[1].get<double>(), b[2].get<double>(), b[3].get<double>()};
}

// Two unit squares shifted by half a side share 0.5 of a union of 1.5, which gives one third.
inline double iou(const Rect& a, const Rect& b) {
  auto inter = a.standardized().intersection(b.standardized());
  if (!inter) return 0;
  const double i = inter->width * inter->height;
  const double u = a.area() + b.area() - i;
  return u > 0 ? i / u : 0;
}

}  // namespace calverin::detect::testing
