// IBAN and Luhn verdicts compared with python-stdnum, an independent implementation, on
// generated numbers: valid ones and one-digit corruptions of each.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <sstream>

#include "PageReadingSupport.h"
#include "calverin/detect/Detectors/StructuredPIIDetector.h"

using namespace calverin::detect;

namespace {

struct Sample {
  std::string kind;
  std::string number;
  bool valid;
};

std::vector<Sample> oracle() {
  const std::string command = std::string("/usr/bin/python3 ") + CALVERIN_SOURCE_DIR +
                              "/CalverinDetect/tests/tools/checksum_oracle.py 20261213 2>/dev/null";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  std::vector<Sample> out;
  if (!pipe) return out;
  char line[256];
  while (std::fgets(line, sizeof line, pipe.get()) != nullptr) {
    std::istringstream fields(line);
    Sample s;
    std::string verdict;
    std::getline(fields, s.kind, '\t');
    std::getline(fields, s.number, '\t');
    std::getline(fields, verdict);
    s.valid = verdict.starts_with("1");
    out.push_back(s);
  }
  return out;
}

TEST(ChecksumDifferential, AgreesWithStdnum) {
  const auto samples = oracle();
  if (samples.empty()) GTEST_SKIP() << "python3-stdnum is not available";
  size_t ibans = 0, cards = 0, valid = 0;
  for (const auto& s : samples) {
    const auto u = icu::UnicodeString::fromUTF8(s.number);
    if (s.kind == "iban") {
      ++ibans;
      EXPECT_EQ(StructuredPIIDetector::ibanCheck(u), s.valid) << s.number;
    } else {
      ++cards;
      EXPECT_EQ(StructuredPIIDetector::luhnCheck(u), s.valid) << s.number;
    }
    valid += s.valid;
  }
  EXPECT_GE(ibans, 200u);
  EXPECT_GE(cards, 500u);
  EXPECT_GT(valid, 0u);
  EXPECT_LT(valid, samples.size());
}

TEST(ChecksumDifferential, DetectorReportsExactlyTheValidIBANs) {
  const auto samples = oracle();
  if (samples.empty()) GTEST_SKIP() << "python3-stdnum is not available";
  StructuredPIIDetector detector;

  for (const auto& s : samples) {
    if (s.kind != "iban") continue;
    // In a document's own text, without a label, the check digits alone decide.
    auto text = calverin::detect::testing::lines({"Paid from " + s.number + " (main)"});
    text.recognised = false;
    size_t reported = 0;
    for (const auto& r : detector.detectIBANs(text))
      if (r.matchedText() == s.number) ++reported;
    EXPECT_EQ(reported, s.valid ? 1u : 0u) << s.number;
    // Read by recognition after a label, a number whose check digits fail may be a misread account:
    // it is reported as one whose check digits fail, never as a checked account.
    auto ocr = calverin::detect::testing::lines({"Account: " + s.number + " (main)"});
    size_t checked = 0;
    for (const auto& r : detector.detectIBANs(ocr))
      if (r.matchedText() == s.number && r.detectorID() != "StructuredPIIDetector.iban.unchecked") ++checked;
    EXPECT_EQ(checked, s.valid ? 1u : 0u) << s.number;
  }
}

}  // namespace
