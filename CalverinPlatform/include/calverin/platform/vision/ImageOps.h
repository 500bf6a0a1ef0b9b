#pragma once
// Scaling, cutting, turning and colour adjustment of the platform image (OpenCV underneath).
// Every result is a new image; sizes are checked against the image pixel limit first.
#include <calverin/platform/Image.h>
#include <calverin/platform/vision/PixelBox.h>

namespace calverin::platform::imageops {

// High-quality resampling to exactly width × height (area averaging when shrinking, cubic when
// enlarging).
Image resized(const Image& image, int width, int height);
// The whole pixels of `box` (rounded outward, clipped to the image); an empty image when nothing is left.
Image cropped(const Image& image, const PixelBox& box);
// Turns the pixels upright for an EXIF orientation 1 to 8 (other values leave them unchanged).
Image oriented(const Image& image, int exifOrientation);
// The image turned anticlockwise by whole quarter turns (any number, taken modulo 4), so that text
// turned clockwise by as much stands upright; no turn gives a copy.
Image turnedBack(const Image& image, int quarterTurns);
// The colour-controls adjustment: (value − 0.5) × contrast + 0.5 + brightness on every colour
// component, saturation unchanged, clamped to 0…1.
Image colorControls(const Image& image, double contrast, double brightness);
// The grey levels the picture searches look at (PictureDetectors.h): a grey page gives those
// searches exactly what its colour original gives them. A grey image is copied as it is.
Image pictureGrey(const Image& image);

}  // namespace calverin::platform::imageops
