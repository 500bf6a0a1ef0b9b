#include "Support/Decode.h"

namespace calverin::pdfreader {

std::pair<std::uint64_t, pdf::LimitID> roleLimit(Role role, const pdf::Limits& limits) {
  switch (role) {
    case Role::xref: return {limits.xrefStreamDecoded, pdf::LimitID::structureStreamDecoded};
    case Role::objectStream: return {limits.objectStreamDecoded, pdf::LimitID::structureStreamDecoded};
    case Role::xmp: return {limits.xmpPacket, pdf::LimitID::xmpPacket};
    case Role::fontProgram: return {limits.fontProgramDecoded, pdf::LimitID::fontProgramDecoded};
    case Role::content:
    case Role::other: break;
  }
  return {limits.contentDecoded, pdf::LimitID::contentDecoded};
}

std::optional<bool> hasNoFilterSteps(const pdf::PDFObject* filter, const pdf::PDFObject* /*parms*/) {
  if (!filter || filter->isNull()) return true;
  if (const auto* list = filter->asArray()) {
    for (const auto& item : *list) {
      if (!item.asName()) return std::nullopt;
      if (!item.isName("Crypt")) return false;
    }
    return true;
  }
  if (!filter->asName()) return std::nullopt;
  return filter->isName("Crypt");
}

pdf::Bytes decode(pdf::ByteSpan data, const pdf::PDFObject* filter, const pdf::PDFObject* parms, Role role,
                  const pdf::Limits& limits, pdf::Fuel& fuel, pdf::ToleranceCounter& tolerances) {
  (void)parms;
  (void)fuel;
  (void)tolerances;
  auto none = hasNoFilterSteps(filter, parms);
  if (!none) {
    DecodeFailure f;
    f.failure = pdf::FilterFailure::badParameters();
    throw f;
  }
  if (!*none) {
    DecodeFailure f;
    f.failure = pdf::FilterFailure::unknown("pending");
    throw f;
  }
  auto [cap, id] = roleLimit(role, limits);
  if (data.size() > cap) {
    DecodeFailure f;
    f.isLimit = true;
    f.limit = id;
    f.found = data.size();
    throw f;
  }
  return pdf::Bytes(data.begin(), data.end());
}

}  // namespace calverin::pdfreader
