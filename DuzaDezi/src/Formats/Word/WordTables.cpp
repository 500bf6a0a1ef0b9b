/*
 * Supplies the fixed names and rules against which the Word code tests elements, fields and
 * relationship types. The accessors hand out const references to static objects, so callers share
 * one copy and cannot change it. The sets are used only for membership, whereas partRules() is a
 * list whose order has meaning.
 */
#include "duzadezi/Formats/OOXML/OOXMLNames.h"
#include "duzadezi/Formats/Word/Word.h"

namespace duzadezi::Word {

// Function-local statics: built once, safely, on first use from any thread.

const NameSet& trackedContainers() {
  static const NameSet s{"ins", "del", "moveFrom", "moveTo"};
  return s;
}

// Each records the properties from before a formatting change, so it holds no inserted or deleted
// text.
const NameSet& propertyChanges() {
  static const NameSet s{"rPrChange",  "pPrChange",     "sectPrChange",  "tblPrChange",    "trPrChange",
                         "tcPrChange", "tblGridChange", "tblPrExChange", "numberingChange"};
  return s;
}

const NameSet& cellChanges() {
  static const NameSet s{"cellIns", "cellDel", "cellMerge"};
  return s;
}

// Markers come in start and end pairs around a range; a change to one has to keep its partner in
// step. They are not among the names inspection counts as tracked changes.
const NameSet& rangeMarkers() {
  static const NameSet s{"moveFromRangeStart",
                         "moveFromRangeEnd",
                         "moveToRangeStart",
                         "moveToRangeEnd",
                         "customXmlInsRangeStart",
                         "customXmlInsRangeEnd",
                         "customXmlDelRangeStart",
                         "customXmlDelRangeEnd",
                         "customXmlMoveFromRangeStart",
                         "customXmlMoveFromRangeEnd",
                         "customXmlMoveToRangeStart",
                         "customXmlMoveToRangeEnd"};
  return s;
}

// The first two bracket the commented text; commentReference is the anchor that inspection counts
// for W-5.
const NameSet& commentMarkers() {
  static const NameSet s{"commentRangeStart", "commentRangeEnd", "commentReference"};
  return s;
}

// Holds full relationship types, since parts compares them with rel.type. The main document is not
// covered here; parts adds it itself.
const NameSet& storyTypes() {
  static const NameSet s{ooxml::relType("header"), ooxml::relType("footer"), ooxml::relType("footnotes"),
                         ooxml::relType("endnotes")};
  return s;
}

// Wider than what runText collects, which is the content of t alone.
const NameSet& textChildren() {
  static const NameSet s{"t", "tab", "br", "cr", "sym", "noBreakHyphen", "softHyphen"};
  return s;
}

const NameSet& revealingFields() {
  static const NameSet s{"AUTHOR",      "FILENAME",    "USERNAME", "USERINITIALS", "USERADDRESS",
                         "LASTSAVEDBY", "DOCPROPERTY", "TEMPLATE", "INCLUDETEXT",  "INCLUDEPICTURE",
                         "LINK",        "DDE",         "DDEAUTO"};
  return s;
}

// One of these in a control's sdtPr is enough for boundControls to select it.
const NameSet& controlBindings() {
  static const NameSet s{"tag", "alias", "placeholder", "showingPlcHdr", "dataBinding"};
  return s;
}

// Names looked up beneath mailMerge in the settings, where the val attribute holds the text to
// report.
const NameSet& mailMergeSourceFields() {
  static const NameSet s{"connectString", "query", "udl", "table"};
  return s;
}

bool isMailMergeSourceType(std::string_view type) {
  return type == ooxml::relType("mailMergeSource") || type == ooxml::relType("mailMergeHeaderSource") ||
         type == ooxml::relType("recipientData");
}

// Rows are addressed by index: commentParts reads 0 to 3, and inspect branches on 0 and 4 to 7.
// Inserting a rule in the middle shifts those meanings. A rule appended at the end would be row 8,
// for which inspect has no branch, so it would add no finding.
const std::vector<PartRule>& partRules() {
  static const std::vector<PartRule> rules{
      {ooxml::relType("comments"), "W-5", "Comments", Risk::high},
      {"http://schemas.microsoft.com/office/2011/relationships/commentsExtended", "W-5", "Comments", Risk::high},
      {"http://schemas.microsoft.com/office/2016/09/relationships/commentsIds", "W-5", "Comments", Risk::high},
      {"http://schemas.microsoft.com/office/2018/08/relationships/commentsExtensible", "W-5", "Comments", Risk::high},
      {"http://schemas.microsoft.com/office/2011/relationships/people", "W-6", "Author identities", Risk::high},
      {ooxml::relType("glossaryDocument"), "W-17", "Building blocks and AutoText", Risk::medium},
      {ooxml::relType("customXml"), "W-18", "Custom XML (document-management data)", Risk::medium},
      {"http://schemas.microsoft.com/office/2006/relationships/vbaProject", "W-21", "Macros", Risk::medium},
  };
  return rules;
}

}  // namespace duzadezi::Word
