/*
 * Walks the records of a reader's store, resolves each object and lists its strings and stream
 * digest under a text key. Failures are caught per object and stored by name, so one unreadable
 * object does not end the listing.
 */
#include "calverin/pdfreader/testing/DecryptAnswers.h"

#include <algorithm>

#include "calverin/pdfreader/testing/FuzzTargets.h"
#include "calverin/pdfsyntax/Crypto.h"
#include "calverin/platform/Crypto.h"

namespace calverin::pdfreader::DecryptAnswers {

std::string hex(pdf::ByteSpan bytes) { return platform::hexEncode(bytes); }

// Uses its own stack of pointers instead of recursion, so deep nesting does not use up the call
// stack. The pointers lead into object, which must stay alive and unchanged meanwhile. Sorting
// hides the visiting order and keeps duplicates: [(b) (a) (a)] gives 61, 61, 62.
std::vector<std::string> strings(const pdf::PDFObject& object, pdf::Fuel& fuel) {
  std::vector<std::string> out;
  std::vector<const pdf::PDFObject*> stack{&object};
  while (!stack.empty()) {
    const pdf::PDFObject* item = stack.back();
    stack.pop_back();
    fuel.spend(1);
    if (const auto* array = item->asArray()) {
      for (const auto& e : *array) stack.push_back(&e);
    } else if (const auto* dict = item->asDict()) {
      std::uint64_t keyBytes = 0;
      for (const auto& [k, v] : dict->entries()) keyBytes += k.bytes.size();
      // Key names are not listed, yet their bytes are charged before the values are pushed.
      fuel.charge(keyBytes);
      for (const auto& [k, v] : dict->entries()) stack.push_back(&v);
    } else if (const auto* s = item->asString()) {
      fuel.charge(s->bytes.size());
      out.push_back(hex(s->bytes));
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::map<std::string, Entry> objects(const SourceReader& reader, pdf::Fuel fuel) {
  std::map<std::string, Entry> listing;
  pdf::ToleranceCounter tolerances;
  const XrefStore& store = reader.store();
  for (std::size_t i = 0; i < store.count(); ++i) {
    const std::uint32_t number = store.numberAt(i);
    const XrefEntry stored = store.entryAt(i);
    const pdf::ObjRef ref{number, stored.referenceGeneration()};
    const std::string key = std::to_string(number) + " " + std::to_string(ref.gen);
    Entry entry;
    try {
      fuel.spend(16);
      auto e = reader.entry(ref, fuel, tolerances);
      // When the reader has no entry for ref, the node stays null and the listing gets an entry
      // with no strings, stream or failure.
      pdf::Node node = pdf::PDFObject::null();
      if (e) node = reader.resolveEntry(ref, *e, ResolveMode::any, nullptr, fuel, tolerances);
      if (const auto* stream = std::get_if<pdf::PDFStream>(&node)) {
        SourceReader::StoredData data = reader.storedData(ref, *stream, std::nullopt, fuel, tolerances);
        fuel.charge(data.data.size());
        entry.strings = strings(pdf::PDFObject::dict(stream->dict), fuel);
        entry.stream = hex(pdf::Digest::sha256(data.data));
      } else {
        entry.strings = strings(std::get<pdf::PDFObject>(node), fuel);
      }
    } catch (...) {
      // Replaces the whole entry, so strings gathered before the failure are dropped.
      entry = Entry{{}, std::nullopt, FuzzTargets::failureName(std::current_exception())};
    }
    listing[key] = std::move(entry);
  }
  return listing;
}

}  // namespace calverin::pdfreader::DecryptAnswers
