#pragma once
// Why one object cannot be read; recorded against its reference by the source reader.
#include <exception>

#include "calverin/pdfsyntax/PDFFailure.h"

namespace calverin::pdfreader {

struct Unreadable : std::exception {
  pdf::UnreadableReason reason;

  explicit Unreadable(pdf::UnreadableReason r) : reason(std::move(r)) {}
  static Unreadable of(pdf::UnreadableReason::Case c) { return Unreadable(pdf::UnreadableReason::of(c)); }
  const char* what() const noexcept override { return "object unreadable"; }
  friend bool operator==(const Unreadable& a, const Unreadable& b) noexcept { return a.reason == b.reason; }
};

}  // namespace calverin::pdfreader
