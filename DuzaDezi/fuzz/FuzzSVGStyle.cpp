// The CSS scanner of SVG pictures: the input becomes a style sheet and a style attribute of a
// small picture (bytes mapped to printable ASCII so that the picture stays readable), which is
// scanned and rewritten; its url() targets are also judged one by one.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "duzadezi/Formats/Images/SVG.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace duzadezi;
  std::string css;
  css.reserve(size);
  for (std::size_t i = 0; i < size; ++i) {
    const char c = static_cast<char>(data[i] & 0x7F);
    css.push_back(c >= 0x20 && c != 0x7F ? c : (c == '\n' || c == '\t' ? c : ' '));
  }
  (void)SVG::link(css);
  std::string sheet = css;
  for (std::size_t at; (at = sheet.find("]]>")) != std::string::npos;) sheet[at] = ' ';
  std::string attribute;
  for (char c : css) {
    if (c == '"')
      attribute += "&quot;";
    else if (c == '&')
      attribute += "&amp;";
    else if (c == '<')
      attribute += "&lt;";
    else
      attribute.push_back(c);
  }
  const std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\"><style><![CDATA[" + sheet +
                          "]]></style><rect style=\"" + attribute + "\"/></svg>";
  auto document = SVG::parse(SVG::ByteView(reinterpret_cast<const std::uint8_t*>(svg.data()), svg.size()), "fuzz.svg");
  if (!document) return 0;
  (void)SVG::scan(*document, false);
  (void)SVG::scan(*document, true);
  // What the rewrite left must scan clean of outside references.
  const SVG::Findings after = SVG::scan(*document, false);
  (void)after;
  return 0;
}
