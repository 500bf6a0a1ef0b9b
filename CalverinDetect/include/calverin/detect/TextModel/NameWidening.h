#pragma once
// Widens the person names the entity model found over the parts of the same name it left out:
// a given name, middle name or initial before a surname, a surname after a given name, particles
// (de, van, O') and hyphenated parts. A part left readable beside a filled name is a leak, so a
// name is widened over a capitalised word beside it on the same line unless that word is a
// title, an ordinary function or calendar word, or a lone capitalised word starting a line or a
// sentence that the model did not lean towards reading as a name.
#include <string>
#include <string_view>
#include <vector>

#include <unicode/unistr.h>

#include <calverin/detect/TextModel/GLiNER.h>
#include <calverin/detect/Vocabulary/Words.h>

namespace calverin::detect::NameWidening {

// At most this many words are added on each side of a found name.
inline constexpr int maxAddedWords = 3;

// `leaning`: single words the model leant towards reading as part of a name (Reading::nameLeaning).
// Ranges are UTF-16 offsets into `text`. Entities of other labels come back unchanged; the list
// keeps its order, and a widened name takes in any other person entity it reaches.
std::vector<GLiNER::Entity> widen(const icu::UnicodeString& text, const std::vector<GLiNER::Entity>& entities,
                                  const std::vector<TextRange>& leaning);

// A given name read as a place after "by", "von", "par", "por" or "door" and before a capitalised
// word that no entity holds ("übersetzt von Chris Leick", "escrito por Russel Coker") is the first
// part of an author's name: such places come back as people, for `widen` to take in the surname.
std::vector<GLiNER::Entity> authorsReadAsPlaces(const icu::UnicodeString& text,
                                                const std::vector<GLiNER::Entity>& entities);

// The names written after a courtesy title that the model left out ("Monsieur Minh Le", "M. Le",
// "Herr Dr. von Hohenau", Dutch degrees written small, "mr. ten Velde", and "Me de Villiers" before a
// particle): the capitalised words, initials and particles right after the title on its
// line come back as a person, for the filters to judge like any other (a function word after a title,
// "M. Le", stays only where the page confirms it as a name).
std::vector<GLiNER::Entity> namesAfterTitles(const icu::UnicodeString& text,
                                             const std::vector<GLiNER::Entity>& entities);

// Without the person entities that are a place the page writes elsewhere: a street or town inside
// an address ("Frankfurter Straße" of "Frankfurter Straße 9, 34117 Kassel"), or one word (particles
// written small aside: "de Oudegracht") that an address also holds or that stands at a line's start
// before a comma and a date, as a letter's dateline does ("Kassel, 11.03.2024"); a particle and a name
// after a work or a place ("De brug van den Bosch", "le pont du Rhône") or before a street's word
// ("van Buren Place"); each unless the page confirms the name's word as a name (after a courtesy
// title, or in a name of two name words or more). `addresses` and `dates`: what the pattern detectors
// found, as UTF-16 ranges of `text`; the model's own addresses count too.
std::vector<GLiNER::Entity> withoutPlacesReadAsNames(const icu::UnicodeString& text,
                                                     const std::vector<GLiNER::Entity>& entities,
                                                     const std::vector<TextRange>& addresses,
                                                     const std::vector<TextRange>& dates);

// Without the person entities that are a table row's label: the one word of a cell whose
// neighbour on the same line, to its right, holds a person ("Koper" beside "Thanh Vu"), unless the
// page confirms that word as a name (after a courtesy title, or in a name of two words or more); and
// a name the model ran on from a label's cell of one role or label word into the cell right of it
// starts in that cell ("Antragsteller" beside "Matthias de Boer").
// `rows`: the text of each cell and of the cell right of it on its line, as UTF-16 ranges of `text`.
std::vector<GLiNER::Entity> withoutRowLabels(const icu::UnicodeString& text,
                                             const std::vector<GLiNER::Entity>& entities,
                                             const std::vector<std::pair<TextRange, TextRange>>& rows);

// The person entities without the words before a name that say what part the person plays, not who
// it is: a role's noun of court papers, deeds and letters' tables ("Antragsteller Matthias de Boer",
// "Verkoper Jelle de Ridder"), a matter a heading names ("Nachlasssache Gisela Brinkmann"), and the
// "A." of "i. A." (signed on someone's behalf). A role's word alone is no name.
std::vector<GLiNER::Entity> withoutRoleWords(const icu::UnicodeString& text,
                                             const std::vector<GLiNER::Entity>& entities);

// The person entities of two words or more without a note's mark glued to the name's last word
// ("Ratul Majumdar1", "Vahid Foroutan1*", "Anna Smith²" of an author line): the mark is the
// note's, and the name is the value the document writes elsewhere without it.
std::vector<GLiNER::Entity> withoutNoteMarks(const icu::UnicodeString& text, std::vector<GLiNER::Entity> entities);

// The entities with the other written forms of the people's name words found on the page: a word in
// small letters or in capitals that folds (Turkish i's as plain ones) to a found name's word, as
// e-mails, salutations and copy lists write names ("fatma", "YILDIRIM" beside "Fatma Yıldırım"). A
// form counts in a name's place: on a header or copy line ("To:", "Cc:"), after a greeting, on a line
// of name words only, beside another such form; on a page that writes a name small there, every form
// in small letters counts. Titles, particles and ordinary words are no name's words here.
// The entities with the people a mail's header names in small letters ("From: sanne de jong", "To: mark
// visser; fatma yıldırım"): on a page with a sender's and a recipient's line (or either and a subject),
// each part of a sender's, recipient's or copy line between separators that is one to four words in
// small letters, none of them an ordinary word, a title, a label or a number, and no mail address.
// Capitalised names are the model's to find.
std::vector<GLiNER::Entity> namesInMailHeaders(const icu::UnicodeString& text,
                                               const std::vector<GLiNER::Entity>& entities);

std::vector<GLiNER::Entity> otherWrittenForms(const icu::UnicodeString& text,
                                              const std::vector<GLiNER::Entity>& entities);

// Without the places and organisations that lie within a person's name ("Russel" of "Russel
// Coker", "Beaumarchais" of "Pierre Augustin Caron de Beaumarchais"): the person holds those words.
std::vector<GLiNER::Entity> withoutPlacesInNames(const std::vector<GLiNER::Entity>& entities);

// The person entities left after dropping those that are one capitalised word starting a line or
// a sentence when that word is a function or letter word ("And", "Subject"): the capital is the
// sentence's, not a name's. Other words stay, even when `text` uses them lower-cased elsewhere.
std::vector<GLiNER::Entity> withoutCapitalisedCommonWords(const icu::UnicodeString& text,
                                                          const std::vector<GLiNER::Entity>& entities);

// The word lists the filters ask, as the vocabulary gives them.
using vocabulary::isCapitalisedPronoun;
using vocabulary::isCommonWord;
using vocabulary::isLabelWord;
using vocabulary::isNameParticle;
using vocabulary::isOrdinaryWord;
using vocabulary::isSentenceStartWord;
using vocabulary::isTitle;

// Addresses taken on over the rest of what they stop inside: a house number's suffix ("12bis", "12
// a", "14-1") and a postcode's second half ("SW1A" then "1AA", "3512" then "AB"), on the same line.
std::vector<GLiNER::Entity> wholeAddresses(const icu::UnicodeString& text, const std::vector<GLiNER::Entity>& entities);

// `kept` with the person entities of `found` that the filters took out but the page itself confirms
// as a name: every word of one is a word (not a title or a particle) of a name of two words or more
// that was kept ("Do" dropped as a function word beside the kept "Thi Linh Do"). A dropped name
// is a leak; the page's own names are the best evidence there is.
std::vector<GLiNER::Entity> withConfirmedNames(const icu::UnicodeString& text, const std::vector<GLiNER::Entity>& found,
                                               const std::vector<GLiNER::Entity>& kept);

// Names, places, organisations and addresses without what no reader would call one: nothing
// without a letter, nothing of one or two characters, no form labels or function words alone, no
// page references as addresses, no address without a street, square, post box or postcode, no
// lone common word starting a sentence as a place or organisation, no place or organisation of one
// word that the page also writes in lower case, and no one word that the page writes after an
// article that never stands before a name; names end at a line end (a later line is kept only
// when it holds two words or more of its own), and stray brackets and dashes at either end are
// left out. Other labels come back unchanged.
std::vector<GLiNER::Entity> withoutJunk(const icu::UnicodeString& text, const std::vector<GLiNER::Entity>& entities);
// The rules of `withoutJunk`, each named, in the order they are asked; and the names of those that
// drop the lines of `entity` (none when it is kept whole, or is of another label; "only brackets,
// dashes and spaces" for a line that holds nothing else).
std::vector<std::string_view> junkRuleNames();
std::vector<std::string_view> junkRulesDropping(const icu::UnicodeString& text, const GLiNER::Entity& entity);

}  // namespace calverin::detect::NameWidening
