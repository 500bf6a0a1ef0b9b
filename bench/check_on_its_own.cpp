// links: calverin_app_model
// Driver for bench/check_on_its_own.sh: checks one PDF on its own exactly as the Check window
// does (read as a regular file, every page rendered and its text layer compared with the dark
// boxes, the container inventoried) and prints the wall time in milliseconds and the findings.
//   check_on_its_own FILE
#include "calverin/kit/Audit/RecipientCheck.h"
#include "Check/Model/DocumentCheck.h"

#include <chrono>
#include <iostream>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: check_on_its_own FILE\n";
    return 64;
  }
  const auto start = std::chrono::steady_clock::now();
  const auto bytes = calverin::app::DocumentCheck::readRegularFile(argv[1]);
  const auto result = calverin::kit::RecipientCheck::check(bytes, 72);
  const auto findings = calverin::kit::RecipientCheck::findings(result);
  const auto ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  std::cout << "pages " << result.pageCount << " findings " << findings.size() << " ms " << ms << "\n";
  return 0;
}
