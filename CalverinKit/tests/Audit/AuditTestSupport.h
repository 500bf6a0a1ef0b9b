#pragma once
// Small PDFs for the audit tests, written object by object with a classic cross-reference table,
// and the hostile variants a recipient might be handed.
#include <cstdio>
#include <string>
#include <vector>

namespace calverin::kit::audittest {

struct PDFText {
  std::string text = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
  std::vector<std::size_t> offsets;  // object n at offsets[n - 1]

  std::size_t add(const std::string& body) {
    offsets.push_back(text.size());
    text += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    return offsets.size();
  }
  std::size_t addStream(const std::string& dict, const std::string& data) {
    return add("<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream");
  }
  static std::string table(const std::vector<std::pair<std::size_t, std::size_t>>& entries) {
    std::string out = "xref\n";
    char line[32];
    for (const auto& [number, offset] : entries) {
      out += std::to_string(number) + " 1\n";
      std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
      out += line;
    }
    return out;
  }
  std::string finish(const std::string& trailerExtra = "") const {
    const std::size_t xref = text.size();
    std::string out = text + "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
    char line[32];
    for (auto o : offsets) {
      std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
      out += line;
    }
    return out + "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R" + trailerExtra +
           " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  }
};

struct Hostile {
  bool boxOverText = false;
  bool attachment = false;
  bool script = false;
  bool info = false;
};

// One Letter page with "Visible" at the top; options add a black box drawn over the word "Secret",
// an attached file, a script run on opening and document information.
inline std::string hostilePDF(const Hostile& h) {
  PDFText pdf;
  std::string catalog = "<< /Type /Catalog /Pages 2 0 R";
  if (h.attachment || h.script) {
    catalog += " /Names <<";
    if (h.attachment) catalog += " /EmbeddedFiles << /Names [(notes.txt) 6 0 R] >>";
    if (h.script) catalog += " /JavaScript << /Names [(init) << /S /JavaScript /JS (app.alert\\(1\\);) >>] >>";
    catalog += " >>";
  }
  pdf.add(catalog + " >>");
  pdf.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  pdf.add(
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R >> >> /Contents 5 0 R >>");
  pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  std::string content = "BT /F1 24 Tf 72 720 Td (Visible) Tj ET\n";
  if (h.boxOverText) content += "BT /F1 24 Tf 72 600 Td (Secret) Tj ET\n0 0 0 rg 60 590 130 40 re f\n";
  pdf.addStream("", content);
  if (h.attachment) {
    pdf.add("<< /Type /Filespec /F (notes.txt) /UF (notes.txt) /EF << /F 7 0 R >> >>");
    pdf.addStream("/Type /EmbeddedFile", "private notes\n");
  }
  std::string trailer;
  if (h.info) trailer = " /Info " + std::to_string(pdf.add("<< /Title (Case) /Author (Clerk) >>")) + " 0 R";
  return pdf.finish(trailer);
}

}  // namespace calverin::kit::audittest
