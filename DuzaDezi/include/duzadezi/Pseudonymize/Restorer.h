#pragma once
// Putting a project's real values back where its placeholders stand, in
// pasted text and in Office packages. Text that went through other hands
// often brings placeholders back changed ("[person-1]", "PERSON 1",
// "PERSON–1"): those forms are restored too and reported apart from the exact
// ones, and placeholder-like texts the project does not know are left alone
// and reported. Packages are restored by the same walk that pseudonymised
// them, with this rewriter in place of the Replacer.

#include "duzadezi/Model/Verification.h"
#include "duzadezi/Package/OfficePackage.h"
#include "duzadezi/Pseudonymize/Mapping.h"
#include "duzadezi/Pseudonymize/TextRewriter.h"

#include <unicode/unistr.h>

#include <cstdint>
#include <map>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

U_NAMESPACE_BEGIN
class RegexPattern;
U_NAMESPACE_END

namespace duzadezi::Restorer {

// Placeholders to real values. Copies share one Notes object, so the counts
// add up over every text a walk hands to the rewriter. One rewriter serves
// one task at a time (the notes have no lock).
class Rewriter final : public TextRewriter {
public:
  using Match = TextMatch;

  struct Notes {
    std::int64_t exact = 0;             // placeholders written exactly as in the mapping
    std::vector<std::string> tolerant;  // the replaced text of each changed form
    std::vector<std::string> unknown;   // placeholder-like texts the project does not know
  };

  // Never fails: a pattern that cannot be compiled finds nothing.
  explicit Rewriter(const Mapping& mapping);

  // The project placeholders in `text`, in order, each with its real value
  // (the entity's first spelling); records every finding in the notes.
  std::vector<TextMatch> matches(const icu::UnicodeString& text) const override;

  const std::shared_ptr<Notes>& notes() const noexcept { return notes_; }
  bool hasExpression() const noexcept { return expression_ != nullptr; }
  // Placeholder as stored -> first spelling ("" for none); first entity wins.
  const std::map<std::string, std::string>& byPlaceholder() const noexcept { return byPlaceholder_; }

private:
  std::shared_ptr<Notes> notes_;
  std::shared_ptr<const icu::RegexPattern> expression_;
  std::map<std::string, std::string> byPlaceholder_;
};

// Restored text and what was found in it.
struct Result {
  std::string text;
  std::int64_t exact = 0;
  std::vector<std::string> tolerant;
  std::vector<std::string> unknown;
  // Occurrences of the project's real values already in the input (0 when
  // the mapping cannot be compiled into a search).
  std::int64_t realValuesAlreadyPresent = 0;
  bool operator==(const Result&) const = default;
};

// A restored package and what was found in it.
struct FileResult {
  OfficePackage::Bytes data;
  std::int64_t exact = 0;
  std::vector<std::string> tolerant;
  std::vector<std::string> unknown;
};

// Never fails.
Result restore(std::string_view text, const Mapping& mapping);

// The package with its real values back, through the pseudonymising walk with
// no numeric identifiers. Throws what the walk throws (UnsupportedFormat for
// iWork, SafeXML::Failure, ZipError, CancellationError), and then yields nothing.
FileResult restore(const OfficePackage& package, const Mapping& mapping, std::stop_token stop = {});

// Checks a restored package: "V-6" its structure, then "R-4" that no
// placeholder of the project remains in any part. Never fails.
Verification verify(const OfficePackage::Bytes& outputData, const Mapping& mapping);

}  // namespace duzadezi::Restorer
