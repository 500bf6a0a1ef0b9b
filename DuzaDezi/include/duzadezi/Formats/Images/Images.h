#pragma once
// Pictures rewritten without their metadata, by walking their own structure
// (segments, chunks, blocks) and keeping an allowlist byte for byte; never by
// decoding and re-encoding. Anything not understood gives no result, so no
// caller receives a half-cleaned picture that looks clean.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace duzadezi::Images {

using Bytes = std::vector<std::uint8_t>;

struct Stripped {
  Bytes data;
  // Whether identifying content was found (and left out).
  bool metadata = false;
};

// JPEG, PNG, GIF, WebP, EMF (with EMF+), WMF and BMP. Every other kind gives
// nothing.
std::optional<Stripped> strip(const Bytes& data);

// --- bitmap headers ---

struct DIB {
  std::size_t headerSize = 0, paletteEnd = 0, pixelSize = 0;
  std::uint32_t colourSpace = 0, profileOffset = 0, profileSize = 0;
};

// A device-independent-bitmap header at `at` whose header and palette end by
// `limit`; `paletteEntry` is 4, or 2 for the palette-index bitmaps of
// metafiles. Nothing when the header is malformed or unsupported.
std::optional<DIB> dibHeader(const Bytes& data, std::size_t at, std::size_t limit, std::size_t paletteEntry);
// Colour spaces that carry no profile.
bool plainColourSpace(std::uint32_t space);

// --- metafiles ---
// Every record is checked against its published layout; only the bytes the
// layout defines as drawing data stay, every other byte of a record becomes
// zero, and a record that is not allowed or whose sizes disagree makes the
// whole picture fail.

struct Range {
  std::size_t start = 0, end = 0;
  bool operator==(const Range&) const = default;
};

struct EMFDescription {
  std::uint32_t count = 0;  // UTF-16 code units; 0 means no description
  std::uint32_t offset = 0;
};

// The header's description; nothing when the header is malformed.
std::optional<EMFDescription> emfDescription(const Bytes& data);
// `metadata` is true when the header held a description.
std::optional<Stripped> stripEMF(const Bytes& data);
// The byte ranges of the record at `at` to keep; nothing when the record is
// not acceptable. The caller has checked that the record lies in the data.
std::optional<std::vector<Range>> emfRecord(const Bytes& data, std::size_t at, std::size_t size);
// The padding ranges of the EMF+ records filling `range`; nothing when any of
// them is not acceptable.
std::optional<std::vector<Range>> emfPlus(const Bytes& data, Range range);
// Whether an EMF+ object can be drawn without an image inside it.
bool emfPlusObjectReadable(const Bytes& data, std::uint32_t flags, Range range);
// The ranges of `record` to keep when each field in `fields` is a UTF-16 text
// whose bytes after its first NUL unit are stale.
std::vector<Range> wideStrings(const Bytes& data, Range record, const std::vector<Range>& fields);

// Where a Windows metafile's records start; nothing when the data is no WMF.
std::optional<std::size_t> wmfRecords(const Bytes& data);
// The cleaned metafile; nothing when a record is not acceptable.
std::optional<Bytes> examineWMF(const Bytes& data, std::size_t from);

// Readable texts hidden in a picture (GIF comments, a BMP's linked profile
// path); at most 4,096 characters each.
std::vector<std::string> describedText(const Bytes& data);

// Whether a JPEG or PNG carries identifying tags: GPS or IPTC data, camera
// make, model, artist or host computer, original date, serial numbers, owner
// or user comment (EXIF), or a PNG author or comment. Read by bounded scans of
// the file's own structure; other kinds answer false.
bool hasIdentifyingMetadata(const Bytes& data);

// The data of each chunk that stripping drops from a PNG; nothing when the
// data is not a whole PNG.
std::optional<std::vector<Bytes>> removedPNGChunks(const Bytes& data);

// Cuts the fractions of width and height away from each side. PNG pictures
// of every depth and colour type, interlaced or not, are cropped losslessly;
// greyscale and colour JPEG pictures are decoded, cut and written again at
// quality 92, unless their EXIF orientation turns or mirrors them. Every other
// kind gives nothing, which leaves the crop to be reported.
std::optional<Bytes> crop(const Bytes& data, double left, double top, double right, double bottom);

}  // namespace duzadezi::Images
