/*
 * Collects an inventory of a PDF from its parsed objects: counts and flags for revisions,
 * metadata, scripts, attachments, hidden layers, form fields, annotations and invisible text. The
 * dictionary pass needs the parsed file alone, while the text-layer test needs page text from a
 * renderer; the combined entry point runs both and merges them into one record. Within the
 * dictionary pass one facts object serves the lookups and lends its fuel to the attachment walk.
 * An entry that is absent leaves its field at the default, and an image gets a record holding its
 * metadata kinds alone.
 */
#include <calverin/kit/Intake/PDFInventory.h>

#include <calverin/kit/Intake/PDFContainerReader.h>
#include <calverin/kit/Intake/PDFRasteriser.h>
#include <calverin/kit/Intake/ImageMetadata.h>
#include <calverin/pdfreader/Document/NameTree.h>
#include <calverin/platform/PdfRenderer.h>
#include <calverin/platform/Text.h>

#include <unicode/uchar.h>

#include <algorithm>
#include <unordered_set>

#include "Intake/PdfFacts.h"
#include "Intake/ReadAhead.h"

namespace calverin::kit {

namespace PDFInventory {

// Counts text rendering mode 3 by looking at neighbouring tokens, without parsing operators: "3 Tr
// (a) Tj 0 Tr" gives 1, while "[3 Tr" gives 0 because the token before Tr is "[3".
std::int64_t invisibleTextOperators(std::span<const std::uint8_t> content) {
  // Tokens split at white space; a "Tr" token directly after a "3" token. Content streams are
  // nearly always ASCII, where the Unicode white-space characters are exactly these six.
  if (std::all_of(content.begin(), content.end(), [](std::uint8_t b) { return b < 0x80; })) {
    auto space = [](std::uint8_t b) { return b == ' ' || (b >= 0x09 && b <= 0x0D); };
    std::int64_t count = 0;
    // Both views point into content, so the ASCII path copies no token.
    std::string_view previous, current;
    const char* base = reinterpret_cast<const char*>(content.data());
    std::size_t i = 0;
    while (i < content.size()) {
      while (i < content.size() && space(content[i])) ++i;
      const std::size_t start = i;
      while (i < content.size() && !space(content[i])) ++i;
      // Trailing white space leaves an empty token at the end; stopping here keeps it from being
      // compared.
      if (i == start) break;
      current = std::string_view(base + start, i - start);
      if (current == "Tr" && previous == "3") ++count;
      previous = current;
    }
    return count;
  }
  const icu::UnicodeString u =
      platform::text::toUtf16(std::string_view(reinterpret_cast<const char*>(content.data()), content.size()));
  std::int64_t count = 0;
  icu::UnicodeString previous, current;
  // Closes the token being built. A run of white space calls this repeatedly, and the empty check
  // keeps previous intact, so "3", two spaces and "Tr" still match.
  auto finish = [&] {
    if (current.isEmpty()) return;
    if (current == u"Tr" && previous == u"3") ++count;
    previous = current;
    current.remove();
  };
  for (int32_t i = 0; i < u.length();) {
    const UChar32 c = u.char32At(i);
    if (u_isUWhiteSpace(c)) {
      finish();
    } else {
      current.append(c);
    }
    // Steps by one or two UTF-16 units, so a surrogate pair is read as one character.
    i += U16_LENGTH(c);
  }
  // The last token may have no white space after it, so it is closed here.
  finish();
  return count;
}

namespace {

// True for an empty string too, since the loop then finds no character that is not white space.
bool isTrimmedEmpty(const std::string& text) {
  const icu::UnicodeString u = platform::text::toUtf16(text);
  for (int32_t i = 0; i < u.length();) {
    const UChar32 c = u.char32At(i);
    if (!u_isUWhiteSpace(c)) return false;
    i += U16_LENGTH(c);
  }
  return true;
}

// Both the action and its S entry may be indirect, so each is resolved before it is tested.
// Anything but a dictionary is no script.
bool isJavaScriptAction(detail::PdfFacts& facts, const pdf::PDFObject& action) {
  const pdf::PDFObject resolved = facts.resolve(&action);
  const pdf::PDFDict* d = resolved.asDict();
  if (!d) return false;
  return facts.resolve(d->value(std::string_view("S"))).isName("JavaScript");
}

// Terminal and intermediate fields with additional actions, visited through /Kids under a bound.
bool fieldsHaveScripts(detail::PdfFacts& facts, const pdf::PDFObject::Array& fields) {
  std::vector<pdf::PDFObject> stack(fields.begin(), fields.end());
  // Holds references only, which ends Kids loops made of references; the visit bound covers
  // whatever else keeps the stack growing.
  std::unordered_set<pdf::ObjRef> seen;
  std::size_t visited = 0;
  while (!stack.empty() && visited < 100'000) {
    ++visited;
    // Copied before the pop, because a reference to the top element would dangle after it.
    const pdf::PDFObject item = stack.back();
    stack.pop_back();
    if (auto ref = item.asRef()) {
      if (!seen.insert(*ref).second) continue;
    }
    const pdf::PDFObject resolved = facts.resolve(&item);
    const pdf::PDFDict* field = resolved.asDict();
    if (!field) continue;
    if (facts.object(*field, "AA")) return true;
    if (const pdf::PDFObject* a = field->value(std::string_view("A")); a && isJavaScriptAction(facts, *a)) return true;
    // Kids go on the same stack, so nesting depth costs no recursion. The search stops at the
    // first script, so visiting order does not alter the answer.
    if (auto kids = facts.array(*field, "Kids")) stack.insert(stack.end(), kids->begin(), kids->end());
  }
  return false;
}

}  // namespace

// Without a parsed file the default record comes back, and the renderer is not asked for text.
InventoryRecord read(const RenderableDocument& document, std::optional<std::span<const std::uint8_t>> data) {
  if (!document.file()) return {};
  InventoryRecord record = readDictionaryFacts(*document.file(), data);
  record.hasTextLayer = hasTextLayer(document);
  return record;
}

// Stops at the first page with visible characters. The permission test stands first so that a
// refused page's text is not requested.
bool hasTextLayer(const RenderableDocument& document) {
  const int count = document.document().pageCount();
  // A page the renderer may not be handed has no text anyone reads.
  for (int i = 0; i < count; ++i)
    if (document.contentAllowed(i) && !isTrimmedEmpty(document.document().pageText(i))) return true;
  return false;
}

bool hasTextLayer(const platform::PdfRenderer& renderer) {
  const int count = renderer.pageCount();
  for (int i = 0; i < count; ++i)
    if (!isTrimmedEmpty(renderer.pageText(i))) return true;
  return false;
}

InventoryRecord readDictionaryFacts(const pdfreader::PDFFile& pdf, std::optional<std::span<const std::uint8_t>> data) {
  InventoryRecord record;
  const pdfreader::PDFFile* file = &pdf;
  detail::PdfFacts facts(*file);

  if (data) {
    // One marker is the original file and each further one counts as a revision: three markers
    // give 2, and none gives -1, which is raised to 0.
    const auto count = static_cast<std::int64_t>(PDFContainerReader::occurrences("%%EOF", *data));
    record.estimatedRevisions = std::max<std::int64_t>(0, count - 1);
  }

  if (auto info = facts.dict(file->reader()->trailer(), "Info")) {
    for (const auto& [key, value] : info->entries()) {
      (void)value;
      record.infoKeys.emplace_back(key.view());
    }
    // Sorted so that the list does not depend on the order of the dictionary's entries.
    std::sort(record.infoKeys.begin(), record.infoKeys.end());
  }

  const pdf::PDFDict& catalog = file->catalog().dict;
  record.hasXMP = facts.object(catalog, "Metadata").has_value();
  auto names = facts.dict(catalog, "Names");
  // In the catalog the mere presence of an entry sets the flag; the A entries of fields and
  // annotations are instead checked for a JavaScript action.
  record.hasJavaScript = facts.object(catalog, "OpenAction") || facts.object(catalog, "AA") ||
                         (names && facts.object(*names, "JavaScript"));
  if (names) {
    // The whole embedded-files tree, kids included: attachments in sub-nodes are attachments too.
    const pdf::PDFObject* tree = names->value(std::string_view("EmbeddedFiles"));
    // The walk can throw, for instance on a damaged tree. That costs the attachment count alone,
    // and the rest of the record is still filled.
    try {
      if (tree) {
        if (auto ref = tree->asRef()) {
          record.attachments = static_cast<std::int64_t>(
              pdfreader::NameTree::walk(*ref, pdfreader::NameTree::Kind::names, *file->reader(),
                                        file->reader()->limits(), facts.fuel(), facts.tolerances())
                  .entries.size());
        } else if (const pdf::PDFDict* d = tree->asDict()) {
          // A tree written directly in the names dictionary has no reference of its own, so the
          // catalog's is passed with it.
          record.attachments = static_cast<std::int64_t>(
              pdfreader::NameTree::walk(*d, file->catalog().ref, pdfreader::NameTree::Kind::names, *file->reader(),
                                        file->reader()->limits(), facts.fuel(), facts.tolerances())
                  .entries.size());
        }
      }
    } catch (...) {
      record.attachments = 0;
    }
  }
  if (auto oc = facts.dict(catalog, "OCProperties")) {
    if (auto d = facts.dict(*oc, "D")) {
      if (auto off = facts.array(*d, "OFF")) record.hiddenLayers = static_cast<std::int64_t>(off->size());
    }
  }
  if (auto form = facts.dict(catalog, "AcroForm")) {
    if (auto fields = facts.array(*form, "Fields")) {
      // Counts the top-level entries only: one parent field with three Kids adds 1. Filled values
      // below are counted at the same level, whereas the script search goes down into Kids.
      record.formFields = static_cast<std::int64_t>(fields->size());
      for (const auto& entry : *fields) {
        const pdf::PDFObject field = facts.resolve(&entry);
        if (const pdf::PDFDict* d = field.asDict(); d && facts.object(*d, "V")) ++record.formFieldsWithValues;
      }
      if (!record.hasJavaScript && fieldsHaveScripts(facts, *fields)) record.hasJavaScript = true;
    }
  }

  std::int64_t invisible = 0;
  const auto pageCount = static_cast<int>(file->pageCount());
  for (int i = 0; i < pageCount; ++i) {
    const pdfreader::PageFacts& page = file->page(i);
    if (!(page.mediaBox == page.cropBox)) ++record.pagesWithContentOutsideCropBox;
    // A throw ends this page's annotations but keeps those already counted, and the page's content
    // streams are still read below.
    try {
      for (const auto& [ref, annotation] : file->annotationDicts(i)) {
        (void)ref;
        const pdf::PDFObject subtype = facts.resolve(annotation.value(std::string_view("Subtype")));
        // An annotation whose Subtype is missing or not a name is still counted, under "Unknown".
        const std::string name = subtype.asName() ? std::string(subtype.asName()->view()) : "Unknown";
        ++record.annotationsBySubtype[name];
        if (!record.hasJavaScript) {
          const pdf::PDFObject* a = annotation.value(std::string_view("A"));
          if (facts.object(annotation, "AA") || (a && isJavaScriptAction(facts, *a))) record.hasJavaScript = true;
        }
      }
    } catch (...) {}
    auto dict = facts.pageDict(i);
    if (!dict) continue;
    if (!record.hasJavaScript && facts.object(*dict, "AA")) record.hasJavaScript = true;
    const pdf::PDFObject* contents = dict->value(std::string_view("Contents"));
    if (!contents) continue;
    std::vector<pdf::PDFObject> streams;
    // Contents is either a reference to one stream or an array of streams, and the array may
    // itself be indirect. Both forms end up as one list.
    if (contents->asRef() && facts.stream(*contents)) {
      streams.push_back(*contents);
    } else {
      const pdf::PDFObject resolved = facts.resolve(contents);
      if (const auto* items = resolved.asArray()) streams = *items;
    }
    for (const auto& item : streams) {
      auto stream = facts.stream(item);
      if (!stream) continue;
      // A stream that cannot be decoded adds nothing, and the loop goes on to the next.
      if (auto bytes = facts.decoded(stream->first)) invisible += invisibleTextOperators(*bytes);
    }
  }
  record.invisibleTextRuns = invisible;
  return record;
}

}  // namespace PDFInventory

InventoryRecord imageInventory(std::span<const std::uint8_t> data) {
  InventoryRecord record;
  record.imageMetadataKinds = imageMetadataKinds(data, 0);
  return record;
}

}  // namespace calverin::kit
