/*
 * Builds the category submenu from two fixed lists, titles each category, and routes a choice back
 * to the review model with the ids of the boxes it applies to.
 */
#include "Review/Model/Commands/CategoryMenu.h"

#include <calverin/kit/Evidence/EvidenceText.h>

#include <QCoreApplication>
#include <QPointer>

namespace calverin::app::CategoryMenu {

const std::vector<PIICategory>& everydayCategories() {
  // Built once on first use and kept until exit, so the returned reference stays valid.
  static const std::vector<PIICategory> list = {
      PIICategory::manualRedaction, PIICategory::personalName, PIICategory::organisationName,
      PIICategory::postalAddress,   PIICategory::emailAddress, PIICategory::phoneNumber,
      PIICategory::idNumber,        PIICategory::dateOfBirth,  PIICategory::dateTimestamp,
      PIICategory::locationName,    PIICategory::iban,         PIICategory::currencyAmount};
  return list;
}

const std::vector<PIICategory>& areaCategories() {
  static const std::vector<PIICategory> list = {PIICategory::handwrittenSignature, PIICategory::face,
                                                PIICategory::qrCode, PIICategory::barcode};
  return list;
}

QString title(PIICategory category) {
  const std::string key = detect::localizationKey(category);
  const QString translated = QCoreApplication::translate("PIICategory", key.c_str());
  // Qt returns the source text when it finds no translation, so a result equal to the key means
  // the fallback name is needed.
  if (translated != QString::fromStdString(key)) return translated;
  return QString::fromStdString(kit::sentenceCaseName(category));
}

MenuEntry make(ReviewModel& model, std::vector<platform::Uuid> ids, PIICategory current, bool area) {
  std::vector<MenuEntry> items;
  // The entries can outlive the model; QPointer turns null when it is destroyed, and a late choice
  // then does nothing.
  QPointer<ReviewModel> m(&model);
  const auto add = [&](PIICategory category) {
    // Each entry keeps its own copy of the ids.
    items.push_back(MenuEntry::choice(title(category), category == current, true, [m, ids, category] {
      if (m) m->changeCategory(ids, category);
    }));
  };
  for (PIICategory c : everydayCategories()) add(c);
  if (area)
    for (PIICategory c : areaCategories()) add(c);
  return MenuEntry::submenu(QCoreApplication::translate("CategoryMenu", "Category"), std::move(items),
                            model.isReviewing());
}

}  // namespace calverin::app::CategoryMenu
