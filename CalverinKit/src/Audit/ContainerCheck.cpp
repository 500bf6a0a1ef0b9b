// The container check of a written PDF: the bytes read back through the container reader and
// judged, object by object, against the names such a file may hold.
#include <calverin/kit/Audit/ContainerCheck.h>

#include <calverin/kit/Intake/PDFContainerReader.h>
#include <calverin/kit/Intake/PDFRasteriser.h>
#include <calverin/kit/Writers/MinimalPDFWriter.h>
#include <calverin/platform/PdfRenderer.h>

#include <algorithm>
#include <set>
#include <string_view>
#include <unordered_set>

namespace calverin::kit {

namespace {

namespace R = PDFContainerReader;
using NameSet = std::unordered_set<std::string_view>;

// The names a file may hold, by object type. Keys and name values share one set, so a name is
// accepted in either role. Sets such as pageTagged and trailerArchival are added to the plain ones
// when the file is checked as that kind. A name the writer starts to emit must be entered here, or
// its files fail the check.
struct Allowlists {
  NameSet catalog{"Type", "Catalog", "Pages"};
  NameSet catalogTagged{"MarkInfo",          "Marked",         "StructTreeRoot", "Lang", "Metadata",
                        "ViewerPreferences", "DisplayDocTitle"};
  NameSet catalogArchival{"Metadata", "OutputIntents"};
  NameSet pages{"Type", "Pages", "Kids", "Count"};
  NameSet page{"Type", "Page", "Parent", "MediaBox", "Resources", "Contents", "XObject", "Im0"};
  NameSet pageText{"Font", "F1"};
  NameSet pageTagged{"StructParents", "Tabs", "S"};
  NameSet xobject{"Type",      "XObject",    "Subtype",          "Image",  "Width",       "Height",    "ColorSpace",
                  "DeviceRGB", "DeviceGray", "BitsPerComponent", "Filter", "FlateDecode", "DCTDecode", "Length"};
  NameSet font{"Type", "Font", "Subtype", "Type1", "BaseFont", "Helvetica", "Encoding", "WinAnsiEncoding"};
  NameSet structTreeRoot{"Type", "StructTreeRoot", "K", "ParentTree", "Nums", "ParentTreeNextKey"};
  NameSet structElem{"Type", "StructElem", "S", "Document", "P",      "Figure", "Pg",
                     "K",    "Alt",        "A", "O",        "Layout", "BBox"};
  NameSet metadata{"Type", "Metadata", "Subtype", "XML", "Length"};
  NameSet outputIntent{"Type", "OutputIntent", "S", "GTS", "OutputConditionIdentifier", "DestOutputProfile"};
  NameSet trailer{"Size", "Root"};
  NameSet trailerArchival{"ID"};
  NameSet stream{"Length", "Filter", "FlateDecode"};
  NameSet streamArchival{"N"};
  NameSet xmpTagged{"x:xmpmeta", "rdf:RDF", "rdf:Description", "dc:title", "rdf:Alt", "rdf:li", "pdfuaid:part"};
  NameSet xmpArchival{"x:xmpmeta", "rdf:RDF", "rdf:Description", "pdfaid:part", "pdfaid:conformance"};
};

const Allowlists& allowlists() {
  static const Allowlists lists;
  return lists;
}

// The PDF/UA identification with the extension schema that declares it, exactly as the writer
// emits it: taken from the writer's own packet, so the two can never drift apart.
const std::string& identificationWithSchema() {
  static const std::string block = [] {
    const std::string packet = MinimalPDFWriter::xmpPacket(std::string("t"));
    const std::string open = "<pdfuaid:part>1</pdfuaid:part>";
    const std::string close = "</pdfaExtension:schemas>";
    const auto from = packet.find(open);
    const auto to = packet.find(close);
    // `to` is where the closing tag begins, so its length is added to keep the tag in the block.
    return packet.substr(from, to + close.size() - from);
  }();
  return block;
}

bool isAlphanumeric(char c) noexcept {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// Reads the name after the first /Type: "/Type /Page /Parent" gives "Page", and so does
// "/Type/Page". /Subtype does not match, as its "type" is lower-case and has no slash before it.
// Without a /Type the result is empty, which check takes as a trailer or a stream.
std::string typeOf(std::string_view text) {
  const auto at = text.find("/Type");
  if (at == std::string_view::npos) return {};
  std::size_t i = at + 5;
  while (i < text.size() && (text[i] == ' ' || text[i] == '/')) ++i;
  const std::size_t start = i;
  while (i < text.size() && isAlphanumeric(text[i])) ++i;
  return std::string(text.substr(start, i - start));
}

bool isTextWhitespace(unsigned char c) noexcept {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Whether the platform reader finds any text in the document; nothing readable counts as none.
bool hasExtractableText(std::span<const std::uint8_t> data) {
  const auto read = [&]() -> bool {
    const auto document = platform::PdfRenderer::open(data);
    if (!document || document->isLocked()) return false;
    for (int i = 0; i < document->pageCount(); ++i) {
      const std::string text = document->pageText(i);
      // Trimming spaces and line ends of the whole text: any other character remains. The bytes
      // C2 A0 and C2 85 (no-break space, next line) are white space too; any other character
      // whose first byte is C2 has a second byte that is not skipped.
      for (unsigned char c : text) {
        if (!isTextWhitespace(c) && c != 0xC2 && c != 0xA0 && c != 0x85) return true;
      }
    }
    return false;
  };
  // Pages are read on the rendering actor: directly when this code already runs there, otherwise
  // handed over to it.
  if (PageRenderingActor::isCurrent()) return read();
  return PageRenderingActor::shared().run(read);
}

// Collects problems as text and passes the file only when there are none. A wrong header or an
// unreadable cross-reference table ends the check at once; other problems are gathered, so one run
// reports them together.
ContainerRecord check(std::span<const std::uint8_t> data, std::int64_t expectedPages, bool searchable, bool tagged,
                      bool archival) {
  const auto& lists = allowlists();
  ContainerRecord record;
  record.format = "pdf";
  record.extractedTextEmpty = !hasExtractableText(data);
  const std::string_view text = R::textView(data);
  if (!text.starts_with("%PDF-1.7")) {
    record.allowlistPassed = false;
    record.unexpected = {"header is not %PDF-1.7"};
    return record;
  }
  std::vector<std::string> problems;
  // Each incremental update of a PDF appends its own marker, so a second one means that earlier
  // content may still be in the file.
  if (const auto markers = R::occurrences("%%EOF", data); markers != 1)
    problems.push_back(std::to_string(markers) + " end-of-file markers");
  for (auto& p : R::unexamined(data).problems()) problems.push_back(std::move(p));

  const bool withText = searchable || tagged;
  std::int64_t pageCount = 0, imageCount = 0;
  // Each problem once as it is found: a table of many entries cannot grow the list without bound.
  std::set<std::string> judged;
  // Runs for each dictionary the reader hands over. The type and the flags choose the sets, and a
  // name must be in at least one of them. A type that is known but not asked for is refused whole:
  // without searchable or tagged, a font gives "object type /Font" and its names are not looked
  // at.
  const auto judge = [&](std::string_view dict) {
    const std::string type = typeOf(dict);
    std::vector<const NameSet*> allowed;
    bool refused = false;
    if (type.empty()) {
      // Trailers and plain streams come without a type; /Root tells them apart.
      if (dict.find("/Root") != std::string_view::npos) {
        allowed.push_back(&lists.trailer);
        if (archival) allowed.push_back(&lists.trailerArchival);
      } else {
        allowed.push_back(&lists.stream);
        if (archival) allowed.push_back(&lists.streamArchival);
      }
    } else if (type == "Catalog") {
      allowed.push_back(&lists.catalog);
      if (tagged) allowed.push_back(&lists.catalogTagged);
      if (archival) allowed.push_back(&lists.catalogArchival);
    } else if (type == "Pages") {
      allowed.push_back(&lists.pages);
    } else if (type == "Page") {
      // Pages are counted by their objects, not by the /Count entry, which is therefore never
      // relied on for the total.
      ++pageCount;
      allowed.push_back(&lists.page);
      if (withText) allowed.push_back(&lists.pageText);
      if (tagged) allowed.push_back(&lists.pageTagged);
    } else if (type == "XObject") {
      // Every XObject counts as an image; the set below holds no "Form", so a form is also
      // reported by that name.
      ++imageCount;
      allowed.push_back(&lists.xobject);
    } else if (type == "Font" && withText) {
      allowed.push_back(&lists.font);
    } else if (type == "StructTreeRoot" && tagged) {
      allowed.push_back(&lists.structTreeRoot);
    } else if (type == "StructElem" && tagged) {
      allowed.push_back(&lists.structElem);
      for (const auto& alt : R::literalStrings("/Alt", dict)) {
        if (!alt.starts_with("Redacted")) judged.insert("alternative text that is not a redaction marker");
      }
    } else if (type == "Metadata" && (tagged || archival)) {
      allowed.push_back(&lists.metadata);
    } else if (type == "OutputIntent" && archival) {
      allowed.push_back(&lists.outputIntent);
    } else {
      refused = true;
    }
    if (refused) {
      judged.insert("object type /" + type);
      return;
    }
    for (const auto& name : R::names(dict)) {
      const bool ok =
          std::any_of(allowed.begin(), allowed.end(), [&](const NameSet* set) { return set->contains(name); });
      // For example, /Annots on a page is in none of the page sets and is reported as "/Annots".
      if (!ok) judged.insert("/" + name);
    }
  };
  if (!R::forEachObjectDictionary(data, judge)) {
    // The names judged so far are left out of this record; it holds only the problems found before
    // the walk and this one.
    problems.push_back("cross-reference table unreadable");
    record.allowlistPassed = false;
    record.unexpected = std::move(problems);
    return record;
  }
  problems.insert(problems.end(), judged.begin(), judged.end());

  if (pageCount != expectedPages)
    problems.push_back(std::to_string(pageCount) + " pages, expected " + std::to_string(expectedPages));
  if (imageCount != expectedPages) problems.push_back(std::to_string(imageCount) + " images, expected one per page");
  if (!*record.extractedTextEmpty && !withText) problems.push_back("output contains extractable text");

  if (tagged || archival) {
    auto packet = R::metadataStream(data);
    if (!packet) {
      problems.push_back(std::string("no XMP metadata, which ") + (tagged ? "PDF/UA" : "PDF/A") + " requires");
    } else {
      // A file that is both tagged and archival may declare the PDF/UA schema, whose elements are
      // in neither XMP set. The exact block is cut down to its part element before the names are
      // compared, so a schema that differs from the writer's stays in place and is reported.
      if (tagged && archival) {
        const std::string& block = identificationWithSchema();
        const std::string bare = "<pdfuaid:part>1</pdfuaid:part>";
        // The block itself begins with the bare element, so the search goes on behind the
        // replacement.
        for (auto at = packet->find(block); at != std::string::npos; at = packet->find(block, at + bare.size()))
          packet->replace(at, block.size(), bare);
      }
      for (const auto& element : R::xmpElementNames(*packet)) {
        // Either set will do: pdfaid:part is accepted in an archival file and reported in one that
        // is only tagged.
        const bool ok =
            (tagged && lists.xmpTagged.contains(element)) || (archival && lists.xmpArchival.contains(element));
        if (!ok) problems.push_back("XMP element " + element);
      }
      // Both values are compared as literal text, so the same statement written as attributes does
      // not count.
      if (archival && (packet->find("<pdfaid:part>2</pdfaid:part>") == std::string::npos ||
                       packet->find("<pdfaid:conformance>B</pdfaid:conformance>") == std::string::npos))
        problems.push_back("XMP does not state PDF/A-2B");
    }
  }

  // Sorted and freed of repeats, so the order does not depend on where a problem was met; an XMP
  // element found five times is listed once.
  std::sort(problems.begin(), problems.end());
  problems.erase(std::unique(problems.begin(), problems.end()), problems.end());
  record.allowlistPassed = problems.empty();
  record.unexpected = std::move(problems);
  if (tagged) record.tagged = true;
  if (archival) record.archival = true;
  return record;
}

}  // namespace

const std::string& ContainerCheck::pdfUAIdentificationWithSchema() { return identificationWithSchema(); }

// Runs the whole check for plain, searchable, tagged and archival files alike; the flags choose
// the rules.
ContainerRecord MinimalPDFWriter::archivalProblems(std::span<const std::uint8_t> data, std::int64_t expectedPages,
                                                   bool searchable, bool tagged, bool archival) {
  try {
    return check(data, expectedPages, searchable, tagged, archival);
  } catch (...) {
    // Only exhaustion gets here; a check that could not finish must fail, never pass.
    ContainerRecord record;
    record.format = "pdf";
    record.allowlistPassed = false;
    record.unexpected = {"cross-reference table unreadable"};
    return record;
  }
}

}  // namespace calverin::kit
