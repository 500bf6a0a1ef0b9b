#pragma once
// Whether redactions really hide a found place: every box must lie inside the redacted area, not
// merely touch it, or "Smith" of "John Smith" stays readable under a box over "John".
#include <vector>

#include <calverin/detect/Models/Rect.h>

namespace calverin::app::FindCoverage {

// How far a redaction may fall short of a box's edge and still count as covering it (unit
// coordinates): the margin boxes made by find and by rules are grown by.
inline constexpr double tolerance = 0.002;

// True when the union of `redacted`, each grown by `tolerance`, contains `box`.
bool contains(const std::vector<detect::Rect>& redacted, const detect::Rect& box);
// True when every box is contained; true for no boxes.
bool containsAll(const std::vector<detect::Rect>& redacted, const std::vector<detect::Rect>& boxes);

}  // namespace calverin::app::FindCoverage
