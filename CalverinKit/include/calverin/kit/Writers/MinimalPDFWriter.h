#pragma once
// The system's own PDF 1.7 writer. A redacted PDF is never an edited copy of its input: every byte
// is produced here from the redacted page rasters, so nothing of the input (metadata, fonts,
// scripts, attachments, structure) can reach the output.
#include "calverin/platform/Image.h"
#include "calverin/platform/SpooledBytes.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace calverin::platform::crypto {
class Sha256;
}

namespace calverin::kit {

struct ContainerRecord;

using WriterBytes = std::vector<std::uint8_t>;

// A rectangle in unit coordinates of a page: origin top-left, y growing downward.
struct UnitRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  double minX() const noexcept { return x; }
  double minY() const noexcept { return y; }
  double maxX() const noexcept { return x + width; }
  double maxY() const noexcept { return y + height; }
  double midX() const noexcept { return x + width / 2; }
  double midY() const noexcept { return y + height / 2; }
  bool isEmpty() const noexcept { return !(width > 0) || !(height > 0); }
  // Minimum edges inside, maximum edges outside.
  bool contains(double px, double py) const noexcept { return px >= x && px < maxX() && py >= y && py < maxY(); }
  UnitRect united(const UnitRect& other) const noexcept;
  friend bool operator==(const UnitRect&, const UnitRect&) = default;
};

struct RasterPage {
  platform::Image image;
  double dpi = 300;
};

struct SearchableWord {
  std::string text;  // UTF-8
  UnitRect bounds;
  // Which way the word runs on the page, in quarter turns clockwise (0 left to right, 1 top to
  // bottom, 2 upside down, 3 bottom to top); the invisible text is written turned with it.
  int quarterTurns = 0;
};

enum class PDFImageCompression { lossless, compact, bilevel };
std::string_view rawValue(PDFImageCompression compression) noexcept;
std::optional<PDFImageCompression> pdfImageCompressionFromRaw(std::string_view raw) noexcept;

class PDFWriterError : public std::runtime_error {
public:
  enum class Kind { rasterUnreadable, jpegEncodingFailed, noPages };
  explicit PDFWriterError(Kind kind);
  Kind kind() const noexcept { return kind_; }

private:
  Kind kind_;
};

// Title and language of an accessible (tagged) PDF.
struct Accessibility {
  std::string title;
  std::string language;
  friend bool operator==(const Accessibility&, const Accessibility&) = default;
};

// A burnt-in box as the tagged writer describes it to assistive technology.
struct RedactionMark {
  UnitRect bounds;
  std::string alt;
  RedactionMark() = default;
  RedactionMark(UnitRect bounds, const std::optional<std::string>& reason);
  friend bool operator==(const RedactionMark&, const RedactionMark&) = default;
};

// One page's words and marks in reading order: lines top to bottom, items left to right.
struct PageLayout {
  struct Item {
    enum class Kind { word, mark };
    Kind kind;
    SearchableWord word;
    RedactionMark mark;
    const UnitRect& rect() const noexcept { return kind == Kind::word ? word.bounds : mark.bounds; }
  };
  std::vector<std::vector<Item>> lines;

  PageLayout(const std::vector<SearchableWord>& words, const std::vector<RedactionMark>& marks);
  int markCount() const noexcept;
};

class MinimalPDFWriter {
public:
  struct EncodedImage {
    WriterBytes data;
    std::optional<std::string> filter;  // "FlateDecode" or "DCTDecode"
    std::string colorSpace;             // "DeviceGray" or "DeviceRGB"
    int bits = 8;
    int width = 0;
    int height = 0;
  };

  struct PageSize {
    double width = 0;
    double height = 0;
  };

  class Builder {
  public:
    explicit Builder(PDFImageCompression compression) : compression(compression) {}

    PDFImageCompression compression;
    std::optional<Accessibility> accessibility;
    bool archival = false;
    WriterBytes body;
    std::vector<std::size_t> offsets;
    std::vector<PageSize> pageSizes;
    // Shared, never changed once added: a volume's builder takes its pages without copying them.
    std::vector<std::shared_ptr<const EncodedImage>> encoded;
    std::vector<std::vector<SearchableWord>> searchable;
    std::vector<std::vector<RedactionMark>> marks;

    std::size_t pageCount() const noexcept { return encoded.size(); }
    // Throws PDFWriterError (rasterUnreadable, jpegEncodingFailed); unchanged on a throw.
    void addPage(const platform::Image& image, std::vector<SearchableWord> words, std::vector<RedactionMark> pageMarks,
                 double dpi);
    // A page whose image was encoded beforehand by encode(image, compression) with this builder's
    // compression, so that callers can encode pages in parallel and add them in order: the bytes
    // are the same as addPage's. `width` and `height` are the image's pixel size.
    void addEncodedPage(EncodedImage image, std::vector<SearchableWord> words, std::vector<RedactionMark> pageMarks,
                        double dpi);
    // Pages [from, to) as a fresh builder with the same options. Precondition: from ≤ to ≤ pageCount.
    Builder pages(std::size_t from, std::size_t to) const;
    // The complete file. Throws PDFWriterError::noPages without pages. Repeatable: same bytes.
    WriterBytes finish();
    // The same bytes for a builder whose pages are wanted once: each page's encoding goes as soon as
    // it is in the file, so that a long document's file and its pages are never held side by side.
    // The builder keeps no pages after it.
    WriterBytes finishOnce();
    // The same bytes as finishOnce(), written into `spool` as they are made: no more than about a
    // page of the file is in memory at any time. The builder keeps no pages after it.
    platform::SpooledBytes finishOnceInto(platform::SpoolWriter& spool);
    // The same bytes as finish(), into `spool`; the builder keeps its pages.
    platform::SpooledBytes finishInto(platform::SpoolWriter& spool);
    void appendObject(std::string_view text, const WriterBytes* stream = nullptr);
    // The tagged (PDF/UA-1) file; called by finish() when accessibility is present.
    WriterBytes taggedData(const Accessibility& accessibility);

  private:
    // Lets page i's encoding go once its bytes are in the body (finishOnce).
    void written(std::size_t i);
    // Runs `finishing` with each page's encoding let go as it is written; no pages are kept after it.
    template <class Finishing>
    auto once(Finishing finishing);
    bool once_ = false;
    // While a file is written into a spool: what of the body has gone to it, and the body's
    // digest so far (an archival file's identifier is made from it).
    platform::SpoolWriter* spool_ = nullptr;
    std::size_t spilled_ = 0;
    std::shared_ptr<platform::crypto::Sha256> bodyDigest_;
    // The room the body is given: the whole file in memory, a few pages' worth into a spool.
    void reserveBody(std::size_t room);
    // Hands the body written so far to the spool once it holds more than `atLeast` bytes.
    void spill(std::size_t atLeast);
    void appendObject(std::string_view text, std::string_view stream);
    // Takes the body over: the file is the body with its header and cross-reference added.
    WriterBytes assemble(bool withID);
  };

  static WriterBytes write(const std::vector<RasterPage>& pages, PDFImageCompression compression);

  static EncodedImage encode(const platform::Image& image, PDFImageCompression compression);
  static WriterBytes rgbBytes(const platform::Image& image);
  static std::optional<WriterBytes> neutralGray(const WriterBytes& rgb);
  // The image's grey levels, one byte a pixel, when every pixel is neutral grey (what neutralGray
  // gives of its rgbBytes); nothing for a colour image.
  static std::optional<WriterBytes> greyBytes(const platform::Image& image);
  static WriterBytes bilevel(const WriterBytes& rgb, int width, int height, int threshold);
  static WriterBytes jpegData(const platform::Image& image);
  static bool containsUnwritableCharacters(std::string_view utf8);
  static std::optional<std::string> escapedText(std::string_view utf8);
  static std::string literalString(std::string_view utf8);
  static std::string number(double value);
  static double helveticaWidth(std::string_view utf8, double size);
  static std::string textLayer(const std::vector<SearchableWord>& words, double pageWidth, double pageHeight);
  // Where one invisible word goes on a page of W × H points: its font size (the thickness of its
  // box across the text), its length along the text and the text matrix "a b c d e f" that starts
  // its baseline at the box's edge, turned the way the word runs.
  struct WordPlacement {
    double size = 1;
    double length = 0;
    std::string matrix;
  };
  static WordPlacement placement(const SearchableWord& word, double pageWidth, double pageHeight);

  // Archival (PDF/A-2B) pieces.
  static std::string xmpPacket(const std::optional<std::string>& title);
  static std::string uaXMPPacket(const std::string& title);
  static const WriterBytes& srgbProfile();
  static std::string iccProfileObjectText(std::size_t number);
  static std::string outputIntentObject(std::size_t number, std::size_t profile);
  static std::string documentID(const WriterBytes& body);

  // The container check of written bytes against the allowlist of what such a file may hold
  // (defined with the audit code). Never throws.
  static ContainerRecord archivalProblems(std::span<const std::uint8_t> data, std::int64_t expectedPages,
                                          bool searchable, bool tagged, bool archival);
};

}  // namespace calverin::kit
