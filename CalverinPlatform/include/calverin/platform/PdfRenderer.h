#pragma once
// A narrow window onto the PDF rendering library: open from bytes, unlock, permissions, page
// geometry as the renderer sees it, page text, word boxes and drawing. Nothing here is
// thread-safe: every object must be made, used and destroyed on one thread (the callers keep
// them on a single dedicated executor).
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <calverin/platform/Image.h>

namespace calverin::platform {

class PdfRenderer {
public:
  // A word of a page's text as the renderer lays it out: its box in points on the page as
  // displayed (crop box, page rotation applied), origin at the top left, y downwards.
  struct Word {
    std::string text;
    double x = 0, y = 0, width = 0, height = 0;
    // Which way the word runs on the displayed page, in quarter turns clockwise: 0 left to right,
    // 1 top to bottom, 2 upside down, 3 bottom to top.
    int rotation = 0;
    // Text set at a slant: the angle in degrees, anticlockwise as seen on the displayed page, by
    // which its line leaves the direction `rotation` gives; 0 for text that runs straight. Every
    // word of one slanted line carries the same `line`, numbered from 0; −1 for straight text.
    double angle = 0;
    int line = -1;
  };

  // The page box the renderer draws, in points, unrotated, and the page rotation in degrees.
  struct PageBox {
    double x = 0, y = 0, width = 0, height = 0;
    int rotation = 0;
  };

  ~PdfRenderer();
  PdfRenderer(const PdfRenderer&) = delete;
  PdfRenderer& operator=(const PdfRenderer&) = delete;

  // Nothing when the bytes do not open as a PDF. The bytes are copied.
  static std::unique_ptr<PdfRenderer> open(std::span<const std::uint8_t> bytes);
  // The same over bytes the caller shares rather than copies: the renderer keeps them alive, and
  // nobody may change them while it does.
  static std::unique_ptr<PdfRenderer> open(std::shared_ptr<const std::vector<std::uint8_t>> bytes);
  // The same over bytes that `keeper` keeps alive (a mapped file, say), read in place.
  static std::unique_ptr<PdfRenderer> open(std::span<const std::uint8_t> bytes, std::shared_ptr<const void> keeper);

  // Ask before anything that touches pages: page access on a locked document is not safe.
  bool isLocked() const;
  // Tries the password as user and as owner password; true when the document is then unlocked.
  bool unlock(const std::string& password);
  // Meaningful only once unlocked.
  bool isEncrypted() const;
  bool allowsPrinting() const;
  bool allowsCopying() const;

  // 0 while locked.
  int pageCount() const;
  std::optional<PageBox> cropBox(int index) const;
  std::optional<PageBox> mediaBox(int index) const;
  // The page's text in UTF-8; empty when locked or out of range.
  std::string pageText(int index) const;
  // White-space separated words in reading order (pieces the library splits without a space
  // between them are joined back into one word).
  std::vector<Word> words(int index) const;

  // Draws the crop box at `dpi` into exactly width × height pixels (the page rotation applied)
  // over opaque white, as RGBX. The caller has checked the size against its budget.
  Image render(int index, double dpi, int width, int height) const;

  // The same page drawn the same way, in B, G, R, X byte order: the 32-bit 0xffRRGGBB pixels
  // screens draw without conversion on little-endian machines, in one allocation of its own.
  struct ScreenBitmap {
    int width = 0, height = 0;
    std::size_t stride = 0;
    MallocBytes bytes;
  };
  ScreenBitmap renderForScreen(int index, double dpi, int width, int height) const;
  // The same into memory the caller holds (at least stride × height bytes, stride at least
  // width × 4), so a viewer can reuse page buffers instead of touching fresh memory every page.
  void renderForScreen(int index, double dpi, int width, int height, std::uint8_t* into, std::size_t stride) const;

private:
  struct State;
  explicit PdfRenderer(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace calverin::platform
