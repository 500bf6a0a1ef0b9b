/*
 * Builds, on first use, the set of allowed XML namespace names and hands out a read-only reference
 * to it. A helper joins a shared base with each tail, and the builder calls it group by group:
 * Office Open XML, Dublin Core, W3C, Microsoft extensions, and OpenDocument with its extensions.
 * The set orders and compares whole strings, so each character of a name, down to a final slash or
 * a version number, takes part in a match.
 */
#include "duzadezi/XML/Namespaces.h"

#include <initializer_list>

namespace duzadezi::NS {

namespace {

// Joins `base` and each tail with nothing in between, so the base must bring its own separator:
// one ending in `microsoft-com:` with the tail `office:word` gives a name ending in
// `microsoft-com:office:word`. A name added twice leaves one entry.
void add(std::set<std::string, std::less<>>& into, std::string_view base,
         std::initializer_list<std::string_view> tails) {
  for (std::string_view t : tails) into.insert(std::string(base) + std::string(t));
}

std::set<std::string, std::less<>> makeAllowlist() {
  std::set<std::string, std::less<>> s;
  const std::string_view ooxml = "http://schemas.openxmlformats.org/";
  add(s, ooxml, {"package/2006/content-types", "package/2006/relationships", "package/2006/metadata/core-properties"});
  // The final slash belongs to these three names; without it an exact lookup would miss them.
  add(s, "http://purl.org/", {"dc/elements/1.1/", "dc/terms/", "dc/dcmitype/"});
  // The last two are the names that the prefixes `xml` and `xmlns` are bound to by definition,
  // without a declaration in the document.
  add(s, "http://www.w3.org/", {"2001/XMLSchema-instance", "XML/1998/namespace", "2000/xmlns/"});
  add(s, ooxml,
      {"officeDocument/2006/relationships",
       "wordprocessingml/2006/main",
       "spreadsheetml/2006/main",
       "markup-compatibility/2006",
       "drawingml/2006/main",
       "drawingml/2006/picture",
       "drawingml/2006/chart",
       "drawingml/2006/wordprocessingDrawing",
       "officeDocument/2006/extended-properties",
       "officeDocument/2006/custom-properties",
       "officeDocument/2006/docPropsVTypes",
       "drawingml/2006/chartDrawing",
       "drawingml/2006/diagram",
       "drawingml/2006/spreadsheetDrawing",
       "drawingml/2006/lockedCanvas",
       "drawingml/2006/compatibility",
       "officeDocument/2006/math",
       "officeDocument/2006/sharedTypes",
       "officeDocument/2006/bibliography",
       "schemaLibrary/2006/main"});
  add(s, "urn:schemas-microsoft-com:", {"vml", "office:office", "office:excel", "office:word", "office:powerpoint"});
  // Year and revision are part of each identifier, so an entry admits that one alone:
  // `2016/revision3` does not cover `2016/revision5`, which has its own line.
  add(s, "http://schemas.microsoft.com/",
      {"office/word/2006/wordml",
       "office/word/2010/wordml",
       "office/word/2012/wordml",
       "office/word/2015/wordml/symex",
       "office/word/2016/wordml/cid",
       "office/word/2018/wordml",
       "office/word/2018/wordml/cex",
       "office/spreadsheetml/2018/threadedcomments",
       "office/word/2020/wordml/sdtdatahash",
       "office/word/2023/wordml/word16du",
       "office/word/2024/wordml/sdtformatlock",
       "office/word/2010/wordprocessingDrawing",
       "office/word/2010/wordprocessingGroup",
       "office/word/2010/wordprocessingShape",
       "office/word/2010/wordprocessingCanvas",
       "office/word/2010/wordprocessingInk",
       "office/drawing/2010/main",
       "office/drawing/2014/main",
       "office/drawing/2016/11/main",
       "office/drawing/2017/decorative",
       "office/drawing/2018/hyperlinkcolor",
       "office/drawing/2007/8/2/chart",
       "office/drawing/2012/chart",
       "office/drawing/2014/chart",
       "office/drawing/2017/03/chart",
       "office/drawing/2014/chartex",
       "office/drawing/2010/chartDrawing",
       "office/thememl/2012/main",
       "office/excel/2006/main",
       "office/spreadsheetml/2009/9/main",
       "office/spreadsheetml/2009/9/ac",
       "office/spreadsheetml/2010/11/main",
       "office/spreadsheetml/2010/11/ac",
       "office/spreadsheetml/2014/revision",
       "office/spreadsheetml/2015/revision",
       "office/spreadsheetml/2016/revision3",
       "office/spreadsheetml/2016/revision5",
       "office/spreadsheetml/2016/revision6",
       "office/spreadsheetml/2016/revision9",
       "office/spreadsheetml/2016/revision10",
       "office/spreadsheetml/2016/revision16",
       "office/spreadsheetml/2018/calcfeatures",
       "office/spreadsheetml/2017/dynamicarray",
       "office/spreadsheetml/2015/02/main",
       "office/spreadsheetml/2015/revision2",
       "office/spreadsheetml/2017/revision16",
       "office/spreadsheetml/2016/pivotdefaultlayout",
       "office/spreadsheetml/2021/extlinks2021",
       "office/drawing/2015/06/chart",
       "office/2019/extlst"});
  // The version closes each name; `of` carries 1.2 where the others carry 1.0.
  add(s, "urn:oasis:names:tc:opendocument:xmlns:",
      {"office:1.0", "style:1.0", "text:1.0", "table:1.0", "drawing:1.0", "xsl-fo-compatible:1.0", "meta:1.0",
       "manifest:1.0", "config:1.0", "datastyle:1.0", "svg-compatible:1.0", "chart:1.0", "dr3d:1.0", "form:1.0",
       "script:1.0", "presentation:1.0", "animation:1.0", "smil-compatible:1.0", "of:1.2"});
  // The `#` of `data-view#` and the slash of `css3-text/` are part of the names, though their
  // neighbours end without one.
  add(s, "http://www.w3.org/",
      {"1999/xlink", "1998/Math/MathML", "2001/xml-events", "1999/xhtml", "2003/g/data-view#", "TR/css3-text/",
       "2002/xforms", "2001/XMLSchema"});
  add(s, "http://openoffice.org/",
      {"2009/office", "2004/office", "2004/writer", "2004/calc", "2005/report", "2009/table", "2010/chart",
       "2009/draw"});
  add(s, "urn:org:documentfoundation:names:experimental:", {"office:xmlns:loext:1.0", "calc:xmlns:calcext:1.0"});
  add(s, "urn:openoffice:names:experimental:", {"ooo-ms-interop:xmlns:field:1.0", "ooxml-odf-interop:xmlns:form:1.0"});
  return s;
}

}  // namespace

const std::set<std::string, std::less<>>& allowlist() {
  // Built by the first call and kept until the program ends; concurrent first calls wait for that
  // one build. Callers may therefore hold on to the reference, and read the const set from several
  // threads without a lock.
  static const std::set<std::string, std::less<>> list = makeAllowlist();
  return list;
}

}  // namespace duzadezi::NS
