// The package dispatcher: one walk over a package, shared by pseudonymising
// (a Replacer) and restoring (the restorer's rewriter).

#include "Pseudonymize/Pseudonymizer.h"

#include "calverin/platform/Text.h"
#include "duzadezi/Model/DocumentFormat.h"
#include "duzadezi/Package/OperationBudget.h"
#include "duzadezi/Package/UnsupportedFormat.h"
#include "duzadezi/Package/Workspace.h"
#include "duzadezi/Pseudonymize.h"

#include <unicode/uchar.h>

namespace duzadezi::Pseudonymizer {

namespace {

// Declared ahead because rewrite calls it before its definition further down.
Result rewritePackage(const OfficePackage& package, const TextRewriter& rewriter, const NumericIDs& numericIDs,
                      std::stop_token stop);

// Only numeric characters (of any script), and at least one.
bool isNumber(const std::string& value) {
  const icu::UnicodeString text = calverin::platform::text::toUtf16(value);
  if (text.isEmpty()) return false;
  for (std::int32_t i = 0; i < text.length();) {
    const UChar32 c = text.char32At(i);
    const auto type = u_charType(c);
    // A sign, a decimal point or a space disqualifies the value: "1234" passes, "12.5" and "-3" do
    // not. Such values are still replaced in text, but get no entry for numeric cells.
    if (type != U_DECIMAL_DIGIT_NUMBER && type != U_LETTER_NUMBER && type != U_OTHER_NUMBER) return false;
    i += U16_LENGTH(c);
  }
  return true;
}

}  // namespace

Result pseudonymize(const OfficePackage& package, const Mapping& mapping, std::stop_token stop) {
  // Keyed by the exact digits of the value, since a cell is looked up by its stored text: an entry
  // "0123" does not match a cell holding "123".
  NumericIDs numericIDs;
  for (const auto& pair : mapping.pairs())
    if (isNumber(pair.value)) numericIDs.emplace(pair.value, pair.placeholder);  // the first pair keeps its value
  const Replacer replacer(mapping);
  return rewrite(package, replacer, numericIDs, std::move(stop));
}

Result rewrite(const OfficePackage& package, const TextRewriter& rewriter, const NumericIDs& numericIDs,
               std::stop_token stop) {
  // The lambda moves the stop token out, so it is good for one call only.
  return OperationBudget::run(package, [&] { return rewritePackage(package, rewriter, numericIDs, std::move(stop)); });
}

namespace {

Result rewritePackage(const OfficePackage& package, const TextRewriter& rewriter, const NumericIDs& numericIDs,
                      std::stop_token stop) {
  // Tested before the workspace is built, so an iWork package is refused without any work on it.
  if (package.format == DocumentFormat::iwork) throw UnsupportedFormat(UnsupportedFormat::Case::iWork);
  Workspace workspace(package, std::move(stop));
  Result result;
  switch (package.format) {
    case DocumentFormat::docx:
      result.replacements = word(workspace, rewriter);
      break;
    case DocumentFormat::xlsx:
    case DocumentFormat::odt:
    case DocumentFormat::ods: {
      // An odt file takes the same path as ods; odf renames tables only for a spreadsheet, so its
      // count of renamed sheets stays 0.
      const Counts counts = package.format == DocumentFormat::xlsx ? excel(workspace, rewriter, numericIDs)
                                                                   : odf(workspace, rewriter, numericIDs);
      result.replacements = counts.replacements;
      result.renamedSheets = counts.renamedSheets;
      break;
    }
    case DocumentFormat::iwork:
      throw UnsupportedFormat(UnsupportedFormat::Case::iWork);
  }
  // Properties and theme names add to the count set by the format rewriter, so they must come
  // after the switch, which assigns it.
  result.replacements += properties(workspace, rewriter);
  if (isOOXML(package.format)) result.replacements += themeNames(workspace, rewriter);
  workspace.stripStrays();
  // Has to follow every rewriter and the stripping of strays, as the bytes taken here are the
  // final result.
  result.data = workspace.written();
  return result;
}

}  // namespace

}  // namespace duzadezi::Pseudonymizer
