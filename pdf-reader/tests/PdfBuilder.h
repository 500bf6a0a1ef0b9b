#pragma once
// Builds small PDF files for tests: objects are placed in order and a classic table is written
// with their real offsets, unless a test asks for something else.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "calverin/pdfsyntax/Bytes.h"

namespace testpdf {

struct Builder {
  std::string text = "%PDF-1.7\n";
  std::map<std::uint32_t, std::int64_t> offsets;
  std::map<std::uint32_t, std::uint16_t> generations;

  Builder& raw(const std::string& bytes) {
    text += bytes;
    return *this;
  }
  Builder& object(std::uint32_t num, const std::string& body, std::uint16_t gen = 0) {
    offsets[num] = static_cast<std::int64_t>(text.size());
    generations[num] = gen;
    text += std::to_string(num) + " " + std::to_string(gen) + " obj\n" + body + "\nendobj\n";
    return *this;
  }
  Builder& stream(std::uint32_t num, const std::string& dict, const std::string& data) {
    std::string d = dict;
    d.insert(d.size() - 2, " /Length " + std::to_string(data.size()) + " ");
    return object(num, d + "\nstream\n" + data + "\nendstream");
  }
  // A classic table over every object placed so far, its trailer and the tail.
  std::string xref(const std::string& trailer, std::int64_t shift = 0) {
    const auto at = static_cast<std::int64_t>(text.size());
    std::uint32_t size = offsets.empty() ? 1 : offsets.rbegin()->first + 1;
    text += "xref\n0 " + std::to_string(size) + "\n";
    for (std::uint32_t n = 0; n < size; ++n) {
      char line[32];
      auto it = offsets.find(n);
      if (it == offsets.end()) {
        std::snprintf(line, sizeof line, "%010d %05d f \n", 0, n == 0 ? 65535 : 0);
      } else {
        std::snprintf(line, sizeof line, "%010lld %05d n \n", static_cast<long long>(it->second + shift),
                      generations[n]);
      }
      text += line;
    }
    text += "trailer\n" + trailer + "\nstartxref\n" + std::to_string(at + shift) + "\n%%EOF\n";
    return text;
  }
};

inline calverin::pdf::Bytes bytes(const std::string& s) { return calverin::pdf::Bytes(s.begin(), s.end()); }

// A minimal intact document: catalog 1, pages 2, one page 3.
inline std::string minimal() {
  Builder b;
  b.object(1, "<< /Type /Catalog /Pages 2 0 R >>")
      .object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
      .object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
  return b.xref("<< /Size 4 /Root 1 0 R >>");
}

}  // namespace testpdf
