#include "calverin/pdfreader/Security/SecurityHandler.h"

#include "calverin/pdfreader/Object/Unreadable.h"
#include "calverin/pdfsyntax/PDFFailure.h"

namespace calverin::pdfreader {

pdf::PDFDict droppingNulls(const pdf::PDFDict& dict) {
  std::vector<pdf::PDFDict::Entry> kept;
  for (const auto& entry : dict.entries()) {
    if (!entry.second.isNull()) kept.push_back(entry);
  }
  return pdf::PDFDict(std::move(kept));
}

// Until the key algorithms are available every encrypted file is refused, never read as plain.
std::shared_ptr<SecurityHandler> SecurityHandler::make(const pdf::PDFDict& encrypt, const std::optional<pdf::Bytes>&,
                                                       const std::vector<pdf::Bytes>&, pdf::Fuel&,
                                                       pdf::ToleranceCounter&) {
  const pdf::PDFObject* filter = encrypt.value(std::string_view("Filter"));
  std::string name = filter && filter->asName() ? std::string(filter->asName()->view()) : "?";
  const pdf::PDFObject* v = encrypt.value(std::string_view("V"));
  const pdf::PDFObject* r = encrypt.value(std::string_view("R"));
  throw pdf::PDFFailure::unsupportedSecurity(name, v && v->asInt() ? *v->asInt() : -1, r && r->asInt() ? *r->asInt() : -1);
}

SecurityHandler::SecurityHandler(CipherKind, std::shared_ptr<const pdf::SecretBytes> fileKey)
    : fileKey_(std::move(fileKey)) {}

bool SecurityHandler::identityCryptParsed() const {
  return identityCryptParsed_.withLock([](bool& v) { return v; });
}

pdf::Bytes SecurityHandler::string(pdf::ByteSpan, pdf::ObjRef, pdf::Fuel&, pdf::ToleranceCounter&) const {
  throw Unreadable::of(pdf::UnreadableReason::Case::decryption);
}

pdf::Bytes SecurityHandler::stream(pdf::ByteSpan, const pdf::PDFDict&, pdf::ObjRef, pdf::Fuel&,
                                   pdf::ToleranceCounter&) const {
  throw Unreadable::of(pdf::UnreadableReason::Case::decryption);
}

pdf::PDFObject SecurityHandler::decryptObject(const pdf::PDFObject&, pdf::ObjRef, pdf::Fuel&,
                                              pdf::ToleranceCounter&) const {
  throw Unreadable::of(pdf::UnreadableReason::Case::decryption);
}

CipherKind SecurityHandler::streamCipher(const pdf::PDFDict&) const { return facts_.streams; }

}  // namespace calverin::pdfreader
