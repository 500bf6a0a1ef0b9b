// What drawing a page decodes, measured by our own reader under its limits and work budget: every
// stream a renderer would unpack for the page, each once, and none it would only read in part.
#include <gtest/gtest.h>
#include <zlib.h>

#include "PdfBuilder.h"
#include "calverin/pdfreader/Document/PDFFile.h"

namespace page_content_tests {

using namespace calverin::pdfreader;
using calverin::pdf::Fuel;
using calverin::pdf::LimitID;
using calverin::pdf::Limits;
using calverin::pdf::PDFFailure;

namespace {

std::string deflated(const std::string& plain) {
  uLongf size = compressBound(static_cast<uLong>(plain.size()));
  std::string out(size, '\0');
  EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(plain.data()),
                      static_cast<uLong>(plain.size()), 9),
            Z_OK);
  out.resize(size);
  return out;
}

std::shared_ptr<const PDFFile> open(const std::string& text, const Limits& limits = Limits::standard()) {
  return PDFFile::open(std::make_shared<const calverin::pdf::Bytes>(testpdf::bytes(text)), {}, limits);
}

// One page drawing `content` through its contents (or, with `viaForm`, through a form it draws),
// beside an image whose data is the same stream.
std::string pageDrawing(const std::string& content, bool viaForm) {
  testpdf::Builder b;
  const std::string page =
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources << "
      "/XObject << /F 5 0 R /Im 6 0 R >> >> >>";
  b.object(1, "<< /Type /Catalog /Pages 2 0 R >>").object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.object(3, page);
  const std::string flate = "/Filter /FlateDecode";
  b.stream(4, viaForm ? "<< >>" : "<< " + flate + " >>", viaForm ? "/F Do" : deflated(content));
  b.stream(5, "<< /Type /XObject /Subtype /Form /BBox [0 0 1 1] " + flate + " >>",
           deflated(viaForm ? content : "0 0 m"));
  b.stream(6,
           "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 " + flate +
               " >>",
           deflated(content));
  return b.xref("<< /Size 7 /Root 1 0 R >>");
}

PDFFile::PageContent measured(const PDFFile& file, std::int64_t page = 0) {
  Fuel fuel = file.operationFuel();
  return file.pageContent(page, fuel);
}

}  // namespace

// Contents in pieces, a form drawn twice (from the page and from another form), a form's own
// form, a Type 3 font's glyphs, a tiling pattern, a soft mask's group and an annotation's
// appearances: every stream once; the image's data is not unpacked.
TEST(PageContent, EveryStreamThePageDrawsOnce) {
  testpdf::Builder b;
  b.object(1, "<< /Type /Catalog /Pages 2 0 R >>").object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.object(3,
           "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents [4 0 R 5 0 R] /Annots [15 0 R] "
           "/Resources << /XObject << /A 6 0 R /B 7 0 R /Im 9 0 R >> /Font << /T 10 0 R >> /Pattern << /P 13 0 R >> "
           "/ExtGState << /G << /SMask << /S /Luminosity /G 14 0 R >> >> >> >> >>");
  b.stream(4, "<< >>", std::string(100, ' '));
  b.stream(5, "<< /Filter /FlateDecode >>", deflated(std::string(1000, 'x')));
  b.stream(6, "<< /Subtype /Form /Resources << /XObject << /C 8 0 R /B 7 0 R >> >> >>", std::string(20, 'a'));
  b.stream(7, "<< /Subtype /Form >>", std::string(30, 'b'));
  b.stream(8, "<< /Subtype /Form >>", std::string(40, 'c'));
  b.stream(9, "<< /Subtype /Image /Width 1 /Height 1 >>", std::string(5000, 'i'));
  b.object(10, "<< /Type /Font /Subtype /Type3 /CharProcs << /a 11 0 R /b 12 0 R >> >>");
  b.stream(11, "<< >>", std::string(50, 'g'));
  b.stream(12, "<< >>", std::string(60, 'h'));
  b.stream(13, "<< /PatternType 1 >>", std::string(70, 'p'));
  b.stream(14, "<< /Subtype /Form >>", std::string(80, 'm'));
  b.object(15, "<< /Type /Annot /Subtype /Square /Rect [0 0 10 10] /AP << /N << /On 16 0 R /Off 17 0 R >> >> >>");
  b.stream(16, "<< /Subtype /Form >>", std::string(90, 'n'));
  b.stream(17, "<< /Subtype /Form >>", std::string(110, 'o'));
  const auto file = open(b.xref("<< /Size 18 /Root 1 0 R >>"));
  const auto content = measured(*file);
  EXPECT_EQ(content.streams, 11u);
  EXPECT_EQ(content.decodedBytes, 100u + 1000 + 20 + 30 + 40 + 50 + 60 + 70 + 80 + 90 + 110);
}

// A stream past the content cap, past the inflation bound or past one operation's work budget
// refuses the page, whether the page draws it itself or through a form; the same data as an
// image's does not, and within the limits the page measures what it decodes.
TEST(PageContent, APagePastTheLimitsIsRefused) {
  const std::string spaces = std::string(4 << 20, ' ') + "/Name";
  Limits capped;
  capped.contentDecoded = 1 << 20;
  Limits inflation;
  inflation.inflationThreshold = 1 << 20;
  inflation.inflationRatio = 10;
  Limits budget;
  budget.operationFuelBase = 1 << 20;
  budget.operationFuelPerByte = 1;
  struct Case {
    const char* what;
    Limits limits;
    PDFFailure failure;
  };
  const std::vector<Case> cases = {
      {"content cap", capped, PDFFailure::limit(LimitID::contentDecoded, 0)},
      {"inflation bound", inflation, PDFFailure::limit(LimitID::inflation, 0)},
      {"work budget", budget, PDFFailure::budgetExceeded()},
  };
  for (const Case& c : cases) {
    for (bool viaForm : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (viaForm ? " through a form" : ""));
      const auto file = open(pageDrawing(spaces, viaForm), c.limits);
      try {
        (void)measured(*file);
        ADD_FAILURE() << "the page was not refused";
      } catch (const PDFFailure& failure) {
        EXPECT_EQ(failure, c.failure);
      }
    }
  }
  const auto within = open(pageDrawing(spaces, true));
  EXPECT_EQ(measured(*within).decodedBytes, spaces.size() + 5);
  const auto image = open(pageDrawing("0 0 m", false), capped);
  EXPECT_EQ(measured(*image).streams, 2u);
}

// Pages that share their resources each count what they may draw, from one decoding per file:
// the second page is charged the form's size and refused for a form past the limits as the first.
TEST(PageContent, PagesSharingAFormAreEachChargedForIt) {
  for (const bool bomb : {false, true}) {
    SCOPED_TRACE(bomb ? "a form past the limits" : "a form within them");
    testpdf::Builder b;
    const std::string shared = "/Resources << /XObject << /F 5 0 R >> >> /Contents 6 0 R";
    b.object(1, "<< /Type /Catalog /Pages 2 0 R >>").object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
    b.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] " + shared + " >>");
    b.object(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] " + shared + " >>");
    b.stream(5, "<< /Subtype /Form /Filter /FlateDecode >>", deflated(std::string(bomb ? 4 << 20 : 3000, ' ')));
    b.stream(6, "<< >>", "/F Do");
    Limits capped;
    capped.contentDecoded = 1 << 20;
    const auto file = open(b.xref("<< /Size 7 /Root 1 0 R >>"), capped);
    for (std::int64_t page : {0, 1}) {
      Fuel fuel = file->operationFuel();
      try {
        const auto content = file->pageContent(page, fuel);
        EXPECT_FALSE(bomb) << page;
        EXPECT_EQ(content.decodedBytes, 3005u) << page;
        EXPECT_GE(fuel.spent(), 3005u) << page;
      } catch (const PDFFailure& failure) {
        EXPECT_TRUE(bomb) << page;
        EXPECT_EQ(failure, PDFFailure::limit(LimitID::contentDecoded, 0)) << page;
      }
    }
  }
}

}  // namespace page_content_tests
