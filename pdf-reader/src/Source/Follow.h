#pragma once
// Following one indirect reference through the cross-reference store, the way the page tree and
// the inventory walks do: dangling and mismatched references read as nothing and are counted,
// chains of references are followed under the hop limit.
#include <optional>
#include <string>

#include "calverin/pdfreader/Source/SourceReader.h"

namespace calverin::pdfreader::support {

// Resolves one entry; an object that needs itself to be read is unreadable here (a cycle).
pdf::Node resolveNode(const SourceReader& reader, pdf::ObjRef ref, const XrefEntry& entry, pdf::Fuel& fuel,
                      pdf::ToleranceCounter& tolerances);
// SourceReader::resolve with the same treatment of self-needing objects.
pdf::PDFObject resolveValue(const SourceReader& reader, const pdf::PDFObject& value, pdf::Fuel& fuel,
                            pdf::ToleranceCounter& tolerances);

// The encryption dictionary with the references inside it resolved: its own entries, the entries
// of CF and those of each crypt filter, so that writers that put any of these in objects of their
// own are read as when they are direct. Streams stay references (the wrong type for every entry).
pdf::PDFObject resolveEncryptTree(const SourceReader& reader, const pdf::PDFObject& encrypt, pdf::Fuel& fuel,
                                  pdf::ToleranceCounter& tolerances);

struct Followed {
  pdf::ObjRef ref;                // the reference the object was finally reached through
  std::optional<pdf::Node> node;  // nothing: missing object or generation mismatch (counted)
};

// Spends 16 per reference of the chain; throws ObjectError unreadable (hop limit names `first`).
Followed followReference(const SourceReader& reader, pdf::ObjRef first, pdf::Fuel& fuel,
                         pdf::ToleranceCounter& tolerances);

}  // namespace calverin::pdfreader::support
