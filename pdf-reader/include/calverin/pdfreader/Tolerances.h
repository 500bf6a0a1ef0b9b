#pragma once
// The tolerance identifiers the document reader records (the lexer's and the filters' live with them).
#include "calverin/pdfsyntax/ToleranceCounter.h"

namespace calverin::pdfreader::Tolerance {

using pdf::ToleranceID;

inline constexpr ToleranceID leadingBytes{1};
inline constexpr ToleranceID headerVersion{2};
inline constexpr ToleranceID eofMissing{3};
inline constexpr ToleranceID hybrid{4};
inline constexpr ToleranceID xrefEntryForm{5};
inline constexpr ToleranceID duplicateXrefEntry{6};
inline constexpr ToleranceID sizeMismatch{7};
inline constexpr ToleranceID xrefTypeUnknown{8};
inline constexpr ToleranceID prevLoop{9};
inline constexpr ToleranceID staleEntries{10};
inline constexpr ToleranceID generationMismatch{11};
inline constexpr ToleranceID missingObject{12};
inline constexpr ToleranceID endobjMissing{13};
inline constexpr ToleranceID streamKeywordEOL{14};
inline constexpr ToleranceID lengthRepaired{15};
inline constexpr ToleranceID aesPadding{37};
inline constexpr ToleranceID permsMismatch{38};
inline constexpr ToleranceID encryptFieldLength{39};
inline constexpr ToleranceID missingFileID{40};
// A Prev entry that is neither absent nor an integer: the older revisions it was meant to name
// cannot be followed, so the chain is not trusted and the file is rebuilt by scanning.
inline constexpr ToleranceID prevInvalid{42};

}  // namespace calverin::pdfreader::Tolerance
