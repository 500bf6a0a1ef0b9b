#include "../Support/PdfObjects.h"
#include <calverin/kit/Intake/LoadedDocument.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include "CalverinTestCorpora.h"

using namespace calverin::kit;

namespace {
const PDFRasteriser rasteriser{300, {200, 600}, 80'000'000};

LoaderError refusal(const std::string& bytes, const std::string& name, std::optional<std::string> type = std::nullopt) {
  try {
    LoadedDocument::load(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), name, type, rasteriser, std::nullopt,
                         10);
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

TEST(Loader, DeclaredTypeOfAFileComesFromItsExtensionInAnyCase) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"/in/Scan.PDF", "com.adobe.pdf"}, {"photo.JPEG", "public.jpeg"}, {"page.Tif", "public.tiff"},
      {"/a.pdf/notes", std::nullopt},    {".pdf", std::nullopt},        {"archive.tar.GZ", std::nullopt},
      {"noextension", std::nullopt},     {"trailing.", std::nullopt},
  };
  for (const auto& [name, type] : cases) EXPECT_EQ(LoadedDocument::declaredTypeOf(name), type) << name;
  EXPECT_EQ(LoadedDocument::declaredType("PnG"), "public.png");
}

TEST(Loader, BytesThatAreNeitherPDFNorImage) {
  EXPECT_EQ(refusal("hello", "notes.txt", LoadedDocument::declaredType("txt")),
            LoaderError::unsupportedFormat("public.plain-text"));
  EXPECT_EQ(refusal("hello", "noextension"), LoaderError::unsupportedFormat("unknown"));
  EXPECT_EQ(LoaderError::message(LoaderError::unsupportedFormat("x")),
            "Calverin does not open this kind of file. It reads PDFs, TIFFs, PNGs, JPEGs and HEICs.");
  // Declared as PDF but not a PDF: unreadable, never tried as an image.
  EXPECT_EQ(refusal("\xFF\xD8\xFF\xE0 jpeg", "photo.pdf", LoadedDocument::declaredType("PDF")),
            LoaderError::unreadable());
  EXPECT_EQ(refusal("%PDF-1.4 garbage", "x"), LoaderError::unreadable());
  // A damaged PNG header is an image that cannot be read.
  EXPECT_EQ(refusal(std::string("\x89PNG\r\n\x1a\n", 8) + "junk", "x.png"), LoaderError::unreadable());
  EXPECT_EQ(rawValue(DocumentFormat::tiff), "tiff");
  EXPECT_EQ(documentFormatFromRaw("png"), DocumentFormat::png);
}

TEST(Loader, MissingFileErrorPassesThrough) {
  EXPECT_THROW(LoadedDocument::load("/nonexistent/file.pdf", rasteriser, std::nullopt, 10),
               std::filesystem::filesystem_error);
}

TEST(Loader, PDFsWithoutPagesAreRefusedAsUnreadable) {
  const std::vector<std::vector<std::string>> cases{
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>"},
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 0 >>",
       "<< /Type /Pages /Parent 2 0 R /Kids [] /Count 0 >>"},
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 3 >>"},
  };
  for (const auto& objects : cases) {
    const LoaderError e = refusal(calverin::kit::testpdf::pdfOf(objects, "1.7"), "empty.pdf");
    EXPECT_EQ(e, LoaderError::unreadable()) << objects[1];
    EXPECT_EQ(LoaderError::message(e), "That file could not be read as a document.");
  }
  // The same writer's one-page file opens, so the refusals above are about the pages.
  const auto one =
      calverin::kit::testpdf::pdfOf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                     "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>"},
                                    "1.7");
  EXPECT_EQ(LoadedDocument::load(std::vector<std::uint8_t>(one.begin(), one.end()), "one.pdf", std::nullopt, rasteriser,
                                 std::nullopt, 10)
                .pageCount,
            1);
}

namespace {
// A PDF of `pages` pages, each showing "Page<n> of <pages>" in Helvetica.
std::vector<std::uint8_t> textPages(int pages) {
  std::vector<std::string> objects{"<< /Type /Catalog /Pages 2 0 R >>", "",
                                   "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
  std::string kids;
  for (int i = 0; i < pages; ++i) {
    const int page = static_cast<int>(objects.size()) + 1;
    const std::string text =
        "BT /F1 12 Tf 40 100 Td (Page" + std::to_string(i) + " of " + std::to_string(pages) + ") Tj ET";
    objects.push_back(
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Resources << /Font << /F1 3 0 R >> >> "
        "/Contents " +
        std::to_string(page + 1) + " 0 R >>");
    objects.push_back("<< /Length " + std::to_string(text.size()) + " >>\nstream\n" + text + "\nendstream");
    kids += std::to_string(page) + " 0 R ";
  }
  objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>";
  const std::string pdf = calverin::kit::testpdf::pdfOf(objects, "1.7");
  return {pdf.begin(), pdf.end()};
}
}  // namespace

// Words read ahead while the document opens are the words a later read of the page gives, each
// page's own, also when another document was opened and dropped unread in between.
TEST(Loader, WordsReadAheadAreEachPagesOwn) {
  constexpr int pages = 60;
  {
    const auto dropped = LoadedDocument::load(textPages(7), "dropped.pdf", std::nullopt, rasteriser, std::nullopt, 100);
    EXPECT_EQ(dropped.pageCount, 7);
  }
  const auto document =
      LoadedDocument::load(textPages(pages), "pages.pdf", std::nullopt, rasteriser, std::nullopt, 100);
  ASSERT_EQ(document.pageCount, pages);
  EXPECT_TRUE(document.inventory.hasTextLayer);
  for (int i = 0; i < pages; ++i) {
    const auto first = document.words(i);
    const auto again = document.words(i);
    ASSERT_EQ(first.size(), 3u) << i;
    EXPECT_EQ(first[0].text, "Page" + std::to_string(i));
    EXPECT_EQ(first[2].text, std::to_string(pages));
    ASSERT_EQ(again.size(), first.size()) << i;
    for (std::size_t w = 0; w < first.size(); ++w) {
      EXPECT_EQ(again[w].text, first[w].text);
      EXPECT_EQ(again[w].bounds, first[w].bounds);
    }
  }
}

// A page drawn with its words in one turn is the bitmap and the words the two separate calls give;
// a missing page is refused as the bitmap's call refuses it.
TEST(Loader, APageDrawnWithItsWordsIsThePageAndWordsReadApart) {
  const auto document = LoadedDocument::load(textPages(3), "pages.pdf", std::nullopt, rasteriser, std::nullopt, 100);
  ASSERT_EQ(document.pageCount, 3);
  for (int i = 0; i < 3; ++i) {
    const auto [image, dpi] = document.image(i);
    const auto words = document.words(i);
    const auto drawn = document.drawn(i);
    EXPECT_EQ(drawn.dpi, dpi) << i;
    ASSERT_EQ(drawn.image.width(), image.width()) << i;
    ASSERT_EQ(drawn.image.height(), image.height()) << i;
    ASSERT_EQ(drawn.image.format(), image.format()) << i;
    const auto rowBytes =
        static_cast<std::size_t>(image.width()) * (image.format() == calverin::platform::Image::Format::gray8 ? 1 : 4);
    for (int y = 0; y < image.height(); ++y)
      ASSERT_EQ(std::memcmp(drawn.image.row(y), image.row(y), rowBytes), 0) << i << " row " << y;
    ASSERT_EQ(drawn.words.size(), words.size()) << i;
    for (std::size_t w = 0; w < words.size(); ++w) {
      EXPECT_EQ(drawn.words[w].text, words[w].text);
      EXPECT_EQ(drawn.words[w].bounds, words[w].bounds);
    }
  }
  EXPECT_THROW((void)document.drawn(3), LoaderError);
  EXPECT_THROW((void)document.drawn(-1), LoaderError);
}

// RC4 files with an empty user password open as any reader opens them, whatever their owner
// forbids: the original stays as it is, and only a copy is redacted.
TEST(Loader, PDFsWithAnEmptyUserPasswordOpen) {
  CALVERIN_SKIP_WITHOUT_CORPORA();
  for (const char* name : {"testPDF_no_extract_no_accessibility_owner_empty.pdf",
                           "testPDF_no_extract_yes_accessibility_owner_empty.pdf"}) {
    const auto path = std::filesystem::path(CALVERIN_CORPORA_DIR) / "pdf-tika" / name;
    EXPECT_EQ(LoadedDocument::load(path, rasteriser, std::nullopt, 10).pageCount, 1) << name;
  }
}

// A document of exactly as many pages as the limit opens; one page more is refused, and the
// message names both numbers.
TEST(Loader, DocumentsOverThePageLimitAreRefused) {
  const auto three = textPages(3);
  EXPECT_EQ(LoadedDocument::load(three, "three.pdf", std::nullopt, rasteriser, std::nullopt, 3).pageCount, 3);
  try {
    (void)LoadedDocument::load(three, "three.pdf", std::nullopt, rasteriser, std::nullopt, 2);
    ADD_FAILURE() << "three pages against a limit of two were accepted";
  } catch (const LoaderError& e) {
    EXPECT_EQ(e, LoaderError::tooManyPages(3, 2));
    EXPECT_EQ(LoaderError::message(e),
              "This document has 3 pages; the limit is 2. Nothing was truncated \u2014 split it and redact the parts.");
  }
  EXPECT_EQ(LoaderError::message(LoaderError::tooManyPages(101, 100)),
            "This document has 101 pages; the limit is 100. Nothing was truncated \u2014 split it and redact the "
            "parts.");
}

namespace {
// The one-page document encrypted by qpdf with an empty user password, the given permissions and
// key (AES-256 unless told).
std::vector<std::uint8_t> encrypted(const std::string& permissions, const std::string& key = "256") {
  const auto folder = std::filesystem::temp_directory_path() /
                      ("calverin-loader-" + std::to_string(::getpid()) + "-" + std::to_string(std::rand()));
  std::filesystem::create_directories(folder);
  const auto plain = textPages(1);
  {
    std::ofstream out(folder / "plain.pdf", std::ios::binary);
    out.write(reinterpret_cast<const char*>(plain.data()), static_cast<std::streamsize>(plain.size()));
  }
  const std::string command = "qpdf --allow-weak-crypto --encrypt '' owner-secret " + key + " " + permissions +
                              " -- '" + (folder / "plain.pdf").string() + "' '" + (folder / "locked.pdf").string() +
                              "'";
  std::vector<std::uint8_t> bytes;
  if (std::system(command.c_str()) == 0) {
    std::ifstream in(folder / "locked.pdf", std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  std::filesystem::remove_all(folder);
  return bytes;
}
}  // namespace

// Files encrypted with a security handler our reader does not take (RC4 under V 3, whose
// algorithm was never published) are refused, whichever thread the reader opens them on; an
// exception lost on its way to the refusal would end the process.
TEST(Loader, PDFsUnderAnUnsupportedSecurityHandlerAreRefused) {
  auto bytes = encrypted("", "128 --use-aes=n");
  const std::string v2 = "/V 2";
  auto at = std::search(bytes.begin(), bytes.end(), v2.begin(), v2.end());
  ASSERT_NE(at, bytes.end()) << "qpdf wrote no V 2 handler";
  *(at + 3) = '3';
  for (int attempt = 0; attempt < 3; ++attempt) {
    try {
      (void)LoadedDocument::load(bytes, "v3.pdf", std::nullopt, rasteriser, std::nullopt, 10);
      ADD_FAILURE() << "a V 3 handler was not refused";
    } catch (const LoaderError& e) {
      EXPECT_EQ(e, LoaderError::unreadable()) << LoaderError::message(e);
    }
  }
}

// An encrypted PDF that permits neither printing nor copying is refused; one that permits either
// opens, and an unencrypted one is never refused for its permissions.
TEST(Loader, PDFsThatForbidPrintingAndCopyingAreRefused) {
  const auto neither = encrypted("--print=none --extract=n");
  const auto copyOnly = encrypted("--print=none --extract=y");
  const auto printOnly = encrypted("--print=full --extract=n");
  ASSERT_FALSE(neither.empty() || copyOnly.empty() || printOnly.empty()) << "qpdf could not encrypt";
  try {
    (void)LoadedDocument::load(neither, "locked.pdf", std::nullopt, rasteriser, std::nullopt, 10);
    ADD_FAILURE() << "a PDF that permits neither printing nor copying was opened";
  } catch (const LoaderError& e) {
    EXPECT_EQ(e, LoaderError::renderingNotAllowed());
    EXPECT_EQ(LoaderError::message(e), "This PDF does not permit rendering, so Calverin cannot read its pages.");
  }
  EXPECT_EQ(LoadedDocument::load(copyOnly, "copy.pdf", std::nullopt, rasteriser, std::nullopt, 10).pageCount, 1);
  EXPECT_EQ(LoadedDocument::load(printOnly, "print.pdf", std::nullopt, rasteriser, std::nullopt, 10).pageCount, 1);
  EXPECT_EQ(LoadedDocument::load(textPages(1), "plain.pdf", std::nullopt, rasteriser, std::nullopt, 10).pageCount, 1);
}
