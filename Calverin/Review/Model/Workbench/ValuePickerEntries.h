#pragma once
// The value picker's list: four kinds of new value, then every value that has text, filtered by a
// folded query; and how the arrow keys move the highlight.
#include <functional>
#include <string>
#include <vector>

#include <QString>

namespace calverin::app {

class ReviewModel;

namespace ValuePickerEntries {

struct Entry {
  std::string id;  // a value id, or "new-" and a category's raw value
  QString title;
  std::function<void(ReviewModel&)> run;
};

std::vector<Entry> entries(const ReviewModel& model, const QString& query);
// The highlight after Down (+1) or Up (-1), kept inside a list of `count` entries.
int step(int chosen, int by, int count) noexcept;

}  // namespace ValuePickerEntries

}  // namespace calverin::app
