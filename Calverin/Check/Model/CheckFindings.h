#pragma once
// The outcome of a document check as short, tinted sentences in a fixed order: green for what
// holds, amber for what the check cannot show or shows only with a limit, red for what failed.
// Every claim is keyed wording, so a translation may replace it and the English stays the
// fallback. Nothing is stored: the groups are built afresh whenever the window redraws.
#include <cstdint>
#include <functional>
#include <optional>
#include <variant>
#include <vector>

#include <QLocale>
#include <QString>

#include "Check/Model/DocumentCheck.h"

namespace calverin::app::CheckFindings {

enum class Tint { success, warning, danger };

struct Finding {
  QString text;
  Tint tint = Tint::success;
  friend bool operator==(const Finding&, const Finding&) = default;
};

// One line of a group: a tinted finding, a labelled row of the disclosure block, or an untinted
// note (the disclosure note and the scope note that closes a group).
struct Line {
  enum class Kind { finding, row, note };
  Kind kind = Kind::finding;
  QString label;  // rows only
  QString text;
  Tint tint = Tint::success;  // findings only
  friend bool operator==(const Line&, const Line&) = default;
};

struct Group {
  enum class Kind { problem, signedReport, officeReport, fileOnItsOwn };
  Kind kind = Kind::problem;
  std::vector<Line> lines;
};

// The keyed wording: the key without "SAFETY::", the English as filled, and the values.
using Argument = std::variant<QString, long long>;
struct Wording {
  std::function<QString(const QString& key, const QString& english, const std::vector<Argument>& arguments)> safety;
  // A kit sentence or a category looked up as its own key.
  std::function<QString(const QString& text)> freeText;
  // A checked report's summary lines and a recipient check's findings in the user's language;
  // none: the kit's English.
  std::function<std::vector<QString>(const kit::VerifyReport::Result& result)> reportSummary;
  std::function<std::vector<kit::RecipientCheck::Finding>(const kit::RecipientCheck::Result& result)> recipientFindings;
  QLocale locale = QLocale(QLocale::English, QLocale::UnitedKingdom);

  QString claim(const QString& key, const QString& english, const std::vector<Argument>& arguments = {}) const;
  QString free(const QString& text) const;
  // Plain English, no translation.
  static Wording english();
};

Tint summaryTint(std::size_t position, const kit::VerifyReport::Result& result);
QString certificateSentence(const kit::CertificateSignature::Check& check, const Wording& wording);
// With a valid signature the report speaks for its named organisation only when the managed
// organisation key made it (`organisationKey`).
QString officeSignatureSentence(const duzadezi::Report& report, std::optional<bool> signatureValid,
                                bool organisationKey, const Wording& wording);
Finding returnedFinding(const duzadezi::Report::Check::Returned& returned, const Wording& wording);
Finding recipientFinding(const kit::RecipientCheck::Finding& finding, const Wording& wording);

// The groups the check's state shows, in order, each only when present.
std::vector<Group> groups(const DocumentCheck& check, const Wording& wording);

// The English of the window's fixed claims, by their key without "SAFETY::".
QString english(const QString& key);

}  // namespace calverin::app::CheckFindings
