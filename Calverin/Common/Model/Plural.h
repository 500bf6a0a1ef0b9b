#pragma once
// Counts worded as the language wants them: "1 document", "2 documents". A text with a count is an
// ICU message pattern whose plural argument lists a form per plural category of the language:
//   "{0, plural, one {# document} other {# documents}} · {1} to decide"
// "#" is the count, "{1}" a further argument. The app's texts are English, so the forms are picked
// by English plural rules and the numbers written as English writes them.
#include <QString>

#include <variant>
#include <vector>

namespace calverin::app::Plural {

using Argument = std::variant<long long, QString>;

// The pattern filled with the arguments, in order ({0}, {1}, ...). The patterns are the app's own
// texts, never a document's: a pattern ICU cannot read comes back unchanged, so a fault shows.
QString format(const QString& pattern, const std::vector<Argument>& arguments);

// True when `text` is a pattern with a plural argument rather than a plain or printf-style text.
bool isPattern(const QString& text);

// The plural category ("one", "other", ...) a count takes in the app's language.
QString category(long long n);

}  // namespace calverin::app::Plural
