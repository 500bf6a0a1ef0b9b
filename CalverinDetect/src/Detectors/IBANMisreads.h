#pragma once
// Account numbers that text recognition misread: a letter where the account's structure
// requires a digit ("NLO3" for "NL03"). Only a reading that becomes a valid account number
// once those letters are read as the digits they resemble is accepted.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <unicode/unistr.h>

#include "calverin/detect/Normalization/RegularExpression.h"
#include "calverin/detect/Models/DetectionResult.h"
#include "calverin/detect/Models/OCRResult.h"

namespace calverin::detect::iban {

struct Misread {
  Utf16Range range;       // the characters as they stand in the text
  std::string corrected;  // the account number, letters and digits only, upper case
};

// Length and account-number layout of a country whose accounts are known; absent otherwise.
struct CountryFormat {
  int length = 0;
  std::string_view layout;  // one class per character after the check digits: n digit, a letter, c either
};
std::optional<CountryFormat> countryFormat(std::string_view countryCode);

// The digit a letter is commonly misread for, or absent.
std::optional<char> digitLookalike(UChar32 c);

// Misread account numbers in one line of text; readings without a corrected character are
// left to the ordinary pattern.
std::vector<Misread> misreadIBANs(const icu::UnicodeString& text);

// Findings for the misread account numbers in each block's text, boxed over the characters read.
std::vector<DetectionResult> misreadIBANFindings(const OCRResult& ocr, const std::string& detectorID, float confidence);

// Account numbers whose check digits fail even with lookalikes read as digits: recognition read a
// digit as another ("BESS" for "BE59"), and a reader of the page still sees the account. Taken in
// recognised text when the characters keep the country's length and layout printed in groups of
// four; in any text when an account label stands before or above them, with a character more or
// two fewer. `labelled` says whether such a label stands before the line (the block above).
struct Unchecked {
  Utf16Range range;
  bool labelled = false;
};
std::vector<Unchecked> uncheckedIBANs(const icu::UnicodeString& text, bool recognised, bool labelledAbove = false);

// Whether the text ends with an account label ("IBAN:", "Rekeningnummer"), so what follows it is
// plainly an account number.
bool endsWithAccountLabel(const icu::UnicodeString& text);

// Findings for those account numbers in each block's text (labels looked for in the block, the one
// before it on its line and the one above), boxed over the characters read.
std::vector<DetectionResult> uncheckedIBANFindings(const OCRResult& ocr, const std::string& detectorID,
                                                   float labelledConfidence, float unlabelledConfidence);

}  // namespace calverin::detect::iban
