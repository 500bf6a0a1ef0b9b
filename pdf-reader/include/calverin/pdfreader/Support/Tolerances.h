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
inline constexpr ToleranceID duplicateKey{24};
inline constexpr ToleranceID pageTreeKindGuessed{25};
inline constexpr ToleranceID pageTreeShared{26};
inline constexpr ToleranceID pageTreeDirectKid{27};
inline constexpr ToleranceID treeNodeRevisited{28};
inline constexpr ToleranceID countMismatch{29};
inline constexpr ToleranceID mediaBoxMissing{30};
inline constexpr ToleranceID boxInvalid{31};
inline constexpr ToleranceID rotateInvalid{32};
inline constexpr ToleranceID treeEntryRepaired{33};
inline constexpr ToleranceID metadataUnreadable{34};
inline constexpr ToleranceID annotsEntryInvalid{35};
inline constexpr ToleranceID outlineRepaired{36};
inline constexpr ToleranceID aesPadding{37};
inline constexpr ToleranceID permsMismatch{38};
inline constexpr ToleranceID encryptFieldLength{39};
inline constexpr ToleranceID missingFileID{40};
inline constexpr ToleranceID fieldTreeRepaired{41};
// A Prev entry that is neither absent nor an integer: the older revisions it was meant to name
// cannot be followed, so the chain is not trusted and the file is rebuilt by scanning.
inline constexpr ToleranceID prevInvalid{42};

}  // namespace calverin::pdfreader::Tolerance
