/*
 * Turns a file or a block of bytes into a LoadedDocument that can draw its pages, or throws a
 * reason for refusing it. The load() overloads check name, size and leading bytes and lead to
 * openPDF or openImage. A PDF is opened twice, by the renderer and by our own reader, and is
 * accepted when both agree on its pages; an image has its header sizes checked before anything is
 * decoded. Later calls branch on what `pages` holds: image sources are guarded by their own mutex,
 * while PDF work runs on the page rendering actor.
 */
#include <calverin/kit/Intake/LoadedDocument.h>

#include <calverin/kit/Intake/PDFContainerReader.h>
#include <calverin/kit/Intake/PDFInventory.h>
#include <calverin/pdfreader/Document/PDFFile.h>
#include <calverin/pdfsyntax/Limits.h>
#include <calverin/platform/AsciiText.h>
#include <calverin/platform/ImageFile.h>
#include <calverin/platform/Executor.h>
#include <calverin/platform/PdfRenderer.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>
#include <set>
#include <system_error>

#include "Intake/ReadAhead.h"

namespace calverin::kit {

std::string_view rawValue(DocumentFormat format) noexcept {
  switch (format) {
    case DocumentFormat::pdf:
      return "pdf";
    case DocumentFormat::png:
      return "png";
    case DocumentFormat::tiff:
      return "tiff";
  }
  // Reached when the value is none of the named formats, which a cast can produce.
  return "pdf";
}

std::optional<DocumentFormat> documentFormatFromRaw(std::string_view raw) noexcept {
  // The names are kept in rawValue alone and compared exactly, case included. A new format must be
  // added to this list too, or its name will not be recognised here.
  for (auto f : {DocumentFormat::pdf, DocumentFormat::png, DocumentFormat::tiff}) {
    if (rawValue(f) == raw) return f;
  }
  return std::nullopt;
}

// what() gives a fixed text without the file name; the wording for the user is built in message().
LoaderError::LoaderError(Case c, std::string text, std::int64_t pageCount, std::int64_t limit)
    : std::runtime_error("document refused"), case_(c), text_(std::move(text)), pageCount_(pageCount), limit_(limit) {}

LoaderError LoaderError::unsupportedFormat(std::string t) { return {Case::unsupportedFormat, std::move(t), 0, 0}; }
LoaderError LoaderError::officeDocument(std::string n) { return {Case::officeDocument, std::move(n), 0, 0}; }
LoaderError LoaderError::emailMessage(std::string n) { return {Case::emailMessage, std::move(n), 0, 0}; }
LoaderError LoaderError::tooManyPages(std::int64_t count, std::int64_t limit) {
  return {Case::tooManyPages, {}, count, limit};
}
LoaderError LoaderError::unreadable() { return {Case::unreadable, {}, 0, 0}; }
LoaderError LoaderError::passwordRequired() { return {Case::passwordRequired, {}, 0, 0}; }
LoaderError LoaderError::renderingNotAllowed() { return {Case::renderingNotAllowed, {}, 0, 0}; }

std::string LoaderError::message(const std::exception& error) {
  const auto* e = dynamic_cast<const LoaderError*>(&error);
  if (!e) {
    if (const auto* r = dynamic_cast<const RasteriserError*>(&error)) return r->what();
    // The full what() of a filesystem error can contain paths, so the system's text for the error
    // code is used instead.
    if (const auto* f = dynamic_cast<const std::filesystem::filesystem_error*>(&error)) return f->code().message();
    return error.what();
  }
  switch (e->case_) {
    case Case::unsupportedFormat:
      return "Calverin does not open this kind of file. It reads PDFs, TIFFs, PNGs, JPEGs and HEICs.";
    case Case::officeDocument:
      return "\u201C" + e->text_ +
             "\u201D is an office document. Calverin redacts pages, so print it to PDF and open the PDF here. To "
             "keep it editable instead, clean it in Calverin's Office Files window.";
    case Case::emailMessage:
      return "\u201C" + e->text_ +
             "\u201D is an email. Open it in your e-mail program, print it to PDF and open the PDF here. Printing "
             "leaves the attachments out: save each one and redact it too.";
    case Case::tooManyPages:
      return "This document has " + std::to_string(e->pageCount_) + " pages; the limit is " +
             std::to_string(e->limit_) + ". Nothing was truncated \u2014 split it and redact the parts.";
    case Case::unreadable:
      return "That file could not be read as a document.";
    case Case::passwordRequired:
      return "This document is password-protected. Open it with its password first.";
    case Case::renderingNotAllowed:
      return "This PDF does not permit rendering, so Calverin cannot read its pages.";
  }
  return "That file could not be read as a document.";
}

// Rethrows the stored exception to recover its type. The pointer must not be null, since
// rethrowing a null one is undefined.
std::string LoaderError::message(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return message(e);
  } catch (...) {
    return "That file could not be read as a document.";
  }
}

namespace {

// Entries are lower case and have no dot, the form lowerExtension produces.
const std::set<std::string>& officeExtensions() {
  static const std::set<std::string> set{"doc", "docx",    "docm", "dotx", "dotm", "odt",  "ott",
                                         "rtf", "pages",   "xls",  "xlsx", "xlsm", "xltx", "ods",
                                         "ots", "numbers", "ppt",  "pptx", "odp",  "key"};
  return set;
}

const std::set<std::string>& emailExtensions() {
  static const std::set<std::string> set{"eml", "msg", "emlx", "mbox"};
  return set;
}

std::string lowerExtension(const std::string& name) {
  // The directory part is cut first, so that a dot in a folder name is not taken for an extension:
  // "old.files/scan" gives an empty string, "a/Scan.v2.PDF" gives "pdf".
  const auto slash = name.find_last_of('/');
  const std::string last = slash == std::string::npos ? name : name.substr(slash + 1);
  const auto dot = last.find_last_of('.');
  if (dot == std::string::npos) return {};
  return platform::text::asciiLowercase(last.substr(dot + 1));
}

constexpr const char* pdfType = "com.adobe.pdf";

// `bytes` are read; `data` is what the document keeps of them (none for bytes that are not in memory).
LoadedDocument openPDF(pdf::SharedBytes bytes, std::shared_ptr<const std::vector<std::uint8_t>> data,
                       const std::string& name, const PDFRasteriser& rasteriser,
                       const std::optional<std::string>& password, std::int64_t pageLimit) {
  return PageRenderingActor::shared().run([&]() -> LoadedDocument {
    // The renderer reads the loaded bytes in place: a copy of a long file costs the actor time
    // before the first page can be read.
    std::unique_ptr<platform::PdfRenderer> renderer = platform::PdfRenderer::open(*bytes, bytes.owner());
    if (!renderer) throw LoaderError::unreadable();
    // Page access on a locked document is not safe: the lock is settled first.
    if (renderer->isLocked()) {
      // A missing and a wrong password end in the same error. The lock is asked again after
      // unlocking, so a document that still reports itself locked goes no further.
      if (!password || !renderer->unlock(*password) || renderer->isLocked()) throw LoaderError::passwordRequired();
    }
    // Refused when the file is encrypted and permits neither printing nor copying; one of the two
    // permissions is enough.
    if (!(renderer->allowsPrinting() || renderer->allowsCopying() || !renderer->isEncrypted())) {
      throw LoaderError::renderingNotAllowed();
    }
    const std::int64_t rendererPages = renderer->pageCount();
    // A PDF without pages has nothing to redact or write: refused like an image file without images.
    if (rendererPages < 1) throw LoaderError::unreadable();
    if (rendererPages > pageLimit) throw LoaderError::tooManyPages(rendererPages, pageLimit);
    // Dictionary facts come from our own reader; a file it cannot read is not read at all. It
    // opens the same bytes and walks the inventory on the shared pool, while this actor reads the
    // first pages' words ahead for the text layer; a page that asks for its words later takes them.
    struct Facts {
      // Written before `opened` is released, so the actor may read it once its wait returns.
      std::shared_ptr<const pdfreader::PDFFile> file;
      // Filled after `opened`, so this and `failed` must not be read until group.wait() has
      // returned.
      InventoryRecord inventory;
      bool failed = false;
      std::atomic<bool> opened{false};
      // Merely tells the actor to stop reading ahead; it does not replace waiting for the group.
      std::atomic<bool> done{false};
    };
    auto facts = std::make_shared<Facts>();
    platform::TaskGroup group;
    // Facts, bytes and password are captured by value, so the task does not depend on this
    // function's own variables.
    group.run([facts, bytes, password](std::stop_token) {
      std::shared_ptr<const pdfreader::PDFFile> file;
      try {
        std::vector<pdf::SecureBytes> passwords;
        if (password)
          passwords.push_back(pdf::secureCopy(
              pdf::ByteSpan(reinterpret_cast<const std::uint8_t*>(password->data()), password->size())));
        // Any failure leaves `file` null. The task must still reach the signal below, or the actor
        // would wait forever.
        file = pdfreader::PDFFile::open(bytes, passwords, pdf::Limits::standard());
      } catch (...) {}
      // Written once, before the actor may look at it.
      facts->file = file;
      facts->opened.store(true, std::memory_order_release);
      facts->opened.notify_all();
      if (file) {
        try {
          facts->inventory = PDFInventory::readDictionaryFacts(*file, *bytes);
        } catch (...) {
          facts->failed = true;
        }
      }
      facts->done.store(true, std::memory_order_release);
    });
    // Drops the words read ahead if an exception leaves this function before the document has
    // taken over. It is declared after the renderer and so destroyed while the renderer still
    // exists.
    struct Forget {
      const platform::PdfRenderer& renderer;
      bool armed = true;
      ~Forget() {
        if (armed) ReadAhead::forget(renderer);
      }
    } forget{*renderer};
    // The renderer is handed no page before our own reader has measured what drawing it decodes:
    // the first pages' words are read ahead while the inventory is walked.
    facts->opened.wait(false, std::memory_order_acquire);
    const std::shared_ptr<const pdfreader::PDFFile> opened = facts->file;
    // One entry per page: 0 for not looked at, 1 for within the limits, 2 for beyond them.
    std::vector<std::int8_t> contentChecked;
    // Reading ahead uses the same page index in both readers, which makes sense only when they
    // count the same pages.
    if (opened && static_cast<std::int64_t>(opened->pageCount()) == rendererPages) {
      contentChecked.assign(opened->pageCount(), 0);
      // The limit is tested before each page, so the last page read may take the total past it.
      // The loop also ends as soon as the inventory is done, since waiting is then over.
      std::size_t wordsAhead = 0;
      for (int i = 0;
           i < rendererPages && wordsAhead < ReadAhead::wordLimit && !facts->done.load(std::memory_order_acquire);
           ++i) {
        const bool allowed = pageContentWithinLimits(*opened, i);
        contentChecked[static_cast<std::size_t>(i)] = allowed ? 1 : 2;
        // The document is not refused for this page here; the verdict is recorded and handed on
        // with the others.
        if (!allowed) break;
        auto words = renderer->words(i);
        wordsAhead += words.size();
        ReadAhead::keep(*renderer, i, std::move(words));
      }
    }
    // From here on the task has finished and its results can be read without further care.
    group.wait();
    // A failed inventory counts like an unreadable file, so the document is refused rather than
    // opened with incomplete facts.
    const std::shared_ptr<const pdfreader::PDFFile> file = facts->failed ? nullptr : facts->file;
    // Two readers that disagree on the pages could leave a page unredacted.
    if (!file || static_cast<std::int64_t>(file->pageCount()) != rendererPages) throw LoaderError::unreadable();
    InventoryRecord inventory = std::move(facts->inventory);
    // The checks have passed: the words read ahead must now outlast this function so that the text
    // layer can use them.
    forget.armed = false;
    auto document =
        std::make_shared<RenderableDocument>(std::move(renderer), file, rasteriser, std::move(contentChecked));
    // This one fact needs the finished document, so it is added after the dictionary facts.
    inventory.hasTextLayer = PDFInventory::hasTextLayer(*document);
    LoadedDocument loaded;
    loaded.name = name;
    // Null when the caller supplied a view of the bytes with a keeper instead of a vector.
    loaded.data = data;
    loaded.kind = UnitKind::pdfPage;
    loaded.pageCount = rendererPages;
    loaded.inventory = std::move(inventory);
    loaded.outputFormat = DocumentFormat::pdf;
    loaded.pages = document;
    return loaded;
  });
}

LoadedDocument openImage(std::shared_ptr<const std::vector<std::uint8_t>> data, const std::string& name,
                         const std::optional<std::string>& type, const PDFRasteriser& rasteriser,
                         std::int64_t pageLimit) {
  const auto info = platform::ImageFile::probe(*data);
  if (!info) {
    // A file whose signature names an image type we read, but whose header is damaged, is an
    // image that cannot be read; anything else is a kind of file we do not open.
    if (platform::ImageFile::typeOf(*data)) throw LoaderError::unreadable();
    throw LoaderError::unsupportedFormat(type.value_or("unknown"));
  }
  if (info->imageCount < 1) throw LoaderError::unreadable();
  if (info->imageCount > pageLimit) throw LoaderError::tooManyPages(info->imageCount, pageLimit);
  // Pixel cap on the headers, before anything is decoded.
  for (std::int64_t i = 0; i < info->imageCount; ++i) {
    // Every image in the file is measured, so a single oversized one refuses the whole file.
    const auto size = platform::ImageFile::dimensions(*data, i);
    if (!size) throw LoaderError::unreadable();
    std::int64_t pixels = 0;
    // An overflowing product becomes the largest value; wrapped, it could look small and pass the
    // limit.
    if (__builtin_mul_overflow(size->width, size->height, &pixels)) pixels = INT64_MAX;
    if (pixels > rasteriser.maximumPixelsPerUnit)
      throw RasteriserError::unitTooLarge(pixels, rasteriser.maximumPixelsPerUnit);
  }
  LoadedDocument loaded;
  loaded.name = name;
  loaded.data = data;
  loaded.pageCount = info->imageCount;
  // A TIFF with a single image is treated like any other image. Other types keep this kind even
  // with several images, although their output is then a TIFF.
  loaded.kind = info->typeIdentifier == "public.tiff" && info->imageCount > 1 ? UnitKind::tiffPage : UnitKind::image;
  loaded.inventory = imageInventory(*data);
  loaded.outputFormat = info->imageCount < 2 ? DocumentFormat::png : DocumentFormat::tiff;
  // A missing, zero or negative resolution falls back to 72.
  const double dpi = info->dpi && *info->dpi > 0 ? *info->dpi : 72.0;
  // The mutex is held through a shared pointer, so copies of the document share one lock along
  // with the one buffer.
  loaded.pages = LoadedDocument::ImageSource{data, info->typeIdentifier, dpi, std::make_shared<std::mutex>(),
                                             rasteriser.maximumPixelsPerUnit};
  return loaded;
}

}  // namespace

std::optional<std::string> LoadedDocument::declaredType(const std::string& extension) {
  // ASCII alone: the locale must not change which extensions are known.
  const std::string ext = platform::text::asciiLowercase(extension);
  if (ext == "pdf") return std::string(pdfType);
  if (ext == "png") return std::string("public.png");
  if (ext == "jpg" || ext == "jpeg" || ext == "jpe") return std::string("public.jpeg");
  if (ext == "tif" || ext == "tiff") return std::string("public.tiff");
  if (ext == "heic" || ext == "heif") return std::string("public.heic");
  if (ext == "gif") return std::string("com.compuserve.gif");
  if (ext == "bmp") return std::string("com.microsoft.bmp");
  if (ext == "txt") return std::string("public.plain-text");
  // Nothing is refused for an unknown extension: load() goes on to judge the bytes themselves.
  return std::nullopt;
}

std::optional<std::string> LoadedDocument::declaredTypeOf(const std::filesystem::path& file) {
  const std::string extension = file.extension().string();
  // The path's extension includes its dot, which declaredType does not expect.
  return declaredType(extension.empty() ? extension : extension.substr(1));
}

LoadedDocument LoadedDocument::load(const std::filesystem::path& from, const PDFRasteriser& rasteriser,
                                    const std::optional<std::string>& password, std::int64_t pageLimit) {
  const std::string name = from.filename().string();
  // The name decides first: an Office or e-mail file is refused before a byte is read.
  const std::string ext = lowerExtension(name);
  if (officeExtensions().count(ext)) throw LoaderError::officeDocument(name);
  if (emailExtensions().count(ext)) throw LoaderError::emailMessage(name);
  const auto size = std::filesystem::file_size(from);
  // Tested before the buffer is allocated, so an oversized file costs no memory.
  if (size > pdf::Limits::standard().workingCopyBytes) throw LoaderError::unreadable();
  std::ifstream in(from, std::ios::binary);
  if (!in)
    throw std::filesystem::filesystem_error("cannot open", from, std::make_error_code(std::errc::permission_denied));
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
  // The file may have shrunk since its size was asked. Without this test the rest of the buffer
  // would be passed on as zeros.
  if (static_cast<std::uintmax_t>(in.gcount()) != size) {
    throw std::filesystem::filesystem_error("short read", from, std::make_error_code(std::errc::io_error));
  }
  return load(std::move(bytes), name, declaredType(ext), rasteriser, password, pageLimit);
}

LoadedDocument LoadedDocument::load(std::vector<std::uint8_t> bytes, const std::string& name,
                                    const std::optional<std::string>& type, const PDFRasteriser& rasteriser,
                                    const std::optional<std::string>& password, std::int64_t pageLimit) {
  // The vector is moved into the shared buffer, so the content is not copied.
  return load(std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes)), name, type, rasteriser, password,
              pageLimit);
}

LoadedDocument LoadedDocument::load(std::shared_ptr<const std::vector<std::uint8_t>> data, const std::string& name,
                                    const std::optional<std::string>& type, const PDFRasteriser& rasteriser,
                                    const std::optional<std::string>& password, std::int64_t pageLimit) {
  if (!data) throw LoaderError::unreadable();
  // Name and size are tested again because callers can enter here without going through the path
  // overload.
  const std::string ext = lowerExtension(name);
  if (officeExtensions().count(ext)) throw LoaderError::officeDocument(name);
  if (emailExtensions().count(ext)) throw LoaderError::emailMessage(name);
  if (data->size() > pdf::Limits::standard().workingCopyBytes) throw LoaderError::unreadable();
  // The signature counts only at the very first byte. A PDF with something in front of it is still
  // opened as one if its declared type says so.
  const bool pdfBytes = data->size() >= 4 && std::memcmp(data->data(), "%PDF", 4) == 0;
  // Either sign is enough, so a PDF named "scan.png" opens as a PDF. The buffer is passed twice:
  // once to be read and once to be kept by the document.
  if ((type && *type == pdfType) || pdfBytes) return openPDF(data, data, name, rasteriser, password, pageLimit);
  return openImage(data, name, type, rasteriser, pageLimit);
}

LoadedDocument LoadedDocument::load(std::span<const std::uint8_t> bytes, std::shared_ptr<const void> keeper,
                                    const std::string& name, const std::optional<std::string>& type,
                                    const PDFRasteriser& rasteriser, const std::optional<std::string>& password,
                                    std::int64_t pageLimit) {
  // The keeper owns the memory behind the view; the renderer reads it in place long after this
  // call, so a view without an owner is refused.
  if (!keeper) throw LoaderError::unreadable();
  const std::string ext = lowerExtension(name);
  const bool pdfBytes = bytes.size() >= 4 && std::memcmp(bytes.data(), "%PDF", 4) == 0;
  // Images are decoded from memory, and other files are refused as load() refuses them.
  if (!((type && *type == pdfType) || pdfBytes) || officeExtensions().count(ext) || emailExtensions().count(ext))
    return load(std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end()), name, type, rasteriser,
                password, pageLimit);
  // PDFs bypass the other overload on this path, so its size limit is applied here as well.
  if (bytes.size() > pdf::Limits::standard().workingCopyBytes) throw LoaderError::unreadable();
  // No vector is handed over: the document keeps no `data`, and the keeper travels with the bytes.
  return openPDF(pdf::SharedBytes(bytes, std::move(keeper)), nullptr, name, rasteriser, password, pageLimit);
}

std::pair<platform::Image, double> LoadedDocument::image(std::int64_t index) const {
  if (const auto* source = std::get_if<ImageSource>(&pages)) {
    // Held through measuring and decoding, so calls on the same source take turns.
    std::lock_guard<std::mutex> guard(*source->lock);
    // The size is checked on the header once more, before the decoder allocates anything for the
    // pixels.
    const auto size = platform::ImageFile::dimensions(*source->data, index);
    if (!size) throw LoaderError::unreadable();
    std::int64_t pixels = 0;
    if (__builtin_mul_overflow(size->width, size->height, &pixels)) pixels = INT64_MAX;
    if (pixels > source->maximumPixelsPerUnit)
      throw RasteriserError::unitTooLarge(pixels, source->maximumPixelsPerUnit);
    try {
      return {
          platform::ImageFile::decode(*source->data, index, static_cast<std::uint64_t>(source->maximumPixelsPerUnit)),
          source->dpi};
    } catch (const platform::ImageError&) {
      // Decoder errors are translated, so callers meet the same error as for any other unreadable
      // document.
      throw LoaderError::unreadable();
    }
  }
  const auto& document = std::get<std::shared_ptr<RenderableDocument>>(pages);
  return PageRenderingActor::shared().run([&]() -> std::pair<platform::Image, double> {
    // Tested as a 64-bit number, before the cast to int could turn a large index into a valid one.
    if (index < 0 || index >= document->pageCount()) throw LoaderError::unreadable();
    return document->rasteriser().render(*document, static_cast<int>(index));
  });
}

LoadedDocument::DrawnUnit LoadedDocument::drawn(std::int64_t index) const {
  if (std::holds_alternative<ImageSource>(pages)) {
    // image() takes the source's lock itself. Locking here as well would deadlock, as the mutex is
    // not recursive.
    auto [image, dpi] = this->image(index);
    return DrawnUnit{std::move(image), dpi, {}};
  }
  const auto& document = std::get<std::shared_ptr<RenderableDocument>>(pages);
  // Picture and words are fetched in a single visit to the actor instead of two. Images have no
  // text layer and return no words.
  return PageRenderingActor::shared().run([&]() -> DrawnUnit {
    if (index < 0 || index >= document->pageCount()) throw LoaderError::unreadable();
    auto [image, dpi] = document->rasteriser().render(*document, static_cast<int>(index));
    return DrawnUnit{std::move(image), dpi, TextLayer::words(*document, static_cast<int>(index))};
  });
}

std::vector<TextLayerWord> LoadedDocument::words(std::int64_t index) const {
  const auto* document = std::get_if<std::shared_ptr<RenderableDocument>>(&pages);
  if (!document) return {};
  return PageRenderingActor::shared().run([&]() -> std::vector<TextLayerWord> {
    // An index out of range gives an empty list here, whereas image() and drawn() throw for a PDF.
    if (index < 0 || index >= (*document)->pageCount()) return {};
    return TextLayer::words(**document, static_cast<int>(index));
  });
}

// Gives the pixel count of the largest page or image without drawing one: image sizes come from
// the headers, PDF sizes from the rasteriser's plan.
std::int64_t LoadedDocument::largestUnitPixels() const {
  std::int64_t largest = 0;
  const auto keep = [&largest](std::int64_t width, std::int64_t height) {
    std::int64_t pixels = 0;
    // A product that overflows is left out of the maximum, where image() would refuse it as too
    // large.
    if (!__builtin_mul_overflow(width, height, &pixels)) largest = std::max(largest, pixels);
  };
  if (const auto* source = std::get_if<ImageSource>(&pages)) {
    std::lock_guard<std::mutex> guard(*source->lock);
    for (std::int64_t i = 0; i < pageCount; ++i)
      if (const auto size = platform::ImageFile::dimensions(*source->data, i)) keep(size->width, size->height);
    return largest;
  }
  const auto& document = std::get<std::shared_ptr<RenderableDocument>>(pages);
  if (!document) return 0;
  PageRenderingActor::shared().run([&] {
    for (std::int64_t i = 0; i < document->pageCount(); ++i) {
      const auto geometry = document->geometry(static_cast<int>(i));
      // A page without geometry is skipped, so it does not spoil the answer for the others.
      if (!geometry) continue;
      try {
        const auto plan = document->rasteriser().plan(*geometry);
        keep(plan.width, plan.height);
      } catch (const RasteriserError&) {
        // Too large to draw: the page fails on its own, holding nothing.
      }
    }
  });
  return largest;
}

}  // namespace calverin::kit
