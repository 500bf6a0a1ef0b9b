/*
 * Turns a finished report into what a person reads: a one-line summary of the cleaning choices, a
 * signed copy, and a tagged A4 PDF. The PDF is drawn by cairo through a sheet that lays out the
 * sections from top to bottom, while cairo streams its bytes into a string. Those bytes are
 * complete only after the surface is finished, and the tagging step then works on them together
 * with the texts the sheet collected. The decisions section reuses the summary in English.
 */
#include "Office/Model/OfficeReport.h"

#include <QCoreApplication>

#include <cairo-pdf.h>
#include <cairo.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "calverin/kit/Evidence/EvidenceContext.h"
#include "calverin/kit/Evidence/EvidenceText.h"
#include "calverin/kit/Evidence/ReportID.h"
#include "calverin/kit/Evidence/Sheet.h"
#include "calverin/kit/Profiles/ManagedConfiguration.h"
#include "calverin/kit/Records/RedactionReport.h"
#include "calverin/platform/Iso8601.h"

namespace calverin::app {

namespace {

using duzadezi::CleanChoices;
using duzadezi::Report;
using duzadezi::Verification;

// Cairo hands over the PDF in pieces, so each one is appended. The length is passed on explicitly
// because PDF data may contain zero bytes.
cairo_status_t appendToString(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

struct SurfaceDeleter {
  void operator()(cairo_surface_t* s) const noexcept { cairo_surface_destroy(s); }
};
struct ContextDeleter {
  void operator()(cairo_t* c) const noexcept { cairo_destroy(c); }
};

// Takes a format with exactly one floating-point conversion; text beyond 63 characters is cut off.
// With "%.2f", 0.5 becomes "0.50".
std::string formatted(const char* format, double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, value);
  return buffer;
}

}  // namespace

// A choice that was not set adds no line, while comments and title always add one, so the text is
// never empty. For a docx with tracked changes accepted, nothing set for invisible content and
// neither comments nor title kept, it gives "tracked changes: accepted; comments: removed; title:
// removed".
std::string decisionSummary(const Report& report, bool localized) {
  const CleanChoices& d = report.decisions;
  // Choices on hidden sheets, rows and columns are listed for these two formats only; for others
  // they are left out even when set.
  const bool spreadsheet = report.input.format == "xlsx" || report.input.format == "ods";
  std::vector<const char*> lines;
  if (d.trackedChanges)
    lines.push_back(*d.trackedChanges == CleanChoices::TrackedChanges::acceptAll ? "tracked changes: accepted"
                                                                                 : "tracked changes: rejected");
  if (spreadsheet && d.hiddenSheets)
    lines.push_back(*d.hiddenSheets == CleanChoices::HiddenSheets::remove ? "hidden sheets: remove"
                                                                          : "hidden sheets: keep");
  if (spreadsheet && d.hiddenRowsAndColumns) {
    switch (*d.hiddenRowsAndColumns) {
      case CleanChoices::HiddenCells::clear:
        lines.push_back("hidden rows and columns: clear");
        break;
      case CleanChoices::HiddenCells::unhide:
        lines.push_back("hidden rows and columns: unhide");
        break;
      case CleanChoices::HiddenCells::keep:
        lines.push_back("hidden rows and columns: keep");
        break;
    }
  }
  if (d.invisibleContent)
    lines.push_back(*d.invisibleContent == CleanChoices::Invisible::remove ? "invisible content: remove"
                                                                           : "invisible content: keep");
  lines.push_back(d.keepComments ? "comments: kept, authors anonymised" : "comments: removed");
  lines.push_back(d.keepTitle ? "title: kept" : "title: removed");
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += "; ";
    // Each line is both the English text and the lookup key in the "ReziModel" translation
    // context. Rewording one above loses its translation until the catalogue follows, and the
    // English is shown instead.
    text += localized ? QCoreApplication::translate("ReziModel", lines[i]).toStdString() : lines[i];
  }
  return text;
}

// An organisation key from the managed configuration takes precedence, and the signature then
// carries the organisation's name. The app's own key is asked for only when there is none, so
// appKey is not called otherwise.
Report signedOfficeReport(const Report& report, const platform::Settings& settings, const AppSigningKey& appKey) {
  const auto managed = kit::ManagedConfiguration::read(settings);
  if (const auto& organisation = managed.organisationKey()) {
    const auto& key = organisation->privateKey();
    return report.signedWith(Report::PrivateKey(key.view().data(), key.view().size()), organisation->name());
  }
  const auto key = appKey();
  return report.signedWith(Report::PrivateKey(key.data(), key.size()));
}

// Returns the PDF as bytes and throws ReportRenderError when cairo cannot set up or complete the
// drawing. Any operation other than "pseudonymize" gets the cleaning title.
std::string officeReportPDF(const Report& report, const std::optional<std::string>& outputName) {
  const std::string title = report.operation == "pseudonymize" ? "Pseudonymisation report" : "Cleaning report";
  const kit::PageBox box = kit::box(kit::PaperSize::a4);
  std::string bytes;
  // The surface writes into bytes through the pointer given here, so bytes is declared first and
  // outlives it, also when an exception unwinds.
  std::unique_ptr<cairo_surface_t, SurfaceDeleter> surface(
      cairo_pdf_surface_create_for_stream(appendToString, &bytes, box.width, box.height));
  // Cairo reports failure through an error object rather than a null pointer, so the status has to
  // be read as well.
  if (!surface || cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
    throw kit::ReportRenderError(kit::ReportRenderError::Kind::contextCreationFailed);
  const std::string creator = report.tool.name + " " + report.tool.version;
  cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_TITLE, title.c_str());
  cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_CREATOR, creator.c_str());
  cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_AUTHOR, report.tool.name.c_str());
  std::unique_ptr<cairo_t, ContextDeleter> cr(cairo_create(surface.get()));
  if (!cr || cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS)
    throw kit::ReportRenderError(kit::ReportRenderError::Kind::contextCreationFailed);

  const kit::EvidenceText english = kit::EvidenceText::english();
  std::vector<std::string> actualTexts;
  {
    // The sheet draws through the raw context pointer, so this block ends its life before the
    // context is released below. Its ID comes from the output's hash, as does the summary's
    // headline, so the two agree.
    kit::Sheet sheet(cr.get(), box, report.tool.name, kit::ReportID::make(report.output.sha256), "en");
    sheet.beginPage();
    sheet.title(title);
    sheet.lede("For the recipient. It holds counts and checks, and none of the document's content.");
    sheet.advance(8);

    // The totals run over every finding line, including those with nothing found that the table
    // further down leaves out.
    std::int64_t found = 0, removed = 0, kept = 0;
    for (const auto& line : report.findings) {
      found += line.found;
      removed += line.removed;
      kept += line.retained;
    }
    kit::Sheet::SummaryBox summary;
    summary.headline = kit::ReportID::make(report.output.sha256);
    summary.line = outputName ? *outputName : "The " + report.output.format + " file";
    summary.counts = {{"Found", found},
                      {"Removed", removed},
                      {"Kept", kept},
                      {"Not examined", static_cast<std::int64_t>(report.notExamined.size())}};
    summary.digest = report.output.sha256;
    // A time that does not parse is replaced by the current one, so the date line is always
    // filled.
    const auto when = platform::iso8601::parse(report.generatedAt).value_or(std::chrono::system_clock::now());
    summary.dateLine = english.dateTime(when);
    summary.caption = "RECEIVED · CHECKED";
    sheet.summaryBox(summary);
    sheet.advance(6);
    sheet.mono(report.tool.name + " " + report.tool.version + ", engine " + report.tool.engineVersion + " · format " +
               report.schemaVersion);
    sheet.advance(10);

    sheet.heading("Verification");
    switch (report.verification.result) {
      case Verification::Result::passed:
        sheet.paragraph("Passed. The file was read back from disk and checked.");
        break;
      case Verification::Result::passedWithLimits:
        sheet.paragraph(
            "Passed, with limits: some parts could not be fully examined, or some removed values were too "
            "short or numeric to search for. The checks below say which.");
        break;
      case Verification::Result::failed:
        sheet.paragraph("Failed.");
        break;
    }
    // Printed in addition to the result above, not instead of it.
    if (report.verification.keptAnyway)
      sheet.paragraph("The file did not pass, and the person exporting it kept it anyway.");
    for (const auto& check : report.verification.checks) sheet.field(check.id, check.result + ": " + check.detail);
    sheet.mono(report.verification.scope);
    sheet.advance(6);

    sheet.heading("Found and removed");
    std::vector<std::vector<std::string>> rows;
    for (const auto& line : report.findings)
      if (line.found >= 1)
        rows.push_back(
            {line.category, std::to_string(line.found), std::to_string(line.removed), std::to_string(line.retained)});
    // The column widths are shares of the whole and add up to 1: 0.67 + 3 × 0.11.
    sheet.table({"FINDING", "FOUND", "REMOVED", "KEPT"}, rows, {0.67, 0.11, 0.11, 0.11});
    sheet.advance(6);

    sheet.heading("Decisions");
    // The untranslated form is used because the whole PDF is written in English and tagged "en".
    sheet.paragraph(decisionSummary(report, false));

    if (const auto& p = report.pseudonymization) {
      sheet.heading("Pseudonymisation");
      sheet.field("Method", p->method + ", across the " + p->domain);
      sheet.field("Mapping", p->keyProtection);
      std::string byType;
      for (const auto& [type, count] : p->entitiesByType)
        byType += (byType.empty() ? "" : ", ") + type + " " + std::to_string(count);
      // Types are joined with their counts: A with 3 and B with 2 read "A 3, B 2". With no types
      // the field is empty.
      sheet.field("Values by type", byType);
      sheet.field("Replacements", std::to_string(p->replacements));
      sheet.paragraph(
          "Pseudonymised, not anonymous: surrounding details can still identify people, and under GDPR "
          "pseudonymised data is still personal data.");
    }
    if (const auto& d = report.detection) {
      const auto& model = d->model;
      // The model's details are loosely typed, so presence and type are checked before reading. A
      // missing or non-text entry gives an empty string instead of an error, and the number below
      // falls back to 0.
      const auto text = [&](const char* key) {
        return model.contains(key) && model[key].is_string() ? model[key].get<std::string>() : std::string();
      };
      const double point = model.contains("operatingPoint") && model["operatingPoint"].is_number()
                               ? model["operatingPoint"].get<double>()
                               : 0.0;
      sheet.heading("Suggestions");
      sheet.field("Text model", text("id") + ", operating point " + formatted("%.2f", point));
      sheet.field("Model hash", text("sha256"), true);
      if (d->modelCalibrated) {
        // The share is stored as a fraction and printed as a percentage without trailing zeros:
        // 0.05 gives "5%", 0.025 gives "2.5%". Without a number the sentence still reads, with
        // wording in its place.
        const std::string share = model.contains("alpha") && model["alpha"].is_number()
                                      ? formatted("%g%%", model["alpha"].get<double>() * 100)
                                      : "a calibrated share";
        sheet.paragraph(
            "Calibrated for names on this kind of text: on documents like its calibration set, it misses "
            "on average at most " +
            share + " of name tokens per document (conformal risk control, " + text("calibrationVersion") +
            "). This is an average, not a promise for any single document. Its other labels are not "
            "calibrated.");
      } else {
        sheet.paragraph(d->textSource == "cleanTable"
                            ? "Not calibrated for this file's text: spreadsheets are not yet in its calibration."
                            : "Not calibrated for this file's text.");
      }
      sheet.paragraph("The model only suggested values; the ones replaced are those the person chose.");
    }
    // The section appears only when something was left out; the count in the summary box is
    // printed even when it is 0.
    if (!report.notExamined.empty()) {
      sheet.heading("Not examined");
      for (const auto& entry : report.notExamined) sheet.bullet(entry.part + ": " + entry.reason);
    }
    sheet.advance(6);
    sheet.heading("Files");
    sheet.field("Original", report.input.sha256, true);
    sheet.field("Written", report.output.sha256, true);
    // The folder's own name only: the full path is the sender's and can name people or clients.
    if (report.output.folder) sheet.field("Folder", std::filesystem::path(*report.output.folder).filename().string());
    sheet.advance(6);
    sheet.heading("Signature");
    if (report.signature) {
      sheet.field("Public key", report.signature->publicKey, true);
      sheet.paragraph(
          "This signature shows the report has not been altered since it was signed with the key printed "
          "above. It does not show who signed it — anyone can generate a key and sign a report of their "
          "own — and it does not show that the redaction was adequate.");
      // The organisation's statement stands only beside a signature, so an unsigned report never
      // shows one.
      if (report.organisation) sheet.paragraph(kit::organisationStatement(*report.organisation));
    } else {
      sheet.paragraph("Not signed.");
    }
    sheet.advance(6);
    sheet.mono(report.statementText);
    sheet.endPage();
    // Taken while the sheet still exists, because the tagging step needs these texts after it is
    // gone.
    actualTexts = sheet.actualTexts();
  }
  // The order matters: the context is released first, then finishing the surface writes the rest
  // of the PDF into bytes. Only after that does the status tell whether the whole output
  // succeeded, and only then may bytes be read.
  cr.reset();
  cairo_surface_finish(surface.get());
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
    throw kit::ReportRenderError(kit::ReportRenderError::Kind::contextCreationFailed);
  surface.reset();
  return kit::Sheet::finishTags(bytes, "en", actualTexts);
}

}  // namespace calverin::app
