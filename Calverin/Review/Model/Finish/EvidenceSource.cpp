/*
 * Writes the evidence documents of the last export, singly or as the package a plan chose. A
 * writer takes the report from the source, uses the given context or builds one, renders through
 * the kit, writes new files and turns an exception into a sentence to show. Most writers share one
 * frame for this; the load file has its own, since it also answers the text files it made. The
 * package builds one context for all its items, gives each a free name and gathers the paths that
 * succeeded and the problems that did not stop it. The checksums file comes last because it covers
 * those gathered paths.
 */
#include "Review/Model/Finish/EvidenceSource.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>
#include <system_error>

#include <QCoreApplication>

#include <calverin/kit/Audit/CertificateSignature.h>
#include <calverin/kit/Audit/PackageManifest.h>
#include <calverin/kit/Audit/PDFSignature.h>
#include <calverin/kit/Evidence/CoverSheetRenderer.h>
#include <calverin/kit/Evidence/CSV.h>
#include <calverin/kit/Evidence/EvidenceSheet.h>
#include <calverin/kit/Audit/OutputFolder.h>
#include <calverin/kit/Evidence/ProductionText.h>
#include <calverin/kit/Evidence/RedactionLog.h>
#include <calverin/kit/Evidence/ReportPDFRenderer.h>
#include <calverin/kit/Evidence/RequesterSchedule.h>
#include <calverin/platform/FileWriter.h>

#include "Review/Model/Finish/EvidenceWording.h"

namespace calverin::app {

namespace {

namespace fs = std::filesystem;
using kit::EvidenceContext;

// Looks the sentence up in the "Evidence" context; Qt answers the source text itself when no
// translation is installed.
QString tr(const char* text) { return QCoreApplication::translate("Evidence", text); }
// The prefix is translated with its %1 still in place, since that is the text the catalogue knows;
// the error goes in afterwards, read as UTF-8.
QString failed(const char* prefix, const std::exception& error) {
  return tr(prefix).arg(QString::fromUtf8(error.what()));
}

// The word written for a box whose decision origin was not recorded.
constexpr std::string_view approvedWord = "approved";

// Creates the file with mode 0644: the owner may write, everyone else may read.
void writeFile(const fs::path& to, std::string_view bytes) { platform::writeNewFile(to, bytes, 0644); }

// Binary mode keeps the bytes as they are on disk, which matters because signatures are computed
// over the result. A file that cannot be opened throws, and the caller's catch makes it a problem
// to show.
std::string readAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw fs::filesystem_error("cannot read", path, std::make_error_code(std::errc::io_error));
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A view, not a copy: the string must outlive the span. Passing a temporary, as in
// sign(bytesOf(readAll(json)), …), works because the temporary lives until the whole call has
// ended.
std::span<const std::uint8_t> bytesOf(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Replaces what follows the last dot, so "log.csv" becomes "log.xlsx"; an empty extension takes it
// off, so "case-report.json" becomes "case-report".
fs::path withExtension(fs::path path, const char* extension) {
  path.replace_extension(extension);
  return path;
}

// Appends instead of replacing, because a stem may hold dots of its own: "case.v2-report" becomes
// "case.v2-report.pdf" here, where withExtension would cut it to "case.pdf". It also gives
// signatures their double ending, as in "case-report.pdf.p7s".
fs::path withFurtherExtension(const fs::path& path, const char* extension) {
  return path.parent_path() / (path.filename().string() + extension);
}

// The common frame: the report, the context, and the error turned into the writer's sentence.
template <typename Body>
std::optional<QString> framed(const EvidenceSource& source, const char* exportFirst, const char* failurePrefix,
                              const std::optional<EvidenceContext>& given, Body&& body) {
  // Without a report there is nothing to describe: the "export first" sentence is answered and the
  // body never runs.
  const auto& report = source.lastReport();
  if (!report) return tr(exportFirst);
  try {
    // Built inside the try, so that a failure while gathering the context is answered as a
    // sentence too.
    const EvidenceContext context = given ? *given : evidenceContext(source, nullptr);
    // The wording follows the language of the context, not that of the app, so a given context
    // decides the language of the whole document.
    body(*report, context, source.exportServices().evidenceText(context.language));
    return std::nullopt;
  } catch (const std::exception& error) {
    return failed(failurePrefix, error);
  }
}

// The workbook sheet of a table holding exactly the CSV's rows, so that both files say the same;
// the styled sheet lends its name and, where the columns line up, their widths.
kit::EvidenceSheet sheetOfRows(const std::vector<std::vector<std::string>>& rows, const kit::EvidenceSheet& styled) {
  std::vector<kit::EvidenceSheet::Column> columns;
  // The first row serves as the header below, so a table without rows has no columns to derive and
  // the styled sheet stands as it is.
  if (rows.empty()) return styled;
  const auto& header = rows.front();
  for (std::size_t i = 0; i < header.size(); ++i) {
    // A column counts as numeric until a filled cell proves otherwise; 12 is the width when the
    // styled sheet offers none.
    kit::EvidenceSheet::Column column{header[i], true, 12};
    // Widths are matched by position, which only makes sense when both tables have the same number
    // of columns.
    if (styled.columns.size() == header.size()) column.width = styled.columns[i].width;
    bool any = false;
    for (std::size_t r = 1; r < rows.size(); ++r) {
      // Short rows and empty cells say nothing about the type. A column of "3", "" and "12" stays
      // numeric, while one filled cell that isNumber refuses makes the whole column text.
      if (i >= rows[r].size() || rows[r][i].empty()) continue;
      any = true;
      if (!kit::CSV::isNumber(rows[r][i])) column.isNumber = false;
    }
    // A column with no filled cell at all would still be marked numeric here; without evidence it
    // becomes text.
    column.isNumber = column.isNumber && any;
    columns.push_back(std::move(column));
  }
  std::vector<std::vector<std::string>> body(rows.begin() + 1, rows.end());
  // Brings each row to the width of the header: under five titles a row of three cells gains two
  // empty ones, and a row of six loses its last.
  for (auto& row : body) row.resize(header.size());
  return kit::EvidenceSheet(styled.name, std::move(columns), std::move(body));
}

}  // namespace

// The match is exact and case-sensitive: "UK" gives "GB", while "nl" or "DE" gives none, and the
// language and paper are then suggested without a country.
std::optional<std::string> profileCountry(const kit::RedactionProfile& profile) {
  if (!profile.country) return std::nullopt;
  const std::string& c = *profile.country;
  if (c == "NL" || c == "BE" || c == "FR" || c == "CA" || c == "IE") return c;
  if (c == "UK") return std::string("GB");
  return std::nullopt;
}

EvidenceContext evidenceContext(const EvidenceSource& source, const FinishPlan* plan) {
  EvidenceContext context;
  const auto country = profileCountry(source.chosenProfile());
  // Points into the string held by `country`, which therefore has to stay alive until both
  // suggestions below are made.
  const auto countryView = country ? std::optional<std::string_view>(*country) : std::nullopt;
  const auto& services = source.exportServices();
  // A language set in the plan wins; otherwise, or without a plan, it is suggested from the
  // profile's country and the user's preferred language. The paper size below follows the same
  // rule with the region of the locale.
  context.language = plan && plan->language ? *plan->language
                                            : kit::suggestedEvidenceLanguage(countryView, services.preferredLanguage());
  // When the source cannot account for every written file, the names stay as the context was
  // constructed and the other documents can still be drawn.
  if (auto files = source.writtenFiles()) context.fileNames = std::move(*files);
  context.stamp = source.exportStamp();
  context.paper = plan && plan->paper ? *plan->paper : kit::suggestedPaperSize(countryView, services.localeRegion());
  // Labels and explanations are taken in the language settled above, so this has to come after the
  // choice of language.
  if (const auto& set = source.reasonCodeSet()) {
    const std::string language(kit::rawValue(context.language));
    for (const auto& code : set->codes) {
      // The first occurrence of a code wins.
      context.groundLabels.emplace(code.code, code.label(language));
      // A code without an explanation in this language gets no entry, and emplace leaves an entry
      // that is already there untouched.
      if (auto explanation = code.explanation(language)) context.groundExplanations.emplace(code.code, *explanation);
    }
  }
  if (plan) {
    // The plan keys assessments by the position of an input, the context by document ID. An input
    // that was written as several documents passes its assessment on to each of them.
    for (const auto& [position, assessment] : plan->wooAssessments) {
      for (const auto& id : source.documentIDs(position)) context.wooAssessments[id] = assessment;
    }
  }
  return context;
}

std::optional<QString> writeReport(const EvidenceSource& source, const fs::path& to,
                                   const std::optional<EvidenceContext>& context) {
  return framed(source, "Export first: the report describes an export.", "The report was not written: %1", context,
                [&](const kit::RedactionReportV3& report, const EvidenceContext& c, const kit::EvidenceText& text) {
                  // Compact, keys sorted, "/" as is: the bytes the report's own signature covers.
                  writeFile(withFurtherExtension(to, ".json"), report.canonicalJSON());
                  // Both files grow from the same stem, so the JSON and the PDF of one report
                  // always carry the same name.
                  writeFile(withFurtherExtension(to, ".pdf"), kit::ReportPDFRenderer::render(report, c, text));
                });
}

std::optional<QString> writeCoverSheet(const EvidenceSource& source, const fs::path& to,
                                       const std::optional<EvidenceContext>& context) {
  return framed(source, "Export first: the cover sheet describes an export.", "The cover sheet was not written: %1",
                context, [&](const auto& report, const EvidenceContext& c, const kit::EvidenceText& text) {
                  // Rendering finishes before the file is created, so a failure while drawing
                  // leaves nothing at the destination.
                  writeFile(to, kit::CoverSheetRenderer::render(report, c, text));
                });
}

std::optional<QString> writeSchedule(const EvidenceSource& source, const fs::path& to,
                                     const std::optional<EvidenceContext>& context) {
  return framed(source, "Export first: the schedule describes an export.", "The schedule was not written: %1", context,
                [&](const auto& report, const EvidenceContext& c, const kit::EvidenceText& text) {
                  writeFile(to, kit::RequesterSchedule::render(report, c, text));
                });
}

std::optional<QString> writeRedactionIndex(const EvidenceSource& source, const fs::path& to,
                                           const std::optional<EvidenceContext>& context) {
  return framed(source, "Export first: the index describes an export.", "The redaction index was not written: %1",
                context, [&](const auto& report, const EvidenceContext& c, const kit::EvidenceText& text) {
                  auto sheets = kit::EvidenceSheet::redactionIndex(report, c, text);
                  auto rows = kit::RedactionLog::indexRows(report, c);
                  // The header has to be in place before both uses below: sheetOfRows takes its
                  // column titles from the first row, and the CSV prints it as its first line.
                  rows.insert(rows.begin(), kit::RedactionLog::indexHeader());
                  // Only the first sheet is rebuilt from the CSV's rows; further sheets stay as
                  // the kit made them. The check is needed because front() on an empty vector is
                  // undefined.
                  if (!sheets.empty()) sheets.front() = sheetOfRows(rows, sheets.front());
                  writeTable(kit::CSV::text(rows, ","), sheets, to);
                });
}

std::optional<QString> writeRedactionLog(const EvidenceSource& source, const fs::path& to, bool pdf,
                                         const std::optional<EvidenceContext>& context) {
  return framed(source, "Export first: the log describes an export.", "The redaction log was not written: %1", context,
                [&](const auto& report, const EvidenceContext& c, const kit::EvidenceText& text) {
                  // The PDF form is a single file at `to`; the other form is a CSV at `to` with a
                  // workbook beside it. The caller lists its files accordingly.
                  if (pdf) {
                    writeFile(to, kit::RedactionLog::pdf(report, c, text, approvedWord));
                  } else {
                    // The same word for unrecorded origins goes to the rows and to the styled
                    // sheet, as it does to the PDF, so the forms of the log agree.
                    auto rows = kit::RedactionLog::csvRows(report, c, approvedWord);
                    rows.insert(rows.begin(), kit::RedactionLog::csvHeader());
                    writeTable(kit::CSV::text(rows, ","),
                               {sheetOfRows(rows, kit::EvidenceSheet::redactionLog(report, c, text, approvedWord))},
                               to);
                  }
                });
}

std::optional<QString> writePrivilegeLog(const EvidenceSource& source, const fs::path& to,
                                         kit::ProductionExport::PrivilegeLogStyle style,
                                         const std::vector<kit::ProductionExport::PrivilegeLogColumn>& columns,
                                         bool includeRedacted, const std::optional<EvidenceContext>& context) {
  return framed(source, "Export first: the log describes an export.", "The privilege log was not written: %1", context,
                [&](const auto& report, const EvidenceContext& c, const kit::EvidenceText& text) {
                  // Rows and sheet are made from the same style, columns and choice on redacted
                  // documents; change an argument in both calls or the CSV and the workbook will
                  // differ. The rows go out as they come, with no header inserted here.
                  const auto rows = kit::ProductionExport::privilegeLog(report, c, style, columns, includeRedacted);
                  writeTable(
                      kit::CSV::text(rows, ","),
                      {kit::ProductionExport::privilegeLogSheet(report, c, text, style, columns, includeRedacted)}, to);
                });
}

std::optional<QString> writeWooInventory(const EvidenceSource& source, const fs::path& to,
                                         const std::optional<EvidenceContext>& context) {
  return framed(source, "Export first: the inventory describes an export.", "The Woo inventory was not written: %1",
                context, [&](const auto& report, const EvidenceContext& c, const kit::EvidenceText&) {
                  const auto rows = kit::ProductionExport::wooInventory(report, c);
                  // Separated by semicolons, unlike the other tables here, which use commas.
                  writeTable(kit::CSV::text(rows, ";"), {kit::EvidenceSheet::wooInventory(report, c)}, to);
                });
}

std::pair<std::optional<QString>, std::vector<fs::path>> writeLoadFile(const EvidenceSource& source, const fs::path& to,
                                                                       kit::LoadFile::Dialect dialect,
                                                                       const std::optional<EvidenceContext>& given) {
  const auto& report = source.lastReport();
  if (!report) return {tr("Export first: the load file describes an export."), {}};
  const auto written = source.writtenFiles();
  const auto folder = source.evidenceFolder();
  // Both are needed: the written paths are relative and mean something only together with the
  // folder.
  if (!written || !folder) {
    return {tr("A redacted document is no longer where it was written, so the load file would name a missing file. "
               "Export again first."),
            {}};
  }
  // Declared outside the try because the list of files is made from it after the try has ended. It
  // stays empty for the classic dialect, which gets no text files.
  std::map<std::string, std::string> textPaths;
  try {
    const EvidenceContext context = given ? *given : evidenceContext(source, nullptr);
    if (dialect != kit::LoadFile::Dialect::classic) {
      std::map<std::string, fs::path> outputs;
      // Turns the relative paths into full ones, so the documents can be found whatever the
      // working directory is.
      for (const auto& [id, path] : *written) outputs[id] = *folder / fs::path(path);
      // The text files come before the load file, which is then given their paths.
      textPaths =
          kit::ProductionText::writeTextFiles(outputs, kit::ProductionText::textPaths(*report, context), *folder);
    }
    try {
      writeFile(to, kit::LoadFile::make(*report, context, dialect, textPaths));
    } catch (...) {
      // A load file that names text files must not leave them behind without it.
      for (const auto& [id, path] : textPaths) {
        // The error_code form of remove does not throw on a file system error, so a failed
        // clean-up cannot take the place of the error being handled.
        std::error_code ignored;
        fs::remove(*folder / fs::path(path), ignored);
      }
      // Passes the original error to the outer catch, which words it.
      throw;
    }
  } catch (const std::exception& error) {
    return {failed("The load file was not written: %1", error), {}};
  }
  std::vector<std::string> paths;
  for (const auto& [id, path] : textPaths) paths.push_back(path);
  // The map runs by document ID, so the paths need a sort of their own. It compares text, not
  // numbers: "10.txt" comes before "2.txt".
  std::sort(paths.begin(), paths.end());
  std::vector<fs::path> files;
  for (const auto& p : paths) files.push_back(*folder / fs::path(p));
  return {std::nullopt, files};
}

fs::path freeReportStem(std::string_view jsonName, const fs::path& folder) {
  // Tries the plain name first, then numbered ones. If only "case-report.pdf" exists, the first
  // round is taken and the second tries "case-report 2" with all four of its endings.
  for (int n = 1;; ++n) {
    const fs::path json = folder / kit::OutputFolder::numberedName(jsonName, n);
    const fs::path pdf = withExtension(json, ".pdf");
    // A seeded PDF or signature of the same stem is never replaced: the whole stem counts as taken.
    bool taken = false;
    for (const auto& candidate : {json, pdf, withFurtherExtension(json, ".p7s"), withFurtherExtension(pdf, ".p7s")}) {
      std::error_code ec;
      // symlink_status looks at the link itself, so a link whose target is gone still counts as
      // taken.
      if (fs::symlink_status(candidate, ec).type() != fs::file_type::not_found) taken = true;
    }
    if (!taken) return withExtension(json, "");
  }
}

std::optional<QString> writePackage(const EvidenceSource& source, const FinishPlan& plan,
                                    const std::vector<fs::path>& outputs) {
  const auto folder = source.evidenceFolder();
  if (!folder) return tr("There is no export to add evidence to.");
  // Starts with the exported documents, so that the checksums cover them along with the evidence.
  std::vector<fs::path> written = outputs;
  std::vector<QString> problems;
  // One context for all items keeps language, paper, file names and stamp the same throughout the
  // package.
  const EvidenceContext context = evidenceContext(source, &plan);
  const std::string base = source.baseName();
  // Given to freeURL for the table items, whose writers also create an .xlsx beside the CSV.
  const std::vector<std::string> workbook{"xlsx"};
  // A failed item adds its sentence and none of its paths, so the checksums file is not asked to
  // cover a file that was not written; the remaining items still run.
  auto record = [&](std::optional<QString> problem, std::vector<fs::path> files) {
    if (problem) {
      problems.push_back(*problem);
    } else {
      written.insert(written.end(), files.begin(), files.end());
    }
  };
  // Has to name the workbook just as writeTable does, by replacing the CSV's extension, or the
  // list would point at a file that does not exist.
  auto withWorkbook = [](const fs::path& csv) { return std::vector<fs::path>{csv, withExtension(csv, ".xlsx")}; };

  // The fixed package order decides the sequence of files and problems; the plan only says which
  // items take part.
  for (const PackageItem item : allPackageItems()) {
    if (!plan.items.contains(item)) continue;
    switch (item) {
      case PackageItem::coverSheet: {
        const auto to = kit::OutputFolder::freeURL(base + "-cover-sheet.pdf", *folder);
        record(writeCoverSheet(source, to, context), {to});
        break;
      }
      case PackageItem::report: {
        fs::path destination = *folder;
        // A report that is not meant for the recipient goes to a folder of its own. If that folder
        // cannot be had, only the report is given up.
        if (!plan.reportToRecipient) {
          try {
            destination = kit::OutputFolder::notForRecipientFolder(*folder);
          } catch (const std::exception& error) {
            problems.push_back(title(PackageItem::report) +
                               tr(" was not written: %1").arg(QString::fromUtf8(error.what())));
            break;
          }
        }
        const fs::path stem = freeReportStem(base + "-report.json", destination);
        const fs::path json = withFurtherExtension(stem, ".json");
        const fs::path pdf = withFurtherExtension(stem, ".pdf");
        if (auto problem = writeReport(source, stem, context)) {
          problems.push_back(*problem);
          break;
        }
        std::vector<fs::path> files{json, pdf};
        if (plan.signWith) {
          try {
            const auto& identity = *plan.signWith;
            // The order matters: the PDF is signed and replaced first, and the separate signatures
            // are made from the files as they then stand. A .p7s made before the replacement would
            // not match the PDF on disk.
            const std::string unsignedPDF = readAll(pdf);
            const auto signedPDF =
                kit::PDFSignature::sign(bytesOf(unsignedPDF), identity, source.exportServices().now());
            // Our own file, written a moment ago: the signed copy takes its place.
            platform::replaceFile(pdf, std::span<const std::uint8_t>(signedPDF.data(), signedPDF.size()), 0644);
            const auto jsonSignature = kit::CertificateSignature::sign(bytesOf(readAll(json)), identity);
            platform::writeNewFile(withFurtherExtension(json, ".p7s"), jsonSignature, 0644);
            // Read again from disk, because the file now holds the signed bytes and no longer
            // those in unsignedPDF.
            const auto pdfSignature = kit::CertificateSignature::sign(bytesOf(readAll(pdf)), identity);
            platform::writeNewFile(withFurtherExtension(pdf, ".p7s"), pdfSignature, 0644);
            // Listed only after every signing step has succeeded. If one throws, the JSON and the
            // PDF stay in the list and the problem is reported.
            files.push_back(withFurtherExtension(json, ".p7s"));
            files.push_back(withFurtherExtension(pdf, ".p7s"));
          } catch (const std::exception& error) {
            problems.push_back(source.exportServices().message(error));
          }
        }
        // A report kept back from the recipient is never listed for them.
        if (plan.reportToRecipient) written.insert(written.end(), files.begin(), files.end());
        break;
      }
      case PackageItem::requesterSchedule: {
        const auto to = kit::OutputFolder::freeURL(base + "-schedule.pdf", *folder);
        record(writeSchedule(source, to, context), {to});
        break;
      }
      case PackageItem::redactionIndex: {
        const auto to = kit::OutputFolder::freeURL(base + "-redaction-index.csv", *folder, workbook);
        record(writeRedactionIndex(source, to, context), withWorkbook(to));
        break;
      }
      case PackageItem::redactionLogCSV: {
        const auto to = kit::OutputFolder::freeURL(base + "-redaction-log.csv", *folder, workbook);
        record(writeRedactionLog(source, to, false, context), withWorkbook(to));
        break;
      }
      case PackageItem::redactionLogPDF: {
        const auto to = kit::OutputFolder::freeURL(base + "-redaction-log.pdf", *folder);
        record(writeRedactionLog(source, to, true, context), {to});
        break;
      }
      case PackageItem::privilegeLog: {
        const auto to = kit::OutputFolder::freeURL(base + "-privilege-log.csv", *folder, workbook);
        // The same plan values fix style, column order and the treatment of redacted documents for
        // both the CSV and its workbook.
        record(writePrivilegeLog(source, to, plan.privilegeLogStyle, plan.orderedPrivilegeLogColumns(),
                                 plan.privilegeLogIncludesRedacted, context),
               withWorkbook(to));
        break;
      }
      case PackageItem::loadFile: {
        const auto to = kit::OutputFolder::freeURL(base + ".dat", *folder);
        // On a problem the text file list is empty and record drops the paths, so the destination
        // can go into the list beforehand.
        auto [problem, textFiles] = writeLoadFile(source, to, plan.loadFileDialect, context);
        std::vector<fs::path> files{to};
        files.insert(files.end(), textFiles.begin(), textFiles.end());
        record(problem, files);
        break;
      }
      case PackageItem::wooInventory: {
        const auto to = kit::OutputFolder::freeURL(base + "-inventarislijst.csv", *folder, workbook);
        record(writeWooInventory(source, to, context), withWorkbook(to));
        break;
      }
    }
  }

  try {
    // Runs even when items failed, over the files that were written. Anything added to the package
    // later has to be in `written` before this call.
    kit::PackageManifest::write(written, *folder, base);
  } catch (const std::exception& error) {
    problems.push_back(failed("The checksums file was not written: %1", error));
  }
  if (problems.empty()) return std::nullopt;
  QString joined;
  // The space goes in only once there is text, so a single problem is shown without a leading
  // blank.
  for (const auto& p : problems) joined += (joined.isEmpty() ? QString() : QStringLiteral(" ")) + p;
  return joined;
}

}  // namespace calverin::app
