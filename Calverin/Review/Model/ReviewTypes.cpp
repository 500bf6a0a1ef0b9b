/*
 * Gives the review's enums their text and supplies two small helpers, the order of the value list
 * and the box around a find result. The rawValue overloads return fixed strings spelled like the
 * enumerators, while the title overloads ask Qt's translation on every call, so a title follows
 * the translators installed at that moment. Nothing here keeps state.
 */
#include "Review/Model/ReviewTypes.h"

#include <QCoreApplication>

namespace calverin::app {

// The view points at a string literal, so callers may keep it for the whole run. The switch has no
// default, which lets a compiler warn about an enumerator added without a name; the return after
// it catches a value outside the enum.
std::string_view rawValue(Tool tool) noexcept {
  switch (tool) {
    case Tool::select:
      return "select";
    case Tool::markText:
      return "markText";
    case Tool::markArea:
      return "markArea";
  }
  return "select";
}

std::string_view rawValue(Sheet sheet) noexcept {
  switch (sheet) {
    case Sheet::finish:
      return "finish";
    case Sheet::markPages:
      return "markPages";
    case Sheet::goToPage:
      return "goToPage";
  }
  return "finish";
}

std::string_view rawValue(WorkbenchTab tab) noexcept {
  switch (tab) {
    case WorkbenchTab::overview:
      return "overview";
    case WorkbenchTab::values:
      return "values";
    case WorkbenchTab::find:
      return "find";
    case WorkbenchTab::rules:
      return "rules";
    case WorkbenchTab::file:
      return "file";
  }
  return "overview";
}

std::string_view rawValue(ValuesFilter filter) noexcept {
  switch (filter) {
    case ValuesFilter::all:
      return "all";
    case ValuesFilter::toReview:
      return "toReview";
    case ValuesFilter::lowConfidence:
      return "lowConfidence";
    case ValuesFilter::redacted:
      return "redacted";
    case ValuesFilter::left:
      return "left";
  }
  return "all";
}

QString title(WorkbenchTab tab) {
  switch (tab) {
    case WorkbenchTab::overview:
      return QCoreApplication::translate("WorkbenchTab", "Overview", "A workbench tab");
    case WorkbenchTab::values:
      return QCoreApplication::translate("WorkbenchTab", "Values", "A workbench tab");
    case WorkbenchTab::find:
      return QCoreApplication::translate("WorkbenchTab", "Find", "A workbench tab");
    case WorkbenchTab::rules:
      return QCoreApplication::translate("WorkbenchTab", "Rules", "A workbench tab");
    case WorkbenchTab::file:
      return QCoreApplication::translate("WorkbenchTab", "File", "A workbench tab: what is in the file");
  }
  // Unlike rawValue, a value outside the enum gives a null QString here, not the first tab's text.
  return {};
}

QString title(ValuesFilter filter) {
  switch (filter) {
    case ValuesFilter::all:
      return QCoreApplication::translate("ValuesFilter", "All", "Filter: every value");
    case ValuesFilter::toReview:
      return QCoreApplication::translate("ValuesFilter", "To Review", "Filter: values still to decide");
    case ValuesFilter::lowConfidence:
      return QCoreApplication::translate("ValuesFilter", "Low Confidence",
                                         "Filter: values with findings the detectors were not sure of");
    case ValuesFilter::redacted:
      return QCoreApplication::translate("ValuesFilter", "Redacted", "Filter: values redacted");
    case ValuesFilter::left:
      return QCoreApplication::translate("ValuesFilter", "Left", "Filter: values left visible");
  }
  return {};
}

// A value with 5 occurrences comes before one with 3; at 3 each, "Adams" comes before "Baker".
// Equal count and label put neither first, as std::sort requires of its comparison.
bool ValueGroup::sortsBefore(const ValueGroup& a, const ValueGroup& b) {
  if (a.occurrences.size() != b.occurrences.size()) return a.occurrences.size() > b.occurrences.size();
  return a.label < b.label;
}

detect::Rect Match::bounds() const {
  if (boxes.empty()) return {};
  // Starts from the first box, not from an empty Rect, whose origin could stretch the result to
  // the page's corner.
  detect::Rect united = boxes.front();
  for (const auto& box : boxes) united = united.united(box);
  return united;
}

}  // namespace calverin::app
