/*
 * Loads word lists from text files in the resource folder and tells whether a word is in them. A
 * predicate asks list for its set and keeps the reference; list reads and parses a file when its
 * name is first asked for, then serves it from a cache that is not refreshed. orderedList does the
 * same for callers that need the entries in file order. A list that can't be read throws
 * DetectorError, which passes out through the predicate that needed it.
 */
#include "calverin/detect/Vocabulary/Words.h"

#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>

#include "Support/ResourceFolder.h"
#include "calverin/detect/Models/Detector.h"

namespace calverin::detect::vocabulary {

namespace {

// Larger than any list will grow; a file beyond it is no list of words.
constexpr std::uintmax_t maximumFileSize = 1 << 20;

// A missing folder, a missing or oversized file and a failed open give the same error, naming the
// relative path, such as Vocabulary/titles.txt. An empty file is no error: it gives empty text and
// so a list without entries.
std::string readListText(std::string_view name) {
  const std::string file = "Vocabulary/" + std::string(name) + ".txt";
  const auto folder = resourcesFolder();
  if (!folder) throw DetectorError::patternFileNotFound(file);
  const std::filesystem::path path = *folder / file;
  std::error_code ec;
  // With ec given, a missing file is reported there instead of as a filesystem_error, so callers
  // have one kind of error to handle.
  const auto size = std::filesystem::file_size(path, ec);
  if (ec || size > maximumFileSize) throw DetectorError::patternFileNotFound(file);
  std::ifstream in(path, std::ios::binary);
  if (!in) throw DetectorError::patternFileNotFound(file);
  std::ostringstream buffer;
  buffer << in.rdbuf();
  if (!in && !in.eof()) throw DetectorError::patternFileNotFound(file);
  return buffer.str();
}

WordSet readList(std::string_view name) { return parseList(readListText(name)); }

// The entries of a list file's text in the order it gives them: one entry a line; blank lines and
// lines starting with "#" are notes.
std::vector<std::string> parseOrderedList(std::string_view text) {
  std::vector<std::string> out;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    // On a last line without a newline, end is npos and substr takes all that is left, so that
    // entry is kept.
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    // The file is read in binary mode, so a CRLF line still carries its "\r" here; left on, it
    // would become part of the entry and no word would match.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Spaces are not trimmed: "#" marks a note only as the very first character, and a line
    // holding just a space is an entry.
    if (line.empty() || line.front() == '#') continue;
    out.emplace_back(line);
  }
  return out;
}

}  // namespace

// The names are file names without ".txt". list does not check against them, so a name left out
// here still loads if its file exists. The form-labels names are also the ids in formLabelKinds.
const std::vector<std::string_view>& listNames() {
  static const std::vector<std::string_view> names{
      "bare-courtesy-titles",
      "capitalised-pronouns",
      "common-words",
      "computing-nouns",
      "currency-words",
      "deities",
      "department-words",
      "form-labels-address",
      "form-labels-date-of-birth",
      "form-labels-employee",
      "form-labels-health-service",
      "form-labels-identity-document",
      "form-labels-organisation",
      "form-labels-personal-name",
      "form-labels-reference",
      "form-labels-sort-code",
      "greetings",
      "holidays",
      "label-words",
      "law-joiners",
      "law-words",
      "law-words-other-languages",
      "letter-closings",
      "mail-copies",
      "mail-header-labels",
      "mail-recipients",
      "mail-senders",
      "mail-subjects",
      "measure-words",
      "months",
      "name-particles",
      "noun-determiners",
      "ordinal-words",
      "ordinary-words",
      "particles",
      "particles-written-short",
      "peoples-and-languages",
      "place-nouns",
      "propagation-particles",
      "propagation-titles",
      "proverb-words",
      "publication-words",
      "quoting-words",
      "role-words",
      "sentence-start-words",
      "small-degrees",
      "software-names",
      "street-endings",
      "street-types-after-name",
      "street-words",
      "strict-law-words",
      "titles",
      "unit-words",
  };
  return names;
}

WordSet parseList(std::string_view text) {
  const auto entries = parseOrderedList(text);
  return WordSet(entries.begin(), entries.end());
}

// The returned reference stays valid until the statics are destroyed at exit, since entries are
// neither removed nor replaced. That is what lets the predicates hold on to it.
const WordSet& list(std::string_view name) {
  static std::mutex mutex;
  static std::map<std::string, std::unique_ptr<const WordSet>, std::less<>> lists;
  // Held while the file is read too, so two threads asking for the same new name read it once;
  // requests for other names wait meanwhile.
  const std::lock_guard lock(mutex);
  auto at = lists.find(name);
  // The set is built before emplace runs, so a read that throws leaves no entry behind and the
  // next call tries the file again.
  if (at == lists.end()) at = lists.emplace(std::string(name), std::make_unique<const WordSet>(readList(name))).first;
  return *at->second;
}

// Keeps repeated entries as well as their order. Its cache is separate from list's, so a name
// asked for through both is read twice.
const std::vector<std::string>& orderedList(std::string_view name) {
  static std::mutex mutex;
  static std::map<std::string, std::unique_ptr<const std::vector<std::string>>, std::less<>> lists;
  const std::lock_guard lock(mutex);
  auto at = lists.find(name);
  if (at == lists.end())
    at = lists
             .emplace(std::string(name),
                      std::make_unique<const std::vector<std::string>>(parseOrderedList(readListText(name))))
             .first;
  return *at->second;
}

// Each predicate binds its list once: the lookup by name is made on the first call only.
bool isTitle(const std::string& w) {
  // If list throws, the static stays uninitialised and the next call tries again. Here and in the
  // predicates below, w is looked up without any case folding, so callers must pass it in the form
  // the list files use.
  static const WordSet& words = list("titles");
  return words.contains(w);
}

bool isBareCourtesyTitle(const std::string& w) {
  static const WordSet& words = list("bare-courtesy-titles");
  return words.contains(w);
}

bool isSmallDegree(const std::string& w) {
  static const WordSet& words = list("small-degrees");
  return words.contains(w);
}

bool isParticle(const std::string& w) {
  static const WordSet& words = list("particles");
  return words.contains(w);
}

// The widest of the particle tests: whatever isParticle accepts passes here too, but not the other
// way round.
bool isNameParticle(const std::string& w) {
  static const WordSet& short_ = list("particles-written-short");
  static const WordSet& more = list("name-particles");
  return isParticle(w) || short_.contains(w) || more.contains(w);
}

bool isGreeting(const std::string& w) {
  static const WordSet& words = list("greetings");
  return words.contains(w);
}

bool isOrdinaryWord(const std::string& w) {
  static const WordSet& words = list("ordinary-words");
  return words.contains(w);
}

bool isCommonWord(const std::string& w) {
  static const WordSet& words = list("common-words");
  // These three bytes are U+2019, the curly apostrophe, in UTF-8. The copy is made only when one
  // is present, and the list file must spell its entries with the straight one to be matched.
  if (w.find("\xE2\x80\x99") != std::string::npos) {
    // "It’s" as "It's"
    std::string plain = w;
    for (size_t at = plain.find("\xE2\x80\x99"); at != std::string::npos; at = plain.find("\xE2\x80\x99", at))
      plain.replace(at, 3, "'");
    return words.contains(plain);
  }
  return words.contains(w);
}

bool isCapitalisedPronoun(const std::string& w) {
  static const WordSet& words = list("capitalised-pronouns");
  return words.contains(w);
}

bool isSentenceStartWord(const std::string& w) {
  static const WordSet& words = list("sentence-start-words");
  return words.contains(w);
}

bool isLabelWord(const std::string& w) {
  static const WordSet& words = list("label-words");
  return words.contains(w);
}

bool isDepartmentWord(const std::string& w) {
  static const WordSet& words = list("department-words");
  return words.contains(w);
}

bool isRoleWord(const std::string& w) {
  static const WordSet& words = list("role-words");
  // The length is in bytes: 8 leaves at least three before "sache", so "Mietsache" (9) passes and
  // "Ursache" (7) does not, unless it is listed.
  if (words.contains(w)) return true;
  // German matters as one word ("Mietsache", "Familiensache", "Nachlasssache").
  return w.size() >= 8 && w.ends_with("sache");
}

bool isNounDeterminer(const std::string& w) {
  static const WordSet& words = list("noun-determiners");
  return words.contains(w);
}

bool isMonthWord(const std::string& w) {
  static const WordSet& words = list("months");
  return words.contains(w);
}

bool isCurrencyWord(const std::string& w) {
  static const WordSet& words = list("currency-words");
  return words.contains(w);
}

bool isUnitWord(const std::string& w) {
  static const WordSet& words = list("unit-words");
  // Currency words count as units, so a currency needs an entry only in currency-words.
  return words.contains(w) || isCurrencyWord(w);
}

bool isMeasureWord(const std::string& w) {
  static const WordSet& words = list("measure-words");
  return words.contains(w);
}

bool isOrdinalWord(const std::string& w) {
  static const WordSet& words = list("ordinal-words");
  if (words.contains(w)) return true;
  // Takes numerals the list need not hold: "21st" splits into two digits and "st". At least one
  // digit is required, so "th" alone fails, as does "21" with nothing after it. The suffix is not
  // matched to the number.
  size_t digits = 0;
  while (digits < w.size() && w[digits] >= '0' && w[digits] <= '9') ++digits;
  const std::string rest = w.substr(digits);
  return digits > 0 && (rest == "st" || rest == "nd" || rest == "rd" || rest == "th");
}

bool isHoliday(const std::string& w) {
  static const WordSet& words = list("holidays");
  return words.contains(w);
}

bool isDeity(const std::string& w) {
  static const WordSet& words = list("deities");
  return words.contains(w);
}

bool isPeopleOrLanguage(const std::string& w) {
  static const WordSet& words = list("peoples-and-languages");
  return words.contains(w);
}

bool isSoftwareName(const std::string& w) {
  static const WordSet& words = list("software-names");
  return words.contains(w);
}

bool isComputingNoun(const std::string& w) {
  static const WordSet& words = list("computing-nouns");
  return words.contains(w);
}

bool isProverbWord(const std::string& w) {
  static const WordSet& words = list("proverb-words");
  return words.contains(w);
}

bool isPublicationWord(const std::string& w) {
  static const WordSet& words = list("publication-words");
  return words.contains(w);
}

bool isLawWord(const std::string& w) {
  static const WordSet& words = list("law-words");
  return words.contains(w);
}

bool isLawWordOfAnyLanguage(const std::string& w) {
  static const WordSet& words = list("law-words-other-languages");
  // Adds to the words of isLawWord, so a word in law-words need not be repeated in the other list.
  return isLawWord(w) || words.contains(w);
}

// Looks only in its own list; a word entered there does not become a law word for isLawWord.
bool isStrictLawWord(const std::string& w) {
  static const WordSet& words = list("strict-law-words");
  return words.contains(w);
}

bool isLawJoiner(const std::string& w) {
  static const WordSet& words = list("law-joiners");
  return words.contains(w);
}

bool isQuotingWord(const std::string& w) {
  static const WordSet& words = list("quoting-words");
  return words.contains(w);
}

bool isStreetTypeAfterName(const std::string& w) {
  static const WordSet& words = list("street-types-after-name");
  return words.contains(w);
}

bool isStreetWord(const std::string& w) {
  static const WordSet& words = list("street-words");
  if (words.contains(w)) return true;
  static const WordSet& endings = list("street-endings");
  for (const std::string& ending : endings)
    if (w.size() > ending.size() + 2 && w.ends_with(ending)) return true;
  return false;
}

bool isPlaceNoun(const std::string& w) {
  static const WordSet& words = list("place-nouns");
  return words.contains(w);
}

bool isLetterClosing(const std::string& w) {
  static const WordSet& words = list("letter-closings");
  return words.contains(w);
}

// Reads its own list rather than joining the sender, recipient, copy and subject lists below, so a
// label meant to pass both this test and one of those must be in both files.
bool isMailHeaderLabel(const std::string& w) {
  static const WordSet& words = list("mail-header-labels");
  return words.contains(w);
}

bool isMailSender(const std::string& w) {
  static const WordSet& words = list("mail-senders");
  return words.contains(w);
}

bool isMailRecipient(const std::string& w) {
  static const WordSet& words = list("mail-recipients");
  return words.contains(w);
}

bool isMailCopy(const std::string& w) {
  static const WordSet& words = list("mail-copies");
  return words.contains(w);
}

bool isMailSubject(const std::string& w) {
  static const WordSet& words = list("mail-subjects");
  return words.contains(w);
}

// Independent of isTitle: a title added to one list does not reach the other. The same holds for
// isPropagationParticle and isParticle.
bool isPropagationTitle(const std::string& w) {
  static const WordSet& words = list("propagation-titles");
  return words.contains(w);
}

bool isPropagationParticle(const std::string& w) {
  static const WordSet& words = list("propagation-particles");
  return words.contains(w);
}

}  // namespace calverin::detect::vocabulary
