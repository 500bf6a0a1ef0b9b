#pragma once
// What anyone given a PDF could get out of it, without its redaction report: words of the text
// layer under dark boxes, earlier versions, attachments, form values, hidden layers, content off
// the page, invisible text, annotations, metadata, scripts, bytes after the end and objects no
// reader shows. Each finding is an English sentence with a weight.
#include <calverin/kit/Intake/PDFContainerReader.h>
#include <calverin/kit/Records/InventoryRecord.h>

#include <calverin/detect/Models/Rect.h>

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace calverin::kit::RecipientCheck {

struct Finding {
  enum class Weight { serious, notice };
  Weight weight = Weight::notice;
  std::string text;
  friend bool operator==(const Finding&, const Finding&) = default;
};

struct Result {
  std::int64_t pageCount = 0;
  InventoryRecord inventory;
  std::map<std::int64_t, std::int64_t> textUnderMarks;  // page from 1 -> words under dark boxes
  bool onlyPageImages = false;
  PDFContainerReader::Unexamined unexamined;
  // No end-of-file marker at all: the file was cut short, and what is missing was not examined.
  bool cutShort = false;
  friend bool operator==(const Result&, const Result&) = default;
};

inline constexpr std::string_view scope =
    "This looks for text left under boxes and for content kept in the file's structure. It cannot tell whether "
    "what is visible on the page should have been redacted, and it does not read text inside images.";

// Reads the whole file on the page-rendering actor. Throws LoaderError (unreadable,
// passwordRequired) or the error of a page it could not render or read.
Result check(std::span<const std::uint8_t> data, double defaultDPI);

std::vector<Finding> findings(const Result& result);
std::string pageList(const std::map<std::int64_t, std::int64_t>& textUnderMarks);

// Whether a word (unit box, origin top left) lies under a dark box of an RGB raster: at least 90%
// of the pixels of its inset rectangle have a Rec. 709 luma below 60.
bool isUnderDarkBox(std::span<const std::uint8_t> rgb, std::int64_t width, std::int64_t height,
                    const detect::Rect& word);

}  // namespace calverin::kit::RecipientCheck
