// Opening from arbitrary bytes: header, cross-reference chain, repair, then every object resolved
// and every stream decoded under the budgets an open would have. Any outcome is fine except a
// crash, a sanitizer report or a hang.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "calverin/pdfreader/Source/SourceReader.h"
#include "calverin/pdfsyntax/PDFFailure.h"

int fuzzOpen(const std::uint8_t* data, std::size_t size) {
  using namespace calverin;
  auto bytes = std::make_shared<const pdf::Bytes>(data, data + size);
  const pdf::Limits& limits = pdf::Limits::standard();
  pdf::Fuel fuel(limits.openBudget(size));
  pdf::ToleranceCounter tolerances;
  std::shared_ptr<pdfreader::SourceReader> reader;
  try {
    reader = pdfreader::SourceReader::read(bytes, {}, limits, fuel, tolerances);
  } catch (const pdf::PDFFailure&) {
    return 0;
  }
  try {
    const auto& store = reader->store();
    for (std::size_t i = 0; i < store.count(); ++i) {
      const auto entry = store.entryAt(i);
      const pdf::ObjRef ref{store.numberAt(i), entry.referenceGeneration()};
      try {
        pdf::Node node = reader->resolveEntry(ref, entry, pdfreader::ResolveMode::any, nullptr, fuel, tolerances);
        if (std::holds_alternative<pdf::PDFStream>(node)) {
          (void)reader->streamData(ref, pdf::StreamRole::other, fuel, tolerances);
        }
      } catch (const pdf::ObjectError&) {
      } catch (const pdfreader::Deferred&) {
        // An object that needs itself to be read: cannot be had, and is not an error.
      }
    }
    reader->endOpen();
    // After the open, resolution goes through the shared caches and fresh reads.
    pdf::Fuel again(limits.operationBudget(size));
    for (std::size_t i = 0; i < store.count(); ++i) {
      try {
        (void)reader->node(pdf::ObjRef{store.numberAt(i), store.entryAt(i).referenceGeneration()}, again, tolerances);
      } catch (const pdf::ObjectError&) {
      } catch (const pdfreader::Deferred&) {}
    }
  } catch (const pdf::PDFFailure&) {}
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) { return fuzzOpen(data, size); }
