#pragma once
#include <calverin/detect/Models/PIICategory.h>

namespace calverin::detect {

// The kinds of data a reader tells apart in lists, warnings and placeholders. Every category
// the review shows falls in one; `other` holds the rest.
enum class CategoryGroup : unsigned char { personalName, contact, address, identity, account, other, manualRedaction };
CategoryGroup categoryGroup(PIICategory category) noexcept;
// The order of categories in every list of them: names 0, contact 1, address 2, identity 3,
// account 4, every other category 5, manual boxes 9.
int listRank(PIICategory category) noexcept;
// Identity and account numbers: the review warns when one is left visible.
bool isHighSeverity(PIICategory category) noexcept;

}  // namespace calverin::detect
