#pragma once
// Redacted pages delivered as images: one PNG for a single page or one TIFF holding every page.
// Nothing but pixels is written (no metadata of any kind), and `check` reads the bytes back.
#include "calverin/kit/Records/RedactionReport.h"
#include "calverin/platform/Image.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <span>
#include <vector>

namespace calverin::kit {

enum class ImageOutputFormat { png, tiff };
std::string_view rawValue(ImageOutputFormat format) noexcept;
std::optional<ImageOutputFormat> imageOutputFormatFromRaw(std::string_view raw) noexcept;

class ImageWriterError : public std::runtime_error {
public:
  enum class Kind { multiplePagesUnsupported, noPages, encodingFailed };
  ImageWriterError(Kind kind, ImageOutputFormat format = ImageOutputFormat::png);
  Kind kind() const noexcept { return kind_; }
  ImageOutputFormat format() const noexcept { return format_; }

private:
  Kind kind_;
  ImageOutputFormat format_;
};

// What `check` found. The four flags are the metadata-clean record's fields; the output counts as
// clean when none is set ("pngText" and "trailingBytes" fail only the container check).
struct ImageCheckResult {
  ContainerRecord container;
  bool gpsPresent = false;
  bool exifPresent = false;
  bool iptcPresent = false;
  bool xmpPresent = false;
};

// How one written image holds its pixels, as read back from its bytes.
enum class ImageColour { bilevel, grey, rgb };
std::string_view rawValue(ImageColour colour) noexcept;
struct WrittenImage {
  ImageColour colour = ImageColour::rgb;
  int width = 0;
  int height = 0;
  std::optional<double> dpi;  // none when the file states no resolution
  std::string compression;    // "deflate", "g4" (TIFF), "png"
};

struct ImageWriter {
  using PageProvider = std::function<platform::Image(int index)>;
  // The resolution a page was read at, in dots per inch; 0 or less writes none.
  using ResolutionProvider = std::function<double(int index)>;
  // Pages are asked for one at a time, so only one raster is alive besides the output. Each page
  // is written in the fewest channels that hold its pixels exactly: black and white as bilevel (G4
  // in a TIFF, 1 bit in a PNG), grey as 8-bit grey, anything else as RGB; with its resolution.
  static std::vector<std::uint8_t> encode(int pageCount, ImageOutputFormat format, const PageProvider& page,
                                          const ResolutionProvider& dpi);
  static std::vector<std::uint8_t> encode(int pageCount, ImageOutputFormat format, const PageProvider& page);
  static std::vector<std::uint8_t> encode(const std::vector<platform::Image>& pages, ImageOutputFormat format);
  // Never throws: unreadable bytes count as zero images.
  static ImageCheckResult check(std::span<const std::uint8_t> bytes, ImageOutputFormat format,
                                int expectedPages) noexcept;
  // Images the bytes hold: 1 for a readable PNG, the directory count of a TIFF, 0 otherwise.
  static int imageCount(std::span<const std::uint8_t> bytes, ImageOutputFormat format) noexcept;
  // What each image of the bytes is, from its header; empty when unreadable.
  static std::vector<WrittenImage> describe(std::span<const std::uint8_t> bytes, ImageOutputFormat format) noexcept;
};

}  // namespace calverin::kit
