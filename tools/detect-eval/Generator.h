#pragma once
// Labelled pages for measuring the text path: letters and forms in six languages whose personal
// values are known, made from a seed so that every run over the same seed sees the same pages.
#include <cstdint>
#include <string>
#include <vector>

namespace detecteval {

struct Label {
  std::string category;    // raw value of the category the value must be reported with
  std::string value;       // the value as written on the page
  bool labelled = false;   // a label word stands before it
  bool validated = false;  // carries a checksum or a strict format
};

struct Page {
  std::string language;  // language tag with region, e.g. "nl-NL"
  std::vector<std::string> lines;
  std::vector<Label> labels;
};

// The page languages, in the order pages cycle through them.
const std::vector<std::string>& pageLanguages();

std::vector<Page> generatePages(uint64_t seed, int count);

// Whole addresses, one per country code, written as a letter writes them (street line, then
// postcode and locality on the same or the next line). Deterministic for a seed.
struct AddressSample {
  std::string country;
  std::vector<std::string> lines;  // as on the page
  std::string whole;               // the whole address as one string (lines joined by "\n")
};
std::vector<AddressSample> addressSamples(uint64_t seed);

// Every label word the generated pages write before a value, in all their languages.
const std::vector<std::string>& labelWords();

// Names written in running text without a label before them, one sentence each, in the six page
// languages; with `withValues` each sentence also holds a labelled value the pattern detectors
// find (account, IBAN, telephone, e-mail). Deterministic for a seed.
struct NameSample {
  std::string name;
  std::string line;
};
std::vector<NameSample> nameSamples(uint64_t seed, bool withValues = false);

}  // namespace detecteval
