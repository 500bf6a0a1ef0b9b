/*
 * Renders the cover sheet as one pass over a Sheet: label and value pairs, then documents,
 * grounds, identifier kinds, checks and closing notes. The lambda given to Sheet::render does the
 * drawing, so the order of its calls sets the order of the sections. The document entries are
 * worked out once beforehand and supply the page total, the Bates range and the document table.
 */
#include <calverin/kit/Evidence/CoverSheetRenderer.h>

#include <calverin/kit/Evidence/EvidenceJob.h>
#include <calverin/kit/Evidence/EvidenceSheet.h>
#include <calverin/kit/Evidence/ReportID.h>
#include <calverin/kit/Evidence/Sheet.h>

namespace calverin::kit::CoverSheetRenderer {

std::string render(const RedactionReportV3& report, const EvidenceContext& context, const EvidenceText& text) {
  using St = EvidenceText::Statement;
  const auto entries = EvidenceTable::documents(report, context);
  return Sheet::render(text.text("Cover sheet"), report, context, false, [&](Sheet& sheet) {
    sheet.title(text.text("Cover sheet"));
    sheet.lede(text.statement(St::coverLede));
    sheet.advance(8);
    std::vector<std::pair<std::string, std::string>> rows;
    // The disclosure and the fields inside it are separately optional, so each row is added only
    // when it has a value to show.
    if (report.disclosure && report.disclosure->disclosedTo) {
      rows.emplace_back(text.text("Disclosed to"), *report.disclosure->disclosedTo);
    }
    if (report.disclosure && report.disclosure->reference) {
      rows.emplace_back(text.text("Reference"), *report.disclosure->reference);
    }
    if (report.job) {
      // A job value that evidenceJobFromRaw does not recognise drops the row instead of printing
      // the raw value.
      if (auto job = evidenceJobFromRaw(*report.job))
        rows.emplace_back(text.text("Made for"), text.text(Evidence::title(*job)));
    }
    // The row stays even when no ID can be made; a dash then takes its place.
    rows.emplace_back(text.text("Report"), ReportID::make(report).value_or("\u2014"));
    rows.emplace_back(text.text("Made"), text.dateTime(report.generatedAt));
    std::int64_t pages = 0;
    for (const auto& e : entries) pages += e.pages;
    rows.emplace_back(text.text("Sent"),
                      text.format("Documents: %lld. Pages: %lld.", {static_cast<std::int64_t>(entries.size()), pages}));
    std::string bates = text.text("Not stamped");
    if (!entries.empty() && entries.front().firstBates && entries.back().lastBates) {
      bates = *entries.front().firstBates;
      // Equal labels, as when one stamped page is the whole export, print once instead of as a
      // range.
      if (*entries.back().lastBates != bates) bates += " \u2013 " + *entries.back().lastBates;
    }
    rows.emplace_back(text.text("Bates numbers"), bates);
    sheet.pairs(rows);

    sheet.heading(text.text("Documents"));
    EvidenceSheet::drawDocuments(entries, sheet, context.language, text);
    sheet.heading(text.text("Withheld, by ground"));
    // A missing code set and an unset isTemplate both count as not being a template.
    const bool templateSet = report.reasonCodeSet && report.reasonCodeSet->isTemplate.value_or(false);
    EvidenceSheet::drawGrounds(EvidenceTable::grounds(report), context.groundLabels, sheet, text, templateSet);

    EvidenceSheet::drawIdentifierKinds(report, sheet, text);
    sheet.heading(text.text("Checks"));
    EvidenceSheet::drawChecks(report, sheet, text);
    if (report.keptAnyway && !report.keptAnyway->empty()) {
      sheet.paragraph(
          text.statement(St::keptCount, {text.count(static_cast<std::int64_t>(report.keptAnyway->size()))}));
    }
    sheet.heading(text.text("How to check"));
    sheet.paragraph(text.statement(St::howToCheckCover));
    sheet.paragraph(text.statement(St::checksums));
    sheet.advance(6);
    sheet.mono(
        text.text("The sender's record of this export holds the rest: what each original carried, every "
                  "page's checks, and the signature."));
  });
}

}  // namespace calverin::kit::CoverSheetRenderer
