/*
 * Builds an RGBA page image of a given size, and detector errors that pair a kind with a readable
 * message.
 */
#include "calverin/detect/Models/Detector.h"

namespace calverin::detect {

PageImage PageImage::blank(int width, int height) {
  return PageImage(platform::Image(width, height, platform::Image::Format::rgba8));
}

DetectorError DetectorError::visionRequestFailed(const std::string& underlying) {
  // The underlying text is passed on its own as well as inside the message, so it need not be
  // parsed back out.
  return DetectorError(Kind::visionRequestFailed, underlying, "The text recognition request failed: " + underlying);
}

DetectorError DetectorError::patternFileNotFound(const std::string& name) {
  return DetectorError(Kind::patternFileNotFound, name, "The pattern file " + name + " was not found.");
}

DetectorError DetectorError::invalidPatternJSON(const std::string& details) {
  return DetectorError(Kind::invalidPatternJSON, details, "The pattern file is not valid: " + details);
}

}  // namespace calverin::detect
