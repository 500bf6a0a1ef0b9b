// Inspection of an OpenDocument package: everything in it that can carry
// information a reader may not see, recorded in the Inventory. Only reads.

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "ODFNames.h"
#include "duzadezi/Formats/Images/Images.h"
#include "duzadezi/XML/NamespaceFilter.h"
#include "duzadezi/Formats/ODF/OpenDocumentRules.h"
#include "duzadezi/Formats/IWork/IWork.h"
#include "duzadezi/Formats/ODF/ODF.h"
#include "duzadezi/Formats/Images/SVG.h"
#include "duzadezi/Model/Allowlist.h"
#include "duzadezi/XML/NamespaceFilterRun.h"
#include "duzadezi/Package/Workspace.h"
#include "duzadezi/Package/XMLParts.h"
#include "duzadezi/XML/Cancellation.h"
#include "XML/DepthFirst.h"
#include "calverin/platform/Crypto.h"
#include "calverin/platform/Text.h"

namespace duzadezi::ODF {

using namespace names;

// Reads the bytes twice, as single characters and then as pairs with a zero second byte, the form
// ASCII text takes in little-endian UTF-16. The bytes 41 00 42 00 43 00 44 00 give four runs of
// length 1 in the first pass, all dropped, and "ABCD" in the second. Runs shorter than four are
// discarded as likely chance.
std::vector<std::string> printableRuns(const std::vector<std::uint8_t>& bytes) {
  std::vector<std::string> out;
  auto printable = [](std::uint8_t c) { return c >= 0x20 && c <= 0x7E; };
  std::string run;
  for (std::uint8_t b : bytes) {
    if (printable(b)) {
      run += static_cast<char>(b);
    } else {
      if (run.size() >= 4) out.push_back(run);
      run.clear();
    }
  }
  // A run that reaches the last byte has no unprintable byte after it to close it.
  if (run.size() >= 4) out.push_back(run);
  // Otherwise the tail of the first pass would be joined to the first run of the second.
  run.clear();
  // Steps over pairs from offset 0. Writing i + 1 < size keeps an odd last byte out and does not
  // wrap around on empty input.
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    if (printable(bytes[i]) && bytes[i + 1] == 0) {
      run += static_cast<char>(bytes[i]);
    } else {
      if (run.size() >= 4) out.push_back(run);
      run.clear();
    }
  }
  if (run.size() >= 4) out.push_back(run);
  return out;
}

// Keyed by the finding id an allowlist disposition carries. The table is built on the first call
// and lives until the program ends, so the reference stays valid. An id absent from it gets the
// general title set in inspectParts().
const std::map<std::string, RemovedTitle, std::less<>>& removedTitles() {
  static const std::map<std::string, RemovedTitle, std::less<>> table{
      {"O-4", {"Stored earlier versions of the document", Risk::high}},
      {"O-7", {"Layout cache", Risk::low}},
      {"O-8", {"Thumbnail of the first page", Risk::medium}},
      {"O-9", {"Embedded objects", Risk::high}},
      {"O-11", {"Macros and scripts", Risk::medium}},
      {"O-13", {"Descriptive metadata (RDF)", Risk::low}},
      {"PKG-5", {"Digital signatures", Risk::low}},
  };
  return table;
}

namespace {

constexpr const char* notExaminedPicture = "picture metadata in this format is not examined";
// Shared by inspectParts() and inspectPictures(), so that PKG-8 carries one title wherever it is
// found.
constexpr const char* markupTitle = "Markup from other software (add-ins, document systems)";

bool partEndsWith(std::string_view s, std::string_view p) {
  // The size is tested first, since the subtraction would wrap around for a string shorter than
  // the suffix.
  return s.size() >= p.size() && s.substr(s.size() - p.size()) == p;
}
// substr() cuts the length to what is there, so a string shorter than the prefix simply compares
// unequal.
bool partStartsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// Every text node, comment and attribute value of a document, in order.
std::vector<std::string> textsAndAttributes(const XMLDocument& document) {
  std::vector<std::string> out;
  // The visitor returns the children to descend into, or nullopt for a node without any to visit.
  // An element's attribute values therefore come before the text inside it.
  walkDepthFirst(document.node().eachChild(), [&](const XMLNode& n) -> std::optional<XMLWalk<XMLNode>> {
    switch (n.kind()) {
      case XMLNodeKind::text:
      case XMLNodeKind::comment:
        out.push_back(n.stringValue());
        break;
      case XMLNodeKind::processingInstruction:
        out.push_back(NamespaceFilter::text(n));
        break;
      case XMLNodeKind::element:
        for (const auto& a : n.asElement()->attributes()) out.push_back(a.value());
        return n.eachChild();
      default:
        break;
    }
    return std::nullopt;
  });
  return out;
}

// Sorts each part into one case: known but unlisted, unknown, known and to be removed, or passing.
// The first three correspond to what sweepParts() drops; only the last is searched for foreign
// markup.
void inspectParts(Workspace& workspace, Inventory& inventory, const std::set<std::string>& listed) {
  const auto names = workspace.package.partNames;
  for (const auto& name : names) {
    if (name == "mimetype" || name == "META-INF/manifest.xml") continue;
    auto disposition = Allowlist::odf(name);
    // Only a part that would otherwise pass is reported as unlisted. One that is unknown or to be
    // removed falls through to its own, more telling finding.
    if (!listed.count(name) && disposition && disposition->isPasses()) {
      inventory.add("PKG-3", "Parts nothing refers to", Risk::medium, 1, name);
      continue;
    }
    if (!disposition) {
      // Recorded twice on purpose: as a gap in what was examined, and as a finding with its own
      // risk.
      inventory.coverage.unknown.push_back({name, "not a part Calverin recognises"});
      inventory.add("PKG-4", "Parts Calverin does not recognise", Risk::medium, 1, name);
      continue;
    }
    if (!disposition->isPasses()) {
      const std::string& id = disposition->finding;
      // The fallback for an id that removedTitles() does not hold.
      RemovedTitle title{"Removed content", Risk::medium};
      if (auto it = removedTitles().find(id); it != removedTitles().end()) title = it->second;
      std::vector<std::string> evidence;
      const std::string low = lowered(name);
      // The suffix is tested on the lowered name, so "A.XML" counts as XML, while the part is
      // fetched under its real name.
      if (partEndsWith(low, ".xml") || partEndsWith(low, ".rels") || partEndsWith(low, ".vml") ||
          partEndsWith(low, ".rdf")) {
        try {
          // A cancellation has to reach the caller. Any other failure costs only the evidence: the
          // part is still reported below, because it will be removed whether or not it can be
          // read.
          if (auto document = workspace.xml(name)) evidence = textsAndAttributes(*document);
        } catch (const CancellationError&) {
          throw;
        } catch (...) {
          evidence.clear();
        }
      } else if (auto bytes = workspace.data(name)) {
        std::optional<std::vector<Images::Bytes>> chunks;
        // For a thumbnail only the chunks that can carry text are searched, so that compressed
        // pixels do not yield chance runs. If no chunk list comes back, the whole part is
        // searched.
        if (id == "O-8") chunks = Images::removedPNGChunks(*bytes);
        if (chunks) {
          for (const auto& chunk : *chunks)
            for (auto& run : printableRuns(chunk)) evidence.push_back(std::move(run));
        } else {
          evidence = printableRuns(*bytes);
        }
      }
      inventory.add(id, title.title, title.risk, 1, name, evidence);
      continue;
    }
    inventory.coverage.examined.push_back(name);
    if (!partEndsWith(name, ".xml")) continue;
    std::optional<XMLDocument> document;
    try {
      document = workspace.xml(name);
    } catch (const CancellationError&) {
      throw;
    } catch (...) {
      continue;
    }
    if (!document) continue;
    auto root = document->rootElement();
    if (!root) continue;
    const std::string ns = root->uri().value_or("");
    // The same test as in sweepParts(), so that a part is reported here under the condition on
    // which it is filtered there.
    if (ns.empty() || NS::allowlist().count(ns) == 0) continue;
    // Here the third argument is false, where sweepParts() passes true: this run only counts and
    // collects texts.
    auto result = NamespaceFilter::run(*document, false, false, NS::allowlist());
    inventory.add("PKG-8", markupTitle, Risk::medium, result.nodes + result.attributes, name, result.texts);
  }
}

// Skips document-statistic just as clean() does, since that element stays in the document.
void inspectMeta(Workspace& workspace, Inventory& inventory) {
  auto document = workspace.xml("meta.xml");
  if (!document) return;
  auto root = document->rootElement();
  if (!root) return;
  auto metaElement = root->child(office, "meta");
  if (!metaElement) return;
  for (const auto& e : metaElement->childElements()) {
    if (e.isElement(meta, "document-statistic")) continue;
    if (e.isElement(dc, "title")) {
      inventory.add("O-1", "Authors, dates, template and other document properties", Risk::medium, 1, "meta.xml");
      // The title counts as a property like the others, but its text is filed under a key of its
      // own, because clean() keeps it when keepTitle is set.
      inventory.evidence["O-1/title"].push_back(e.allText());
      continue;
    }
    std::vector<std::string> evidence{e.allText()};
    // Some properties, such as a template reference, hold their information in attributes and have
    // no text.
    for (const auto& a : e.attributes()) evidence.push_back(a.value());
    inventory.add("O-1", "Authors, dates, template and other document properties", Risk::medium, 1, "meta.xml",
                  evidence);
  }
}

void inspectSettings(Workspace& workspace, Inventory& inventory) {
  auto document = workspace.xml("settings.xml");
  if (!document) return;
  auto root = document->rootElement();
  if (!root) return;
  std::vector<std::string> items;
  for (const auto& item : root->descendants(config, "config-item")) {
    const std::string name = item.value(config, "name").value_or("");
    // The same two names that clean() detaches.
    if (name == "PrinterName" || name == "PrinterSetup") items.push_back(item.allText());
  }
  // Each value is evidence as it stands. One that also decodes as base64 adds the readable runs
  // inside it, since a printer setup is stored as encoded binary data.
  std::vector<std::string> evidence = items;
  for (const auto& item : items)
    if (auto bytes = calverin::platform::base64Decode(item, calverin::platform::Base64Reading::anyTrailingBits))
      for (auto& run : printableRuns(*bytes)) evidence.push_back(std::move(run));
  inventory.add("O-7", "Printer name and setup", Risk::low, static_cast<std::int64_t>(items.size()), "settings.xml",
                evidence);
}

// Reads the same two parts as cleanBody() and largely asks the same helpers, so what is reported
// matches what cleaning would take out.
void inspectBody(Workspace& workspace, Inventory& inventory, const std::set<std::string>& hiddenStyles) {
  for (const char* part : {"content.xml", "styles.xml"}) {
    auto document = workspace.xml(part);
    if (!document) continue;
    auto rootOpt = document->rootElement();
    if (!rootOpt) continue;
    const XMLElement root = *rootOpt;
    // Counted as one however many there are, for cleanBody() refuses the document at the first.
    if (!root.descendants(table, "tracked-changes").empty())
      inventory.add("S-6", "Tracked changes in a spreadsheet", Risk::high, 1, part);

    auto found = regions(root);
    if (!found.empty()) {
      std::vector<std::string> evidence;
      for (const auto& r : found)
        for (const auto& c : r.element.descendants(dc, "creator")) evidence.push_back(c.allText());
      inventory.add("O-2", "Tracked changes", Risk::high, static_cast<std::int64_t>(found.size()), part, evidence);
      // Deleted and inserted texts are filed apart, because the answer decides which of them
      // leaves: accepting drops the deleted text, rejecting the inserted.
      auto& deleted = inventory.evidence["O-2/deleted"];
      for (const auto& r : found) {
        if (r.kind != "deletion") continue;
        auto deletion = r.element.child(text, "deletion");
        if (!deletion) continue;
        for (const auto& c : deletion->childElements())
          if (!c.isElement(office, "change-info")) deleted.push_back(c.allText());
      }
      auto& inserted = inventory.evidence["O-2/inserted"];
      for (const auto& [id, t] : insertedText(root)) inserted.push_back(t);
      // cleanBody() throws choiceRequired if this question is left unanswered.
      inventory.require(Choice::trackedChanges);
    }

    auto annotations = root.descendants(office, "annotation");
    {
      std::vector<std::string> evidence;
      for (const auto& a : annotations) {
        evidence.push_back(a.allText());
        // Adds the text of each nested element besides the whole, so that a name or a paragraph
        // can also be matched by itself.
        for (const auto& d : a.descendants()) evidence.push_back(d.allText());
      }
      inventory.add("O-3", "Comments", Risk::high, static_cast<std::int64_t>(annotations.size()), part, evidence);
      // Kept apart from the comment texts, because cleaning can keep a comment and still replace
      // its author's name.
      auto& authors = inventory.evidence["O-3/authors"];
      for (const auto& a : annotations)
        for (const auto& c : a.childElements())
          if (c.isElement(dc, "creator") || c.isElement(meta, "creator-initials")) authors.push_back(c.allText());
    }

    auto hidden = hiddenText(root, hiddenStyles);
    inventory.add("O-5", "Hidden text, paragraphs and sections", Risk::high,
                  static_cast<std::int64_t>(hidden.elements.size()), part, hidden.texts);

    std::int64_t rsids = 0;
    for (const auto& e : root.descendants())
      for (const auto& a : e.attributes())
        if (a.uri() == std::optional<std::string>(std::string(officeooo)) &&
            partEndsWith(a.localName().value_or(""), "rsid"))
          ++rsids;
    inventory.add("O-6", "Revision session IDs", Risk::low, rsids, part);

    const auto objects = root.descendants(draw, "object").size() + root.descendants(draw, "object-ole").size();
    inventory.add("O-9", "Embedded objects", Risk::high, static_cast<std::int64_t>(objects), part);

    auto linked = linkedContent(root);
    inventory.add("O-12", "Sections and pictures linked to files elsewhere", Risk::medium,
                  static_cast<std::int64_t>(linked.size()), part, linkEvidence(linked));
    auto sources = externalSources(root);
    inventory.add("S-4", "Links to other files and DDE links", Risk::high, static_cast<std::int64_t>(sources.size()),
                  part, linkEvidence(sources));
  }
}

// Whether a span lies wholly inside one run of the hidden columns.
bool within(const Runs& hidden, IntRange span) {
  auto first = hidden.first(span.lower);
  if (!first) return false;
  const IntRange& r = hidden.ranges[*first];
  // One range has to cover the whole span. With columns 2 up to 5 hidden, a span from 3 to 5 is
  // inside, while one from 4 to 7 only overlaps.
  return r.lower <= span.lower && r.upper >= span.upper;
}

// Runs for the ods format only, on top of inspectBody(), which has already searched the same part
// for what all formats share.
void inspectSpreadsheet(Workspace& workspace, Inventory& inventory) {
  auto document = workspace.xml("content.xml");
  if (!document) return;
  auto rootOpt = document->rootElement();
  if (!rootOpt) return;
  const XMLElement root = *rootOpt;
  const std::string part = "content.xml";

  auto ranges = externalRanges(root);
  inventory.add("S-3", "Names and database ranges that point at other files or databases", Risk::medium,
                static_cast<std::int64_t>(ranges.size()), part, linkEvidence(ranges));

  std::vector<std::string> formulas;
  for (const auto& c : root.descendants(table, "table-cell")) {
    const std::string f = c.value(table, "formula").value_or("");
    // Formulas that reach outside are added under S-4, the id inspectBody() uses for external
    // sources, so both count as links. A cell without a formula is tested as an empty string.
    if (readsOutside(f)) formulas.push_back(f);
  }
  inventory.add("S-4", "Links to other files and DDE links", Risk::high, static_cast<std::int64_t>(formulas.size()),
                part, formulas);

  const auto styles = invisibleCellStyles(workspace);
  for (const auto& t : tables(root)) {
    const auto tableRows = rows(t.element);
    if (t.hidden) {
      // The sheet's name is hidden along with its cells, so it is the first piece of evidence.
      std::vector<std::string> evidence{t.name};
      for (const auto& r : tableRows)
        for (const auto& c : cells(r.element)) evidence.push_back(cellText(c.element));
      inventory.add("S-1", "Hidden sheets", Risk::high, 1, part, evidence);
      inventory.require(Choice::hiddenSheets);
      // The sheet is reported as a whole; going on would count its cells again as hidden rows,
      // columns or values.
      continue;
    }
    const Runs hr = hiddenRows(t.element);
    const Runs hc = hiddenColumns(t.element);
    std::int64_t count = 0;
    std::vector<std::string> evidence;
    std::int64_t invisibleCount = 0;
    std::vector<std::string> values;
    for (const auto& r : tableRows) {
      const bool rowHidden = hr.contains(r.index);
      for (const auto& c : cells(r.element)) {
        const IntRange span = c.span();
        if (hasContent(c.element)) {
          // An empty span covers no column, so it cannot lie inside a hidden range.
          const bool inside = !span.empty() && within(hc, span);
          // A cell that only partly lies under hidden columns is counted, but its text is no
          // evidence, as the reader can still see it. With columns 2 up to 5 hidden, a merged cell
          // from 4 to 7 adds to the count alone; one from 3 to 5 adds its text as well.
          if (rowHidden || hc.overlaps(span)) {
            ++count;
            if (rowHidden || inside) evidence.push_back(cellText(c.element));
          }
        }
        // Cells hidden by their row, or below wholly by their columns, belong to S-2 and are left
        // out here. One that is partly covered can count under both.
        if (!rowHidden && invisible(c.element, styles)) {
          if (span.empty() || within(hc, span)) continue;
          ++invisibleCount;
          values.push_back(cellValue(c.element));
        }
      }
    }
    inventory.add("S-2", "Hidden rows and columns", Risk::high, count, part, evidence);
    // The question is put only if this sheet holds such cells; hidden but empty rows need no
    // answer.
    if (count >= 1) inventory.require(Choice::hiddenRowsAndColumns);
    inventory.add("S-7", "Values hidden by a cell format or colour", Risk::high, invisibleCount, part, values);
    if (invisibleCount >= 1) inventory.require(Choice::invisibleContent);
  }
  inventory.add("S-5", "Pivot tables (DataPilot)", Risk::medium,
                static_cast<std::int64_t>(root.descendants(table, "data-pilot-table").size()), part);
}

// Takes one of two routes for each picture: binary formats go through Images::strip(), XML ones
// through the SVG scan. A picture neither can read is listed as not examined, so that the report
// does not pass over it in silence.
void inspectPictures(Workspace& workspace, Inventory& inventory) {
  const auto xmlParts = ResidualScan::xmlParts(workspace.package);
  const auto names = workspace.package.partNames;
  for (const auto& name : names) {
    if (!partStartsWith(name, "Pictures/")) continue;
    auto bytes = workspace.data(name);
    if (!bytes) continue;
    if (!SVG::isXMLPicture(name, xmlParts)) {
      auto stripped = Images::strip(*bytes);
      if (!stripped) {
        inventory.coverage.notExamined.push_back({name, notExaminedPicture});
        continue;
      }
      // The descriptive texts are gathered only when strip() reports metadata, from the original
      // bytes and not the stripped ones.
      if (stripped->metadata)
        inventory.add("O-10", "Picture metadata (camera, location, software)", Risk::medium, 1, name,
                      Images::describedText(*bytes));
      continue;
    }
    auto document = SVG::parse(*bytes, name);
    if (!document) {
      inventory.coverage.notExamined.push_back({name, notExaminedPicture});
      continue;
    }
    // The second argument is false here and true in sweepParts(), which writes the scanned
    // document back.
    SVG::Findings found = SVG::scan(*document, false);
    // No continue here: whatever the scan did find is still reported below.
    if (found.unread) inventory.coverage.notExamined.push_back({name, notExaminedPicture});
    inventory.add("O-10", "Picture metadata (camera, location, software)", Risk::medium, found.metadata, name,
                  found.texts);
    // Links and scripts inside a picture use the ids of their counterparts in the document body
    // and package, so the reader sees one kind of finding.
    inventory.add("O-12", "Sections and pictures linked to files elsewhere", Risk::medium,
                  static_cast<std::int64_t>(found.links.size()), name, found.links);
    inventory.add("O-11", "Macros and scripts", Risk::medium, found.scripts, name, found.scriptTexts);
    // A picture the workspace already holds as XML has been through its own namespace filter in
    // inspectParts(), which runs earlier; counting it here too would report the same markup twice.
    if (!workspace.peekXML(name)) {
      auto strays = NamespaceFilter::strays(*document, false);
      inventory.add("PKG-8", markupTitle, Risk::medium, strays.nodes, name, strays.texts);
    }
  }
}

}  // namespace

void inspect(Workspace& workspace, Inventory& inventory) {
  // Without a manifest this stays empty, and inspectParts() then reports each otherwise passing
  // part as one nothing refers to.
  std::set<std::string> listed;
  if (auto manifestDocument = workspace.xml("META-INF/manifest.xml"))
    listed = manifestPaths(manifestDocument->rootElement());
  inspectParts(workspace, inventory, listed);
  inspectMeta(workspace, inventory);
  inspectSettings(workspace, inventory);
  // Worked out once for the whole package and used for both body parts.
  const auto hiddenStyles = hiddenTextStyles(workspace);
  inspectBody(workspace, inventory, hiddenStyles);
  if (workspace.package.format == DocumentFormat::ods) inspectSpreadsheet(workspace, inventory);
  inspectPictures(workspace, inventory);
}

// Fills the slots of the shared rules object, through which callers reach these functions; until
// it has run, the slots do not hold them. The lambdas capture nothing, so a second call just sets
// the same functions again.
void installRules() {
  auto& rules = OpenDocumentRules::installed();
  rules.inspect = [](Workspace& workspace, Inventory& inventory) { inspect(workspace, inventory); };
  rules.clean = [](Workspace& workspace, const CleanChoices& choices) { return clean(workspace, choices); };
  // Takes the package itself rather than a Workspace, and has no cleaning counterpart among the
  // slots set here.
  rules.inspectIWork = [](const OfficePackage& package, Inventory& inventory) { IWork::inspect(package, inventory); };
}

}  // namespace duzadezi::ODF
