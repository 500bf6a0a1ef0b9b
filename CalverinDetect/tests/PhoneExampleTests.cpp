// Phone numbers in international forms, taken from libphonenumber's own example numbers of
// many regions (python-phonenumbers), must all be reported by the fixed international formats.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <sstream>

#include "PageReadingSupport.h"
#include "calverin/detect/Detectors/StructuredPIIDetector.h"

using namespace calverin::detect;

namespace {

struct Example {
  std::string form;
  std::string region;
  std::string number;
};

std::vector<Example> examples() {
  const std::string command = std::string("/usr/bin/python3 ") + CALVERIN_SOURCE_DIR +
                              "/CalverinDetect/tests/tools/phone_examples.py 2>/dev/null";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  std::vector<Example> out;
  if (!pipe) return out;
  char line[256];
  while (std::fgets(line, sizeof line, pipe.get()) != nullptr) {
    std::istringstream fields(line);
    Example e;
    std::getline(fields, e.form, '\t');
    std::getline(fields, e.region, '\t');
    std::getline(fields, e.number);
    while (!e.number.empty() && (e.number.back() == '\n' || e.number.back() == '\r')) e.number.pop_back();
    out.push_back(e);
  }
  return out;
}

TEST(PhoneExamples, InternationalFormsAreFound) {
  const auto all = examples();
  if (all.empty()) GTEST_SKIP() << "python3-phonenumbers is not available";
  StructuredPIIDetector detector;
  size_t checked = 0;
  for (const auto& e : all) {
    auto ocr = calverin::detect::testing::lines({"Please call " + e.number + " today."});
    bool whole = false;
    for (const auto& r : detector.detectPhoneNumbers(ocr)) whole |= r.matchedText() == e.number;
    EXPECT_TRUE(whole) << e.form << " " << e.region << " " << e.number;
    ++checked;
  }
  EXPECT_GE(checked, 150u);
}

}  // namespace
