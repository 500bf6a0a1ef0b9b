/*
 * Assembles the picker's choices, each carrying the action it runs on the model, then narrows them
 * by the query. The filter works on finished titles, so it covers the entries for new values as
 * well as existing ones and keeps their order.
 */
#include "Review/Model/Workbench/ValuePickerEntries.h"

#include <algorithm>

#include <QCoreApplication>

#include <calverin/kit/Review/ReviewRules.h>

#include "Review/Model/ReviewModel.h"

namespace calverin::app::ValuePickerEntries {

namespace {
QString tr(const char* text) { return QCoreApplication::translate("ValuePicker", text); }
}  // namespace

std::vector<Entry> entries(const ReviewModel& model, const QString& query) {
  std::vector<Entry> all;
  const std::pair<const char*, PIICategory> kinds[] = {{"New Person", PIICategory::personalName},
                                                       {"New Organisation", PIICategory::organisationName},
                                                       {"New Place", PIICategory::locationName},
                                                       {"New Other", PIICategory::manualRedaction}};
  for (const auto& [title, category] : kinds) {
    const PIICategory as = category;
    all.push_back({"new-" + std::string(detect::rawValue(category)), tr(title),
                   [as](ReviewModel& m) { m.pseudonymiseSelectedText(as); }});
  }
  for (const auto& group : model.pickableValues()) {
    QString title = QString::fromStdString(group.label);
    // A pseudonymised value with a label shows that label before its text, so a query can match
    // either part. Without a label the text stands alone.
    if (model.handling(group.id) == kit::Handling::pseudonymise)
      if (auto label = model.labelsNow().label(group.id))
        title = QString::fromStdString(*label) + QLatin1Char(' ') + title;
    const std::string id = group.id;
    all.push_back({id, title, [id](ReviewModel& m) { m.redactSelection(id); }});
  }
  const std::string folded = kit::ReviewRules::normalised(query.toStdString());
  // A query that folds to nothing filters nothing, even if characters were typed.
  if (folded.empty()) return all;
  std::vector<Entry> kept;
  for (auto& entry : all)
    if (kit::ReviewRules::normalised(entry.title.toStdString()).find(folded) != std::string::npos)
      kept.push_back(std::move(entry));
  return kept;
}

int step(int chosen, int by, int count) noexcept {
  // Just the sign of the step counts. In a list of 5, Down from 4 stays at 4; an empty list gives
  // 0.
  if (by > 0) return std::min(chosen + 1, std::max(count - 1, 0));
  return std::max(chosen - 1, 0);
}

}  // namespace calverin::app::ValuePickerEntries
