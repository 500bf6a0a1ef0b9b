/*
 * Sorts the parts of a document package into those that pass, with notes on what may still need
 * handling inside them, and those that are removed under a finding id. OOXML parts are looked up
 * by content type in a table built on first use, while ODF parts are matched by path through a
 * chain of tests. A part that neither scheme knows gets no disposition: its type is absent from
 * the table, or odf returns nullopt, and the caller has to decide what that means.
 */
#include "duzadezi/Model/Allowlist.h"

namespace duzadezi {

// Sets only kind and notes; finding keeps its default, so it carries no meaning for a part that
// passes.
Allowlist::Disposition Allowlist::Disposition::passes(std::vector<std::string> notes) {
  Disposition d;
  d.kind = Kind::passes;
  d.notes = std::move(notes);
  return d;
}

// The counterpart of passes: finding holds the id under which the removal is reported, and notes
// stays at its default.
Allowlist::Disposition Allowlist::Disposition::removed(std::string finding) {
  Disposition d;
  d.kind = Kind::removed;
  d.finding = std::move(finding);
  return d;
}

namespace {

// Fills the table in stages: removed types first, then types that pass with their own notes, then
// three groups of types that share one set of notes. Keys are exact content types, so a spelling
// that differs in case or carries a parameter would not match.
std::map<std::string, Allowlist::Disposition, std::less<>> makeOOXML() {
  using D = Allowlist::Disposition;
  // The transparent comparator std::less<> lets callers look up a string_view or a literal without
  // first building a std::string.
  std::map<std::string, D, std::less<>> t;
  // Pairs of content type and finding id. Several types can share an id when they belong to one
  // feature: the four comment types all map to W-5, so removing any of them is reported under the
  // same finding.
  const std::pair<const char*, const char*> removed[] = {
      {"application/vnd.openxmlformats-officedocument.custom-properties+xml", "W-3"},
      {"application/vnd.openxmlformats-package.digital-signature-origin", "PKG-5"},
      {"application/vnd.openxmlformats-package.digital-signature-xmlsignature+xml", "PKG-5"},
      {"application/vnd.openxmlformats-officedocument.customXmlProperties+xml", "W-18"},
      {"application/vnd.ms-office.vbaProject", "W-21"},
      {"application/vnd.ms-word.vbaData+xml", "W-21"},
      {"application/vnd.openxmlformats-officedocument.wordprocessingml.comments+xml", "W-5"},
      {"application/vnd.openxmlformats-officedocument.wordprocessingml.commentsExtended+xml", "W-5"},
      {"application/vnd.openxmlformats-officedocument.wordprocessingml.commentsIds+xml", "W-5"},
      {"application/vnd.openxmlformats-officedocument.wordprocessingml.commentsExtensible+xml", "W-5"},
      {"application/vnd.openxmlformats-officedocument.wordprocessingml.people+xml", "W-6"},
      {"application/vnd.openxmlformats-officedocument.wordprocessingml.document.glossary+xml", "W-17"},
      {"application/vnd.openxmlformats-officedocument.spreadsheetml.calcChain+xml", "X-4"},
      {"application/vnd.openxmlformats-officedocument.spreadsheetml.comments+xml", "X-2"},
      {"application/vnd.ms-excel.threadedcomments+xml", "X-3"},
      {"application/vnd.ms-excel.person+xml", "X-3"},
      {"application/vnd.openxmlformats-officedocument.spreadsheetml.pivotTable+xml", "X-8"},
      {"application/vnd.openxmlformats-officedocument.spreadsheetml.pivotCacheDefinition+xml", "X-8"},
      {"application/vnd.openxmlformats-officedocument.spreadsheetml.pivotCacheRecords+xml", "X-8"},
      {"application/vnd.ms-excel.slicer+xml", "X-23"},
      {"application/vnd.ms-excel.slicerCache+xml", "X-23"},
      {"application/vnd.ms-excel.timeline+xml", "X-23"},
      {"application/vnd.ms-excel.timelineCache+xml", "X-23"},
      {"application/vnd.openxmlformats-officedocument.spreadsheetml.externalLink+xml", "X-9"},
      {"application/vnd.openxmlformats-officedocument.spreadsheetml.connections+xml", "X-11"},
      {"application/vnd.openxmlformats-officedocument.spreadsheetml.queryTable+xml", "X-11"},
      {"application/vnd.openxmlformats-officedocument.spreadsheetml.printerSettings", "X-18"},
      {"application/vnd.openxmlformats-officedocument.spreadsheetml.revisionHeaders+xml", "X-16"},
      {"application/vnd.openxmlformats-officedocument.spreadsheetml.revisionLog+xml", "X-16"},
      {"application/vnd.openxmlformats-officedocument.spreadsheetml.userNames+xml", "X-16"},
  };
  // emplace does not overwrite an existing key. Because the removed types go in first, a type that
  // was also added to a later list would stay removed; adding it there is not enough to let it
  // pass.
  for (const auto& [type, finding] : removed) t.emplace(type, D::removed(finding));

  // Types that stay in the package. The notes name the findings that can still apply inside the
  // part, so worksheet+xml lists X-5 for hidden rows and columns; a note starting with "none"
  // records that no finding is tied to the type. Moving a type here from the list above means
  // deleting it there too.
  const std::vector<std::pair<const char*, std::vector<std::string>>> passes = {
      {"application/vnd.openxmlformats-package.relationships+xml", {"external targets: W-10, W-12, X-9"}},
      {"application/vnd.openxmlformats-package.core-properties+xml", {"people and dates: W-1"}},
      {"application/vnd.openxmlformats-officedocument.extended-properties+xml",
       {"company, manager, template, sheet names: W-2, X-1"}},
      {"application/vnd.openxmlformats-officedocument.theme+xml", {"none: colours and fonts"}},
      {"application/vnd.openxmlformats-officedocument.themeOverride+xml", {"none"}},
      {"application/vnd.openxmlformats-officedocument.drawingml.chart+xml",
       {"embedded workbook: W-14", "references to removed sheets: X-4"}},
      {"application/vnd.ms-office.chartstyle+xml", {"none: styling"}},
      {"application/vnd.ms-office.chartcolorstyle+xml", {"none: styling"}},
      {"application/vnd.openxmlformats-officedocument.drawingml.chartshapes+xml", {"visible text only"}},
      {"application/vnd.openxmlformats-officedocument.drawingml.diagramData+xml", {"visible text only"}},
      {"application/vnd.openxmlformats-officedocument.drawingml.diagramLayout+xml", {"none: layout"}},
      {"application/vnd.openxmlformats-officedocument.drawingml.diagramStyle+xml", {"none: styling"}},
      {"application/vnd.openxmlformats-officedocument.drawingml.diagramColors+xml", {"none: styling"}},
      {"application/vnd.ms-office.drawingml.diagramDrawing+xml", {"visible text only"}},
      {"application/vnd.openxmlformats-officedocument.obfuscatedFont", {"none: embedded fonts"}},
      {"application/vnd.openxmlformats-officedocument.vmlDrawing", {"notes: X-2"}},
      {"application/vnd.openxmlformats-officedocument.drawing+xml", {"visible drawings"}},
      {"application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml",
       {"hidden character styles: W-8", "rsids: W-7", "style changes: W-4"}},
      {"application/vnd.ms-word.stylesWithEffects+xml", {"as styles"}},
      {"application/vnd.openxmlformats-officedocument.wordprocessingml.settings+xml",
       {"rsids: W-7", "template: W-10", "document variables: W-11", "privacy flags: W-24"}},
      {"application/vnd.openxmlformats-officedocument.wordprocessingml.webSettings+xml", {"none"}},
      {"application/vnd.openxmlformats-officedocument.wordprocessingml.fontTable+xml", {"embedded fonts: none hidden"}},
      {"application/vnd.openxmlformats-officedocument.wordprocessingml.numbering+xml",
       {"numbering changes: W-4", "rsids: W-7"}},
      {"application/vnd.openxmlformats-officedocument.wordprocessingml.footnotes+xml",
       {"story rules: W-4, W-5, W-7, W-8"}},
      {"application/vnd.openxmlformats-officedocument.wordprocessingml.endnotes+xml",
       {"story rules: W-4, W-5, W-7, W-8"}},
      {"application/vnd.openxmlformats-officedocument.wordprocessingml.header+xml",
       {"story rules: W-4, W-5, W-7, W-8"}},
      {"application/vnd.openxmlformats-officedocument.wordprocessingml.footer+xml",
       {"story rules: W-4, W-5, W-7, W-8"}},
      {"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml",
       {"hidden rows and columns: X-5", "notes: X-2", "printer settings: X-18", "custom views: X-17",
        "formulas into removed data: X-4, X-9"}},
      {"application/vnd.openxmlformats-officedocument.spreadsheetml.chartsheet+xml", {"printer settings: X-18"}},
      {"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml", {"orphaned strings: X-13"}},
      {"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml",
       {"hidden-value formats: X-7 (flagged)"}},
      {"application/vnd.openxmlformats-officedocument.spreadsheetml.table+xml", {"visible headers only"}},
      {"application/vnd.openxmlformats-officedocument.spreadsheetml.sheetMetadata+xml", {"none: dynamic-array flags"}},
      {"application/vnd.openxmlformats-officedocument.spreadsheetml.volatileDependencies+xml", {"none"}},
  };
  // The binding is a const reference, so passes receives its own copy of the notes.
  for (const auto& [type, notes] : passes) t.emplace(type, D::passes(notes));

  // Matching is exact, so variant spellings such as image/jpeg and image/jpg, or image/x-emf and
  // image/emf, need an entry apiece. An image type not listed here, image/svg+xml for one, gets no
  // entry in the table.
  for (const char* type : {"image/png", "image/jpeg", "image/jpg", "image/gif", "image/tiff", "image/bmp",
                           "image/x-emf", "image/x-wmf", "image/emf", "image/wmf"})
    t.emplace(type, D::passes({"metadata: W-15", "cropped-away pixels: W-16"}));
  // The main part of a Word file has a different content type for documents, templates and their
  // macro-enabled forms. The macro-enabled types pass here like the others; the macros themselves
  // sit in separate vbaProject and vbaData parts, which are removed under W-21.
  for (const char* type : {"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml",
                           "application/vnd.openxmlformats-officedocument.wordprocessingml.template.main+xml",
                           "application/vnd.ms-word.document.macroEnabled.main+xml",
                           "application/vnd.ms-word.template.macroEnabledTemplate.main+xml"})
    t.emplace(type, D::passes({"story rules: W-4, W-5, W-7, W-8, W-12, W-14, W-16, W-18"}));
  // The same four variants for the workbook part. Its notes concern content the workbook part
  // declares or refers to, such as sheets, defined names and pivot caches.
  for (const char* type : {"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml",
                           "application/vnd.openxmlformats-officedocument.spreadsheetml.template.main+xml",
                           "application/vnd.ms-excel.sheet.macroEnabled.main+xml",
                           "application/vnd.ms-excel.template.macroEnabled.main+xml"})
    t.emplace(type, D::passes({"hidden sheets: X-4", "defined names: X-10", "external references: X-9",
                               "custom views: X-17", "pivot caches: X-8"}));
  return t;
}

// substr clamps its length to what is available, so a path shorter than the prefix simply compares
// unequal: "Pic" against "Pictures/" gives false and nothing is thrown.
bool startsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

}  // namespace

// Returns a reference to the shared table, which stays valid until the program ends.
const std::map<std::string, Allowlist::Disposition, std::less<>>& Allowlist::ooxml() {
  // A function-local static is initialised once, on the first call, and the language makes that
  // initialisation thread-safe.
  static const auto table = makeOOXML();
  return table;
}

// ODF packages are judged by the path of the entry, not by content type. Whole names are compared
// first and folder prefixes after them; the tests do not overlap, so their order does not affect
// the result. Comparison is case-sensitive.
std::optional<Allowlist::Disposition> Allowlist::odf(std::string_view path) {
  using D = Disposition;
  if (path == "mimetype") return D::passes({"none"});
  if (path == "META-INF/manifest.xml") return D::passes({"none"});
  // Equality is on the whole path, so only the top-level content.xml matches. "Object
  // 1/content.xml" fails here and falls through to the "Object " prefix, where it is removed under
  // O-9.
  if (path == "content.xml")
    return D::passes({"tracked changes: O-2", "annotations: O-3", "hidden text: O-5", "rsids: O-6",
                      "hidden sheets and cells: S-1, S-2", "pivots: S-5"});
  if (path == "styles.xml") return D::passes({"annotations: O-3", "rsids: O-6"});
  if (path == "meta.xml") return D::passes({"people, dates, template: O-1"});
  if (path == "settings.xml") return D::passes({"printer: O-7"});
  // From here to layout-cache the entries are removed whole instead of being passed on with notes.
  if (path == "manifest.rdf") return D::removed("O-13");
  if (path == "VersionList.xml") return D::removed("O-4");
  if (path == "layout-cache") return D::removed("O-7");
  // Pictures stay, since the visible document uses them, but they carry a note about metadata. The
  // thumbnails in the next test are removed instead.
  if (startsWith(path, "Pictures/")) return D::passes({"metadata: O-10"});
  if (startsWith(path, "Thumbnails/")) return D::removed("O-8");
  // Shares O-4 with VersionList.xml, so the list of versions and the stored versions go together.
  if (startsWith(path, "Versions/")) return D::removed("O-4");
  // The trailing space in "Object " matters: it matches "Object 1/" but not "ObjectReplacements/",
  // which therefore needs its own test.
  if (startsWith(path, "Object ") || startsWith(path, "ObjectReplacements/")) return D::removed("O-9");
  if (startsWith(path, "Basic/") || startsWith(path, "Scripts/")) return D::removed("O-11");
  // Matches META-INF/documentsignatures.xml, for example. Other META-INF entries, apart from the
  // manifest handled above, fall through to nullopt.
  if (startsWith(path, "META-INF/") && path.find("signatures") != std::string_view::npos) return D::removed("PKG-5");
  // An unknown path is neither passed nor removed here. Keep this distinct from a pass, so that a
  // new kind of entry is not let through unnoticed.
  return std::nullopt;
}

}  // namespace duzadezi
