/*
 * Keeps the state of an export sheet, answers the sheet's questions about it, and builds the plan
 * that the export runs on. appear() has to come first: it resets the plan, reads the signing
 * identities and the ledger of used numbers, applies the suggested job, and then lays a kept draft
 * over the result. Setters change the plan or a field beside it and call touch(), while the
 * readers work their answers out afresh from that state and the context; folderProblem() is the
 * exception and keeps its last answer. canExport() gathers the conditions that hold the export
 * back, and exportPlan() folds prefix, start, designation, target and identity into a copy of the
 * plan. Settings, ledger, mapping store, dates and locale are reached through the environment
 * object, so the model itself does not open them.
 */
#include "Review/Model/Finish/FinishSheetModel.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <set>
#include <string_view>
#include <unordered_set>
#include <stdexcept>

#include <openssl/crypto.h>
#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <QCoreApplication>
#include <QSettings>

#include <calverin/kit/Evidence/EvidenceContext.h>
#include <calverin/kit/Audit/OutputFolder.h>
#include <calverin/platform/Text.h>
#include <duzadezi/Pseudonymize.h>

#include "Common/Model/Plural.h"
#include "Review/Model/Finish/EvidenceSource.h"
#include "Settings/Model/SharedSettings.h"

namespace calverin::app {

namespace {

namespace fs = std::filesystem;
using kit::ProductionExport::PrivilegeLogColumn;

// The length is passed along because a string view need not end in a null byte.
QString exportsName() {
  return QString::fromUtf8(kit::OutputFolder::defaultName.data(), kit::OutputFolder::defaultName.size());
}

// Plain digits without group separators, whatever the locale: 12345 gives "12345".
QString number(std::int64_t n) { return QString::number(static_cast<qlonglong>(n)); }

// A category's label inside a sentence: in lower case, but for a word written all in capitals (IBAN,
// ID), which is an abbreviation and reads wrong lowered.
QString lowered(const QString& label) {
  QString out = label;
  qsizetype start = 0;
  while (start < out.size()) {
    // Each pass takes one word, from start up to the next space or the end of the text. Digits and
    // punctuation are passed over, so they do not decide whether the word is an abbreviation.
    qsizetype end = start;
    int letters = 0;
    bool allUpper = true;
    for (; end < out.size() && !out[end].isSpace(); ++end) {
      if (!out[end].isLetter()) continue;
      ++letters;
      allUpper = allUpper && out[end].isUpper();
    }
    // Two letters are the least for an abbreviation: "Tax ID" gives "tax ID", while a lone "A"
    // becomes "a". "ID-2" is kept, since its only letters are capitals.
    if (!(letters >= 2 && allUpper))
      for (qsizetype i = start; i < end; ++i) out[i] = out[i].toLower();
    // Steps over the space itself. In a run of spaces the next word is empty, has no letters, and
    // changes nothing.
    start = end + 1;
  }
  return out;
}

// Each space-separated word with its first letter in upper case.
QString wordCapitalised(const QString& text) {
  // Only the first character of a word is touched, so "IBAN" stays whole. A digit uses up the
  // word's start: "2nd" stays "2nd", and "3 email addresses" gives "3 Email Addresses".
  QString out = text;
  bool atWordStart = true;
  for (qsizetype i = 0; i < out.size(); ++i) {
    if (out[i].isSpace()) {
      atWordStart = true;
    } else if (atWordStart) {
      out[i] = out[i].toUpper();
      atWordStart = false;
    }
  }
  return out;
}

// A sum too large for 64 bits stops at the largest value instead of wrapping. Wrapping could turn
// it negative, and the tests for "at least one visible finding" would then answer no.
std::int64_t total(const std::vector<CategoryCount>& list) {
  std::int64_t sum = 0;
  for (const auto& entry : list) {
    if (__builtin_add_overflow(sum, entry.count, &sum)) return std::numeric_limits<std::int64_t>::max();
  }
  return sum;
}

// The result is an ordinary string that does not clear itself, so a caller holding a secret has to
// pass it to wipe(), as passphraseProblem() does.
std::string utf8(const platform::SecureBytes& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The typed text as wiped-on-release bytes; the temporary copy is wiped too.
platform::SecureBytes secureText(const QString& text) {
  QByteArray bytes = text.toUtf8();
  auto secure =
      platform::SecureBytes::fromString(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
  // Cleared before the array gives its memory back. An ordinary memset just before a release may
  // be optimised away; OPENSSL_cleanse is made not to be.
  OPENSSL_cleanse(bytes.data(), static_cast<std::size_t>(bytes.size()));
  return secure;
}

// Overwrites the characters in place but keeps the length, so the string holds null bytes
// afterwards and must not be read as text.
void wipe(std::string& text) {
  if (!text.empty()) OPENSSL_cleanse(text.data(), text.size());
}

// The app's own suggestions of language and region, for an environment made without services.
class LocaleOnly final : public ExportServices {
public:
  // Only the language and region answers inherited from ExportServices are wanted from this class.
  // The producer record is therefore empty, and signing throws instead of handing back an unsigned
  // report.
  kit::ToolRecord producer() const override { return {}; }
  kit::RedactionReportV3 signReport(const kit::RedactionReportV3&) override {
    throw std::runtime_error("No report-signing key is available.");
  }
};

// Applied both when the setting is read and when a number is typed, so the two paths accept the
// same range.
constexpr double maximumMegabytes = 9.0e12;  // 9e18 bytes: the largest limit held in 64 bits with room

}  // namespace

// ---- Environment

FinishEnvironment::FinishEnvironment(std::shared_ptr<const ExportServices> services) : services_(std::move(services)) {}

FinishEnvironment::Identities FinishEnvironment::identities() const { return kit::CertificateSignature::identities(); }

// Nothing is caught here: a ledger that cannot be loaded is the caller's to handle, and appear()
// turns the exception into ledgerProblem_.
kit::BatesLedger FinishEnvironment::loadLedger() const {
  return kit::BatesLedger::load(services_ ? services_->ledgerEnvironment() : kit::SealedStore::Environment::system());
}

std::vector<std::string> FinishEnvironment::mappingProjects() const {
  try {
    // The store the export takes its placeholders from.
    return (services_ ? services_->mappingStore() : duzadezi::MappingStore::standard()).projects();
  } catch (...) {
    // A store that cannot be read gives an empty list, so the caller cannot tell it from a store
    // without projects.
    return {};
  }
}

double FinishEnvironment::customLimitMB() const {
  QSettings settings(SharedSettings::shared().file(), QSettings::IniFormat);
  bool ok = false;
  // A missing entry gives 10, and so does text that is no number. The conversion accepts "nan" and
  // "inf", so ok alone is not enough. Zero and negative numbers do pass; target() raises them to
  // its minimum.
  const double value = settings.value(QStringLiteral("finish.customLimitMB"), 10.0).toDouble(&ok);
  // A hand-edited file cannot put an unusable limit into the sheet.
  return ok && std::isfinite(value) && std::fabs(value) <= maximumMegabytes ? value : 10.0;
}

void FinishEnvironment::setCustomLimitMB(double megabytes) {
  // The key must stay the same as in customLimitMB(). The settings object is local, so the change
  // is written out at the latest when it is destroyed on return.
  QSettings settings(SharedSettings::shared().file(), QSettings::IniFormat);
  settings.setValue(QStringLiteral("finish.customLimitMB"), megabytes);
}

std::string FinishEnvironment::preferredLanguage() const {
  return services_ ? services_->preferredLanguage() : LocaleOnly().preferredLanguage();
}

std::string FinishEnvironment::localeRegion() const {
  return services_ ? services_->localeRegion() : LocaleOnly().localeRegion();
}

QString FinishEnvironment::dateText(std::chrono::system_clock::time_point date) const {
  UErrorCode status = U_ZERO_ERROR;
  // The factory hands over ownership, and it may give null when no format can be made. In that
  // case, and when formatting fails, the answer is an empty text.
  std::unique_ptr<icu::DateFormat> format(
      icu::DateFormat::createDateInstance(icu::DateFormat::kMedium, icu::Locale::getDefault()));
  if (!format) return {};
  // ICU counts dates in milliseconds since the start of 1970, held as a double.
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count();
  icu::UnicodeString text;
  format->format(static_cast<UDate>(ms), text, status);
  if (U_FAILURE(status)) return {};
  // Both string types hold UTF-16, so the units are copied without conversion. The length is
  // needed because ICU's buffer need not end in a null unit.
  return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

// ---- Byte counts

namespace {

// Writes n (below 1000: every whole part written here is) in decimal; answers the end.
inline char* decimal(std::uint64_t n, char* p) noexcept {
  // The tests drop leading zeros and keep inner ones: 305 gives 3, then 305 / 10 % 10 = 0, then 5.
  // A value of 0 still gives one digit.
  const auto small = static_cast<unsigned>(n);
  if (small >= 100) *p++ = static_cast<char>('0' + small / 100);
  if (small >= 10) *p++ = static_cast<char>('0' + small / 10 % 10);
  *p++ = static_cast<char>('0' + small % 10);
  return p;
}

// Copies up to the null byte but does not write it. Returning the new end lets the calls nest,
// with the number written first and its unit after it.
inline char* literal(const char* s, char* p) noexcept {
  while (*s) *p++ = *s++;
  return p;
}

// value / Step rounded half up, then written with `Decimals` places, trailing zeros dropped.
template <std::uint64_t Step, int Decimals>
inline char* scaled(std::uint64_t value, char* p) noexcept {
  // Step is the size of the last written place, not of the unit. Megabytes to one decimal use a
  // step of 100,000 bytes, and power then splits n into its whole part and its decimals.
  constexpr std::uint64_t power = Decimals == 0 ? 1 : Decimals == 1 ? 10 : 100;
  const std::uint64_t remainder = value % Step;
  // A remainder of at least half a step rounds up. 1,250,000 bytes in steps of 100,000 is 12 with
  // 50,000 left over, which makes n = 13 and the text "1.3".
  const std::uint64_t n = value / Step + (remainder >= Step - remainder ? 1 : 0);
  p = decimal(n / power, p);
  std::uint64_t fraction = n % power;
  if (fraction != 0) {
    *p++ = '.';
    // With two places the tens digit is written even when it is 0, to keep the second digit in
    // position: 5 gives ".05", while 50 gives ".5" because the last zero is dropped.
    if constexpr (Decimals == 2) {
      *p++ = static_cast<char>('0' + fraction / 10);
      fraction %= 10;
      if (fraction != 0) *p++ = static_cast<char>('0' + fraction);
    } else {
      *p++ = static_cast<char>('0' + fraction);
    }
  }
  return p;
}

}  // namespace

// Writes no closing null byte; the returned length is the only mark of the end. The caller must
// supply room for the longest text, which is 10 characters, as in "-999.99 GB".
std::size_t formatByteCount(std::int64_t bytes, char* out) noexcept {
  char* p = out;
  std::uint64_t value = 0;
  if (bytes < 0) {
    *p++ = '-';
    // The smallest 64-bit number has no positive counterpart, so 1 is added before negating and
    // again afterwards in unsigned arithmetic. For -5 that is -(-4) + 1 = 5.
    value = static_cast<std::uint64_t>(-(bytes + 1)) + 1;
  } else {
    value = static_cast<std::uint64_t>(bytes);
  }
  // Kilobytes whole, megabytes to one decimal, larger units to two; half rounds up, and a value
  // that would round to 1000 of a unit is written in the next one.
  if (value == 0) {
    p = literal("Zero kB", p);
  } else if (value < 1000) {
    p = literal(value == 1 ? " byte" : " bytes", decimal(value, p));
  } else if (value < 999'500ULL) {
    p = literal(" kB", scaled<1000ULL, 0>(value, p));
  } else if (value < 999'950'000ULL) {
    // 999,499 bytes is still "999 kB", but 999,500 would round to 1000 kB and so lands here: 9
    // steps of 100,000 with 99,500 left over round to 10, written "1 MB". The later bounds follow
    // the same pattern.
    p = literal(" MB", scaled<100'000ULL, 1>(value, p));
  } else if (value < 999'995'000'000ULL) {
    p = literal(" GB", scaled<10'000'000ULL, 2>(value, p));
  } else if (value < 999'995'000'000'000ULL) {
    p = literal(" TB", scaled<10'000'000'000ULL, 2>(value, p));
  } else if (value < 999'995'000'000'000'000ULL) {
    p = literal(" PB", scaled<10'000'000'000'000ULL, 2>(value, p));
  } else {
    // The largest 64-bit magnitude ends up here as "9.22 EB", so no larger unit is needed and the
    // whole part stays below 1000.
    p = literal(" EB", scaled<10'000'000'000'000'000ULL, 2>(value, p));
  }
  return static_cast<std::size_t>(p - out);
}

QString formatByteCount(std::int64_t bytes) {
  // The longest texts take 10 characters, so 32 leaves ample room.
  char buffer[32];
  const std::size_t length = formatByteCount(bytes, buffer);
  return QString::fromLatin1(buffer, static_cast<qsizetype>(length));
}

// ---- Model

FinishSheetModel::FinishSheetModel(FinishContext context, std::shared_ptr<FinishEnvironment> environment,
                                   QObject* parent)
    : QObject(parent),
      context_(std::move(context)),
      environment_(environment ? std::move(environment) : std::make_shared<FinishEnvironment>()) {
  // A default environment is made when none is given, so this needs no null test. Only the custom
  // limit is read at construction; the ledger and the identities wait for appear().
  customMB_ = environment_->customLimitMB();
}

void FinishSheetModel::setContext(FinishContext context) {
  context_ = std::move(context);
  // The kept answer was worked out against the old inputs, and the same folder may be judged
  // differently against the new ones. The plan, prefix and start number are left as they were.
  folderProblemFor_.reset();
  touch();
}

void FinishSheetModel::appear(const std::optional<FinishDraft>& draft) {
  // The disk may have changed since the sheet was last open, so the folder is checked again.
  folderProblemFor_.reset();
  plan_.folder.reset();
  plan_.stamp = context_.stamp;
  // With the input hash in the report, its holder could test guesses at the original, so the
  // report is then held back by default.
  plan_.reportToRecipient = !context_.inputHashRecorded;
  // This selection stands only if no job is suggested and there is no draft: apply() clears it in
  // favour of the job's files, and a draft replaces the whole plan.
  plan_.items.clear();
  for (auto item : allPackageItems()) {
    if (isPreselectable(item)) plan_.items.insert(item);
  }
  // identityIndex_ is a position in this list, which is why it is reset further down whenever the
  // list is read again.
  identities_ = environment_->identities();
  ledger_ = {};
  ledgerProblem_.reset();
  // A ledger that cannot be read does not keep the sheet from opening. Proposals and overlap
  // checks then work on an empty record, and ledgerProblem_ holds the message saying so.
  try {
    ledger_ = environment_->loadLedger();
  } catch (const std::exception& error) {
    ledger_ = {};
    ledgerProblem_ = tr("The record of Bates numbers used on this computer could not be read, so the first number "
                        "is not continued from earlier productions: %1")
                         .arg(QString::fromUtf8(error.what()));
  }
  prefix_ = context_.stamp ? QString::fromStdString(context_.stamp->prefix) : QString();
  designation_ =
      context_.stamp && context_.stamp->designation ? QString::fromStdString(*context_.stamp->designation) : QString();
  // Needs both the ledger and the prefix from above, since the proposal is the next number free
  // under this prefix.
  start_ = nextStartFor(prefix_, stampAtLeast());
  const auto country = profileCountry(context_.profile);
  // The view borrows its characters from country, which must therefore live until suggested() has
  // returned. The reason set below borrows from context_ in the same way.
  const std::optional<std::string_view> countryView =
      country ? std::optional<std::string_view>(*country) : std::nullopt;
  const std::optional<std::string_view> reasonSet =
      context_.profile.reasonCodeSetID ? std::optional<std::string_view>(*context_.profile.reasonCodeSetID)
                                       : std::nullopt;
  apply(kit::Evidence::suggested(context_.profile.id, reasonSet, countryView));
  if (draft) {
    // The draft comes last so that it wins over the suggestions. Its start number is taken as
    // kept, without a new proposal; if it has been used in the meantime, conflictingUses() finds
    // it in the ledger just loaded.
    plan_ = draft->plan;
    prefix_ = QString::fromStdString(draft->prefix);
    start_ = draft->start;
    targetID_ = draft->targetID;
    designation_ = QString::fromStdString(draft->designation);
  }
  // Asked afresh at every opening, whatever the draft held.
  plan_.passphrase.clear();
  plan_.confirmation.clear();
  // These answers hold for one opening. Where the context calls for them, canExport() stays false
  // until they are given again.
  plan_.undecided.reset();
  identityIndex_.reset();
  meansToLeaveVisible_ = false;
  touch();
}

FinishDraft FinishSheetModel::disappear() const {
  // The custom limit is not handed over, because setCustomMB() has already stored it in the
  // settings.
  return FinishDraft::kept(plan_, prefix_.toStdString(), start_, targetID_, designation_.toStdString());
}

// ---- Header and "This export"

QString FinishSheetModel::headerTitle() const { return tr("Export %1").arg(context_.title); }

QString FinishSheetModel::headerCounts() const {
  const auto documents = static_cast<std::int64_t>(context_.outputNames.size());
  return Plural::format(
      tr("{0, plural, one {# document} other {# documents}}, {1, plural, one {# page} other {# pages}}"),
      {static_cast<long long>(documents), static_cast<long long>(context_.pageCount)});
}

// secondLookDone counts by being set, not by its value, since both answers give a row. A new kind
// of row in consequenceRows() needs its condition here too, or showsThisExport() answers false
// when that row is the only one.
bool FinishSheetModel::hasNothingToShow(const ExportConsequences& c) {
  return c.undecided == 0 && c.redacted == 0 && c.pseudonymised == 0 && c.belowFloorVisible == 0 &&
         c.changedToLeave == 0 && c.unreadLinesToLookAt == 0 && c.notReadByTextModel == 0 && c.pagesWithoutText == 0 &&
         c.leftVisibleByRule.empty() && c.highSeverityVisible.empty() && !c.secondLookDone && !c.requesterNameMissing;
}

bool FinishSheetModel::showsThisExport() const { return !hasNothingToShow(context_.consequences); }

// The rows come out in the order they are pushed, and a count of zero gives no row. The result
// depends on the plan as well as the context, so it has to be asked for again after
// setUndecided().
std::vector<FinishSheetModel::ConsequenceRow> FinishSheetModel::consequenceRows() const {
  using Kind = ConsequenceRow::Kind;
  const auto& c = context_.consequences;
  std::vector<ConsequenceRow> rows;
  if (c.undecided >= 1) {
    rows.push_back({Kind::undecidedBlock, {}, false});
    // The undecided items are named by category only once the answer is to leave them visible,
    // because only then does this warning hold.
    if (plan_.undecided == kit::UndecidedPolicy::leaveVisible) {
      for (const auto& entry : c.undecidedHighSeverity) {
        rows.push_back({Kind::text,
                        Plural::format(tr("{0, plural, one {# {1} nobody decided stays visible} "
                                          "other {# {1} nobody decided stay visible}}"),
                                       {static_cast<long long>(entry.count), lowered(entry.label)}),
                        true});
      }
    }
  }
  // The counts of what the export will do under the plan's answer to the undecided question;
  // until it is answered, only what has been decided is counted as done.
  const bool left = plan_.undecided == kit::UndecidedPolicy::leaveVisible || (c.undecided >= 1 && !plan_.undecided);
  // Say 3 items are undecided, with counts of 10 redacted and 7 when left. The row says 7 before
  // an answer and after "leave visible", and 10 after an answer to handle them. With nothing
  // undecided and no answer given, the plain counts apply.
  const std::int64_t redacted = left ? c.redactedWhenLeft : c.redacted;
  const std::int64_t pseudonymised = left ? c.pseudonymisedWhenLeft : c.pseudonymised;
  const std::int64_t placeholders = left ? c.placeholdersWhenLeft : c.placeholders;
  if (redacted + pseudonymised >= 1) {
    rows.push_back({Kind::text,
                    pseudonymised > 0
                        ? Plural::format(tr("{0} will be redacted, {1} pseudonymised as "
                                            "{2, plural, one {# placeholder} other {# placeholders}}"),
                                         {static_cast<long long>(redacted), static_cast<long long>(pseudonymised),
                                          static_cast<long long>(placeholders)})
                        : Plural::format(tr("{0} will be redacted"), {static_cast<long long>(redacted)}),
                    false});
  }
  for (const auto& entry : c.leftVisibleByRule) {
    rows.push_back({Kind::text,
                    Plural::format(tr("{0} {1} left visible by a rule"),
                                   {static_cast<long long>(entry.count), lowered(entry.label)}),
                    false});
  }
  if (c.changedToLeave >= 1) {
    rows.push_back({Kind::text,
                    Plural::format(tr("{0, plural, one {# finding stays visible, as you decided} "
                                      "other {# findings stay visible, as you decided}}"),
                                   {static_cast<long long>(c.changedToLeave)}),
                    false});
  }
  if (c.belowFloorVisible >= 1) {
    rows.push_back({Kind::text,
                    Plural::format(tr("{0, plural, one {# suggestion below the confidence floor stays visible, "
                                      "unseen} other {# suggestions below the confidence floor stay visible, unseen}}"),
                                   {static_cast<long long>(c.belowFloorVisible)}),
                    false});
  }
  if (c.unreadLinesToLookAt >= 1) {
    rows.push_back({Kind::text,
                    Plural::format(tr("{0, plural, one {# unread line nobody has looked at stays visible} "
                                      "other {# unread lines nobody has looked at stay visible}}"),
                                   {static_cast<long long>(c.unreadLinesToLookAt)}),
                    true});
  }
  if (c.notReadByTextModel >= 1) {
    rows.push_back({Kind::text,
                    Plural::format(tr("{0, plural, one {# line not read by the text model stays as it is} "
                                      "other {# lines not read by the text model stay as they are}}"),
                                   {static_cast<long long>(c.notReadByTextModel)}),
                    true});
  }
  if (c.pagesWithoutText >= 1) {
    rows.push_back(
        {Kind::text,
         Plural::format(tr("{0, plural, one {# page has no readable text} other {# pages have no readable text}}"),
                        {static_cast<long long>(c.pagesWithoutText)}),
         true});
  }
  // There are three states: unset gives no row, true gives a plain row, and false gives one with
  // the last field set.
  if (c.secondLookDone) {
    rows.push_back(
        {Kind::text, *c.secondLookDone ? tr("Second look done") : tr("Second look not done"), !*c.secondLookDone});
  }
  if (c.requesterNameMissing) {
    rows.push_back({Kind::text,
                    tr("No name is kept visible: add the requester's name under Rules, or it is redacted with "
                       "everyone else's"),
                    true});
  }
  // canExport() waits for this consent under the same condition. The two tests must change
  // together, or the export could be blocked with no row to say why.
  if (visibleHighSeverity() >= 1) rows.push_back({Kind::confirmation, {}, false});
  return rows;
}

QString FinishSheetModel::undecidedText() const {
  return Plural::format(tr("{0, plural, one {# flagged item nobody decided} other {# flagged items nobody decided}}"),
                        {static_cast<long long>(context_.consequences.undecided)});
}

QString FinishSheetModel::handleOptionLabel(kit::HandlingMode mode) {
  switch (mode) {
    case kit::HandlingMode::redact:
      return tr("Redact them");
    case kit::HandlingMode::pseudonymise:
      return tr("Pseudonymise them");
    case kit::HandlingMode::hybrid:
      return tr("Handle each by its value's choice");
  }
  // Reached only by a value outside the cases above. With no default in the switch, a compiler can
  // warn when a mode is added without a label.
  return tr("Redact them");
}

std::int64_t FinishSheetModel::visibleHighSeverity() const { return total(context_.consequences.highSeverityVisible); }

QString FinishSheetModel::visibleFindingsPhrase() const {
  const auto& list = context_.consequences.highSeverityVisible;
  // A single category is named, several are only counted: one entry of 3 with the label "IBAN"
  // gives "3 IBAN", and entries of 3 and 2 give "5 findings".
  if (list.size() == 1) return number(list.front().count) + QLatin1Char(' ') + lowered(list.front().label);
  return Plural::format(tr("{0, plural, one {# finding} other {# findings}}"),
                        {static_cast<long long>(visibleHighSeverity())});
}

QString FinishSheetModel::confirmationTitle() const {
  return tr("I mean to leave %1 visible").arg(visibleFindingsPhrase());
}

std::optional<QString> FinishSheetModel::leftVisibleFooter() const {
  if (visibleHighSeverity() < 1) return std::nullopt;
  return tr("A box left visible is in the report as left visible, by whom. Nothing about the value is.");
}

// Passing no policy opens the question again, and canExport() then answers false while anything is
// undecided.
void FinishSheetModel::setUndecided(std::optional<kit::UndecidedPolicy> policy) {
  plan_.undecided = policy;
  touch();
}

void FinishSheetModel::setMeansToLeaveVisible(bool on) {
  meansToLeaveVisible_ = on;
  touch();
}

// ---- Output and pages

QString FinishSheetModel::folderText() const {
  return plan_.folder ? QString::fromStdString(plan_.folder->string()) : tr("Chosen when you export");
}

QString FinishSheetModel::folderButtonTitle() const { return plan_.folder ? tr("Change") : tr("Choose"); }

std::optional<QString> FinishSheetModel::folderProblem() const {
  // A folder not yet chosen is no problem here and does not block canExport(), since it can be
  // picked at the moment of export.
  if (!plan_.folder) return std::nullopt;
  // Asked on every redraw: the answer is kept until the folder or the inputs change, and a batch's
  // inputs are checked once per folder they lie in.
  if (folderProblemFor_ && folderProblemFor_ == plan_.folder) return folderProblem_;
  std::vector<fs::path> oneInputPerFolder;
  // The views point into the paths held by context_.inputs, which do not change during the loop,
  // so no folder name is copied.
  std::unordered_set<std::string_view> seen;
  for (const auto& input : context_.inputs) {
    // Inputs spelt with the same folder share one check; other spellings are checked on their own.
    const auto& text = input.native();
    const auto slash = text.rfind('/');
    // Everything before the last slash is the key: "/a/b/x.pdf" and "/a/b/y.pdf" share "/a/b" and
    // only the first is kept for the check, while "/a/./b/z.pdf" counts as another folder.
    if (seen.insert(std::string_view(text).substr(0, slash == std::string::npos ? 0 : slash)).second) {
      oneInputPerFolder.push_back(input);
    }
  }
  folderProblem_.reset();
  try {
    // What is checked is the inner folder the documents go into, not the chosen folder itself. An
    // unsuitable one is reported by an exception, whose message becomes the answer.
    kit::OutputFolder::check(*plan_.folder / std::string(kit::OutputFolder::defaultName), oneInputPerFolder);
  } catch (const std::exception& error) {
    folderProblem_ = QString::fromUtf8(error.what());
  }
  // Marks the answer as valid for this folder, including the answer that nothing is wrong. An
  // empty folderProblem_ could not serve as that mark, since it would look the same as not yet
  // checked.
  folderProblemFor_ = plan_.folder;
  return folderProblem_;
}

QString FinishSheetModel::folderCaption() const {
  if (auto problem = folderProblem()) return *problem;
  return tr("Documents go into “%1” inside the folder. Originals are never changed.").arg(exportsName());
}

void FinishSheetModel::setFolder(std::optional<fs::path> folder) {
  // The kept check needs no reset here: it is stored with the folder it was made for, so a
  // different folder is checked anew.
  plan_.folder = std::move(folder);
  touch();
}

kit::DeliveryTarget FinishSheetModel::target() const {
  // Anything up to 0.1, zero and negative numbers included, is used as 0.1 MB. customMB_ keeps the
  // number as entered, so only the target built from it is raised.
  if (targetID_ == "custom") return kit::DeliveryTarget::custom(customMB_ <= 0.1 ? 0.1 : customMB_, false);
  for (const auto& entry : kit::DeliveryTarget::all()) {
    if (entry.id == targetID_) return entry;
  }
  // An id that matches no entry, as one from a kept draft might, falls back on having no target.
  return kit::DeliveryTarget::none();
}

QString FinishSheetModel::targetHelp() const {
  const auto t = target();
  if (!t.source.empty()) {
    // The source text is itself the key of its translation, looked up under "FinishSheet" rather
    // than this class's own context. Without a translation it is shown as it stands.
    return QCoreApplication::translate("FinishSheet", t.source.c_str()) + tr(" Checked ") +
           QString::fromStdString(t.checked) + QLatin1Char('.');
  }
  return tr("The largest file the recipient's system accepts.");
}

void FinishSheetModel::setTargetID(std::string id) {
  targetID_ = std::move(id);
  touch();
}

bool FinishSheetModel::setCustomMB(double megabytes) {
  // Bytes are held in 64 bits: a value that is not a number, or too large to count, is refused.
  if (!std::isfinite(megabytes) || std::fabs(megabytes) > maximumMegabytes) return false;
  // Stored in the settings at once, so the limit outlives the sheet even if nothing is exported. A
  // refused value returns before this point and changes neither the field nor the settings.
  customMB_ = megabytes;
  environment_->setCustomLimitMB(megabytes);
  touch();
  return true;
}

kit::PDFImageCompression FinishSheetModel::compression() const {
  // While the plan holds no choice of its own, the context's compression is followed, also when
  // setContext() brings a different one.
  return plan_.compression.value_or(context_.compression);
}

void FinishSheetModel::setCompression(kit::PDFImageCompression compression) {
  plan_.compression = compression;
  touch();
}

QString FinishSheetModel::defaultTitle() const {
  // The first output's name without its last extension: "letter.v2.pdf" gives "letter.v2". The
  // context's title stands in when there are no outputs.
  const std::string name = context_.outputNames.empty() ? context_.title.toStdString() : context_.outputNames.front();
  return QString::fromStdString(fs::path(name).replace_extension().string());
}

void FinishSheetModel::setTagged(bool on) {
  // There is no separate flag: a title being set is what marks the option as on, even if
  // setAccessibleTitle() made it empty. Switching off and on again therefore loses a typed title
  // and brings back the default.
  if (on) {
    plan_.accessibleTitle = defaultTitle().toStdString();
  } else {
    plan_.accessibleTitle.reset();
  }
  touch();
}

void FinishSheetModel::setAccessibleTitle(const QString& title) {
  plan_.accessibleTitle = title.toStdString();
  touch();
}

void FinishSheetModel::setArchival(bool on) {
  plan_.archival = on;
  touch();
}

// exportPlan() makes the same test on the target's id, so a change to the prefix belongs in both
// places.
bool FinishSheetModel::showsKeepAllowedDigits() const { return target().id.starts_with("cmecf"); }

void FinishSheetModel::setKeepAllowedDigits(bool on) {
  plan_.keepAllowedDigits = on;
  touch();
}

std::pair<std::int64_t, std::int64_t> FinishSheetModel::sizeEstimate() const {
  return kit::OutputSizeEstimate::bytes(context_.pageCount, compression(), context_.dpi);
}

std::int64_t FinishSheetModel::volumeCount() const {
  return kit::OutputSizeEstimate::volumes(sizeEstimate(), target().limit);
}

QString FinishSheetModel::sizeSummary() const {
  const auto [low, high] = sizeEstimate();
  QString text = tr("About %1–%2 in all.").arg(formatByteCount(low), formatByteCount(high));
  const auto t = target();
  if (!t.limit) return text;
  const std::int64_t volumes = volumeCount();
  // Fewer than two volumes is taken as fitting the limit. It rests on the estimated size range,
  // not on files already written.
  if (volumes < 2) return text + QLatin1Char(' ') + tr("Within the %1 limit.").arg(formatByteCount(*t.limit));
  return text + QLatin1Char(' ') +
         Plural::format(tr("Over the {0} limit, so each document that does not fit is written as volumes, each under "
                           "it and each checked, with the page numbers continuing. About "
                           "{1, plural, one {# file} other {# files}} in all."),
                        {formatByteCount(*t.limit), static_cast<long long>(volumes)});
}

bool FinishSheetModel::offersBlackAndWhite() const {
  // Offered only while the output would be split, and withdrawn once black and white is chosen.
  return volumeCount() >= 2 && compression() != kit::PDFImageCompression::bilevel;
}

// ---- Production stamp

std::int64_t FinishSheetModel::stampAtLeast() const { return context_.stamp ? context_.stamp->start : 1; }

std::int64_t FinishSheetModel::nextStartFor(const QString& prefix, std::int64_t atLeast) const {
  try {
    return ledger_.nextStart(prefix.toStdString(), atLeast);
  } catch (const std::exception&) {
    // Numbers exhausted under this prefix: the proposal stands and the overlap shows.
    return atLeast;
  }
}

bool FinishSheetModel::startFits(std::int64_t start) const {
  std::int64_t last = 0;
  // An export without pages is treated as having one, so the start itself is tested. Otherwise the
  // last number is start + pages - 1: from 100, five pages end at 104. The largest 64-bit number
  // fits as the start of one page, not of two.
  const std::int64_t pages = std::max<std::int64_t>(context_.pageCount, 1);
  return !__builtin_add_overflow(start, pages - 1, &last);
}

void FinishSheetModel::setPrefix(const QString& prefix) {
  // Without this return, setting the same text again would replace a start number chosen by hand
  // with the ledger's proposal.
  if (prefix == prefix_) return;
  prefix_ = prefix;
  start_ = nextStartFor(prefix_, stampAtLeast());
  touch();
}

bool FinishSheetModel::setStart(std::int64_t start) {
  // A refused number leaves the old start in place, and the answer false tells the caller so.
  if (!startFits(start)) return false;
  start_ = start;
  touch();
  return true;
}

void FinishSheetModel::setDesignation(const QString& designation) {
  designation_ = designation;
  touch();
}

std::optional<kit::ProductionStamp> FinishSheetModel::planStamp() const {
  // The context decides whether there is a stamp at all; prefix, start and designation have no
  // effect without one.
  if (!context_.stamp) return std::nullopt;
  kit::ProductionStamp stamp = *context_.stamp;
  // Spaces around the typed texts are dropped, a negative start is written as 0, and a designation
  // of spaces alone counts as none. The stamp's other settings come unchanged from the context.
  stamp.prefix = prefix_.trimmed().toStdString();
  stamp.start = std::max<std::int64_t>(start_, 0);
  const QString designation = designation_.trimmed();
  stamp.designation = designation.isEmpty() ? std::nullopt : std::optional<std::string>(designation.toStdString());
  return stamp;
}

std::optional<QString> FinishSheetModel::stampRange() const {
  const auto stamp = planStamp();
  if (!stamp) return std::nullopt;
  try {
    const auto ends = stamp->firstAndLastLabel(context_.pageCount);
    if (!ends) return std::nullopt;
    // Both ends are written, also when they are the same page.
    return QString::fromStdString(ends->first) + QStringLiteral(" – ") + QString::fromStdString(ends->second);
  } catch (const std::exception&) {
    return std::nullopt;  // numbers past the 64-bit range
  }
}

std::vector<kit::BatesLedger::Use> FinishSheetModel::conflictingUses() const {
  // Without a stamp or without pages no numbers are used up, so nothing can overlap.
  if (!context_.stamp || context_.pageCount < 1) return {};
  return ledger_.overlaps(prefix_.toStdString(), start_, context_.pageCount);
}

// Asks with 1 as the least number, where setPrefix() uses the stamp's own start, so the offer
// rests on what the ledger holds for this prefix.
std::int64_t FinishSheetModel::continueFrom() const { return nextStartFor(prefix_, 1); }

std::vector<FinishSheetModel::ConflictRow> FinishSheetModel::conflictRows() const {
  std::vector<ConflictRow> rows;
  // One button text serves every row, because the number to continue from depends on the prefix
  // and not on the single overlap.
  const QString button = tr("Continue from %1").arg(number(continueFrom()));
  for (const auto& use : conflictingUses()) {
    rows.push_back({tr("Numbers %1–%2 under this prefix were already used on %3.")
                        .arg(number(use.first), number(use.last), environment_->dateText(use.date)),
                    button});
  }
  return rows;
}

// Goes through setStart(), so a number whose last page would not fit is refused and the old start
// stays.
void FinishSheetModel::continueNumbering() { setStart(continueFrom()); }

// Trimmed as in planStamp(), so a prefix of spaces alone counts as missing instead of being
// stamped as empty.
bool FinishSheetModel::prefixMissing() const { return prefix_.trimmed().isEmpty(); }

// ---- Goes to the recipient

QString FinishSheetModel::recipientHeader() const { return tr("Goes to the recipient, in %1").arg(exportsName()); }

QString FinishSheetModel::includedDocumentsText() const {
  const bool one = context_.outputNames.size() == 1;
  if (context_.pseudonymise) return one ? tr("The pseudonymised document") : tr("The pseudonymised documents");
  return one ? tr("The redacted document") : tr("The redacted documents");
}

std::vector<PackageItem> FinishSheetModel::listedItems() const {
  std::vector<PackageItem> out;
  for (auto item : allPackageItems()) {
    // Only the list for the recipient leaves the report out. It stays in plan_.items, so summary()
    // still counts it.
    if (item == PackageItem::report && !plan_.reportToRecipient) continue;
    out.push_back(item);
  }
  return out;
}

void FinishSheetModel::setItem(PackageItem item, bool on) {
  if (on) {
    plan_.items.insert(item);
  } else {
    plan_.items.erase(item);
  }
  touch();
}

void FinishSheetModel::apply(std::optional<kit::EvidenceJob> job) {
  plan_.job = job;
  // Without a job only the choice is recorded; the items and options already in the plan stay as
  // they are.
  if (!job) {
    touch();
    return;
  }
  // The job's evidence files map case for case onto the plan's items.
  plan_.items.clear();
  for (auto file : kit::Evidence::defaultFiles(*job)) {
    // The number behind each file serves as a position in allPackageItems(), so both must keep the
    // same order. A file with no matching position is passed over.
    const auto index = static_cast<std::size_t>(file);
    if (index < allPackageItems().size()) plan_.items.insert(allPackageItems()[index]);
  }
  // The job can turn searchable text and archival on but does not turn them off, and a title
  // already set is kept. Changing from one job to another therefore leaves these options on.
  if (kit::Evidence::searchableText(*job)) plan_.searchable = true;
  if (kit::Evidence::isPublication(*job) && !plan_.accessibleTitle)
    plan_.accessibleTitle = defaultTitle().toStdString();
  if (auto language = kit::Evidence::language(*job)) plan_.language = *language;
  if (kit::Evidence::archival(*job)) plan_.archival = true;
  // A recorded input hash outweighs the job: the report stays with the sender unless
  // setReportToRecipient() is called afterwards.
  plan_.reportToRecipient = kit::Evidence::reportGoesToRecipient(*job) && !context_.inputHashRecorded;
  touch();
}

// Decides what starts out selected, not what may be selected, since setItem() does not ask it. An
// item added later is preselected through the default case unless it is named here.
bool FinishSheetModel::isPreselectable(PackageItem item) const {
  switch (item) {
    case PackageItem::wooInventory:
      return false;
    case PackageItem::privilegeLog:
    case PackageItem::loadFile:
      return context_.stamp.has_value();
    case PackageItem::requesterSchedule:
      return context_.profile.isAccessRequest();
    default:
      return true;
  }
}

kit::EvidenceLanguage FinishSheetModel::suggestedLanguage() const {
  const auto country = profileCountry(context_.profile);
  // Both sources are passed on: the profile's country, if it has one, and the user's preferred
  // language. The view borrows from the local country, which outlives the call.
  return kit::suggestedEvidenceLanguage(country ? std::optional<std::string_view>(*country) : std::nullopt,
                                        environment_->preferredLanguage());
}

kit::PaperSize FinishSheetModel::suggestedPaper() const {
  const auto country = profileCountry(context_.profile);
  return kit::suggestedPaperSize(country ? std::optional<std::string_view>(*country) : std::nullopt,
                                 environment_->localeRegion());
}

void FinishSheetModel::setLanguage(kit::EvidenceLanguage language) {
  plan_.language = language;
  touch();
}

void FinishSheetModel::setPaper(kit::PaperSize paper) {
  plan_.paper = paper;
  touch();
}

void FinishSheetModel::setPrivilegeLogStyle(kit::ProductionExport::PrivilegeLogStyle style) {
  plan_.privilegeLogStyle = style;
  touch();
}

void FinishSheetModel::setPrivilegeLogIncludesRedacted(bool on) {
  plan_.privilegeLogIncludesRedacted = on;
  touch();
}

void FinishSheetModel::setPrivilegeLogColumn(PrivilegeLogColumn column, bool on) {
  if (on) {
    plan_.privilegeLogColumns.insert(column);
  } else {
    plan_.privilegeLogColumns.erase(column);
  }
  touch();
}

void FinishSheetModel::setLoadFileDialect(kit::LoadFile::Dialect dialect) {
  plan_.loadFileDialect = dialect;
  touch();
}

// Giving no assessment removes the entry, so the map holds only positions that have one.
void FinishSheetModel::setWooAssessment(std::int64_t position, std::optional<kit::WooAssessment> assessment) {
  if (assessment) {
    plan_.wooAssessments[position] = *assessment;
  } else {
    plan_.wooAssessments.erase(position);
  }
  touch();
}

// ---- Sign-off and what is not sent

void FinishSheetModel::setReviewer(const QString& text) {
  plan_.reviewer = text.toStdString();
  touch();
}

void FinishSheetModel::setApprover(const QString& text) {
  plan_.approver = text.toStdString();
  touch();
}

void FinishSheetModel::setDisclosedTo(const QString& text) {
  plan_.disclosedTo = text.toStdString();
  touch();
}

void FinishSheetModel::setReference(const QString& text) {
  plan_.reference = text.toStdString();
  touch();
}

void FinishSheetModel::setIdentityIndex(std::optional<int> index) {
  identityIndex_ = index;
  touch();
}

std::optional<kit::CertificateSignature::SigningIdentity> FinishSheetModel::identity(int index) const {
  // The index refers to the list read by appear(). One out of range, negative included, gives no
  // identity, and exportPlan() then carries none to sign with.
  if (index < 0 || static_cast<std::size_t>(index) >= identities_.size()) return std::nullopt;
  return identities_[static_cast<std::size_t>(index)].second;
}

QString FinishSheetModel::notSentHeader() const { return tr("Not sent: saved next to %1").arg(exportsName()); }

QString FinishSheetModel::dontSendHelp() const {
  if (context_.inputHashRecorded) {
    return tr("This profile records the input hash. Anyone holding the report and a guess at the original can "
              "confirm the guess, so the report stays with you, in “%1” inside %2, unless you choose otherwise.")
        .arg(QString::fromUtf8(kit::OutputFolder::notForRecipientName.data(),
                               static_cast<qsizetype>(kit::OutputFolder::notForRecipientName.size())),
             exportsName());
  }
  return tr("The report and the log are saved next to the folder you send, not inside it.");
}

void FinishSheetModel::setReportToRecipient(bool on) {
  // Taken as given, even where the input hash is recorded. Only the defaults set by appear() and
  // apply() hold the report back.
  plan_.reportToRecipient = on;
  touch();
}

void FinishSheetModel::setPseudonymProject(std::optional<std::string> project) {
  plan_.pseudonymProject = std::move(project);
  touch();
}

std::vector<FinishSheetModel::ProjectChoice> FinishSheetModel::projectChoices() const {
  std::vector<ProjectChoice> choices;
  // The flag is true for names that come from projects() and false for those known only to this
  // sheet. These go in first, so a name found in both places keeps its true.
  for (auto& name : projects()) choices.push_back({std::move(name), true});
  // A copy, because the loop below moves the names out while namedProjects_ has to keep them.
  std::vector<std::string> named = namedProjects_;
  if (plan_.pseudonymProject) named.push_back(*plan_.pseudonymProject);
  for (auto& name : named) {
    // The search covers the names added so far, which also removes repeats among the new ones:
    // with A stored, A and B typed and B chosen, the result is A with true and B with false.
    const bool known =
        std::any_of(choices.begin(), choices.end(), [&](const ProjectChoice& c) { return c.name == name; });
    if (!known) choices.push_back({std::move(name), false});
  }
  return choices;
}

// The returned text is what is wrong with the name; nothing returned means the project was
// accepted and chosen.
std::optional<QString> FinishSheetModel::nameNewProject(const QString& typed) {
  const QString trimmed = typed.trimmed();
  if (trimmed.isEmpty()) return tr("Give the project a name.");
  const std::string name = trimmed.toStdString();
  // Called only for its check, which throws Failure for a name the store will not take. The result
  // is dropped, and the trimmed text is what is kept.
  try {
    (void)duzadezi::MappingStore::safe(name);
  } catch (const duzadezi::MappingStore::Failure& failure) {
    return QString::fromStdString(failure.description());
  }
  if (std::find(namedProjects_.begin(), namedProjects_.end(), name) == namedProjects_.end())
    namedProjects_.push_back(name);
  setPseudonymProject(name);
  return std::nullopt;
}

void FinishSheetModel::setPassphrase(const QString& text) {
  plan_.passphrase = secureText(text);
  touch();
}

void FinishSheetModel::setConfirmation(const QString& text) {
  plan_.confirmation = secureText(text);
  touch();
}

std::optional<QString> FinishSheetModel::passphraseProblem() const {
  if (!context_.pseudonymise) return std::nullopt;
  // Both fields blank is a valid choice and means that no key is written. With only the
  // confirmation filled in, the passphrase is empty and is reported below as too short.
  if (plan_.passphrase.empty() && plan_.confirmation.empty()) return std::nullopt;
  // The text functions need ordinary strings, so plain copies are made here. There is no return
  // between this point and the end, so the calls to wipe() below are reached on either branch.
  std::string passphrase = utf8(plan_.passphrase);
  std::string confirmation = utf8(plan_.confirmation);
  std::optional<QString> problem;
  // Counts characters as a reader sees them, not bytes: an e followed by a combining accent is
  // one.
  if (platform::text::graphemeCount(passphrase) < minimumPassphraseLength) {
    problem = tr("Use at least %1 characters, or leave both blank to write no key.")
                  .arg(number(static_cast<std::int64_t>(minimumPassphraseLength)));
  } else {
    // Canonically equivalent texts are the same passphrase, however the keyboard composed them.
    std::string a = platform::text::normalize(passphrase, platform::text::NormalizationForm::nfc);
    std::string b = platform::text::normalize(confirmation, platform::text::NormalizationForm::nfc);
    // The sizes are compared first because CRYPTO_memcmp reads the same number of bytes from both.
    // Its running time does not show where two texts differ.
    const bool same = a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
    if (!same) problem = tr("Those two do not match.");
    // The normalised copies hold the passphrase too, so they are wiped along with the originals.
    wipe(a);
    wipe(b);
  }
  wipe(passphrase);
  wipe(confirmation);
  return problem;
}

std::optional<QString> FinishSheetModel::notSentFooter() const {
  // A problem with the passphrase takes the place of the usual explanation, so the footer shows
  // what keeps the export from starting.
  if (auto problem = passphraseProblem()) return problem;
  if (context_.pseudonymise) {
    return tr(
        "The key maps each placeholder back to its value, encrypted with this passphrase. Calverin does not "
        "keep it; leave both blank to write no key.");
  }
  if (plan_.reportToRecipient) {
    return tr("Nothing is held back. Everything this export writes goes in %1.").arg(exportsName());
  }
  return std::nullopt;
}

// ---- Bottom bar

QString FinishSheetModel::summary() const {
  const auto count = static_cast<std::int64_t>(context_.outputNames.size());
  const auto items = static_cast<std::int64_t>(plan_.items.size());
  QString text =
      items > 0
          ? Plural::format(tr("Writes {0, plural, one {# document} other {# documents}} and "
                              "{1, plural, one {# evidence file} other {# evidence files}}, with a checksums file"),
                           {static_cast<long long>(count), static_cast<long long>(items)})
          : Plural::format(tr("Writes {0, plural, one {# document} other {# documents}}, with a checksums file"),
                           {static_cast<long long>(count)});
  // Left out when there is no stamp or no label can be worked out, so the sentence ends after the
  // checksums file.
  if (auto range = stampRange()) text += tr(", stamped %1").arg(*range);
  return text + QLatin1Char('.');
}

QString FinishSheetModel::exportTitle() const {
  QString title;
  if (visibleHighSeverity() < 1) {
    title = tr("Export");
  } else {
    QString phrase = visibleFindingsPhrase();
    // Title case is an English habit, so other languages keep the phrase as it reads in a
    // sentence. In English "3 findings" becomes "Export, Leaving 3 Findings Visible".
    if (environment_->preferredLanguage() == "en") phrase = wordCapitalised(phrase);
    title = tr("Export, Leaving %1 Visible").arg(phrase);
  }
  // Adds an ellipsis while no folder is chosen, since the export then has to ask for one first.
  if (!plan_.folder) title += QChar(0x2026);
  return title;
}

// Any one of these conditions is enough to hold the export back. Two things deliberately do not
// count: a folder not yet chosen, and numbers that overlap an earlier production, which
// conflictRows() reports.
bool FinishSheetModel::canExport() const {
  if (folderProblem()) return false;
  if (passphraseProblem()) return false;
  if (context_.stamp) {
    if (prefixMissing()) return false;
    // A first number whose last page would not fit cannot be stamped.
    if (!startFits(start_)) return false;
  }
  if (visibleHighSeverity() > 0 && !meansToLeaveVisible_) return false;
  // Asked only when something is undecided; the answer itself does not matter here, only that one
  // was given.
  if (context_.consequences.undecided > 0 && !plan_.undecided) return false;
  return true;
}

FinishPlan FinishSheetModel::exportPlan() const {
  // Works on a copy, so the sheet can stay open and be changed afterwards. It does not ask
  // canExport(); the caller has to do that first.
  FinishPlan plan = plan_;
  // Prefix, start, designation, target and identity live beside plan_ while the sheet is open, so
  // what plan_ holds for them may be out of date and is replaced here.
  plan.stamp = planStamp();
  plan.target = target();
  // The exported documents are searchable whatever the plan or the job said.
  plan.searchable = true;
  plan.signWith = identityIndex_ ? identity(*identityIndex_) : std::nullopt;
  // The partial keep is only offered for court filing systems; with any other target the toggle
  // is hidden, so it must not keep digits visible unseen.
  if (!plan.target.id.starts_with("cmecf")) plan.keepAllowedDigits = false;
  return plan;
}

}  // namespace calverin::app
