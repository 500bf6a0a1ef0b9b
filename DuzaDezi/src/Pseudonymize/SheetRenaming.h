#pragma once
// Bringing the sheet (or table) references inside a formula up to date after
// sheets were renamed.

#include <map>
#include <string>
#include <string_view>

namespace duzadezi::SheetRenaming {

// `renames`: old sheet name in lower case -> new name as it is to appear.
// `terminators`: the characters that end a sheet name in a reference ("!" in
// spreadsheet formulas, "." in OpenDocument ones); with "!" among them a
// quoted "a:b" range of sheets is read as two names. `openers`: characters
// after which a name may begin even though they would join it otherwise
// (OpenDocument: "[$: ").
//
// A reference whose name (or one of whose names) was renamed is written
// quoted, apostrophes doubled; everything else, string literals included,
// is copied as it stands. Never fails. UTF-8 in and out.
std::string rewrite(std::string_view formula, const std::map<std::string, std::string>& renames,
                    std::u32string_view terminators, std::u32string_view openers);

}  // namespace duzadezi::SheetRenaming
