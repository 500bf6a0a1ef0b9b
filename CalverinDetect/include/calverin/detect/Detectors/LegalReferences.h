#pragma once
// References to legal sources (case numbers, case-law identifiers, report citations, articles
// and sections), as merged ranges of a text.
#include <memory>
#include <vector>

#include <unicode/unistr.h>

#include "calverin/detect/Normalization/RegularExpression.h"

namespace calverin::detect {

class LegalReferences {
public:
  LegalReferences() = delete;

  // Sorted, disjoint, non-touching UTF-16 ranges of the references in `text`.
  static std::vector<Utf16Range> ranges(const icu::UnicodeString& text);

  // The compiled expressions, in order (built once). Every listed expression compiles; a test
  // holds that true, and a failure is reported rather than skipped silently.
  static const std::vector<RegexPtr>& expressions();
  static size_t patternCount();

private:
  static std::vector<Utf16Range> search(const icu::UnicodeString& text);
};

}  // namespace calverin::detect
