/*
 * Turns the outcome of a document check into groups of worded and tinted lines. groups() goes
 * through the check in a fixed order, from a problem through the signed report and the Office
 * report to the file on its own, and adds a group only for what the check holds. Claims pass
 * through a Wording, whose optional functions can replace the English text. Fixed English
 * sentences sit in one table, under the same keys the Wording receives. Tints are worked out from
 * results and weights, not from the words.
 */
#include "Check/Model/CheckFindings.h"

#include <map>

#include <QCoreApplication>
#include <QDateTime>

#include "calverin/kit/Records/RedactionReport.h"
#include "duzadezi/Model/Verification.h"

namespace calverin::app::CheckFindings {

namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }

// Holds only sentences without arguments. Those with a name, time or number in them, such as
// “VerifyPanel.certificate.signedOn”, are put together where they are used. The table is built on
// the first call and kept, so the returned reference stays valid.
const std::map<QString, QString>& claims() {
  static const std::map<QString, QString> all = {
      {"VerifyPanel.intro",
       "Calverin re-reads the file itself: with a report it re-checks every redaction the report records, and "
       "without one it checks any PDF for text left under boxes and content kept in the file."},
      {"VerifyPanel.nothingFound", "Nothing recoverable was found by these checks."},
      {"VerifyPanel.onlyPageImages",
       "The file contains only page images: no text layer, metadata, annotations, attachments or scripts."},
      {"VerifyPanel.audit.matches",
       "This is the file the audit record describes. The record is not signed, so it shows the file is unchanged, "
       "not who made it."},
      {"VerifyPanel.audit.doesNotMatch",
       "This file does not match the audit record. Either it was changed after export, or the record belongs to "
       "another file."},
      {"VerifyPanel.office.matches", "This is the file the report describes."},
      {"VerifyPanel.office.doesNotMatch",
       "This file does not match the report. Either it was changed after export, or the report belongs to another "
       "file."},
      {"VerifyPanel.office.unreadable", "The file could not be read as an Office file."},
      {"VerifyPanel.office.nothingReturned", "Read again: nothing the report says was removed is in the file."},
      {"VerifyPanel.office.unsigned", "The report is not signed, so nothing shows it is unchanged."},
      {"VerifyPanel.office.signatureBroken",
       "The report was changed after it was signed, or its signature is damaged."},
      {"VerifyPanel.office.signed", "The report has not changed since it was signed with the key it carries."},
      {"VerifyPanel.office.whoNotShown", "That does not show who signed it."},
      {"VerifyPanel.certificate.invalid",
       "The certificate signature beside the report does not match it. The report was changed after it was signed, "
       "or the signature belongs to another file."},
      {"VerifyPanel.certificate.trusted", "This computer trusts the certificate that signed it."},
      {"VerifyPanel.certificate.untrusted",
       "This computer does not trust that certificate, so it shows the report is unchanged, not who the signer is. "
       "Confirm the certificate with its issuer."},
  };
  return all;
}

// finding() and note() leave the second member empty; the disclosure rows in groups() fill it with
// their label.
Line finding(QString text, Tint tint) { return {Line::Kind::finding, {}, std::move(text), tint}; }
Line note(QString text) { return {Line::Kind::note, {}, std::move(text), Tint::success}; }
Line toLine(const CheckFindings::Finding& f) { return finding(f.text, f.tint); }

// translate() gives back the source text when it has no translation, so a label known only at run
// time, as in the disclosure rows, still shows.
QString tr(const char* text) { return QCoreApplication::translate("CheckFindings", text); }

// Shared by the Office report and the audit comparison in groups(), so both say it in the same
// words.
QString signatureNotUsedText() {
  return tr(
      "The signature file chosen was not checked: only a signed redaction report is checked against a "
      "certificate signature.");
}

}  // namespace

// An unknown key gives an empty string, which would show as an empty line. A key therefore has to
// be in claims() before it is looked up here.
QString english(const QString& key) {
  const auto found = claims().find(key);
  return found == claims().end() ? QString() : found->second;
}

// `englishText` already has its arguments filled in. They are passed separately as well, so that
// the function can place them in a sentence of its own.
QString Wording::claim(const QString& key, const QString& englishText, const std::vector<Argument>& arguments) const {
  return safety ? safety(key, englishText, arguments) : englishText;
}

// For text that has no key, such as a category or a line of the report's summary.
QString Wording::free(const QString& text) const { return freeText ? freeText(text) : text; }

Wording Wording::english() { return {}; }

// The position stands for a line of the report's summary: 0 is the file hash, 1 the signature, 2
// the container, 3 and above the verification. Summary lines, including those from
// Wording::reportSummary, must keep this order, or a line gets the tint of another.
Tint summaryTint(std::size_t position, const kit::VerifyReport::Result& result) {
  switch (position) {
    case 0:
      return result.hashMatches ? Tint::success : Tint::danger;
    case 1:
      // No value means there is no signature to judge, which is amber; a signature that fails is
      // red. This test must come before the dereference below.
      if (!result.signatureValid) return Tint::warning;
      if (!*result.signatureValid) return Tint::danger;
      // A valid signature by a key this computer does not know shows the report unchanged, not
      // who made it: amber, as its own sentence says.
      return result.signerTrusted ? Tint::success : Tint::warning;
    case 2:
      return result.container.allowlistPassed ? Tint::success : Tint::danger;
    default:
      // Without verification records there is nothing to count, so this comes before the counts
      // and keeps an absence of failures from showing as success.
      if (result.verification.empty()) return Tint::warning;
      // Failures turn only the line at position 3 red. With 2 failed units and none left unrun,
      // position 3 is red and position 4 is green.
      if (position == 3 && result.failedUnits() > 0) return Tint::danger;
      if (result.unitsNotRun() > 0) return Tint::warning;
      return Tint::success;
  }
}

QString certificateSentence(const kit::CertificateSignature::Check& check, const Wording& wording) {
  // Returns before the signer is read, so a signature that does not match never puts a name on
  // screen.
  if (!check.signatureValid)
    return wording.claim("VerifyPanel.certificate.invalid", english("VerifyPanel.certificate.invalid"));
  const QString name = check.signer ? QStringLiteral("“%1”").arg(q(*check.signer)) : tr("an unnamed certificate");
  QString sentence;
  // The time of signing is optional, and the sentence without it has a key of its own, so a
  // translation never has to leave a gap.
  if (!check.signedAt) {
    sentence =
        wording.claim("VerifyPanel.certificate.signed",
                      QStringLiteral("The report was signed by %1, and has not changed since.").arg(name), {name});
  } else {
    // Shown in this computer's local time, with the date and time formats of the Wording's locale.
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(
        std::chrono::duration_cast<std::chrono::milliseconds>(check.signedAt->time_since_epoch()).count());
    const QString time = wording.locale.toString(at.date(), QLocale::LongFormat) + QLatin1Char(' ') +
                         wording.locale.toString(at.time(), QLocale::ShortFormat);
    // Name and time go in through one arg() call, so a signer called “%2” is not replaced by the
    // time.
    sentence = wording.claim(
        "VerifyPanel.certificate.signedOn",
        QStringLiteral("The report was signed by %1 on %2, and has not changed since.").arg(name, time), {name, time});
  }
  // Trust is a second sentence of its own: an unchanged report and a known signer are separate
  // claims, and the first can hold without the second.
  const QString trustKey = check.certificateTrusted ? QStringLiteral("VerifyPanel.certificate.trusted")
                                                    : QStringLiteral("VerifyPanel.certificate.untrusted");
  return sentence + QLatin1Char(' ') + wording.claim(trustKey, english(trustKey));
}

// Both parts must hold before a name is given. A valid signature on a report that names an
// organisation, with `organisationKey` false, still ends with “That does not show who signed it.”
QString officeSignatureSentence(const duzadezi::Report& report, std::optional<bool> signatureValid,
                                bool organisationKey, const Wording& wording) {
  if (!signatureValid) return wording.claim("VerifyPanel.office.unsigned", english("VerifyPanel.office.unsigned"));
  if (!*signatureValid)
    return wording.claim("VerifyPanel.office.signatureBroken", english("VerifyPanel.office.signatureBroken"));
  const QString signedText = wording.claim("VerifyPanel.office.signed", english("VerifyPanel.office.signed"));
  // A report can name any organisation; only the deployed organisation key backs the name.
  if (report.organisation && organisationKey) {
    const QString name = q(*report.organisation);
    // The English comes from the kit with the name already in it, which is why this key is not in
    // claims().
    return signedText + QLatin1Char(' ') +
           wording.claim("provesForOrganisation", q(kit::organisationStatement(*report.organisation)), {name});
  }
  return signedText + QLatin1Char(' ') +
         wording.claim("VerifyPanel.office.whoNotShown", english("VerifyPanel.office.whoNotShown"));
}

// With 1 kept, 3 found and the category “Name” this reads: The report says 1 of “Name” were kept,
// but the file holds 3. The arguments carry the counts as numbers, not text, so a translation can
// choose its plural form.
CheckFindings::Finding returnedFinding(const duzadezi::Report::Check::Returned& returned, const Wording& wording) {
  const QString category = wording.free(q(returned.category));
  const QString text = QStringLiteral("The report says %1 of “%2” were kept, but the file holds %3.")
                           .arg(QString::number(returned.kept), category, QString::number(returned.found));
  return {wording.claim("VerifyPanel.office.returned", text,
                        {static_cast<long long>(returned.kept), category, static_cast<long long>(returned.found)}),
          Tint::danger};
}

// Has no green outcome: whatever is not serious is still a warning.
CheckFindings::Finding recipientFinding(const kit::RecipientCheck::Finding& f, const Wording& wording) {
  return {wording.free(q(f.text)),
          f.weight == kit::RecipientCheck::Finding::Weight::serious ? Tint::danger : Tint::warning};
}

std::vector<Group> groups(const DocumentCheck& check, const Wording& wording) {
  std::vector<Group> all;
  // A problem does not end the function; whatever else the check holds is still listed after it.
  if (check.problem()) all.push_back({Group::Kind::problem, {finding(*check.problem(), Tint::danger)}});

  if (const auto& result = check.result()) {
    Group group{Group::Kind::signedReport, {}};
    std::vector<QString> summary;
    // The function supplies all the lines, already worded, so they do not go through free() as the
    // kit's own lines do.
    if (wording.reportSummary) {
      summary = wording.reportSummary(*result);
    } else {
      for (const auto& line : result->summary()) summary.push_back(wording.free(q(line)));
    }
    for (std::size_t i = 0; i < summary.size(); ++i)
      group.lines.push_back(finding(summary[i], summaryTint(i, *result)));
    if (result->disclosure) {
      // The values are the sender's own entries, so they go through escapingInvisibleCharacters()
      // before they are shown; the labels go through translation instead.
      for (const auto& [label, value] : result->disclosureLines())
        group.lines.push_back(
            {Line::Kind::row, tr(label.c_str()), q(kit::escapingInvisibleCharacters(value)), Tint::success});
      group.lines.push_back(
          note(tr("As the sender entered them. The signature shows the report says so, not that it is so.")));
    }
    if (const auto& certificate = check.certificate()) {
      // The signature is tested first, so a trusted certificate cannot turn a failed signature
      // green. certificateSentence() makes its choice in the same order.
      const Tint tint = !certificate->signatureValid      ? Tint::danger
                        : certificate->certificateTrusted ? Tint::success
                                                          : Tint::warning;
      group.lines.push_back(finding(certificateSentence(*certificate, wording), tint));
    }
    if (check.certificateProblem()) group.lines.push_back(finding(*check.certificateProblem(), Tint::danger));
    if (!result->verification.empty()) {
      // The scope of the first record speaks for the whole report. front() needs the check for an
      // empty list above.
      const QString notCovered = wording.free(q(result->verification.front().scope.doesNotCertify));
      group.lines.push_back(note(tr("What this check does not cover: %1").arg(notCovered)));
    }
    all.push_back(std::move(group));
  }

  if (const auto& office = check.office()) {
    Group group{Group::Kind::officeReport, {}};
    // Even without a re-check the group goes on to the notes at its end, so the scope is still
    // stated.
    if (!office->check) {
      // The helper's fixed wording says why nothing was re-checked; nothing else is claimed.
      const auto failures =
          office->failure ? office->failure->failures() : std::vector<duzadezi::Verification::Check>{};
      // The first failure gives the reason; with no failure recorded, a fixed phrase fills the
      // sentence.
      const QString detail =
          failures.empty() ? QStringLiteral("the verifier did not answer") : q(failures.front().detail);
      group.lines.push_back(
          finding(tr("The file was not re-checked against the report: %1.").arg(detail), Tint::danger));
    } else {
      const auto& outcome = *office->check;
      group.lines.push_back(
          outcome.fileMatches
              ? finding(wording.claim("VerifyPanel.office.matches", english("VerifyPanel.office.matches")),
                        Tint::success)
              : finding(wording.claim("VerifyPanel.office.doesNotMatch", english("VerifyPanel.office.doesNotMatch")),
                        Tint::danger));
      // Follows the three cases of officeSignatureSentence(): no signature is amber, a broken one
      // red, a valid one green.
      const Tint signatureTint = !outcome.signatureValid   ? Tint::warning
                                 : *outcome.signatureValid ? Tint::success
                                                           : Tint::danger;
      group.lines.push_back(
          finding(officeSignatureSentence(office->report, outcome.signatureValid, office->organisationKey, wording),
                  signatureTint));
      // Must be tested before the list of returned items: a file that could not be read may have
      // an empty list too, and would then be reported as holding nothing that was removed.
      if (!outcome.reread) {
        group.lines.push_back(finding(
            wording.claim("VerifyPanel.office.unreadable", english("VerifyPanel.office.unreadable")), Tint::danger));
      } else if (outcome.returned.empty()) {
        group.lines.push_back(
            finding(wording.claim("VerifyPanel.office.nothingReturned", english("VerifyPanel.office.nothingReturned")),
                    Tint::success));
      } else {
        for (const auto& returned : outcome.returned) group.lines.push_back(toLine(returnedFinding(returned, wording)));
      }
    }
    if (check.signatureNotUsed()) group.lines.push_back(finding(signatureNotUsedText(), Tint::warning));
    const QString scope = q(office->report.verification.scope);
    // Only a scope equal to the built-in sentence has a key and can be translated; any other text
    // is shown as the report gives it.
    group.lines.push_back(
        note(scope == q(duzadezi::Verification::scope) ? wording.claim("Verification.scope", scope) : scope));
    all.push_back(std::move(group));
  }

  // The audit comparison shows even when the file could not be checked on its own.
  if (check.anyCheck() || check.auditMatch()) {
    Group group{Group::Kind::fileOnItsOwn, {}};
    // The outer test asks whether a comparison was made, the inner one how it came out; a mismatch
    // is a result and still gets its line.
    if (const auto match = check.auditMatch()) {
      group.lines.push_back(
          *match
              ? finding(wording.claim("VerifyPanel.audit.matches", english("VerifyPanel.audit.matches")), Tint::success)
              : finding(wording.claim("VerifyPanel.audit.doesNotMatch", english("VerifyPanel.audit.doesNotMatch")),
                        Tint::danger));
      if (check.signatureNotUsed()) group.lines.push_back(finding(signatureNotUsedText(), Tint::warning));
    }
    if (const auto& any = check.anyCheck()) {
      if (any->onlyPageImages)
        group.lines.push_back(
            finding(wording.claim("VerifyPanel.onlyPageImages", english("VerifyPanel.onlyPageImages")), Tint::success));
      // Worded by the app when it can, each finding keeping the check's weight.
      const auto items =
          wording.recipientFindings ? wording.recipientFindings(*any) : kit::RecipientCheck::findings(*any);
      for (const auto& item : items) {
        // Text from the app's function is used as it is, without a second pass through free().
        // recipientFinding() is called with an empty Wording just for the tint that goes with the
        // item's weight.
        group.lines.push_back(toLine(wording.recipientFindings
                                         ? CheckFindings::Finding{q(item.text), recipientFinding(item, {}).tint}
                                         : recipientFinding(item, wording)));
      }
      // A file of page images alone has its own green line above, so this one is left out. If such
      // a file also has findings, its line and the findings both show.
      if (items.empty() && !any->onlyPageImages)
        group.lines.push_back(
            finding(wording.claim("VerifyPanel.nothingFound", english("VerifyPanel.nothingFound")), Tint::success));
      // States the limits of the check after its findings, whether or not there were any. An audit
      // comparison alone does not get this note.
      group.lines.push_back(
          note(wording.claim("RecipientCheck.Result.scope", q(std::string(kit::RecipientCheck::scope)))));
    }
    all.push_back(std::move(group));
  }
  // Empty when the check holds none of the four parts.
  return all;
}

}  // namespace calverin::app::CheckFindings
