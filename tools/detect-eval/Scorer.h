#pragma once
// Scores findings against the labels of generated pages.
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include <calverin/detect/Models/DetectionResult.h>

#include "Generator.h"

namespace detecteval {

struct CategoryScore {
  int labelledTotal = 0, labelledFound = 0;
  int bareTotal = 0, bareFound = 0;
  int findings = 0, correct = 0, wrongCategory = 0, falseAlarms = 0;
};

struct Score {
  std::map<std::string, CategoryScore> categories;  // by raw value
  int findings = 0, wrongCategory = 0, falseAlarms = 0;
  int validatedLabelledTotal = 0, validatedLabelledFound = 0;
  int validatedBareTotal = 0, validatedBareFound = 0;
  int labelFindings = 0;             // findings that are a page's label word
  std::vector<std::string> misses;  // examples, for reading
  std::vector<std::string> wrong;
};

// Letters and digits only, lower-cased: how values are compared.
std::string comparable(const std::string& s);

void scorePage(const Page& page, const std::vector<calverin::detect::DetectionResult>& findings, Score& score);
void print(const Score& score, std::ostream& out);

}  // namespace detecteval
