/*
 * Looks up entries in PDF dictionaries and turns every failure, thrown or mistyped, into an empty
 * result, so callers test for absence and catch nothing. dict() and array() go through resolve(),
 * while object(), pageDict() and stream() ask the file for the node itself because they must tell
 * streams from plain objects. resolve() and decoded() draw on one fuel and one tolerance counter
 * kept for the life of the instance.
 */
#include "Intake/PdfFacts.h"

namespace calverin::kit::detail {

pdf::PDFObject PdfFacts::resolve(const pdf::PDFObject* value) {
  if (!value) return pdf::PDFObject::null();
  try {
    return file_.reader()->resolve(*value, fuel_, tolerances_);
  } catch (...) {
    return pdf::PDFObject::null();
  }
}

std::optional<pdf::PDFObject> PdfFacts::object(const pdf::PDFDict& in, std::string_view key) {
  const pdf::PDFObject* raw = in.value(key);
  if (!raw || raw->isNull()) return std::nullopt;
  if (raw->asRef()) {
    // A reference to a stream is an object too; resolve() gives null for streams.
    try {
      const pdf::Node node = file_.node(*raw->asRef());
      // The reference goes back unresolved, which is the form stream() and decoded() need.
      if (std::holds_alternative<pdf::PDFStream>(node)) return *raw;
      const auto& value = std::get<pdf::PDFObject>(node);
      if (value.isNull()) return std::nullopt;
      return value;
    } catch (...) {
      return std::nullopt;
    }
  }
  return *raw;
}

Held<pdf::PDFDict> PdfFacts::dict(const pdf::PDFDict& in, std::string_view key) {
  pdf::PDFObject value = resolve(in.value(key));
  const pdf::PDFDict* d = value.asDict();
  if (!d) return {};
  // The pointer was taken before the move and stays good because the holder shares the same
  // dictionary.
  return {std::move(value), d};
}

Held<pdf::PDFObject::Array> PdfFacts::array(const pdf::PDFDict& in, std::string_view key) {
  pdf::PDFObject value = resolve(in.value(key));
  const auto* a = value.asArray();
  if (!a) return {};
  return {std::move(value), a};
}

Held<pdf::PDFDict> PdfFacts::pageDict(std::int64_t index) {
  try {
    const pdfreader::PageFacts& facts = file_.page(index);
    pdf::Node node = file_.node(facts.ref);
    if (auto* value = std::get_if<pdf::PDFObject>(&node)) {
      if (const pdf::PDFDict* d = value->asDict()) return {std::move(*value), d};
    }
  } catch (...) {}
  return {};
}

std::optional<std::pair<pdf::ObjRef, pdf::PDFStream>> PdfFacts::stream(const pdf::PDFObject& value) {
  const auto ref = value.asRef();
  // Only a reference can lead to a stream, so a direct value ends here.
  if (!ref) return std::nullopt;
  try {
    pdf::Node node = file_.node(*ref);
    if (auto* s = std::get_if<pdf::PDFStream>(&node)) return std::make_pair(*ref, std::move(*s));
  } catch (...) {}
  return std::nullopt;
}

std::shared_ptr<const pdf::Bytes> PdfFacts::decoded(pdf::ObjRef ref) {
  try {
    return file_.reader()->streamData(ref, pdf::StreamRole::content, fuel_, tolerances_);
  } catch (...) {
    return nullptr;
  }
}

}  // namespace calverin::kit::detail
