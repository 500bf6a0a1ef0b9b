#include <calverin/kit/Intake/LoadedDocument.h>

#include <gtest/gtest.h>

using namespace calverin::kit;

namespace {
const PDFRasteriser rasteriser{300, {200, 600}, 80'000'000};

LoaderError refusal(const std::string& bytes, const std::string& name, std::optional<std::string> type = std::nullopt) {
  try {
    LoadedDocument::load(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), name, type, rasteriser, std::nullopt, 10);
  } catch (const LoaderError& e) {
    return e;
  }
  ADD_FAILURE() << name << " was not refused";
  return LoaderError::unreadable();
}
}  // namespace

TEST(Loader, NamesDecideBeforeBytes) {
  for (const std::string name : {"a.DOCX", "b.Pages", "c.key", "dir.pdf/report.xlsm"}) {
    EXPECT_EQ(refusal("%PDF-1.7", name), LoaderError::officeDocument(name)) << name;
  }
  EXPECT_EQ(refusal("%PDF-1.7", "mail.MBOX"), LoaderError::emailMessage("mail.MBOX"));
  EXPECT_EQ(LoaderError::message(LoaderError::officeDocument("x.doc")),
            "\u201Cx.doc\u201D is an office document. Calverin redacts pages, so print it to PDF and open the PDF "
            "here. To keep it editable instead, clean it in Calverin's Office Files window.");
}

TEST(Loader, BytesThatAreNeitherPDFNorImage) {
  EXPECT_EQ(refusal("hello", "notes.txt", LoadedDocument::declaredType("txt")),
            LoaderError::unsupportedFormat("public.plain-text"));
  EXPECT_EQ(refusal("hello", "noextension"), LoaderError::unsupportedFormat("unknown"));
  EXPECT_EQ(LoaderError::message(LoaderError::unsupportedFormat("x")),
            "Calverin does not open this kind of file. It reads PDFs, TIFFs, PNGs, JPEGs and HEICs.");
  // Declared as PDF but not a PDF: unreadable, never tried as an image.
  EXPECT_EQ(refusal("\xFF\xD8\xFF\xE0 jpeg", "photo.pdf", LoadedDocument::declaredType("PDF")), LoaderError::unreadable());
  EXPECT_EQ(refusal("%PDF-1.4 garbage", "x"), LoaderError::unreadable());
  // A damaged PNG header is an image that cannot be read.
  EXPECT_EQ(refusal(std::string("\x89PNG\r\n\x1a\n", 8) + "junk", "x.png"), LoaderError::unreadable());
  EXPECT_EQ(rawValue(DocumentFormat::tiff), "tiff");
  EXPECT_EQ(documentFormatFromRaw("png"), DocumentFormat::png);
}

TEST(Loader, MissingFileErrorPassesThrough) {
  EXPECT_THROW(LoadedDocument::load("/nonexistent/file.pdf", rasteriser, std::nullopt, 10), std::filesystem::filesystem_error);
}
