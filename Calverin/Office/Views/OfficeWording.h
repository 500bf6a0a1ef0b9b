#pragma once
// The Office Files window's words in the user's language: value type names, verifier lines and
// the colours of the file rows.
#include <QString>

#include "Common/Views/Design/DesignSystem.h"
#include "Common/Views/Wording/Localized.h"
#include "Office/Model/OfficeWindowRules.h"

namespace calverin::app {

// A type key as the person reads it; known keys are translated, others capitalised word by word.
QString valueTypeName(const QString& key);
QString valueTypeName(const QString& key, const Localized::Catalog& catalog);

// One line of the verifier, the verifier client or the package inspection in the user's language.
QString localizedVerifierLine(const QString& line);
QString localizedVerifierLine(const QString& line, const Localized::Catalog& catalog);

const ColorToken& tintToken(RowTint tint);

}  // namespace calverin::app
