#pragma once
// The labels of form fields by the kind of value they name ("Name", "Geburtsdatum", "Adresse"), as
// the layout detector reads them beside a value and the table-field detector over a column. Each
// kind's labels are a list of Vocabulary/ in the resources folder (form-labels-*.txt), in the order
// they are tried, read once when first asked for.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <unicode/unistr.h>

#include "calverin/detect/Models/DetectionTier.h"
#include "calverin/detect/Models/PIICategory.h"
#include "calverin/detect/Vocabulary/Words.h"

namespace calverin::detect::vocabulary {

struct FormLabelKind {
  std::string_view list;  // the list's name: "form-labels-personal-name"
  PIICategory category;
  DetectionTier tier;
  const std::vector<std::string>& labels() const { return orderedList(list); }
};

// The nine kinds in the order a label is looked for.
const std::vector<FormLabelKind>& formLabelKinds();

// The key a label is looked up by: "İ" as "I" (a Turkish capital dotted I gives a plain "i"), then
// lower-cased.
std::string labelKey(icu::UnicodeString text);
// That, and without a colon at its end or the spaces before a colon ("Surname :" is "surname").
std::string formLabelKey(const icu::UnicodeString& text);

// The kinds (indices into formLabelKinds) that list `key` among their labels, in order; none when
// no kind does.
const std::vector<std::size_t>* kindsListing(const std::string& key);

}  // namespace calverin::detect::vocabulary
