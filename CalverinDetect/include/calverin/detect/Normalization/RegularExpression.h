#pragma once
// Compiled ICU expressions with ASCII word boundaries, cached for the life of the process,
// and the validated-match search that retries shorter matches of rejected candidates.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <unicode/regex.h>
#include <unicode/unistr.h>

namespace calverin::detect {

// A range of UTF-16 units.
struct Utf16Range {
  int32_t location = 0;
  int32_t length = 0;
  int32_t end() const { return location + length; }
  bool operator==(const Utf16Range&) const = default;
};

// The compile failure of an expression (the ICU status and where it stopped).
class RegexCompileError : public std::runtime_error {
public:
  RegexCompileError(std::string message, UErrorCode status) : std::runtime_error(std::move(message)), status_(status) {}
  UErrorCode status() const noexcept { return status_; }

private:
  UErrorCode status_;
};

// The ASCII word boundaries of a text (where a word character of A-Z, a-z, 0-9, _ meets anything
// else, the text's ends counting as non-word), each with the kind of unit that follows it. Built in
// one pass and shared by every expression searched over the same text.
class WordBoundaries {
public:
  // Kinds of the unit after a boundary: `other` is any other ASCII unit or the end of the text.
  enum Kind : uint8_t { digit = 1, upper = 2, lower = 4, underscore = 8, other = 16, nonAscii = 32, any = 63 };
  struct Boundary {
    int32_t position;
    uint8_t kind;
  };
  // Shorter texts are searched directly: the boundaries would cost more than they save.
  static constexpr int32_t worthFrom = 256;
  explicit WordBoundaries(const icu::UnicodeString& text);
  const std::vector<Boundary>& all() const noexcept { return boundaries_; }
  int32_t textLength() const noexcept { return length_; }

private:
  std::vector<Boundary> boundaries_;
  int32_t length_ = 0;
};

class RegularExpression {
public:
  using Validator = std::function<bool(const icu::UnicodeString&)>;

  // Compiles `pattern` with every \b outside a bracket expression made an ASCII boundary.
  // `flags` are ICU URegexpFlag bits. Throws RegexCompileError; nothing is cached then.
  static std::shared_ptr<const RegularExpression> asciiBounded(std::string_view pattern, uint32_t flags = 0);
  // Plain compile without rewriting and without the cache.
  static std::shared_ptr<const RegularExpression> compile(std::string_view pattern, uint32_t flags = 0);
  // Every \\b outside a bracket expression as an ASCII word boundary; `flags` as for asciiBounded.
  static std::string replacingWordBoundaries(std::string_view pattern, uint32_t flags = 0);
  // Number of entries in the process-wide cache (for tests).
  static size_t cacheSize();

  class Lease;
  // Ranges of the matches that `validate` accepts, in order (see the retry rules in the source).
  // A lease of this expression, when given, is reset to `text` and used instead of a new one (a
  // caller searching many short texts takes one lease for all of them).
  // `boundaries`, when given, are those of `text`: an expression whose every match starts at a
  // word boundary then tries only the boundaries where it can start, when they are few. Texts of
  // a few hundred units are searched directly; a long one without given boundaries gets its own.
  std::vector<Utf16Range> validatedMatches(const icu::UnicodeString& text, bool everyGroup, const Validator& validate,
                                           Lease* lease = nullptr, const WordBoundaries* boundaries = nullptr) const;
  // The kinds of unit (WordBoundaries::Kind bits) a match can start with when every match starts at
  // an ASCII word boundary; 0 when that is not known. Set for expressions compiled by asciiBounded.
  uint8_t boundaryStartKinds() const noexcept { return boundaryStart_; }

  // All non-overlapping matches, left to right; each entry holds the whole match then the groups
  // (a group that did not take part has location -1).
  std::vector<std::vector<Utf16Range>> allMatches(const icu::UnicodeString& text, Lease* lease = nullptr) const;
  bool search(const icu::UnicodeString& text) const;

  const icu::RegexPattern& pattern() const { return *pattern_; }
  std::unique_ptr<icu::RegexMatcher> matcher(const icu::UnicodeString& text) const;

  explicit RegularExpression(std::unique_ptr<icu::RegexPattern> pattern) : pattern_(std::move(pattern)) {}

  // A matcher over `text` lent from this expression's pool and returned when the lease ends, so
  // searching many short texts (one line after another) does not build a matcher each time.
  class Lease {
  public:
    Lease(const RegularExpression& owner, const icu::UnicodeString& text);
    // A matcher not yet pointed at a text: reset() it before use.
    explicit Lease(const RegularExpression& owner);
    ~Lease();
    // Points the matcher at `text` with the default bounds, as a new lease would.
    void reset(const icu::UnicodeString& text);
    const RegularExpression& owner() const noexcept { return owner_; }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    icu::RegexMatcher* get() const noexcept { return matcher_.get(); }
    icu::RegexMatcher* operator->() const noexcept { return matcher_.get(); }
    explicit operator bool() const noexcept { return matcher_ != nullptr; }

  private:
    const RegularExpression& owner_;
    std::unique_ptr<icu::RegexMatcher> matcher_;
  };

private:
  // Digit-group numbers ("\\b\\d(?:[ \\-]{0,2}\\d){m,n}(?!\\d)") are searched without the
  // matcher on texts whose only digits are ASCII: trying the expression at each digit of a long
  // run of spaced digits, then shrinking each rejected candidate, costs the matcher far more.
  struct DigitGroups {
    int minRepeats = 0;
    int maxRepeats = 0;
  };
  std::optional<DigitGroups> digitGroups_;
  // Every match holds this many decimal digits in a row: a text without such a run is not searched.
  int digitRun_ = 0;
  // Every match starts at an ASCII word boundary followed by a unit of these kinds (0: unknown).
  uint8_t boundaryStart_ = 0;
  std::unique_ptr<icu::RegexPattern> pattern_;
  mutable std::mutex poolLock_;
  mutable std::vector<std::unique_ptr<icu::RegexMatcher>> pool_;
};

using RegexPtr = std::shared_ptr<const RegularExpression>;

}  // namespace calverin::detect
