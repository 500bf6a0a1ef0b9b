/*
 * Puts the real values back where placeholders stand in a text or an office package, and checks
 * that a finished package holds none of them. Rewriter does the finding: its constructor turns the
 * mapping into a regular expression and a table from placeholder to value, and matches turns each
 * known hit into a replacement while filling the shared notes. Both restore functions rewrite
 * first and read those notes afterwards, since they are empty until then. verify uses a Rewriter
 * just to search and changes nothing.
 */
#include "duzadezi/Pseudonymize.h"

#include "Pseudonymize/Pseudonymizer.h"
#include "Verify/ResidualScan.h"
#include "duzadezi/Verify.h"
#include "duzadezi/Package/OperationBudget.h"
#include "duzadezi/Zip/ZipArchive.h"

#include <calverin/platform/Text.h>

#include <unicode/regex.h>

#include <algorithm>
#include <charconv>
#include <set>

namespace duzadezi::Restorer {

namespace text = calverin::platform::text;

namespace {

// Always recognised, whatever the mapping holds.
const char* const fixedTypes[] = {"PERSON", "ORG", "EMAIL", "PHONE", "ID", "ADDRESS", "TERM"};

// A type as a literal inside the pattern: every ASCII character that is not a
// letter or digit is quoted (a backslash before a letter would start an escape).
std::string escaped(const std::string& type) {
  std::string out;
  for (const char c : type) {
    const auto u = static_cast<unsigned char>(c);
    const bool plain = u >= 0x80 || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (!plain) out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

// Builds the expression that recognises placeholders even when they were retyped loosely. The set
// merges a type that stands both in the fixed list and in the mapping. An empty type is dropped
// because an empty alternative would let a bare number pass for a placeholder.
std::string pattern(const Mapping& mapping) {
  std::set<std::string> types(std::begin(fixedTypes), std::end(fixedTypes));
  for (const auto& entity : mapping.entities) types.insert(entity.type);
  std::vector<std::string> ordered;
  for (const auto& type : types)
    if (!type.empty()) ordered.push_back(type);
  // A longer type is tried before a shorter one that begins the same way.
  std::stable_sort(ordered.begin(), ordered.end(), [](const std::string& a, const std::string& b) {
    return text::graphemeCount(a) > text::graphemeCount(b);
  });
  std::string joined;
  for (const auto& type : ordered) {
    if (!joined.empty()) joined += '|';
    joined += escaped(type);
  }
  // Groups: 1 opening bracket, 2 type, 3 number, 4 closing bracket. matches reads them by number,
  // so another capturing group would shift them. No letter or digit may come before the type, so
  // "VALID 3" is not taken for ID 3. One separator or none may follow it, then spaces: "id- 12"
  // matches, "ID/12" does not. The two brackets need not be of the same kind.
  return "(?<![\\p{L}\\p{N}])(?:([\\(\\[\\{])\\s*)?(" + joined + ")" +
         "[\\s_\\-\\u2010\\u2011\\u2012\\u2013\\u2014\\u2212]?" + "\\s*(\\d+)(?:\\s*([\\)\\]\\}]))?(?!\\d)";
}

// ASCII decimal digits only, without overflow; 0 otherwise (no placeholder has 0).
std::int64_t number(const std::string& digits) {
  // Leading zeros are accepted, so "007" gives 7. The pattern's \d also matches digits of other
  // scripts; from_chars cannot read those and the result is 0.
  std::int64_t value = 0;
  const auto* end = digits.data() + digits.size();
  const auto [stop, error] = std::from_chars(digits.data(), end, value);
  if (error != std::errc() || stop != end) return 0;
  return value;
}

std::string utf8(const icu::UnicodeString& text, std::int32_t start, std::int32_t end) {
  std::string out;
  text.tempSubStringBetween(start, end).toUTF8String(out);
  return out;
}

}  // namespace

// The first spelling of an entity is the value that comes back, whichever spelling the text had
// before. If two entities carry the same placeholder, try_emplace keeps the earlier one. notes_ is
// held by pointer so that matches, a const method, can still add to it.
Rewriter::Rewriter(const Mapping& mapping) : notes_(std::make_shared<Notes>()) {
  // An entity without spellings (one merged into another) has no value to
  // put back: its placeholder is left as it stands and reported.
  for (const auto& entity : mapping.entities)
    if (!entity.variants.empty()) byPlaceholder_.try_emplace(entity.placeholder, entity.variants.front());

  UErrorCode status = U_ZERO_ERROR;
  UParseError where{};
  std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(pattern(mapping)),
                                                                         UREGEX_CASE_INSENSITIVE, where, status));
  // expression_ stays empty if the pattern does not compile, and matches then returns an empty
  // list.
  if (U_SUCCESS(status) && compiled) expression_ = std::move(compiled);
}

// Finds the placeholders that have a value in the table and sorts each hit into the notes as
// exact, tolerant or unknown. Positions are ICU's UTF-16 offsets into the input. Each call adds to
// the notes, so they cover all texts this Rewriter has searched.
std::vector<TextMatch> Rewriter::matches(const icu::UnicodeString& input) const {
  std::vector<TextMatch> found;
  if (!expression_) return found;
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> matcher(expression_->matcher(input, status));
  if (U_FAILURE(status) || !matcher) return found;
  while (matcher->find(status) && U_SUCCESS(status)) {
    const std::int32_t start = matcher->start(status);
    const std::int32_t end = matcher->end(status);
    const std::string whole = utf8(input, start, end);
    const std::string type = text::uppercase(utf8(input, matcher->start(2, status), matcher->end(2, status)));
    const std::string digits = utf8(input, matcher->start(3, status), matcher->end(3, status));
    const std::int32_t openStart = matcher->start(1, status);
    const std::int32_t closeStart = matcher->start(4, status);
    // ICU calls do nothing once status holds an error, so this one check covers all the group
    // reads above.
    if (U_FAILURE(status)) break;

    // The loose hit is brought to the mapping's own form before the lookup: "person 007" becomes
    // the placeholder of type PERSON and number 7. A hit without an entry is noted and stays in
    // the text.
    const std::string canonical = Mapping::placeholder(type, number(digits));
    const auto entry = byPlaceholder_.find(canonical);
    if (entry == byPlaceholder_.end()) {
      notes_->unknown.push_back(whole);
      continue;
    }
    const bool hasOpen = openStart >= 0;
    const bool hasClose = closeStart >= 0;
    // In "(see ID 3)" the match is "ID 3)", with a closing bracket but no opening one, so the
    // range ends before ")" and the sentence keeps its pair.
    std::int32_t from = start;
    std::int32_t to = end;
    // A lone bracket is not part of the placeholder: it stays in the text.
    if (hasOpen && !hasClose) from = matcher->end(1, status);
    if (hasClose && !hasOpen) to = closeStart;
    // Exact means that the whole hit, brackets included, equals the canonical form; a change of
    // case, separator or bracket makes it tolerant.
    if (whole == canonical)
      ++notes_->exact;
    else
      notes_->tolerant.push_back(utf8(input, from, to));
    found.push_back(TextMatch{TextRange{from, to - from}, entry->second});
  }
  return found;
}

Result restore(std::string_view input, const Mapping& mapping) {
  const Rewriter rewriter(mapping);
  Result result;
  try {
    // Counts on the untouched input, since after the rewrite the restored values would be counted
    // too. A failure here costs just this figure: the count becomes 0 and the restoring goes on.
    const Replacer replacer(mapping);
    result.realValuesAlreadyPresent =
        static_cast<std::int64_t>(replacer.matches(icu::UnicodeString::fromUTF8(input)).size());
  } catch (const std::exception&) {
    result.realValuesAlreadyPresent = 0;
  }
  result.text = rewriter.replace(input).text;
  result.exact = rewriter.notes()->exact;
  result.tolerant = rewriter.notes()->tolerant;
  result.unknown = rewriter.notes()->unknown;
  return result;
}

FileResult restore(const OfficePackage& package, const Mapping& mapping, std::stop_token stop) {
  const Rewriter rewriter(mapping);
  // The very walk that pseudonymised, with no numeric identifiers to turn back.
  Pseudonymizer::Result rewritten = Pseudonymizer::rewrite(package, rewriter, Pseudonymizer::NumericIDs{}, stop);
  FileResult result;
  result.data = std::move(rewritten.data);
  result.exact = rewriter.notes()->exact;
  result.tolerant = rewriter.notes()->tolerant;
  result.unknown = rewriter.notes()->unknown;
  return result;
}

static Verification verifyWithin(const OfficePackage::Bytes& outputData, const Mapping& mapping);

Verification verify(const OfficePackage::Bytes& outputData, const Mapping& mapping) {
  return OperationBudget::run(OperationBudget::archiveBytes(outputData),
                              [&] { return verifyWithin(outputData, mapping); });
}

static Verification verifyWithin(const OfficePackage::Bytes& outputData, const Mapping& mapping) {
  Verification verification;
  // The result starts as failed and turns to passed on the last step alone, so every early return
  // reports a failure.
  verification.result = Verification::Result::failed;
  std::vector<std::string> problems;
  try {
    problems = Verifier::structure(outputData);
  } catch (const std::exception& error) {
    problems.push_back(error.what());
  }
  if (!problems.empty()) {
    std::string detail;
    for (const auto& problem : problems) detail += (detail.empty() ? "" : "; ") + problem;
    verification.checks.push_back({"V-6", "failed", detail});
    return verification;
  }
  verification.checks.push_back({"V-6", "passed", "archive, parts, relationships and references all resolve"});

  OfficePackage package;
  try {
    package = OfficePackage::read(outputData, ZipArchive::Limits{});
  } catch (const std::exception&) {
    return verification;
  }

  std::set<std::string> remaining;
  try {
    const Rewriter rewriter(mapping);
    for (const auto& [part, value] : ResidualScan::values(package, false)) {
      // One hit is enough to name a part, so its further values are skipped.
      if (remaining.count(part) != 0) continue;
      // matches leaves out placeholders the mapping has no value for, so such text does not fail
      // the check.
      if (!rewriter.matches(icu::UnicodeString::fromUTF8(value)).empty()) remaining.insert(part);
    }
  } catch (const std::exception& error) {
    verification.checks.push_back({"R-4", "failed", std::string("the parts could not be read: ") + error.what()});
    return verification;
  }
  if (!remaining.empty()) {
    std::string names;
    for (const auto& part : remaining) names += (names.empty() ? "" : ", ") + part;
    verification.checks.push_back({"R-4", "failed", "placeholders of the project remain in " + names});
    return verification;
  }
  verification.checks.push_back(
      {"R-4", "passed",
       "no placeholder of the project remains in " + std::to_string(package.partNames.size()) + " parts"});
  verification.result = Verification::Result::passed;
  return verification;
}

}  // namespace duzadezi::Restorer
