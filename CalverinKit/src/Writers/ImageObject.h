#pragma once
// The head of a page's image object, the same in the plain and the tagged layout of the raster
// writer: object number, pixel size, colour space, depth, filter and length of its stream.
#include "calverin/kit/Writers/MinimalPDFWriter.h"

#include <cstddef>
#include <string>

namespace calverin::kit {

std::string imageObjectHead(std::size_t objectNumber, const MinimalPDFWriter::EncodedImage& image);

}  // namespace calverin::kit
