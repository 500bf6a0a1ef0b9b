/*
 * Turns model items, inventories and verifier sentences into the answers the window draws: tints,
 * symbol names, status words, preview identity and English formats with their arguments. Nothing
 * here changes the model, and what is kept between calls is constant tables. A verifier line is
 * tried against the numeric sentences first, then the content-type sentence, then the known
 * prefixes, and is otherwise handed back whole. The row functions test conditions in a fixed order
 * and return at the first that holds, so moving a test changes which fact wins.
 */
#include "Office/Model/OfficeWindowRules.h"

#include <QStringList>

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <limits>
#include <memory>

#include "calverin/platform/Text.h"
#include "Office/Model/OfficePanelRules.h"

namespace calverin::app {

namespace {

using Result = duzadezi::Verification::Result;

// Both types hold UTF-16, so the units are handed over without conversion. The length is passed
// explicitly, which keeps embedded nulls, and the constructor copies, so the result may outlive
// the QString.
icu::UnicodeString icuText(const QString& text) {
  return icu::UnicodeString(reinterpret_cast<const UChar*>(text.utf16()), static_cast<int32_t>(text.size()));
}

// The ICU buffer need not end in a null, so the length has to go with the pointer.
QString qtText(const icu::UnicodeString& text) {
  return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

// ASCII digits only: a run in another script, or one too long for the type, does not read.
std::optional<std::int64_t> readDecimal(const icu::UnicodeString& digits) {
  if (digits.isEmpty()) return std::nullopt;
  std::int64_t value = 0;
  for (int32_t i = 0; i < digits.length(); ++i) {
    const UChar c = digits.charAt(i);
    // ICU's \d also matches decimal digits of other scripts, so a captured group can still hold
    // characters that are refused here.
    if (c < u'0' || c > u'9') return std::nullopt;
    const int digit = c - u'0';
    // Tested before multiplying, because signed overflow is undefined. At value 922337203685477580
    // a next digit of 7 passes and gives exactly the largest value; a digit of 8 lowers the bound
    // to 922337203685477579 and the run is refused.
    if (value > (std::numeric_limits<std::int64_t>::max() - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// Hyphens, underscores and no-break spaces are not breaks, so capitalisedWords turns "X-RAY" into
// "X-ray", with one capital.
bool isWordBreak(QChar c) {
  return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r') ||
         c == QChar(0x2028) || c == QChar(0x2029) || c == QChar(0x0B) || c == QChar(0x0C) || c == QChar(0x85);
}

// `numbers` must equal the capture groups in `pattern`, and the placeholders in `format` must
// stand in the order of those groups, since verifierLineForm passes the captured values on by
// position.
struct NumberForm {
  const char16_t* pattern;
  const char16_t* format;
  std::size_t numbers;
};

// The first pattern that matches the whole line wins. Most formats take "%lld"; the plural one
// takes ICU syntax, where "#" stands for the number.
const NumberForm kNumberForms[] = {
    {uR"(re-inspection finds nothing left in (\d+) categories)", u"re-inspection finds nothing left in %lld categories",
     1},
    {uR"(0 residual matches across (\d+) parts; (\d+) values searched, (\d+) too short or numeric to search)",
     u"0 residual matches across %lld parts; %lld values searched, %lld too short or numeric to search", 3},
    // The verifier writes "part(s)"; one part reads "1 part".
    {uR"((\d+) part\(s\) not fully examined)",
     u"{0, plural, one {# part not fully examined} other {# parts not fully examined}}", 1},
    {uR"(none of the (\d+) values in the mapping is anywhere in (\d+) parts)",
     u"none of the %lld values in the mapping is anywhere in %lld parts", 2},
    {uR"(the verifier did not answer within (\d+) minutes)", u"the verifier did not answer within %lld minutes", 1},
};

// A longer prefix before the shorter one it begins with.
const char16_t* const kPrefixes[] = {u"still present: ", u"differs in ", u"removed values found in ",
                                     u"values from the mapping remain in part, beside a placeholder, in ",
                                     u"values from the mapping remain in "};

}  // namespace

// A file with neither problem, error nor outcome gets the neutral tint. During a repeated run the
// old export error is passed over, so a stored outcome still sets the colour while the status line
// says it is working.
RowTint FileRow::tint() const {
  if (item.problem) return RowTint::warning;
  if (item.exportError && !item.working) return RowTint::danger;
  if (outcome) return resultTint(outcome->verification.result);
  if (item.outcome) return resultTint(item.outcome->verification.result);
  return RowTint::inkTertiary;
}

// Collects what the preview is built from, for comparison with the previous key. A raised mapping
// version makes a new key although the selection stays, and so does the arrival of the selected
// file's text. With nothing selected, `hasText` is false without looking into the texts.
PreviewKey PreviewKey::of(const ReziModel& model) {
  PreviewKey key;
  key.id = model.selection();
  key.version = model.mappingVersion();
  key.hasText = key.id && model.texts().count(*key.id) != 0;
  key.active = model.mode() == ReziModel::Mode::pseudonymize && model.project().has_value();
  return key;
}

// Walks one ordered range of the evidence map instead of all of it. For the id "F1" it takes "F1"
// and "F1/2" and passes over "F10", which shares the prefix but belongs to another finding.
std::vector<std::string> evidenceLines(const duzadezi::Inventory& inventory, const duzadezi::Finding& finding) {
  std::vector<std::string> lines;
  const std::string& id = finding.id;
  // The map is ordered by key, and every key that belongs starts with the id: begin there and
  // stop at the first key that no longer does.
  for (auto it = inventory.evidence.lower_bound(id); it != inventory.evidence.end(); ++it) {
    const std::string& key = it->first;
    // Keys sharing a prefix lie side by side in the ordered map, so the first one without it ends
    // the range.
    if (key.compare(0, id.size(), id) != 0) break;
    // A foreign key is skipped and does not end the loop: "F1-x" sorts between "F1" and "F1/2",
    // because '-' comes before '/'. The index is in range, since a key that starts with the id and
    // differs in length is longer.
    if (key.size() == id.size() || key[id.size()] == '/')
      lines.insert(lines.end(), it->second.begin(), it->second.end());
  }
  return lines;
}

// Counts code points, not UTF-16 units, so a surrogate pair is never cut in half; a letter and its
// combining mark can still be parted. With the limit 120, a line of 120 stays as it is and one of
// 121 becomes 120 plus the ellipsis.
QString shortenedEvidenceLine(const QString& line, int limit) {
  const std::u32string scalars = line.toStdU32String();
  // The negative case is tested first, because the cast would turn it into a huge number.
  if (limit < 0 || scalars.size() <= static_cast<std::size_t>(limit)) return line;
  return QString::fromStdU32String(scalars.substr(0, static_cast<std::size_t>(limit))) + QChar(0x2026);
}

// The position of a key is also its index into the display words of valueTypeWord. The list is
// built once and returned by reference.
const std::vector<QString>& valueTypeKeys() {
  static const std::vector<QString> keys = {
      QStringLiteral("PERSON"), QStringLiteral("ORG"), QStringLiteral("ADDRESS"), QStringLiteral("EMAIL"),
      QStringLiteral("PHONE"),  QStringLiteral("ID"),  QStringLiteral("ACCOUNT"), QStringLiteral("DATE"),
      QStringLiteral("SECRET"), QStringLiteral("TERM")};
  return keys;
}

ValueTypeWord valueTypeWord(const QString& key) {
  // Runs parallel to valueTypeKeys: a key added there needs its word here at the same position, or
  // the lookup below takes the wrong word or reads past the end.
  static const std::vector<QString> words = {
      QStringLiteral("Person"), QStringLiteral("Organisation"), QStringLiteral("Address"), QStringLiteral("Email"),
      QStringLiteral("Phone"),  QStringLiteral("ID"),           QStringLiteral("Account"), QStringLiteral("Date"),
      QStringLiteral("Secret"), QStringLiteral("Term")};
  const auto& keys = valueTypeKeys();
  for (std::size_t i = 0; i < keys.size(); ++i) {
    // The comparison counts letter case, so "person" is not a known key. It falls through and
    // comes back as "Person", marked as not translatable.
    if (keys[i] == key) return {words[i], true};
  }
  // An unknown key is made readable as far as its spaces allow: "CASE NUMBER" becomes "Case
  // Number", while "CASE_NUMBER" becomes "Case_number".
  return {capitalisedWords(key), false};
}

// Keeps the breaks exactly as they came, runs of several included, and changes letters only. An
// empty text gives an empty result.
QString capitalisedWords(const QString& text) {
  QString result;
  result.reserve(text.size());
  bool atWordStart = true;
  for (qsizetype i = 0; i < text.size();) {
    const QChar c = text[i];
    if (isWordBreak(c)) {
      result += c;
      atWordStart = true;
      ++i;
      continue;
    }
    // One code point at a time, so a pair of surrogates changes case together.
    const qsizetype length = (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) ? 2 : 1;
    const QString unit = text.mid(i, length);
    // The converted unit may be longer than the original, as "ß" becomes "SS", so the text is
    // appended and never written back in place.
    result += atWordStart ? unit.toUpper() : unit.toLower();
    atWordStart = false;
    i += length;
  }
  return result;
}

// Nothing and an empty list mean different things: nothing says the line is another sentence or
// the pattern is bad, an empty list says the sentence matched but no number could be read.
// verifierLineForm relies on the difference.
std::optional<std::vector<std::int64_t>> capturedNumbers(const QString& pattern, const QString& line) {
  UErrorCode status = U_ZERO_ERROR;
  // The matcher refers to this string without copying it, so it has to be a named variable that
  // lives as long as the matcher.
  const icu::UnicodeString input = icuText(line);
  std::unique_ptr<icu::RegexMatcher> matcher(new icu::RegexMatcher(icuText(pattern), input, 0, status));
  if (U_FAILURE(status)) return std::nullopt;
  if (!matcher->matches(status) || U_FAILURE(status)) return std::nullopt;
  std::vector<std::int64_t> numbers;
  for (int32_t group = 1; group <= matcher->groupCount(); ++group) {
    // ICU calls do nothing once the status holds a failure, so it is cleared for each group;
    // otherwise one bad group would silence the rest.
    status = U_ZERO_ERROR;
    // The start is -1 for a group that took no part in the match.
    if (matcher->start(group, status) < 0 || U_FAILURE(status)) continue;
    const icu::UnicodeString text = matcher->group(group, status);
    if (U_FAILURE(status)) continue;
    if (const auto value = readDecimal(text)) numbers.push_back(*value);
  }
  return numbers;
}

// Each attempt is stricter than the ones after it. "still present: comments" fits no numeric
// sentence and comes back as the prefix "still present: " with the rest "comments".
VerifierLineForm verifierLineForm(const QString& line) {
  VerifierLineForm form;
  for (const NumberForm& number : kNumberForms) {
    const auto numbers = capturedNumbers(QString::fromUtf16(number.pattern), line);
    if (!numbers) continue;
    // A number too large to read was left out, which would move the later ones into the wrong
    // placeholders. If the second of three is lost, two values remain for three places, so the
    // line is shown as it came.
    if (numbers->size() != number.numbers) {
      form.kind = VerifierLineForm::Kind::asIs;
      form.text = line;
      return form;
    }
    form.kind = VerifierLineForm::Kind::format;
    form.text = QString::fromUtf16(number.format);
    // The variant holds long long, while std::int64_t is plain long on some platforms, so the type
    // is made explicit.
    for (const std::int64_t value : *numbers) form.arguments.emplace_back(static_cast<long long>(value));
    return form;
  }
  {
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString input = icuText(line);
    icu::RegexMatcher matcher(u"content type (.+) is not on the allowlist", input, 0, status);
    if (U_SUCCESS(status) && matcher.matches(status) && U_SUCCESS(status)) {
      const icu::UnicodeString type = matcher.group(1, status);
      if (U_SUCCESS(status)) {
        form.kind = VerifierLineForm::Kind::format;
        // The captured type travels as an argument, so one translated sentence serves any content
        // type.
        form.text = QStringLiteral("content type %@ is not on the allowlist");
        form.arguments.emplace_back(qtText(type));
        return form;
      }
    }
  }
  for (const char16_t* prefix : kPrefixes) {
    const QString english = QString::fromUtf16(prefix);
    if (line.startsWith(english, Qt::CaseSensitive)) {
      form.kind = VerifierLineForm::Kind::prefix;
      form.text = english;
      form.rest = line.mid(english.size());
      return form;
    }
  }
  form.kind = VerifierLineForm::Kind::whole;
  form.text = line;
  return form;
}

// The comparison is exact, without Unicode normalisation: an "é" typed as one character differs
// from "e" plus an accent. Length counts graphemes, so an emoji built from several code points
// counts once.
bool passphraseAcceptable(const QString& passphrase, const QString& confirmation) {
  if (passphrase != confirmation) return false;
  return platform::text::graphemeCount(icuText(passphrase)) >= kMinimumPassphraseLength;
}

}  // namespace calverin::app

namespace calverin::app::OfficeText {

namespace {

QString fileName(const std::filesystem::path& url) { return QString::fromStdString(url.filename().string()); }

// `delivered` matters for a failed verdict alone: a failed file that still has an output was kept
// on request.
QString verdictLine(Result result, bool delivered, const char* passed, const char* limited) {
  switch (result) {
    case Result::passed:
      return QString::fromUtf8(passed);
    case Result::passedWithLimits:
      return QString::fromUtf8(limited);
    case Result::failed:
      return delivered ? QStringLiteral("Failed — kept anyway") : QStringLiteral("Failed — not delivered");
  }
  return {};
}

}  // namespace

// Adds up the occurrences, not the findings: two high-risk findings with counts 3 and 4 give 7.
std::int64_t highRiskCount(const duzadezi::Inventory& inventory) {
  std::int64_t total = 0;
  for (const auto& finding : inventory.findings) {
    if (finding.risk == duzadezi::Risk::high) total += finding.count;
  }
  return total;
}

QString statusLine(const FileRow& row) {
  const auto& item = row.item;
  if (item.working) return QStringLiteral("Working…");
  if (item.problem) return QStringLiteral("Can't be cleaned");
  if (item.exportError) return QStringLiteral("Export failed");
  if (row.outcome) {
    return verdictLine(row.outcome->verification.result, row.outcome->url.has_value(), "Pseudonymised and verified",
                       "Pseudonymised, verified with limits");
  }
  if (item.outcome) {
    return verdictLine(item.outcome->verification.result, item.outcome->url.has_value(), "Cleaned and verified",
                       "Verified, with limits");
  }
  // Not yet inspected and without a problem: there is nothing to say, so the line stays empty.
  if (!item.inventory) return {};
  const QString format = QString::fromStdString(duzadezi::displayName(item.inventory->format));
  // Answered before the count, so an iWork file shows no number even when it has high-risk
  // findings.
  if (item.inventory->format == duzadezi::DocumentFormat::iwork) return format + QStringLiteral(" · inspect only");
  if (const auto high = highRiskCount(*item.inventory); high > 0) {
    return format + QStringLiteral(" · %1 high-risk items").arg(high);
  }
  return format + QStringLiteral(" · no high-risk hidden content");
}

QString symbolName(const FileRow& row) {
  const auto& item = row.item;
  if (item.working) return QStringLiteral("ellipsis.circle");
  if (item.problem) return QStringLiteral("exclamationmark.triangle");
  if (item.exportError) return QStringLiteral("xmark.octagon");
  // A pass with limits shares the check mark with a full pass; only a failed verdict gets the
  // cross.
  const auto verdict = [](Result result) {
    return result == Result::failed ? QStringLiteral("xmark.octagon.fill") : QStringLiteral("checkmark.circle.fill");
  };
  if (item.outcome) return verdict(item.outcome->verification.result);
  if (row.outcome) return verdict(row.outcome->verification.result);
  return QStringLiteral("doc.text");
}

QString rowHelp(const ReziModel::Item& item) {
  if (item.working) return {};
  if (item.exportError) return QString::fromStdString(*item.exportError);
  if (item.problem) return QString::fromStdString(*item.problem);
  return {};
}

QString cleanAllLabel(const ReziModel::CleanAllProgress& progress) {
  if (progress.stopping) return QStringLiteral("Stopping after this file…");
  // `done` counts finished files, so the one in progress is the next: 2 done of 5 reads "Cleaning
  // 3 of 5…". The cap keeps the label at 5 of 5 once the last has finished.
  const int current = std::min(progress.total, progress.done + 1);
  return QStringLiteral("Cleaning %1 of %2…").arg(current).arg(progress.total);
}

// The cleaned count is shown even at zero, the others only above it: 3 cleaned and 1 withheld give
// "3 cleaned · 1 withheld".
QString summaryHeadline(const ReziModel::CleanAllSummary& summary) {
  QStringList parts{QStringLiteral("%1 cleaned").arg(summary.cleaned)};
  if (summary.needDecisions > 0) parts << QStringLiteral("%1 need decisions").arg(summary.needDecisions);
  if (summary.withheld > 0) parts << QStringLiteral("%1 withheld").arg(summary.withheld);
  if (summary.failed > 0) parts << QStringLiteral("%1 failed").arg(summary.failed);
  if (summary.notStarted > 0) parts << QStringLiteral("%1 not started").arg(summary.notStarted);
  return parts.join(QStringLiteral(" · "));
}

bool summaryNeedsSecondLine(const ReziModel::CleanAllSummary& summary) {
  return summary.withheld + summary.failed + summary.needDecisions + summary.notStarted >= 1;
}

// One withheld or failed file outweighs any number of undecided or unstarted ones.
RowTint summaryTint(const ReziModel::CleanAllSummary& summary) {
  if (summary.withheld + summary.failed >= 1) return RowTint::danger;
  if (summary.needDecisions + summary.notStarted >= 1) return RowTint::warning;
  return RowTint::success;
}

UndecidedQuestion undecidedQuestion(const ReziModel::Candidates& candidates) {
  UndecidedQuestion question;
  const auto undecided = candidates.undecided.size();
  question.title = undecided == 1 ? QStringLiteral("A file still needs decisions")
                                  : QStringLiteral("%1 files still need decisions").arg(undecided);
  QStringList lines;
  // At most five names are listed: with seven undecided files the message shows five and then "and
  // 2 more".
  for (std::size_t i = 0; i < undecided && i < 5; ++i) lines << fileName(candidates.undecided[i].url);
  if (undecided > 5) lines << QStringLiteral("and %1 more").arg(undecided - 5);
  lines << QString() << QStringLiteral("They are not cleaned until their questions are answered in the workbench.");
  question.message = lines.join(QLatin1Char('\n'));
  const auto ready = candidates.ready.size();
  if (ready == 1) question.cleanButton = QStringLiteral("Clean the Ready File…");
  if (ready > 1) question.cleanButton = QStringLiteral("Clean the %1 Ready Files…").arg(ready);
  return question;
}

// Restore mode without a project gives an empty subtitle and does not fall back to the selected
// file.
QString subtitle(const ReziModel& model) {
  if (model.mode() == ReziModel::Mode::restore) {
    return model.project() ? QStringLiteral("Project %1").arg(QString::fromStdString(*model.project())) : QString();
  }
  if (const auto* item = model.selectedItem()) return fileName(item->url);
  return {};
}

}  // namespace calverin::app::OfficeText
