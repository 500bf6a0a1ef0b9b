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

// JPEG, PNG, GIF, WebP and BMP. Metafiles and every other kind give nothing.
std::optional<Stripped> strip(const Bytes& data);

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
// of 8 or 16 bits per sample without interlacing are cropped; every other
// kind (JPEG included) gives nothing, which leaves the crop to be reported.
std::optional<Bytes> crop(const Bytes& data, double left, double top, double right, double bottom);

} // namespace duzadezi::Images
