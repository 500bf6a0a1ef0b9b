#pragma once
// A PDF file of the given objects, numbered from 1 in order (object 1 is the catalogue), with a
// correct cross-reference table: the small born-digital documents the tests write by hand.
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

namespace calverin::kit::testpdf {

inline std::string pdfOf(const std::vector<std::string>& objects, const std::string& version = "1.4") {
  std::string out = "%PDF-" + version + "\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::size_t xref = out.size();
  out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (const auto o : offsets) {
    char line[32];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
    out += line;
  }
  out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return out;
}

}  // namespace calverin::kit::testpdf
