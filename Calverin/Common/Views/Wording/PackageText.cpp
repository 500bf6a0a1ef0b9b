/*
 * Turns the kit's errors and results into text for the user. Errors are told apart by their
 * dynamic type and worded through Qt's translator; sentences that arrive as finished English are
 * matched against patterns to recover the numbers and names in them, then worded again. Structured
 * results choose a catalogue key and hand over the kit's English as the fallback. The two list
 * builders repeat the kit's order line by line and return the kit's own list if the counts differ.
 * The patterns, compared strings and orders here must therefore change together with the kit's
 * wording.
 */
#include "Common/Views/Wording/PackageText.h"

#include "calverin/kit/Audit/CertificateSignature.h"
#include "calverin/kit/Audit/OutputFolder.h"
#include "calverin/kit/Intake/LoadedDocument.h"
#include "calverin/kit/Review/PageRange.h"
#include "Common/Model/Plural.h"

#include <QCoreApplication>
#include <QLocale>
#include <QRegularExpression>
#include <QStringList>

#include <openssl/crypto.h>
#include <openssl/err.h>

namespace calverin::app::PackageText {

namespace {

QString tr(const char* text) { return QCoreApplication::translate("PackageText", text); }
QString q(const std::string& text) { return QString::fromStdString(text); }
QString number(long long value) { return QLocale().toString(value); }
QString quoted(const QString& text) { return QStringLiteral("“") + text + QStringLiteral("”"); }

QString joined(const std::vector<std::string>& items) {
  QStringList list;
  for (const auto& item : items) list << q(item);
  return list.join(QStringLiteral(", "));
}

// The whole text must match.
QRegularExpressionMatch whole(const QString& pattern, const QString& text) {
  // Anchored at both ends; without that a pattern would also accept a longer sentence that merely
  // contains it, and the rest of that sentence would be lost.
  return QRegularExpression(QRegularExpression::anchoredPattern(pattern)).match(text);
}

}  // namespace

// Tries each known error type in turn and ends with the error's own text. The casts need the
// original object, so callers must pass the caught exception by reference: a copy made as
// std::exception would lose its type.
QString message(const std::exception& error) {
  using kit::LoaderError;
  if (const auto* loader = dynamic_cast<const LoaderError*>(&error)) {
    // There is no default case: a kind without a sentence here leaves the switch and goes on to
    // the tests below.
    switch (loader->kind()) {
      case LoaderError::Case::unsupportedFormat:
        return tr("Calverin does not open this kind of file. It reads PDFs, TIFFs, PNGs, JPEGs and HEICs.");
      case LoaderError::Case::officeDocument:
        return tr("%1 is an office document. Calverin redacts pages, so print it to PDF (File ▸ Print ▸ Print to "
                  "File) and open the PDF here. To keep it editable instead, clean it in Calverin's Office Files "
                  "window.")
            .arg(quoted(q(loader->text())));
      case LoaderError::Case::emailMessage:
        return tr("%1 is an email. Open it in your e-mail program, print it to PDF (File ▸ Print ▸ Print to File) "
                  "and open the PDF here. Printing leaves the attachments out: save each one and redact it too.")
            .arg(quoted(q(loader->text())));
      case LoaderError::Case::tooManyPages:
        return Plural::format(tr("This document has {0, plural, one {# page} other {# pages}}; the limit is {1}. "
                                 "Nothing was truncated — split it and redact the parts."),
                              {static_cast<long long>(loader->pageCount()), number(loader->limit())});
      case LoaderError::Case::unreadable:
        return tr("That file could not be read as a document.");
      case LoaderError::Case::passwordRequired:
        return tr(
            "This document is password-protected, and Calverin cannot open it with a password yet. Open it "
            "in a PDF viewer with its password, export a copy without encryption and open that copy here.");
      case LoaderError::Case::renderingNotAllowed:
        return tr("This PDF does not permit rendering, so Calverin cannot read its pages.");
    }
  }
  if (const auto* folder = dynamic_cast<const kit::OutputFolder::IsAnInputFolder*>(&error)) {
    return tr("The output folder can't be the folder an original is in (%1). Choose another, so a redacted file is "
              "never confused with its original.")
        .arg(q(folder->path()));
  }
  if (const auto* notInSet = dynamic_cast<const kit::ReasonCodeSet::CodeNotInSet*>(&error)) {
    if (notInSet->setID()) {
      return tr("The reason code %1 is not in the set %2. A report can name only one set, so every box has to "
                "take its code from it.")
          .arg(quoted(q(notInSet->code())), quoted(q(*notInSet->setID())));
    }
    return tr("The reason code %1 was applied without a reason-code set, so the report could not say where it "
              "came from. Choose a set first.")
        .arg(quoted(q(notInSet->code())));
  }
  if (const auto* range = dynamic_cast<const kit::PageRange::Problem*>(&error)) {
    return pageRangeProblem(QString::fromStdString(range->what()));
  }
  if (const auto* signature = dynamic_cast<const kit::CertificateSignature::Failure*>(&error)) {
    if (signature->kind() == kit::CertificateSignature::Failure::Case::unreadable) {
      return tr("That is not a signature this computer can read (%1).").arg(securityMessage(signature->status()));
    }
    return tr("The signature could not be made (%1). Check the certificate is in date and its smart card, if any, "
              "is inserted.")
        .arg(securityMessage(signature->status()));
  }
  return QString::fromStdString(error.what());
}

QString message(const kit::PhraseSearch::PatternProblem& problem) {
  // The kinds are told apart by the exact English text, so this literal must equal the kit's. A
  // description that differs gets the sentence about length.
  if (problem.description == "That is not a pattern Calverin can read.") {
    return tr("That is not a pattern Calverin can read.");
  }
  return tr("Patterns are limited to %1 characters.").arg(number(kit::PhraseSearch::patternLimit));
}

// Recovers the values from the kit's English sentence. The curly quotes and the en dash in the
// patterns must match it exactly; a sentence that fits none of them is looked up whole as a free
// text and otherwise shown unchanged.
QString pageRangeProblem(const QString& description) {
  if (const auto m = whole(QStringLiteral("“(.*)” is not a page or a range of pages\\."), description); m.hasMatch()) {
    return tr("%1 is not a page or a range of pages.").arg(quoted(m.captured(1)));
  }
  // "“7–3” runs backwards. Write it as 3–7." gives the captures "7–3", "3" and "7".
  if (const auto m = whole(QStringLiteral("“(.*)” runs backwards\\. Write it as (\\d+)–(\\d+)\\."), description);
      m.hasMatch()) {
    // All three values go into one arg() call, which replaces in a single pass. Chained calls
    // would also replace a "%2" that happens to stand in the quoted text.
    return tr("%1 runs backwards. Write it as %2–%3.").arg(quoted(m.captured(1)), m.captured(2), m.captured(3));
  }
  if (const auto m =
          whole(QStringLiteral("Page (\\d+) is past the end\\. This document has (\\d+) pages?\\."), description);
      m.hasMatch()) {
    bool pageOk = false;
    bool countOk = false;
    const long long page = m.captured(1).toLongLong(&pageOk);
    const long long count = m.captured(2).toLongLong(&countOk);
    // Digits too long for a 64-bit integer fail to convert, and the sentence then goes to the
    // free-text lookup.
    if (pageOk && countOk) {
      // A one-page document has "1 page", not "1 pages".
      return Plural::format(
          tr("Page {0} is past the end. This document has {1, plural, one {# page} other {# pages}}."),
          {number(page), count});
    }
  }
  return Localized::Catalog::current().freeText(description);
}

// Maps a problem sentence back to a key and its values. Where a sentence may name a page, the
// forms with and without one have separate keys, because a translation with a page placeholder
// cannot be filled when there is no page. A sentence that fits nothing is returned in English.
QString checkProblem(const QString& problem, const Localized::Catalog& catalog) {
  if (catalog.isEnglish()) return problem;
  const auto pageOf = [](const QString& captured) -> long long {
    bool ok = false;
    const long long page = captured.toLongLong(&ok);
    return ok ? page : 0;
  };
  if (const auto m = whole(QStringLiteral("readable text remains in a redacted region(?: on page (\\d+))?"), problem);
      m.hasMatch()) {
    if (m.captured(1).isEmpty()) return catalog.safety(QStringLiteral("checkProblem.region"), problem);
    return catalog.safety(QStringLiteral("checkProblem"), problem, {pageOf(m.captured(1))});
  }
  if (const auto m =
          whole(QStringLiteral("readable text remains in the searchable text layer(?: on page (\\d+))?"), problem);
      m.hasMatch()) {
    if (m.captured(1).isEmpty()) return catalog.safety(QStringLiteral("checkProblem.textLayer"), problem);
    return catalog.safety(QStringLiteral("checkProblem.textLayerOnPage"), problem, {pageOf(m.captured(1))});
  }
  if (const auto m = whole(QStringLiteral("a value can still be read outside every box(?: on page (\\d+))?"), problem);
      m.hasMatch()) {
    if (m.captured(1).isEmpty()) return catalog.safety(QStringLiteral("checkProblem.valueRead"), problem);
    return catalog.safety(QStringLiteral("checkProblem.valueReadOnPage"), problem, {pageOf(m.captured(1))});
  }
  // A document without pages is never called verified: its output says so in a form of its own.
  if (problem == QLatin1String("the check could not run: no page was checked"))
    return catalog.safety(QStringLiteral("checkProblem.noPages"), problem);
  // This pattern also fits the sentence about no page being checked, so it has to come after that
  // comparison. "the check could not run on page 3: disk full" gives page 3 and the detail "disk
  // full".
  if (const auto m = whole(QStringLiteral("the check could not run(?: on page (\\d+))?: (.*)"), problem);
      m.hasMatch()) {
    // The detail is a text of its own and is translated separately; if it has no translation, it
    // stands in English inside the translated sentence.
    const QString detail = catalog.freeText(m.captured(2));
    if (m.captured(1).isEmpty()) return catalog.safety(QStringLiteral("checkProblem.notRun"), problem, {detail});
    return catalog.safety(QStringLiteral("checkProblem.notRunOnPage"), problem, {pageOf(m.captured(1)), detail});
  }
  if (const auto m = whole(QStringLiteral("the written file contains objects it should not: (.*)"), problem);
      m.hasMatch()) {
    return catalog.safety(QStringLiteral("checkProblem.container"), problem, {m.captured(1)});
  }
  return problem;
}

QString linkReason(const kit::NameLinking::Suggestion& suggestion, const QString& fromName, const QString& intoName) {
  using Ground = kit::NameLinking::Suggestion::Ground;
  QString sentence;
  switch (suggestion.ground) {
    case Ground::initialAndSurname:
      sentence = tr("%1 could be %2 — same surname, and the initial agrees.").arg(quoted(fromName), quoted(intoName));
      break;
    case Ground::surnameOnly:
      sentence =
          tr("%1 could be %2 — same surname, with no given name to disagree.").arg(quoted(fromName), quoted(intoName));
      break;
    case Ground::sameNameWrittenDifferently:
      sentence = tr("%1 is %2 written differently — the same given name and surname, reordered or with a title.")
                     .arg(quoted(fromName), quoted(intoName));
      break;
    case Ground::partOfLongerValue:
      // Returns at once, so the note about other names with the same surname is not added: this
      // ground rests on where the text stands, not on a surname.
      return tr("%1 appears inside %2 on the same page, so it is probably a piece of it that was read on its own.")
          .arg(quoted(fromName), quoted(intoName));
  }
  // Zero adds nothing; 1 selects the singular sentence, and 3 gives "3 other names in this set
  // share that surname".
  if (suggestion.othersWithSameSurname >= 1) {
    sentence += QLatin1Char(' ') +
                Plural::format(tr("{0, plural, one {# other name in this set shares that surname, so check before "
                                  "merging.} other {# other names in this set share that surname, so check before "
                                  "merging.}}"),
                               {static_cast<long long>(suggestion.othersWithSameSurname)});
  }
  return sentence;
}

QString doesNotCertify(const QString& english, const Localized::Catalog& catalog) {
  return catalog.safety(QStringLiteral("VerificationScope.doesNotCertify"), english);
}

QString notCoveredLine(const QString& english) {
  return tr("What this check does not cover: %1").arg(doesNotCertify(english, Localized::Catalog::current()));
}

QString headline(const kit::VerificationRecord& record, std::optional<std::int64_t> regionCount,
                 const Localized::Catalog& catalog) {
  const QString english = q(record.explanation(regionCount));
  switch (record.outcome.kind) {
    case kit::VerificationOutcome::Kind::failed: {
      // Places read where no box stands are counted apart from boxes that still read.
      long long outside = 0;
      // An entry counts as outside when it has no region identifier but does have bounds; an entry
      // with neither counts as inside. Five entries, two of them with bounds only, give 3 inside
      // and 2 outside, and so the key that takes both numbers.
      for (const auto& r : record.outcome.regions) outside += r.regionID.empty() && !r.bounds.empty() ? 1 : 0;
      const long long inside = static_cast<long long>(record.outcome.regions.size()) - outside;
      if (outside == 0) return catalog.safety(QStringLiteral("VerificationRecord.headline.failed"), english, {inside});
      if (inside == 0)
        return catalog.safety(QStringLiteral("VerificationRecord.headline.failedOutside"), english, {outside});
      return catalog.safety(QStringLiteral("VerificationRecord.headline.failedInsideAndOutside"), english,
                            {inside, outside});
    }
    case kit::VerificationOutcome::Kind::notRun:
      return catalog.safety(QStringLiteral("VerificationRecord.headline.notRun"), english,
                            {catalog.freeText(q(record.outcome.reason))});
    case kit::VerificationOutcome::Kind::passed:
      // The caller's count wins over the one in the record, which serves only when none was given.
      return catalog.safety(QStringLiteral("summaryHeadline"), english,
                            {static_cast<long long>(regionCount.value_or(record.checkedRegionCount))});
  }
  return english;
}

QString coverageStatement(std::int64_t unreadLines, std::int64_t linesCarriedByTextLayer, const QString& english,
                          const Localized::Catalog& catalog) {
  // The text-layer count matters only when lines were left unread: 0 unread and 3 carried gives
  // the plain statement, 5 and 0 the unread one, 5 and 2 the one with both numbers.
  if (unreadLines <= 0) return catalog.safety(QStringLiteral("CoverageRecord.statement"), english);
  if (linesCarriedByTextLayer <= 0) {
    return catalog.safety(QStringLiteral("CoverageRecord.statement.unread"), english,
                          {static_cast<long long>(unreadLines)});
  }
  return catalog.safety(QStringLiteral("CoverageRecord.statement.textLayer"), english,
                        {static_cast<long long>(unreadLines), static_cast<long long>(linesCarriedByTextLayer)});
}

QString containerStatement(const kit::ContainerRecord& record, const Localized::Catalog& catalog) {
  const QString english = q(record.explanation());
  // A failed allowlist settles the statement before the other properties are looked at, so a file
  // with unexpected objects is not described as tagged or archival.
  if (!record.allowlistPassed) {
    return catalog.safety(QStringLiteral("ContainerRecord.statement.failed"), english, {joined(record.unexpected)});
  }
  const bool tagged = record.tagged.value_or(false);
  const bool archival = record.archival.value_or(false);
  // Unknown counts as no text.
  const bool text = record.extractedTextEmpty.has_value() && !*record.extractedTextEmpty;
  // Being tagged outranks searchable text: a tagged, archival file with text gets the
  // "taggedArchival" key, and only untagged files have a separate searchable wording.
  QString key;
  if (tagged) {
    key = archival ? QStringLiteral("ContainerRecord.statement.taggedArchival")
                   : QStringLiteral("ContainerRecord.statement.tagged");
  } else if (archival) {
    key = text ? QStringLiteral("ContainerRecord.statement.archivalSearchable")
               : QStringLiteral("ContainerRecord.statement.archival");
  } else {
    key = text ? QStringLiteral("ContainerRecord.statement.searchable") : QStringLiteral("ContainerRecord.statement");
  }
  return catalog.safety(key, english);
}

QString reasonCodeSetProblem(const kit::ReasonCodeSet::Problem& problem) {
  using Kind = kit::ReasonCodeSet::Problem::Kind;
  switch (problem.kind) {
    case Kind::duplicateCodes:
      return tr("Two codes share an identifier: %1. A redaction log has one row per box, and a duplicate makes two "
                "rows indistinguishable.")
          .arg(joined(problem.codes));
    case Kind::undrawable:
      return tr("These cannot be drawn inside a box: %1. Use letters, digits, and ().-_ only — a label the "
                "verification pass cannot read back is reported as recoverable text.")
          .arg(joined(problem.codes));
    case Kind::unlabelled:
      return tr("These have no label in any language: %1. The code is what is drawn; the label is what the reviewer "
                "chooses by.")
          .arg(joined(problem.codes));
    case Kind::noCodes:
      return tr("The set contains no codes.");
    case Kind::missingIdentifier:
      return tr("The set needs an id, a name and a jurisdiction.");
  }
  return {};
}

QString securityMessage(unsigned long status) {
  // The library's own texts are loaded once, on first use.
  OPENSSL_init_crypto(OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr);
  // Starts as zeros, so it reads as an empty text when the status is 0 and no message is written.
  // The library cuts longer messages to the buffer and ends them with a zero.
  char buffer[256] = {};
  if (status != 0) ERR_error_string_n(status, buffer, sizeof buffer);
  // OpenSSL names codes it does not know by number only: that says nothing more than the code.
  const QString text = QString::fromLatin1(buffer);
  if (status == 0 || text.isEmpty() || text.contains(QStringLiteral("reason(")))
    return tr("error %1").arg(static_cast<qulonglong>(status));
  return text;
}

// Walks the result in the same order as its summary() and pairs each worded line with the English
// line at the same position. The steps below must therefore keep to the order of summary(); a step
// moved here would put the wrong English under a key.
std::vector<QString> verifyReportSummary(const kit::VerifyReport::Result& result) {
  const Localized::Catalog catalog = Localized::Catalog::current();
  std::vector<QString> english;
  for (const auto& line : result.summary()) english.push_back(q(line));
  std::vector<QString> lines;
  const auto add = [&](const QString& key, const std::vector<Localized::Argument>& values = {}) {
    // The number of lines so far is the position of the next one. Past the end an empty text is
    // used, but the list is then longer than the English one and is discarded at the end.
    const QString at = lines.size() < english.size() ? english[lines.size()] : QString();
    lines.push_back(catalog.safety(QStringLiteral("VerifyReport.summary.") + key, at, values));
  };
  add(result.hashMatches ? QStringLiteral("matches") : QStringLiteral("doesNotMatch"));
  // Three states: no value means the report is worded as unsigned, false that the signature does
  // not hold, true that it does.
  if (!result.signatureValid) {
    add(QStringLiteral("unsigned"));
  } else if (!*result.signatureValid) {
    add(QStringLiteral("signatureAltered"));
  } else {
    // Unaltered, and by a key this computer knows or not: the two are never worded alike.
    add(result.signerTrusted ? QStringLiteral("signatureHolds") : QStringLiteral("signatureHoldsUnknownKey"));
  }
  // Brings its own English but still takes up one position, which keeps the following lines
  // paired.
  lines.push_back(containerStatement(result.container, catalog));
  // Gives one or two lines: 2 failed and 1 not run reports both counts; 0 failed and 1 not run
  // reports only the second, because "nothingReadable" is used only when no unit was left out.
  if (!result.verification.empty()) {
    const auto failed = result.failedUnits();
    const auto notRun = result.unitsNotRun();
    if (failed >= 1) {
      add(QStringLiteral("pagesReadable"), {static_cast<long long>(failed)});
    } else if (notRun == 0) {
      add(QStringLiteral("nothingReadable"));
    }
    if (notRun >= 1) add(QStringLiteral("pagesNotRechecked"), {static_cast<long long>(notRun)});
  } else {
    add(QStringLiteral("notRechecked"));
  }
  if (lines.size() != english.size()) return english;
  return lines;
}

// Works like the report summary: each condition below has to match the one under which the check
// adds its finding, and in the same order, since text and weight are taken by position.
std::vector<kit::RecipientCheck::Finding> recipientCheckFindings(const kit::RecipientCheck::Result& result) {
  const Localized::Catalog catalog = Localized::Catalog::current();
  const auto english = kit::RecipientCheck::findings(result);
  std::vector<kit::RecipientCheck::Finding> worded;
  const auto add = [&](const char* key, const std::vector<Localized::Argument>& values = {}) {
    const std::size_t at = worded.size();
    const QString text = at < english.size() ? q(english[at].text) : QString();
    // The default weight never leaves this function: it is used only past the end of the English
    // list, and then the counts differ and the check's own list is returned.
    const auto weight = at < english.size() ? english[at].weight : kit::RecipientCheck::Finding::Weight::notice;
    worded.push_back(
        {weight, catalog.safety(QStringLiteral("RecipientCheck.") + QLatin1String(key), text, values).toStdString()});
  };
  const auto& inventory = result.inventory;
  if (!result.textUnderMarks.empty()) {
    long long words = 0;
    // Sorted and without repeats, as the page list needs. 3 words on page 2 and 4 on page 5 give 7
    // and "pages 2, 5".
    std::set<std::int64_t> pages;
    for (const auto& [page, count] : result.textUnderMarks) {
      words += count;
      pages.insert(page);
    }
    add("textUnderMarks", {words, pageList(pages)});
  }
  // An unknown number of revisions is treated like none and adds no finding; the same holds for
  // invisible text below.
  if (inventory.estimatedRevisions && *inventory.estimatedRevisions >= 1)
    add("revisions", {static_cast<long long>(*inventory.estimatedRevisions)});
  if (inventory.attachments >= 1) add("attachments", {static_cast<long long>(inventory.attachments)});
  if (inventory.formFieldsWithValues >= 1) add("formValues", {static_cast<long long>(inventory.formFieldsWithValues)});
  if (inventory.hiddenLayers >= 1) add("hiddenLayers", {static_cast<long long>(inventory.hiddenLayers)});
  if (inventory.pagesWithContentOutsideCropBox >= 1)
    add("outsideCropBox", {static_cast<long long>(inventory.pagesWithContentOutsideCropBox)});
  if (inventory.invisibleTextRuns && *inventory.invisibleTextRuns >= 1)
    add("invisibleText", {static_cast<long long>(*inventory.invisibleTextRuns)});
  long long annotations = 0;
  for (const auto& [subtype, count] : inventory.annotationsBySubtype) annotations += count;
  if (annotations >= 1) add("annotations", {annotations});
  // One finding covers both sources; "XMP" is named only when there are no info keys to list.
  if (!inventory.infoKeys.empty() || inventory.hasXMP)
    add("metadata", {inventory.infoKeys.empty() ? QStringLiteral("XMP") : joined(inventory.infoKeys)});
  if (inventory.hasJavaScript) add("scripts");
  if (result.unexamined.trailingBytes >= 1)
    add("trailingBytes", {static_cast<long long>(result.unexamined.trailingBytes)});
  if (const auto objects = result.unexamined.unlistedObjects + result.unexamined.unreachableObjects; objects >= 1)
    add("unreachedObjects", {static_cast<long long>(objects)});
  if (result.cutShort) add("cutShort");
  if (worded.size() != english.size()) return english;
  return worded;
}

// Names at most eight pages, in ascending order as the set keeps them. An empty set gives "page
// 0".
QString pageList(const std::set<std::int64_t>& pages) {
  if (pages.empty()) return tr("page %1").arg(number(0));
  if (pages.size() == 1) return tr("page %1").arg(number(*pages.begin()));
  QStringList numbers;
  for (const std::int64_t page : pages) {
    // Stops before the ninth number. Eleven pages, 1 to 11, give "pages 1, 2, 3, 4, 5, 6, 7, 8 and
    // 3 more".
    if (numbers.size() == 8) break;
    numbers << number(page);
  }
  if (pages.size() <= 8) return tr("pages %1").arg(numbers.join(QStringLiteral(", ")));
  return tr("pages %1 and %2 more")
      .arg(numbers.join(QStringLiteral(", ")), number(static_cast<long long>(pages.size()) - 8));
}

}  // namespace calverin::app::PackageText
