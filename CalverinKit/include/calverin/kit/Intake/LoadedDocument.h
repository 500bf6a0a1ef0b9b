#pragma once
// The single gate through which PDFs and image files are opened into units, with their inventory
// and output format, or refused with a message for the person who chose the file.
#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <calverin/kit/Records/InventoryRecord.h>
#include <calverin/kit/Intake/PDFRasteriser.h>
#include <calverin/kit/Records/RedactableUnit.h>
#include <calverin/kit/Intake/TextLayer.h>
#include <calverin/platform/Image.h>

namespace calverin::kit {

enum class DocumentFormat { pdf, png, tiff };
std::string_view rawValue(DocumentFormat format) noexcept;
std::optional<DocumentFormat> documentFormatFromRaw(std::string_view raw) noexcept;

class LoaderError : public std::runtime_error {
public:
  enum class Case {
    unsupportedFormat,
    officeDocument,
    emailMessage,
    tooManyPages,
    unreadable,
    passwordRequired,
    renderingNotAllowed
  };
  static LoaderError unsupportedFormat(std::string typeIdentifier);
  static LoaderError officeDocument(std::string name);
  static LoaderError emailMessage(std::string name);
  static LoaderError tooManyPages(std::int64_t pageCount, std::int64_t limit);
  static LoaderError unreadable();
  static LoaderError passwordRequired();
  static LoaderError renderingNotAllowed();

  Case kind() const noexcept { return case_; }
  // The type identifier or file name, for the cases that carry one.
  const std::string& text() const noexcept { return text_; }
  std::int64_t pageCount() const noexcept { return pageCount_; }
  std::int64_t limit() const noexcept { return limit_; }
  friend bool operator==(const LoaderError& a, const LoaderError& b) noexcept {
    return a.case_ == b.case_ && a.text_ == b.text_ && a.pageCount_ == b.pageCount_ && a.limit_ == b.limit_;
  }

  // The text shown for any error raised while opening a document.
  static std::string message(const std::exception& error);
  static std::string message(std::exception_ptr error);

private:
  LoaderError(Case c, std::string text, std::int64_t pageCount, std::int64_t limit);
  Case case_;
  std::string text_;
  std::int64_t pageCount_ = 0;
  std::int64_t limit_ = 0;
};

class LoadedDocument {
public:
  struct ImageSource {
    std::shared_ptr<const std::vector<std::uint8_t>> data;
    std::string typeIdentifier;
    double dpi = 72;
    std::shared_ptr<std::mutex> lock;
    std::int64_t maximumPixelsPerUnit = 0;
  };
  using PageSource = std::variant<std::shared_ptr<RenderableDocument>, ImageSource>;

  std::string name;
  std::shared_ptr<const std::vector<std::uint8_t>> data;
  UnitKind kind = UnitKind::pdfPage;
  std::int64_t pageCount = 0;
  InventoryRecord inventory;
  DocumentFormat outputFormat = DocumentFormat::pdf;
  PageSource pages;

  // Reads the file (files larger than the working-copy limit are refused unread) and continues
  // as load(data, …) with the type its extension declares. File-system errors pass through.
  static LoadedDocument load(const std::filesystem::path& from, const PDFRasteriser& rasteriser,
                             const std::optional<std::string>& password, std::int64_t pageLimit);
  static LoadedDocument load(std::vector<std::uint8_t> data, const std::string& name,
                             const std::optional<std::string>& type, const PDFRasteriser& rasteriser,
                             const std::optional<std::string>& password, std::int64_t pageLimit);
  // The same over bytes shared with the caller, who keeps them unchanged while the document lives.
  static LoadedDocument load(std::shared_ptr<const std::vector<std::uint8_t>> data, const std::string& name,
                             const std::optional<std::string>& type, const PDFRasteriser& rasteriser,
                             const std::optional<std::string>& password, std::int64_t pageLimit);
  // The same over bytes that `keeper` keeps alive unchanged (a mapped file): a PDF is read in
  // place and its `data` stays empty; other files are copied.
  static LoadedDocument load(std::span<const std::uint8_t> bytes, std::shared_ptr<const void> keeper,
                             const std::string& name, const std::optional<std::string>& type,
                             const PDFRasteriser& rasteriser, const std::optional<std::string>& password,
                             std::int64_t pageLimit);

  // The declared type of an extension ("com.adobe.pdf", "public.png", …); nothing when unknown.
  static std::optional<std::string> declaredType(const std::string& extension);
  // The same for a file, by its name's extension in any case (a name such as ".pdf" has none).
  static std::optional<std::string> declaredTypeOf(const std::filesystem::path& file);

  // Unit `index` as a bitmap with its resolution. Throws LoaderError::unreadable for a missing
  // unit or undecodable image, RasteriserError for drawing failures (both units over the pixel cap).
  std::pair<platform::Image, double> image(std::int64_t index) const;
  // Text-layer words of unit `index`; empty for images and missing pages.
  std::vector<TextLayerWord> words(std::int64_t index) const;
  // Both of the above in one turn of the rendering thread: a page drawn among several waits for
  // its words behind no other page's drawing, and its reading starts once it is drawn.
  struct DrawnUnit {
    platform::Image image;
    double dpi = 0;
    std::vector<TextLayerWord> words;
  };
  DrawnUnit drawn(std::int64_t index) const;
  // Pixels of the largest unit as it is drawn (a PDF page as its bitmap is planned); units that
  // cannot be drawn do not count, and 0 when none can.
  std::int64_t largestUnitPixels() const;
};

}  // namespace calverin::kit
