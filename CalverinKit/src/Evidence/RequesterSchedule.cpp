/*
 * Lays out a PDF that states, document by document, how many passages and pages were left out and
 * on what grounds. The entries are computed first; Sheet::render then opens the page, runs the
 * callback that draws the title, the reference pairs and the documents, and returns the finished
 * bytes. Page breaks are left to the sheet.
 */
#include <calverin/kit/Evidence/RequesterSchedule.h>

#include <calverin/kit/Evidence/Sheet.h>

namespace calverin::kit::RequesterSchedule {

std::string render(const RedactionReportV3& report, const EvidenceContext& context, const EvidenceText& text) {
  using St = EvidenceText::Statement;
  const auto entries = EvidenceTable::documents(report, context);
  const std::string title = text.text("What was left out, and why");
  return Sheet::render(title, report, context, false, [&](Sheet& sheet) {
    sheet.title(title);
    sheet.lede(text.statement(St::scheduleLede));
    sheet.advance(8);
    std::vector<std::pair<std::string, std::string>> rows;
    if (report.disclosure && report.disclosure->reference) {
      rows.emplace_back(text.text("Reference"), *report.disclosure->reference);
    }
    rows.emplace_back(text.text("Made"), text.dateTime(report.generatedAt));
    rows.emplace_back(text.text("Documents"), text.count(static_cast<std::int64_t>(entries.size())));
    sheet.pairs(rows);
    sheet.heading(text.text("Document by document"));
    for (const auto& entry : entries) {
      sheet.advance(4);
      sheet.subheading(text.format("%lld. %@", {entry.number, entry.name()}));
      if (entry.boxes < 1) {
        sheet.paragraph(text.statement(St::nothingLeftOut));
        continue;
      }
      // The subtraction treats a withheld page as one of the boxes, so it is not counted twice: 7
      // boxes with 2 pages withheld print as 5 passages and 2 whole pages.
      sheet.paragraph(text.format("Passages made illegible: %lld. Whole pages left out: %lld.",
                                  {entry.boxes - entry.pagesWithheld, entry.pagesWithheld}));
      for (const auto& ground : entry.grounds) {
        std::string reason = text.text("No ground was recorded for these.");
        if (ground.code) {
          // An explanation is preferred; the label is looked up only when the code has no
          // explanation.
          if (auto e = context.groundExplanations.find(*ground.code); e != context.groundExplanations.end()) {
            reason = e->second;
          } else if (auto l = context.groundLabels.find(*ground.code); l != context.groundLabels.end()) {
            reason = l->second;
          }
        }
        sheet.bullet(
            reason + " " +
            text.format("(%@: passages %lld, whole pages %lld)",
                        {ground.code.value_or("none"), ground.boxes - ground.pagesWithheld, ground.pagesWithheld}));
      }
    }
    sheet.advance(8);
    sheet.mono(text.statement(St::coveringLetter));
  });
}

}  // namespace calverin::kit::RequesterSchedule
