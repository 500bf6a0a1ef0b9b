#pragma once
// "In this file" as rows: everything the input carries besides its pages, each a label and a value.
#include <string>
#include <utility>
#include <vector>

#include <QString>
#include <QStringList>

#include <calverin/kit/Records/InventoryRecord.h>

namespace calverin::app::InventoryRows {

struct Row {
  QString label;
  QString value;
  friend bool operator==(const Row&, const Row&) = default;
};

std::vector<Row> rows(const kit::InventoryRecord& inventory);
QString annotationLabel(const std::string& subtype);
QString plainName(const std::string& infoKey);
// The names joined as a list in the user's language, the first letter upper-cased.
QString propertyList(const QStringList& plainNames);

}  // namespace calverin::app::InventoryRows
