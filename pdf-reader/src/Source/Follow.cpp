/*
 * Resolves references on top of SourceReader and turns its Deferred into an unreadable-object
 * error, so that callers meet one kind of failure for both. The two small wrappers at the top do
 * this for a known entry and for any value. The encryption dictionary is resolved through the
 * second, and chains of references are followed through the first.
 */
#include "Source/Follow.h"

#include "calverin/pdfreader/Support/Tolerances.h"

namespace calverin::pdfreader::support {

using pdf::Node;
using pdf::ObjRef;
using pdf::PDFObject;

Node resolveNode(const SourceReader& reader, ObjRef ref, const XrefEntry& entry, pdf::Fuel& fuel,
                 pdf::ToleranceCounter& tolerances) {
  try {
    return reader.resolveEntry(ref, entry, ResolveMode::any, nullptr, fuel, tolerances);
  } catch (const Deferred&) {
    throw pdf::ObjectError::unreadable(ref, pdf::UnreadableReason::of(pdf::UnreadableReason::Case::syntax));
  }
}

PDFObject resolveValue(const SourceReader& reader, const PDFObject& value, pdf::Fuel& fuel,
                       pdf::ToleranceCounter& tolerances) {
  try {
    return reader.resolve(value, fuel, tolerances);
  } catch (const Deferred&) {
    // A direct value has no reference to name, so the error then carries a default ObjRef.
    throw pdf::ObjectError::unreadable(value.asRef().value_or(ObjRef{}),
                                       pdf::UnreadableReason::of(pdf::UnreadableReason::Case::syntax));
  }
}

namespace {

// Resolves every entry of `value` when it is a dictionary; `depth` more levels below it.
PDFObject resolveEntries(const SourceReader& reader, const PDFObject& value, int depth, pdf::Fuel& fuel,
                         pdf::ToleranceCounter& tolerances) {
  const pdf::PDFDict* dict = value.asDict();
  if (!dict) return value;
  std::vector<pdf::PDFDict::Entry> entries;
  entries.reserve(dict->entries().size());
  for (const auto& [key, entry] : dict->entries()) {
    PDFObject resolved = resolveValue(reader, entry, fuel, tolerances);
    // Depth 0 resolves only the entries of value itself, depth 1 also the entries of each
    // dictionary among them. The fixed depth ends the recursion even when dictionaries refer to
    // each other in a circle.
    if (depth > 0) resolved = resolveEntries(reader, resolved, depth - 1, fuel, tolerances);
    entries.emplace_back(key, std::move(resolved));
  }
  return PDFObject::dict(pdf::PDFDict(std::move(entries)));
}

}  // namespace

PDFObject resolveEncryptTree(const SourceReader& reader, const PDFObject& encrypt, pdf::Fuel& fuel,
                             pdf::ToleranceCounter& tolerances) {
  // After this call CF is no longer a reference to a dictionary, so the asDict test below also
  // works for a CF kept in an object of its own.
  PDFObject top = resolveEntries(reader, resolveValue(reader, encrypt, fuel, tolerances), 0, fuel, tolerances);
  const pdf::PDFDict* dict = top.asDict();
  if (!dict) return top;
  const PDFObject* cf = dict->value(std::string_view("CF"));
  if (!cf || !cf->asDict()) return top;
  // CF's entries are the crypt filters; each filter's own entries are resolved too.
  PDFObject filters = resolveEntries(reader, *cf, 1, fuel, tolerances);
  pdf::PDFDict copy = *dict;
  copy.setValue(std::move(filters), pdf::PDFName("CF"));
  return PDFObject::dict(std::move(copy));
}

Followed followReference(const SourceReader& reader, ObjRef first, pdf::Fuel& fuel, pdf::ToleranceCounter& tolerances) {
  fuel.spend(16);
  ObjRef current = first;
  std::uint64_t hops = 0;
  while (true) {
    std::optional<XrefEntry> entry;
    // Number 0 never names a usable object, so it goes without a lookup and is counted as missing.
    if (current.num != 0) entry = reader.store().entry(current.num);
    if (!entry) {
      tolerances.record(Tolerance::missingObject);
      return Followed{current, std::nullopt};
    }
    fuel.probe("reference.generation");
    if (entry->referenceGeneration() != current.gen) {
      tolerances.record(Tolerance::generationMismatch);
      return Followed{current, std::nullopt};
    }
    Node node = resolveNode(reader, current, *entry, fuel, tolerances);
    const PDFObject* object = std::get_if<PDFObject>(&node);
    std::optional<ObjRef> next = object ? object->asRef() : std::nullopt;
    // A stream or a value that is not a reference ends the chain, and current is then the last
    // reference followed.
    if (!next) return Followed{current, std::move(node)};
    fuel.probe("resolve.hop");
    // Also ends circular chains. With a limit of 2, the chain 1 to 2 to 3 to a value passes, while
    // another reference in object 3 makes hops 3 and throws.
    if (++hops > reader.limits().referenceHops) {
      throw pdf::ObjectError::unreadable(first, pdf::UnreadableReason::limit(pdf::LimitID::referenceHops));
    }
    fuel.spend(16);
    current = *next;
  }
}

}  // namespace calverin::pdfreader::support
