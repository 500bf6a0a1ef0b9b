/*
 * Turns an inventory record into label and value rows in a fixed order, leaving out whatever the
 * file does not contain. Raw names from the file go through the label functions first, and names
 * they don't know are still shown rather than dropped. A record with nothing to report gives an
 * empty list.
 */
#include "Review/Model/Workbench/InventoryRows.h"

#include "Common/Model/Plural.h"
#include <map>

#include <QCoreApplication>
#include <QLocale>

namespace calverin::app::InventoryRows {

namespace {
QString tr(const char* text, const char* comment = nullptr) {
  // The comment is part of the lookup key in Qt, so changing it loses the existing translation
  // just as changing the text does.
  return QCoreApplication::translate("InventorySection", text, comment);
}
QString yes() { return tr("Yes", "Something found in a file, such as a text layer or scripts"); }
}  // namespace

// Several subtypes share a label on purpose, and `rows` adds their counts together. An unlisted
// subtype keeps its own name: "Caret" gives "Caret annotations".
QString annotationLabel(const std::string& s) {
  if (s == "Widget") return tr("Form controls");
  if (s == "Link") return tr("Links");
  if (s == "Text" || s == "Popup") return tr("Comments");
  if (s == "FreeText") return tr("Text boxes");
  if (s == "Highlight" || s == "Underline" || s == "StrikeOut" || s == "Squiggly") return tr("Text markup");
  if (s == "Ink") return tr("Drawings");
  if (s == "Stamp") return tr("Stamps");
  if (s == "Square" || s == "Circle" || s == "Line" || s == "Polygon" || s == "PolyLine") return tr("Shapes");
  if (s == "FileAttachment") return tr("Attached files in comments");
  if (s == "Redact") return tr("Redaction marks not yet applied");
  if (s == "Sound" || s == "Movie" || s == "Screen" || s == "RichMedia") return tr("Media");
  return tr("%1 annotations").arg(QString::fromStdString(s));
}

// The names are lower case because they stand inside a list; `propertyList` raises the first
// letter. Unlisted keys come back exactly as the file spells them.
QString plainName(const std::string& key) {
  if (key == "Title") return tr("title");
  if (key == "Author") return tr("author");
  if (key == "Subject") return tr("subject");
  if (key == "Keywords") return tr("keywords");
  if (key == "Creator") return tr("the app that made it");
  if (key == "Producer") return tr("the app that saved it");
  if (key == "CreationDate") return tr("when it was made");
  if (key == "ModDate") return tr("when it was changed");
  return QString::fromStdString(key);
}

QString propertyList(const QStringList& names) {
  // Without a language preference (the C locale) the interface is English, so is the list.
  const QLocale locale = QLocale().language() == QLocale::C ? QLocale(QLocale::English) : QLocale();
  // The locale supplies the separators and the final "and", so the names must not be joined by
  // hand.
  QString joined = locale.createSeparatedList(names);
  // Only the first character changes, so English "title and author" becomes "Title and author". An
  // empty list stays empty.
  if (!joined.isEmpty()) joined.replace(0, 1, joined.left(1).toUpper());
  return joined;
}

// The order of the blocks below is the order of the rows on screen.
std::vector<Row> rows(const kit::InventoryRecord& r) {
  std::vector<Row> out;
  const auto number = [](std::int64_t n) { return QString::number(n); };
  if (r.hasTextLayer) out.push_back({tr("Selectable text"), yes()});
  // A count that is not known is treated like zero and gives no row. Passing this test also means
  // the optional holds a value, which the dereference below relies on.
  if (r.invisibleTextRuns.value_or(0) >= 1)
    out.push_back({tr("Invisible text"), Plural::format(tr("{0, plural, one {# passage} other {# passages}}"),
                                                        {static_cast<long long>(*r.invisibleTextRuns)})});
  // The number is an estimate, so the text gives it as an upper limit.
  if (r.estimatedRevisions.value_or(0) >= 1)
    out.push_back({tr("Earlier saved versions"), tr("Up to %1").arg(*r.estimatedRevisions)});
  if (!r.infoKeys.empty()) {
    QStringList names;
    for (const auto& key : r.infoKeys) names << plainName(key);
    out.push_back({tr("Document properties"), propertyList(names)});
  }
  if (r.hasXMP) out.push_back({tr("Extra metadata (XMP)"), yes()});
  if (r.attachments >= 1) out.push_back({tr("Attached files"), number(r.attachments)});
  std::map<QString, std::int64_t> annotations;  // sorted by plain comparison of the labels
  // Counts add up per label: 2 "Text" and 3 "Popup" annotations make one "Comments" row with 5.
  // The keys are translated labels, so the order of these rows can differ between languages.
  for (const auto& [subtype, count] : r.annotationsBySubtype) annotations[annotationLabel(subtype)] += count;
  for (const auto& [label, total] : annotations) out.push_back({label, number(total)});
  // Five fields with two filled read "5, 2 filled in"; with none filled, "5, all empty".
  if (r.formFields >= 1)
    out.push_back({tr("Form fields"), r.formFieldsWithValues != 0
                                          ? tr("%1, %2 filled in").arg(r.formFields).arg(r.formFieldsWithValues)
                                          : tr("%1, all empty").arg(r.formFields)});
  if (r.hiddenLayers >= 1) out.push_back({tr("Hidden layers"), number(r.hiddenLayers)});
  if (r.hasJavaScript) out.push_back({tr("Scripts"), yes()});
  // The value counts pages, not the pieces of content found on them.
  if (r.pagesWithContentOutsideCropBox >= 1)
    out.push_back(
        {tr("Content past the page edge"), Plural::format(tr("{0, plural, one {# page} other {# pages}}"),
                                                          {static_cast<long long>(r.pagesWithContentOutsideCropBox)})});
  if (!r.imageMetadataKinds.empty()) {
    QStringList kinds;
    // The kinds are shown as recorded, without translation, and joined by a plain comma in every
    // language.
    for (const auto& kind : r.imageMetadataKinds) kinds << QString::fromStdString(kind);
    out.push_back({tr("Image metadata"), kinds.join(QStringLiteral(", "))});
  }
  return out;
}

}  // namespace calverin::app::InventoryRows
