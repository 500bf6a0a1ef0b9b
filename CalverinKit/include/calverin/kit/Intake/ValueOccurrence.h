#pragma once
// Which places on a page that spell a decided value are that value, and which are ordinary words
// spelled like it. The spread of decided values over the pages boxes exactly these places, and the
// check after writing looks for exactly these: a place the one leaves the other does not fail.
#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <calverin/detect/Models/DetectionResult.h>
#include <calverin/detect/Models/PIICategory.h>

namespace calverin::kit::ValueOccurrence {

// Folded text with the dotted and dotless i one letter: "YILMAZ", "Yılmaz" and "yilmaz" are one
// spelling once case and accents are folded as well. Everything else is left as it stands.
std::string withOneI(std::string text);

// A value written as capitalised words ("Rose Baker", "BAKER", "O'Brien", "J."): letters only
// (with spaces, hyphens, apostrophes and full stops), the first a capital. Read small, such a
// value is the ordinary word it is spelled like ("rose"), except where names are written small.
// Every other value (small words, numbers, accounts, e-mail addresses) is the value in any case.
bool isCapitalisedWords(std::string_view decided);
// As above for a value of `category`: the person's own terms and patterns (customPattern,
// manualRedaction) are the value however they are spelled.
bool isCapitalisedWords(std::string_view decided, detect::PIICategory category);

// A word a salutation or a sign-off is made of ("hoi", "dear", "liebe", "groeten", "cheers"):
// the name written after it is written as a name, however small.
bool isGreeting(std::string_view word);

// Whether a place whose letters are those of a decided value is the value: always, unless the
// value is capitalised words (`capitalised`, isCapitalisedWords of how it was decided) and the
// place starts with a small letter; then only where `namesSmallHere` says names are written small
// there (a salutation, a page that greets that name small, an e-mail address).
bool isTheValue(bool capitalised, std::string_view read, bool namesSmallHere);

// One page's words in reading order (one reading's words, line by line), for telling where the
// page writes names small.
class Page {
public:
  explicit Page(std::vector<std::string> words);
  // Whether the word at `at` stands where names are written small: right after a greeting (on its
  // line, or at the start of the line after one), or spelled as a word this page writes small
  // after a greeting somewhere (an e-mail body that goes on with "rose" after "hoi rose,").
  bool namesSmallAt(std::size_t at) const;
  // Whether the run starting at word `first`, whose letters are a decided value's, is the value.
  // `inAddress`: the run is a piece of an e-mail address or a link, where names are spelled small.
  bool isTheValue(bool capitalised, std::size_t first, bool inAddress = false) const;
  // As above, for a piece of the word at `word` (a name inside "Mulder-Jansen").
  bool isTheValue(bool capitalised, std::size_t word, std::string_view piece, bool inAddress) const;

private:
  bool greeted(std::size_t at) const;
  std::vector<std::string> words_;
  std::unordered_set<std::string> greetedSmall_;  // keys of the words written small after a greeting
};

// Whether `copy`, a finding the engine's spread over one page made (its detector id ends in
// ".propagated" or ".namePart"), is a small copy of capitalised words: spelled small, letters
// only, and no finding among `findings` it can be a copy of was spelled small. Such a copy is the
// value only where names are written small (Page::namesSmallAt), as for every other spread.
bool isSmallCopyOfCapitalised(const detect::DetectionResult& copy,
                              const std::vector<detect::DetectionResult>& findings);

// The key a word is known by on a page: letters and digits only, case, accents and the i folded.
std::string wordKey(std::string_view word);

}  // namespace calverin::kit::ValueOccurrence
