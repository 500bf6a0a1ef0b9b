/*
 * Turns a redaction report into tables, in two forms. The draw functions write straight onto a
 * Sheet as laid-out tables and paragraphs, while redactionIndex, byGround and redactionLog return
 * EvidenceSheet values holding named columns and string rows. Both take their wording from an
 * EvidenceText, which also formats the counts in the drawn tables; the returned sheets keep plain
 * digits. The constructor enforces one cell per column, so a column added to a returned sheet
 * needs a matching cell in the loop that builds its rows.
 */
#include <calverin/kit/Evidence/EvidenceSheet.h>

#include <calverin/kit/Evidence/RedactionLog.h>
#include <calverin/kit/Evidence/Sheet.h>

#include <stdexcept>

namespace calverin::kit {

EvidenceSheet::EvidenceSheet(std::string nameIn, std::vector<Column> columnsIn,
                             std::vector<std::vector<std::string>> rowsIn)
    : name(std::move(nameIn)), columns(std::move(columnsIn)), rows(std::move(rowsIn)) {
  // Checks the members, since the parameters have already been moved from. A single short or long
  // row throws, so no sheet with ragged rows can exist after construction; a sheet with no rows
  // passes.
  for (const auto& row : rows) {
    if (row.size() != columns.size()) throw std::invalid_argument("An evidence sheet row needs one cell per column.");
  }
}

namespace {

// The copy keeps the same lookups and changes only the language, so numbers can follow one
// language while the words around them still come from the caller's text.
EvidenceText countsIn(EvidenceLanguage language, const EvidenceText& text) {
  EvidenceText copy = text;
  copy.language = language;
  return copy;
}

}  // namespace

// Headings come from text, but page counts go through the copy made for the given language. The
// five width fractions add up to 1.
void EvidenceSheet::drawDocuments(const std::vector<DocumentEntry>& entries, Sheet& sheet, EvidenceLanguage language,
                                  const EvidenceText& text) {
  const EvidenceText numbers = countsIn(language, text);
  std::vector<std::vector<std::string>> rows;
  for (const auto& entry : entries) {
    // An entry without a Bates range gets an em dash, so the cell is not blank. Cutting at 14
    // characters keeps just the start of the fingerprint, as the column heading says; a shorter
    // string would be kept whole.
    rows.push_back({std::to_string(entry.number), entry.name(), numbers.count(entry.pages),
                    entry.compactBatesRange().value_or("\u2014"), Sheet::fingerprint(entry.sha256).substr(0, 14)});
  }
  sheet.table({text.text("No."), text.text("File"), text.text("Pages"), text.text("Bates numbers"),
               text.text("SHA-256 begins")},
              rows, {0.06, 0.42, 0.08, 0.26, 0.18});
}

void EvidenceSheet::drawGrounds(const std::vector<GroundCount>& grounds,
                                const std::map<std::string, std::string>& labels, Sheet& sheet,
                                const EvidenceText& text, bool templateSet) {
  // Returns before the table and both notes, so the template grounds warning is not printed when
  // there are no grounds to warn about.
  if (grounds.empty()) {
    sheet.paragraph(text.statement(EvidenceText::Statement::nothingRedacted));
    return;
  }
  std::vector<std::vector<std::string>> rows;
  for (const auto& ground : grounds) {
    std::string code;
    std::string meaning;
    // Three cases: a code with a label shows both, a code missing from labels leaves the meaning
    // blank, and a count without a code is shown as "None" with "No ground given".
    if (ground.code) {
      code = *ground.code;
      if (auto it = labels.find(*ground.code); it != labels.end()) meaning = it->second;
    } else {
      code = text.text("None");
      meaning = text.text("No ground given");
    }
    rows.push_back(
        {code, meaning, text.count(ground.boxes), text.count(ground.pagesWithheld), text.count(ground.documents)});
  }
  sheet.table({text.text("Ground"), text.text("Meaning"), text.text("Passages"), text.text("Whole pages"),
               text.text("Documents")},
              rows, {0.13, 0.43, 0.14, 0.15, 0.15});
  sheet.mono(text.text("A passage is one redacted area, a whole page withheld included."));
  if (templateSet) sheet.mono(text.statement(EvidenceText::Statement::templateGrounds));
}

// Draws nothing at all when the report has no approved regions.
void EvidenceSheet::drawIdentifierKinds(const RedactionReportV3& report, Sheet& sheet, const EvidenceText& text) {
  const auto kinds = identifierKindCounts(report);
  if (kinds.empty()) return;
  // identifierKindCounts leaves out a kind that never occurred, so a missing entry is shown as 0.
  // With three direct regions and no others the table reads 3 and 0.
  auto count = [&](IdentifierKind k) {
    auto it = kinds.find(k);
    return text.count(it == kinds.end() ? 0 : it->second);
  };
  sheet.advance(8);
  sheet.table({text.text("Kind"), text.text("Passages")},
              {{text.text("Direct identifiers"), count(IdentifierKind::direct)},
               {text.text("Everything else"), count(IdentifierKind::other)}},
              {0.56, 0.44});
  sheet.mono(text.statement(EvidenceText::Statement::identifierKinds));
}

// Counts units, not verification records. A unit has the check made after writing and may also
// have one of its text layer, and it adds at most one to each total however many of its records
// match. A unit with one failed record and one that did not run adds one to both totals.
void EvidenceSheet::drawChecks(const RedactionReportV3& report, Sheet& sheet, const EvidenceText& text) {
  using Safety = EvidenceText::Safety;
  std::int64_t failed = 0;
  std::int64_t notRun = 0;
  std::int64_t units = 0;
  std::int64_t unread = 0;
  const VerificationRecord* first = nullptr;
  for (const auto& document : report.documents) {
    for (const auto& unit : document.units) {
      ++units;
      std::vector<const VerificationRecord*> records{&unit.verificationAfterWrite};
      if (unit.textLayerVerification) records.push_back(&*unit.textLayerVerification);
      // Points into report, not into the local vector, so it stays valid after the loop. It is the
      // after-write record of the first unit, whose scope supplies the closing statement.
      if (!first) first = records.front();
      bool anyFailed = false;
      bool anyNotRun = false;
      for (const auto* r : records) {
        anyFailed = anyFailed || r->outcome.kind == VerificationOutcome::Kind::failed;
        anyNotRun = anyNotRun || r->outcome.kind == VerificationOutcome::Kind::notRun;
      }
      failed += anyFailed ? 1 : 0;
      notRun += anyNotRun ? 1 : 0;
      if (unit.coverage) unread += unit.coverage->unreadLineCount;
    }
  }
  if (failed > 0) sheet.paragraph(text.safety(Safety::pagesFailed(failed)));
  if (notRun > 0) sheet.paragraph(text.safety(Safety::pagesNotRun(notRun)));
  // The pass statement needs both totals at zero: a check that did not run is never folded into a
  // pass.
  if (failed == 0 && notRun == 0) sheet.paragraph(text.safety(Safety::allPagesPassed(units)));
  if (unread > 0) sheet.paragraph(text.safety(Safety::linesUnread(unread)));
  if (first) {
    sheet.mono(text.text("What this does not certify:") + " " + text.safety(Safety::doesNotCertify(first->scope)));
  }
}

std::vector<EvidenceSheet> EvidenceSheet::redactionIndex(const RedactionReportV3& report,
                                                         const EvidenceContext& context, const EvidenceText& text) {
  std::vector<std::vector<std::string>> rows;
  // Looked up once and reused for each row.
  const std::string noGround = text.text("no ground");
  for (const auto& e : EvidenceTable::documents(report, context)) {
    rows.push_back({std::to_string(e.number), e.documentID, e.fileName.value_or(""), e.firstBates.value_or(""),
                    e.lastBates.value_or(""), std::to_string(e.pages), std::to_string(e.pagesRedacted),
                    std::to_string(e.pagesWithheld), std::to_string(e.boxes),
                    RedactionLog::groundsText(e.grounds, noGround)});
  }
  EvidenceSheet index(text.text("Redaction index"),
                      {{text.text("No."), true, 6},
                       {text.text("Document ID"), false, 14},
                       {text.text("File"), false, 40},
                       {text.text("First Bates"), false, 16},
                       {text.text("Last Bates"), false, 16},
                       {text.text("Pages"), true, 8},
                       {text.text("Pages redacted"), true, 10},
                       {text.text("Pages withheld"), true, 10},
                       {text.text("Boxes"), true, 8},
                       {text.text("Grounds"), false, 40}},
                      std::move(rows));
  // The index comes first and the totals by ground second.
  return {std::move(index), byGround(report, context, text)};
}

EvidenceSheet EvidenceSheet::byGround(const RedactionReportV3& report, const EvidenceContext& context,
                                      const EvidenceText& text) {
  std::vector<std::vector<std::string>> rows;
  // Takes grounds from the report alone; context only supplies the labels. A code without a label
  // keeps an empty meaning, and a missing code becomes "no ground".
  for (const auto& g : EvidenceTable::grounds(report)) {
    std::string meaning;
    if (g.code) {
      if (auto it = context.groundLabels.find(*g.code); it != context.groundLabels.end()) meaning = it->second;
    }
    rows.push_back({g.code.value_or(text.text("no ground")), meaning, std::to_string(g.boxes),
                    std::to_string(g.pagesWithheld), std::to_string(g.documents)});
  }
  return EvidenceSheet(text.text("By ground"),
                       {{text.text("Ground"), false, 14},
                        {text.text("Meaning"), false, 50},
                        {text.text("Boxes"), true, 8},
                        {text.text("Pages withheld"), true, 10},
                        {text.text("Documents"), true, 10}},
                       std::move(rows));
}

EvidenceSheet EvidenceSheet::redactionLog(const RedactionReportV3& report, const EvidenceContext& context,
                                          const EvidenceText& text, std::string_view otherDecider) {
  std::vector<std::vector<std::string>> rows;
  // Reuses the CSV rows, so the sheet and the CSV cannot disagree on content. Cells are picked by
  // position, up to index 11, so a change to the CSV column order must be repeated here. The box
  // position and size, indexes 2 to 5, are left out.
  for (const auto& csvRow : RedactionLog::csvRows(report, context, otherDecider)) {
    // document, page, x, y, width, height, category, reason_code, source, reviewer_action, file, bates
    rows.push_back({csvRow[10], csvRow[1], csvRow[11], text.category(csvRow[6]), csvRow[7],
                    text.text(RedactionLog::sourceWord(csvRow[8])), text.text(RedactionLog::deciderWord(csvRow[9])),
                    csvRow[0]});
    // A word that is not one of the known raw values stays as it is, untranslated.
    if (RedactionLog::sourceWord(csvRow[8]) == csvRow[8]) rows.back()[5] = csvRow[8];
    // Index 6 is the "Decided by" cell and index 5 above is "Found by"; both shift if a cell is
    // inserted before them.
    if (RedactionLog::deciderWord(csvRow[9]) == csvRow[9]) rows.back()[6] = csvRow[9];
  }
  return EvidenceSheet(text.text("Redaction log"),
                       {{text.text("File"), false, 36},
                        {text.text("Page"), true, 6},
                        {text.text("Bates"), false, 16},
                        {text.text("Category"), false, 22},
                        {text.text("Ground"), false, 12},
                        {text.text("Found by"), false, 18},
                        {text.text("Decided by"), false, 18},
                        {text.text("Document ID"), false, 14}},
                       std::move(rows));
}

}  // namespace calverin::kit
