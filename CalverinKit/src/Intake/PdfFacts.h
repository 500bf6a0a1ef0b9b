#pragma once
// Dictionary facts of an opened PDF, read through the project's own reader under one operation
// budget. Every lookup treats a missing, mistyped or unreadable entry as absent.
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include <calverin/pdfreader/Document/PDFFile.h>
#include <calverin/pdfreader/Source/SourceReader.h>

namespace calverin::kit::detail {

// A dictionary or array a lookup found, sharing the reader's copy rather than making one.
template <typename T>
class Held {
public:
  Held() = default;
  Held(pdf::PDFObject holder, const T* value) : holder_(std::move(holder)), value_(value) {}
  explicit operator bool() const noexcept { return value_ != nullptr; }
  const T& operator*() const noexcept { return *value_; }
  const T* operator->() const noexcept { return value_; }

private:
  pdf::PDFObject holder_;  // keeps the shared value alive
  const T* value_ = nullptr;
};

class PdfFacts {
public:
  explicit PdfFacts(const pdfreader::PDFFile& file) : file_(file), fuel_(file.operationFuel()) {}

  const pdfreader::PDFFile& file() const noexcept { return file_; }
  // The value with references followed; null when absent or unreadable.
  pdf::PDFObject resolve(const pdf::PDFObject* value);
  Held<pdf::PDFDict> dict(const pdf::PDFDict& in, std::string_view key);
  Held<pdf::PDFObject::Array> array(const pdf::PDFDict& in, std::string_view key);
  // The object under `key`, references followed; nothing when absent or null.
  std::optional<pdf::PDFObject> object(const pdf::PDFDict& in, std::string_view key);
  // The page's own dictionary.
  Held<pdf::PDFDict> pageDict(std::int64_t index);
  // A stream node behind a reference, with its reference.
  std::optional<std::pair<pdf::ObjRef, pdf::PDFStream>> stream(const pdf::PDFObject& value);
  // Decoded content of a stream; nothing when it cannot be read.
  std::shared_ptr<const pdf::Bytes> decoded(pdf::ObjRef ref);

  pdf::Fuel& fuel() noexcept { return fuel_; }
  pdf::ToleranceCounter& tolerances() noexcept { return tolerances_; }

private:
  const pdfreader::PDFFile& file_;
  pdf::Fuel fuel_;
  pdf::ToleranceCounter tolerances_;
};

}  // namespace calverin::kit::detail
