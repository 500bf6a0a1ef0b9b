#pragma once
// The words the detectors, the text model's filters and the spread of names over pages share:
// titles, particles, ordinary, label, role and street words of the page languages. Each list is a
// file of Vocabulary/ in the resources folder, read once when first asked for. Words are asked as
// the root locale lower-cases them; a list that cannot be read is a missing pattern file, an error
// the caller sees (DetectorError), never an empty list that would let a name through.
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace calverin::detect::vocabulary {

using WordSet = std::unordered_set<std::string>;

// The lists shipped, by name: "titles" is Vocabulary/titles.txt.
const std::vector<std::string_view>& listNames();
// The words of one list, read once per process.
const WordSet& list(std::string_view name);
// The words of a list file's text: one entry a line; blank lines and lines starting with "#" are notes.
WordSet parseList(std::string_view text);
// The entries of one list in the order its file gives them, read once per process: for lists tried
// in order (the form labels, FormLabels.h).
const std::vector<std::string>& orderedList(std::string_view name);

// Names
bool isTitle(const std::string& lowerWord);
// Titles that count as such without their full stop ("Mr", "Dr").
bool isBareCourtesyTitle(const std::string& lowerWord);
// Degrees Dutch writes small with their full stop before a name ("mr.", "dr.").
bool isSmallDegree(const std::string& lowerWord);
// The particles that join a surname when a name is widened ("de", "van", "al").
bool isParticle(const std::string& lowerWord);
// Those, their written-short forms ("v.d.", "v.") and the rest that belong to a name beside its
// surname ("zum", "degli"): never a name on their own.
bool isNameParticle(const std::string& lowerWord);
// Greetings and the words of a salutation before a name ("Hallo", "Dear", "Geachte").
bool isGreeting(const std::string& lowerWord);

// Words that are no name
// Function, calendar and form words: they never count as part of a name and stop its widening.
bool isOrdinaryWord(const std::string& lowerWord);
// Pronouns with a verb ("i'm", "it’s"), indefinite pronouns, numbers and manual headings: no
// name, place or organisation on their own, but they do not stop a name from being widened.
bool isCommonWord(const std::string& lowerWord);
// The polite pronouns written with a capital inside a sentence ("Sie", "Ihnen", "U").
bool isCapitalisedPronoun(const std::string& lowerWord);
// Verbs and adverbs opening sentences of manuals and dialogue ("specifies", "zeigt", "afficher").
bool isSentenceStartWord(const std::string& lowerWord);
// Words of form labels and page furniture ("iban", "e-mail", "bsn", "bijlagen", "page").
bool isLabelWord(const std::string& lowerWord);
// Roles and departments after a name and a dash ("Sales", "Buchhaltung").
bool isDepartmentWord(const std::string& lowerWord);
// The parts people play in court papers, deeds and tables ("Antragsteller", "Verkoper"), and German
// matters as one word ("Nachlasssache").
bool isRoleWord(const std::string& lowerWord);
// Articles and determiners that never stand before a name ("ein", "dem", "een").
bool isNounDeterminer(const std::string& lowerWord);
bool isMonthWord(const std::string& lowerWord);
bool isCurrencyWord(const std::string& lowerWord);
// Units written after a number, currencies included ("MiB", "km", "Euro").
bool isUnitWord(const std::string& lowerWord);
// Measures of a recipe after their quantity ("g", "ts", "tbsp").
bool isMeasureWord(const std::string& lowerWord);
// "First" to "Twentieth", "Last", the numbers up to twelve, and "1st", "17th".
bool isOrdinalWord(const std::string& lowerWord);
// A feast of the calendar, its words joined by single spaces ("christmas eve").
bool isHoliday(const std::string& lowerWords);
bool isDeity(const std::string& lowerWord);
// Peoples, languages and compass adjectives ("French", "Eastern").
bool isPeopleOrLanguage(const std::string& lowerWord);
bool isSoftwareName(const std::string& lowerWord);
bool isComputingNoun(const std::string& lowerWord);
bool isProverbWord(const std::string& lowerWord);
// The last word of a newspaper's or magazine's name ("Herald").
bool isPublicationWord(const std::string& lowerWord);
// Words naming a law, a rule or a saying ("Law", "Corollary"); of any page language; those that
// name nothing else; and the words joining a law's name to its topic ("of", "di").
bool isLawWord(const std::string& lowerWord);
bool isLawWordOfAnyLanguage(const std::string& lowerWord);
bool isStrictLawWord(const std::string& lowerWord);
bool isLawJoiner(const std::string& lowerWord);
// Participles saying where a quotation comes from ("translated", "tratto").
bool isQuotingWord(const std::string& lowerWord);

// Places and addresses
// Street types that count only after a street's name or a house number ("place", "course").
bool isStreetTypeAfterName(const std::string& lowerWord);
// Streets, squares, post boxes and flats ("straße", "rue"), and streets written as one word
// ("keizersgracht").
bool isStreetWord(const std::string& lowerWord);
// Works and places a particle and a name after them name ("brug", "pont", "bridge").
bool isPlaceNoun(const std::string& lowerWord);

// Letters
// A letter's closing formula, its words joined by single spaces ("met vriendelijke groet").
bool isLetterClosing(const std::string& lowerWords);
// The labels of a mail's header lines ("to", "cc", "aan"), and of its sender's, recipient's, copy
// and subject lines.
bool isMailHeaderLabel(const std::string& lowerWord);
bool isMailSender(const std::string& lowerWord);
bool isMailRecipient(const std::string& lowerWord);
bool isMailCopy(const std::string& lowerWord);
bool isMailSubject(const std::string& lowerWord);

// The spread of a found name over other pages
// Titles skipped before a name's words, and particles and joining words that are no name's word.
bool isPropagationTitle(const std::string& lowerWord);
bool isPropagationParticle(const std::string& lowerWord);

}  // namespace calverin::detect::vocabulary
