#pragma once
// Alt-key letters for the titles of one menu level, so every command can be reached from the
// keyboard by Alt, the menu's letter and the item's letter, with or without single-letter keys.
#include <QString>

#include <vector>

namespace calverin::app {

// Each title with one "&" before a letter that no earlier title of the same level took,
// preferring the start of a capitalised word, then of any word, then any letter or digit. A
// title that already carries a letter keeps it; a lone "&" that marks no letter is doubled so it
// shows as written. An empty title stays empty, and one with no free letter gets none.
std::vector<QString> withMnemonics(const std::vector<QString>& titles);

// The title as shown, without its letter mark ("&&" shows as "&").
QString withoutMnemonic(const QString& title);

}  // namespace calverin::app
