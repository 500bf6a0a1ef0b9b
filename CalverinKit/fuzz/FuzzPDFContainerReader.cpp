// The shallow PDF container reader on arbitrary bytes: every entry point the container and
// recipient checks use, on the whole file and on the pieces it finds. Nothing may crash, trip a
// sanitizer or hang; the reader never throws.
#include <cstddef>
#include <cstdint>
#include <string>

#include <calverin/kit/Intake/PDFContainerReader.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  namespace R = calverin::kit::PDFContainerReader;
  const R::ByteView data(bytes, size);
  const std::string_view text = R::textView(data);

  const auto unexamined = R::unexamined(data);
  (void)unexamined.problems();
  (void)R::occurrences("%%EOF", data);
  if (const auto range = R::lastRange("startxref", data)) (void)R::suffix(data, range->second);
  (void)R::suffix(data, size + 1);

  const auto objects = R::objects(text);
  std::vector<std::pair<std::int64_t, std::int64_t>> skipping;
  for (const auto& object : objects) {
    skipping.emplace_back(object.offset, object.offset + object.length);
    (void)R::objectText(object.offset, data);
    (void)R::references(object.text);
    (void)R::names(object.text);
    (void)R::literalStrings("Title", object.text);
  }
  if (!objects.empty()) (void)R::hintStreamOffsets(objects.front().text);
  (void)R::hintStreamOffsets(text);
  (void)R::crossReferenceSections(text, skipping);
  (void)R::objectText(-1, data);
  (void)R::objectText(static_cast<std::int64_t>(size), data);

  (void)R::objectDictionaries(data);
  std::size_t visited = 0;
  (void)R::forEachObjectDictionary(data, [&visited](std::string_view dictionary) { visited += dictionary.size(); });
  if (const auto packet = R::metadataStream(data)) (void)R::xmpElementNames(*packet);
  (void)R::xmpElementNames(text);

  // The object parser from the start of the bytes, as the linearization check uses it.
  std::size_t position = 0;
  (void)R::value(0, position, text);
  position = 0;
  (void)R::dictionary(0, position, text);
  return 0;
}
