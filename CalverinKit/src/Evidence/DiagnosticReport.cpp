/*
 * Writes a plain text diagnostic report from counts, settings and outcomes, plus a note the user
 * may add. Environment::current collects facts about the program and the machine, the constructor
 * turns the document name into a salted reference, and text lays everything out line by line.
 * Category totals build up while the page rows are written, so the page section has to come before
 * the category section. diagnosticSummary reduces an inventory record to a map of the same type as
 * the constructor's inventory argument.
 */
#include <calverin/kit/Evidence/DiagnosticReport.h>

#include <calverin/platform/Text.h>
#include <calverin/platform/Uuid.h>
#include <calverin/platform/Version.h>

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <sys/utsname.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>

namespace calverin::kit {

namespace {

// A file that is missing or cannot be read gives an empty string, not an error.
std::string firstLine(const char* path) {
  std::ifstream in(path);
  std::string line;
  if (in) std::getline(in, line);
  return line;
}

std::string osName() {
  std::ifstream in("/etc/os-release");
  std::string line;
  while (std::getline(in, line)) {
    // Searching backwards from position 0 can match only at the start of the line, so this is a
    // prefix test; 12 is the length of the prefix.
    if (line.rfind("PRETTY_NAME=", 0) == 0) {
      std::string value = line.substr(12);
      // Drops one character from each end when the value opens with a quote, so "Example Linux" in
      // quotes comes out bare. Escapes inside the value are left as they are.
      if (value.size() >= 2 && (value.front() == '"' || value.front() == '\''))
        value = value.substr(1, value.size() - 2);
      return value;
    }
  }
  return "Linux";
}

// major.minor.patch of the running kernel, all three always written.
std::string kernelVersion() {
  utsname u{};
  if (uname(&u) != 0) return "0.0.0";
  int parts[3] = {0, 0, 0};
  const char* p = u.release;
  // Stops at the first character that is neither a digit nor a point, and parts not reached stay
  // 0: "6.8.0-45-generic" gives 6.8.0, and "6.8-rc1" gives 6.8.0 too.
  for (int i = 0; i < 3 && *p; ++i) {
    while (*p >= '0' && *p <= '9') parts[i] = parts[i] * 10 + (*p++ - '0');
    if (*p == '.')
      ++p;
    else
      break;
  }
  return std::to_string(parts[0]) + "." + std::to_string(parts[1]) + "." + std::to_string(parts[2]);
}

// Measures in graphemes, not bytes, so an accented letter takes one column. Text wider than the
// column is returned whole and pushes the rest of its row to the right.
std::string padRight(const std::string& text, std::size_t width) {
  const std::size_t length = platform::text::graphemeCount(text);
  return length >= width ? text : text + std::string(width - length, ' ');
}

// Adds a bare "s" for every count but 1, zero included ("0 pages"), so it suits only words with a
// regular plural.
std::string plural(std::int64_t n, const char* word) { return std::to_string(n) + " " + word + (n == 1 ? "" : "s"); }

}  // namespace

DiagnosticReport::Environment DiagnosticReport::Environment::current() {
  Environment e;
  const std::string version(platform::versionString());
  e.appVersion = version.empty() ? "unknown" : version;
  const std::string build(platform::buildNumber());
  e.build = build.empty() ? "unknown" : build;
  e.system = osName() + " " + kernelVersion();
  e.hardware = firstLine("/sys/devices/virtual/dmi/id/product_name");
  // Only the language part of the locale is recorded, not the region.
  const char* language = icu::Locale::getDefault().getLanguage();
  e.locale = language && *language ? language : "unknown";
  return e;
}

// The document name is used only to compute the reference and is not stored. The salt is a new
// random UUID that is not kept either, so two reports on the same document should carry different
// references.
DiagnosticReport::DiagnosticReport(std::chrono::system_clock::time_point generatedAtIn, Environment environmentIn,
                                   Settings settingsIn, std::string_view documentName, std::string formatIn,
                                   std::int64_t pageCountIn, std::map<std::string, std::int64_t> inventorySummaryIn,
                                   std::vector<Page> pagesIn, std::optional<std::string> noteIn)
    : generatedAt(generatedAtIn),
      environment(std::move(environmentIn)),
      settings(std::move(settingsIn)),
      documentReference(reference(documentName, platform::Uuid::random().toString())),
      format(std::move(formatIn)),
      pageCount(pageCountIn),
      inventorySummary(std::move(inventorySummaryIn)),
      pages(std::move(pagesIn)),
      note(std::move(noteIn)) {}

// Runs 64-bit FNV-1a over the salt, a zero byte and the name, then writes the reduced hash in base
// 36. The result depends only on the two arguments, and the digits after "doc-" number at most
// seven.
std::string DiagnosticReport::reference(std::string_view name, std::string_view salt) {
  std::uint64_t hash = 14695981039346656037ULL;
  auto mix = [&](unsigned char byte) {
    hash ^= byte;
    hash *= 1099511628211ULL;
  };
  for (char c : salt) mix(static_cast<unsigned char>(c));
  // The zero byte marks where the salt ends; without it, salt "ab" with name "c" would hash the
  // same as salt "a" with name "bc".
  mix(0);
  for (char c : name) mix(static_cast<unsigned char>(c));
  std::uint64_t value = hash % 4294967295ULL;
  std::string digits;
  // Digits come out lowest first and are reversed afterwards: 71 yields "z", then "1", and ends as
  // "1z". Testing at the bottom of the loop lets a value of 0 still produce "0".
  do {
    const int d = static_cast<int>(value % 36);
    digits.push_back(static_cast<char>(d < 10 ? '0' + d : 'a' + d - 10));
    value /= 36;
  } while (value > 0);
  std::reverse(digits.begin(), digits.end());
  return "doc-" + digits;
}

std::string DiagnosticReport::text(std::string_view timeZone) const {
  std::vector<std::string> lines;
  std::unique_ptr<icu::DateFormat> formatter(icu::DateFormat::createDateTimeInstance(
      icu::DateFormat::kMedium, icu::DateFormat::kShort, icu::Locale::getDefault()));
  std::string generated;
  // Without a formatter the report is still written, with the time left blank.
  if (formatter) {
    // An empty timeZone means the system's default zone.
    std::unique_ptr<icu::TimeZone> zone(timeZone.empty()
                                            ? icu::TimeZone::createDefault()
                                            : icu::TimeZone::createTimeZone(platform::text::toUtf16(timeZone)));
    formatter->setTimeZone(*zone);
    icu::UnicodeString out;
    formatter->format(
        static_cast<UDate>(
            std::chrono::duration_cast<std::chrono::milliseconds>(generatedAt.time_since_epoch()).count()),
        out);
    generated = platform::text::toUtf8(out);
  }
  lines.push_back("Calverin diagnostic report");
  lines.push_back("Generated " + generated);
  lines.emplace_back();
  lines.push_back(
      "This report contains no text from your document, no filenames and no page images \u2014 only counts, "
      "settings and outcomes. Read it before you");
  lines.push_back("send it; if anything here looks like content, that is a bug worth reporting on its own.");
  lines.emplace_back();
  lines.push_back("ENVIRONMENT");
  lines.push_back("  Calverin         " + environment.appVersion + " (build " + environment.build + ")");
  lines.push_back("  System        " + environment.system);
  lines.push_back("  Hardware      " + environment.hardware);
  lines.push_back("  Locale        " + environment.locale);
  lines.emplace_back();
  lines.push_back("SETTINGS");
  // Casting NaN or infinity to an integer is undefined, so such a resolution prints as 0.
  const double dpi = std::isfinite(settings.dpi) ? std::trunc(settings.dpi) : 0;
  lines.push_back("  Resolution    " + std::to_string(static_cast<std::int64_t>(dpi)) + " DPI, " +
                  settings.compression);
  std::string languages;
  for (std::size_t i = 0; i < settings.recognitionLanguages.size(); ++i)
    languages += (i ? ", " : "") + settings.recognitionLanguages[i];
  lines.push_back("  Languages     " + languages);
  std::string tiers;
  for (std::size_t i = 0; i < settings.detectorTiers.size(); ++i) tiers += (i ? ", " : "") + settings.detectorTiers[i];
  lines.push_back("  Detectors     " + tiers + ", " + std::to_string(settings.disabledCategoryCount) +
                  " categories off, " + plural(settings.customRuleCount, "custom rule"));
  std::vector<std::string> modes;
  if (settings.pseudonymise) modes.emplace_back("pseudonymise");
  if (settings.searchableOutput) modes.emplace_back("searchable output");
  if (settings.recordInputHash) modes.emplace_back("input hash");
  if (settings.stampsProduction) modes.emplace_back("production stamp");
  if (settings.allowsUnattended) modes.emplace_back("UNATTENDED");
  std::string modeText = modes.empty() ? "none" : "";
  for (std::size_t i = 0; i < modes.size(); ++i) modeText += (i ? ", " : "") + modes[i];
  lines.push_back("  Modes         " + modeText);
  lines.emplace_back();
  lines.push_back("DOCUMENT");
  lines.push_back("  Reference     " + documentReference + "   (a salted digest, not a name)");
  lines.push_back("  Format        " + format + ", " + plural(pageCount, "page"));
  // The map iterates in key order, so equal inventories print the same way; an empty one leaves
  // the line out.
  if (!inventorySummary.empty()) {
    std::string entries;
    for (const auto& [k, v] : inventorySummary) entries += (entries.empty() ? "" : " ") + k + "=" + std::to_string(v);
    lines.push_back("  Inventory     " + entries);
  }
  lines.emplace_back();
  lines.push_back("PAGES");
  lines.push_back("  page  size        found  ok/no/?   read  unread(layer)  check");
  std::map<std::string, std::int64_t> totals;
  for (const auto& p : pages) {
    std::int64_t found = 0;
    for (const auto& [category, count] : p.detectionsByCategory) {
      found += count;
      totals[category] += count;
    }
    std::string unread = std::to_string(p.unreadLines);
    // The bracketed part appears only when the text layer carries at least one line: 5 unread with
    // 2 carried prints "5(2)", and with none carried "5".
    if (p.linesCarriedByTextLayer >= 1) unread += "(" + std::to_string(p.linesCarriedByTextLayer) + ")";
    // The padding widths 4, 10, 5, 8, 4 and 13, plus two spaces between columns, line up with the
    // heading above; change both together. The stored index counts from zero, the printed page
    // from one.
    lines.push_back(
        "  " + padRight(std::to_string(p.index + 1), 4) + "  " +
        padRight(std::to_string(p.pixelWidth) + "x" + std::to_string(p.pixelHeight), 10) + "  " +
        padRight(std::to_string(found), 5) + "  " +
        padRight(std::to_string(p.approved) + "/" + std::to_string(p.rejected) + "/" + std::to_string(p.undecided), 8) +
        "  " + padRight(std::to_string(p.readRegions), 4) + "  " + padRight(unread, 13) + "  " +
        p.verification.value_or("\u2014"));
  }
  lines.emplace_back();
  lines.push_back("CATEGORIES FOUND");
  std::vector<std::pair<std::string, std::int64_t>> sorted(totals.begin(), totals.end());
  // The totals arrive in name order and the sort is stable, so categories with equal counts stay
  // in name order.
  std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  if (sorted.empty()) lines.push_back("  nothing detected");
  for (const auto& [name, total] : sorted) lines.push_back("  " + padRight(name, 28) + std::to_string(total));
  if (note && !note->empty()) {
    lines.emplace_back();
    lines.push_back("WHAT HAPPENED (written by you)");
    // A line feed splits; a CR LF pair is one character and does not.
    std::size_t start = 0;
    // The index runs one step past the last character so that the final piece is written too.
    // "a\nb" gives two lines, and a note ending in a line feed gives a last line holding only the
    // indent.
    for (std::size_t i = 0; i <= note->size(); ++i) {
      const bool end = i == note->size();
      if (end || ((*note)[i] == '\n' && (i == 0 || (*note)[i - 1] != '\r'))) {
        lines.push_back("  " + note->substr(start, i - start));
        start = i + 1;
      }
    }
  }
  std::string out;
  for (const auto& line : lines) out += line + "\n";
  return out;
}

// False, missing and zero values leave their key out, so an empty map means there was nothing to
// count. Plain flags are stored as 1, and annotations are summed over their subtypes.
std::map<std::string, std::int64_t> diagnosticSummary(const InventoryRecord& inv) {
  std::map<std::string, std::int64_t> out;
  if (inv.hasTextLayer) out["textLayer"] = 1;
  if (inv.invisibleTextRuns.value_or(0) > 0) out["invisibleTextRuns"] = *inv.invisibleTextRuns;
  if (inv.estimatedRevisions.value_or(0) > 0) out["revisions"] = *inv.estimatedRevisions;
  if (!inv.infoKeys.empty()) out["infoKeys"] = static_cast<std::int64_t>(inv.infoKeys.size());
  if (inv.hasXMP) out["xmp"] = 1;
  if (inv.attachments > 0) out["attachments"] = inv.attachments;
  if (inv.formFields > 0) out["formFields"] = inv.formFields;
  if (inv.hiddenLayers > 0) out["hiddenLayers"] = inv.hiddenLayers;
  if (inv.hasJavaScript) out["javaScript"] = 1;
  if (inv.pagesWithContentOutsideCropBox > 0) out["contentOutsideCropBox"] = inv.pagesWithContentOutsideCropBox;
  std::int64_t annotations = 0;
  for (const auto& [subtype, count] : inv.annotationsBySubtype) annotations += count;
  if (annotations > 0) out["annotations"] = annotations;
  return out;
}

}  // namespace calverin::kit
