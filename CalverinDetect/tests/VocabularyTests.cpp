#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include "calverin/detect/Models/Detector.h"
#include "calverin/detect/Vocabulary/FormLabels.h"
#include "calverin/detect/Vocabulary/Words.h"

namespace vocabulary_tests {

using namespace calverin::detect;
namespace fs = std::filesystem;

namespace {

const fs::path kFolder = fs::path(CALVERIN_RESOURCES_DIR) / "Vocabulary";

std::vector<std::string> entriesOf(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream buffer;
  buffer << in.rdbuf();
  std::vector<std::string> out;
  std::istringstream lines(buffer.str());
  for (std::string line; std::getline(lines, line);)
    if (!line.empty() && line.front() != '#') out.push_back(line);
  return out;
}

// Every shipped list loads, and each entry is written as the words asked of it are: lower-cased by
// the root locale, composed (NFC), without spaces at its ends, once. An entry in capitals or with a
// decomposed accent would never match, and the name it should stop would be read wrongly.
TEST(Vocabulary, ShippedListsLoadAndHoldLowerCasedComposedEntries) {
  std::set<std::string> files;
  for (const auto& entry : fs::directory_iterator(kFolder))
    if (entry.path().extension() == ".txt") files.insert(entry.path().stem().string());
  std::set<std::string> named(vocabulary::listNames().begin(), vocabulary::listNames().end());
  EXPECT_EQ(files, named);
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  ASSERT_TRUE(U_SUCCESS(status));
  for (const std::string_view name : vocabulary::listNames()) {
    SCOPED_TRACE(std::string(name));
    const auto entries = entriesOf(kFolder / (std::string(name) + ".txt"));
    const auto& loaded = vocabulary::list(name);
    EXPECT_FALSE(loaded.empty());
    EXPECT_EQ(loaded.size(), entries.size()) << "an entry written twice";
    for (const std::string& entry : entries) {
      EXPECT_TRUE(loaded.contains(entry)) << entry;
      icu::UnicodeString word = icu::UnicodeString::fromUTF8(entry);
      icu::UnicodeString lower = word;
      lower.toLower(icu::Locale::getRoot());
      EXPECT_EQ(word, lower) << entry;
      EXPECT_TRUE(nfc->isNormalized(word, status)) << entry;
      EXPECT_FALSE(entry.front() == ' ' || entry.back() == ' ' || entry.back() == '\r') << entry;
    }
  }
}

TEST(Vocabulary, ListTextsSkipNotesAndBlankLines) {
  EXPECT_EQ(vocabulary::parseList("# a note\nvan\n\nder\r\n#den\nvan der\n"),
            (vocabulary::WordSet{"van", "der", "van der"}));
  EXPECT_TRUE(vocabulary::parseList("").empty());
}

// Form labels are tried in the order their lists give them, and looked up by one key whichever
// detector reads them: a dotted capital I as "i", lower-cased, without a colon at the end.
TEST(Vocabulary, FormLabelsKeepTheirOrderAndOneKey) {
  ASSERT_EQ(vocabulary::formLabelKinds().size(), 9u);
  for (const auto& kind : vocabulary::formLabelKinds())
    EXPECT_EQ(kind.labels(), entriesOf(kFolder / (std::string(kind.list) + ".txt"))) << kind.list;
  EXPECT_EQ(vocabulary::formLabelKey(icu::UnicodeString::fromUTF8("\u0130D NUMBER :")), "id number");
  EXPECT_EQ(vocabulary::labelKey(icu::UnicodeString::fromUTF8("Name:")), "name:");
  ASSERT_NE(vocabulary::kindsListing("name"), nullptr);
  EXPECT_EQ(*vocabulary::kindsListing("name"), (std::vector<std::size_t>{0}));
  EXPECT_EQ(vocabulary::kindsListing("name:"), nullptr);
}

// A list that cannot be read is an error the caller sees, as a missing pattern list is.
TEST(Vocabulary, MissingListIsAPatternFileNotFound) {
  try {
    vocabulary::list("no-such-list");
    ADD_FAILURE() << "no error";
  } catch (const DetectorError& e) {
    EXPECT_EQ(e.kind(), DetectorError::Kind::patternFileNotFound);
  }
}

// The predicates as the filters and the spread ask them: lower-cased words, with the forms each
// list takes beyond its entries (curly apostrophes, one-word streets, German matters, ordinals).
TEST(Vocabulary, PredicatesMatchLowerCasedWordsAndTheirForms) {
  struct Case {
    bool (*predicate)(const std::string&);
    const char* word;
    bool expected;
  };
  const Case cases[] = {
      {vocabulary::isTitle, "herr", true},
      {vocabulary::isTitle, "Herr", false},
      {vocabulary::isTitle, "rechtsanwältin", true},
      {vocabulary::isNameParticle, "van", true},
      {vocabulary::isNameParticle, "v.d.", true},
      {vocabulary::isNameParticle, "degli", true},
      {vocabulary::isParticle, "degli", false},
      {vocabulary::isOrdinaryWord, "geachte", true},
      {vocabulary::isOrdinaryWord, "müller", false},
      {vocabulary::isCommonWord, "it's", true},
      {vocabulary::isCommonWord, "it\u2019s", true},
      {vocabulary::isLabelWord, "e-mail", true},
      {vocabulary::isStreetWord, "straße", true},
      {vocabulary::isStreetWord, "keizersgracht", true},
      {vocabulary::isStreetWord, "hauptstraße", true},
      {vocabulary::isStreetWord, "instr", false},
      {vocabulary::isRoleWord, "verkoper", true},
      {vocabulary::isRoleWord, "nachlasssache", true},
      {vocabulary::isRoleWord, "sache", false},
      {vocabulary::isOrdinalWord, "17th", true},
      {vocabulary::isOrdinalWord, "third", true},
      {vocabulary::isOrdinalWord, "th", false},
      {vocabulary::isUnitWord, "mib", true},
      {vocabulary::isUnitWord, "euro", true},
      {vocabulary::isLawWordOfAnyLanguage, "law", true},
      {vocabulary::isLawWordOfAnyLanguage, "legge", true},
      {vocabulary::isLawWord, "legge", false},
      {vocabulary::isHoliday, "christmas eve", true},
      {vocabulary::isLetterClosing, "met vriendelijke groet", true},
      {vocabulary::isDepartmentWord, "buchhaltung", true},
      {vocabulary::isPropagationTitle, "hon", true},
      {vocabulary::isPropagationParticle, "binti", true},
  };
  for (const auto& c : cases) EXPECT_EQ(c.predicate(c.word), c.expected) << c.word;
}

}  // namespace

}  // namespace vocabulary_tests
