#pragma once
// Which kinds of metadata one image of an image file still carries: "gps", "iptc", "exif",
// "xmp", "pngText" and (image 0 only) "trailingBytes", in that order. Reads only; anything
// unreadable gives an empty list.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace calverin::kit {

std::vector<std::string> imageMetadataKinds(std::span<const std::uint8_t> data, std::int64_t index);

}  // namespace calverin::kit
