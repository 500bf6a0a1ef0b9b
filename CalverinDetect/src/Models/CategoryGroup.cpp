/*
 * Sorts categories into broader groups, from which both the list order and the high severity flag
 * are derived.
 */
#include <calverin/detect/Models/CategoryGroup.h>

namespace calverin::detect {

CategoryGroup categoryGroup(PIICategory category) noexcept {
  using C = PIICategory;
  switch (category) {
    case C::personalName:
      return CategoryGroup::personalName;
    case C::emailAddress:
    case C::phoneNumber:
      return CategoryGroup::contact;
    case C::postalAddress:
    case C::streetAddress:
      return CategoryGroup::address;
    case C::niNumber:
    case C::ssn:
    case C::idNumber:
    case C::twNationalID:
    case C::hkID:
    case C::cnResidentID:
    case C::twARC:
    case C::myNRIC:
    case C::egNationalID:
    case C::dateOfBirth:
      return CategoryGroup::identity;
    case C::creditCard:
    case C::iban:
    case C::sortCode:
    case C::longNumericID:
      return CategoryGroup::account;
    case C::manualRedaction:
      return CategoryGroup::manualRedaction;
    // A category without a case above lands here, as esDNI and iban's neighbour cardExpiry do, and
    // so does not count as high severity.
    default:
      return CategoryGroup::other;
  }
}

int listRank(PIICategory category) noexcept {
  const CategoryGroup group = categoryGroup(category);
  // The other groups rank by their enumerator value, so reordering CategoryGroup changes the list
  // order, while manual redactions stay at 9.
  return group == CategoryGroup::manualRedaction ? 9 : static_cast<int>(group);
}

bool isHighSeverity(PIICategory category) noexcept {
  const CategoryGroup group = categoryGroup(category);
  return group == CategoryGroup::identity || group == CategoryGroup::account;
}

}  // namespace calverin::detect
