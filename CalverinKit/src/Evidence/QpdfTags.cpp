#include "QpdfTags.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>

#include <cstddef>
#include <memory>

namespace calverin::kit::evidence {

std::string retagWithQpdf(std::string_view pdf, std::string_view language, const std::vector<std::string>& actualTexts,
                          std::string_view summaryTag) {
  QPDF document;
  document.setSuppressWarnings(true);
  document.processMemoryFile("report", pdf.data(), pdf.size());
  QPDFObjectHandle root = document.getRoot();
  const QPDFObjectHandle lang = QPDFObjectHandle::newUnicodeString(std::string(language));
  root.replaceKey("/Lang", lang);
  if (root.hasKey("/StructTreeRoot")) {
    // The drawing library leaves MarkInfo out of some tagged files; the marked content is there.
    root.replaceKey("/MarkInfo", QPDFObjectHandle::parse("<< /Marked true >>"));
  }
  // Every structure element is its own object: one pass over the objects in file order finds
  // them all, and the summary boxes in the order they were drawn.
  std::size_t nextActual = 0;
  const std::string summaryName = "/" + std::string(summaryTag);
  for (QPDFObjectHandle object : document.getAllObjects()) {
    if (!object.isDictionary() || !object.hasKey("/S") || !object.hasKey("/P")) continue;
    if (object.hasKey("/Type") && !object.getKey("/Type").isNameAndEquals("/StructElem")) continue;
    QPDFObjectHandle type = object.getKey("/S");
    if (!type.isName()) continue;
    object.replaceKey("/Lang", lang);
    if (type.getName() == summaryName) {
      object.replaceKey("/S", QPDFObjectHandle::newName("/P"));
      if (nextActual < actualTexts.size()) {
        object.replaceKey("/ActualText", QPDFObjectHandle::newUnicodeString(actualTexts[nextActual]));
      }
      ++nextActual;
    }
  }
  QPDFWriter writer(document);
  writer.setOutputMemory();
  // Streams are copied as they are: decoding and compressing them again gains nothing here.
  writer.setDecodeLevel(qpdf_dl_none);
  writer.setStaticID(false);
  writer.write();
  std::shared_ptr<Buffer> buffer(writer.getBuffer());
  return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
}

}  // namespace calverin::kit::evidence
