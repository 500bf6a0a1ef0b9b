/*
 * Decides what the profile panel shows and what its commands do, keeping almost nothing itself:
 * the selection is the store's editing id, and unsaved work is the store's drafts. New profiles
 * start as a draft that is then selected; save() stores the selected profile and drops its draft.
 * The ProfileEditing functions work on a profile passed in by the caller and do not touch the
 * store, so a change made with them reaches it only when the caller passes the result on, for
 * example to setDraft().
 */
#include "Profiles/Model/ProfilePanelModel.h"

#include <cmath>
#include <ctime>
#include <limits>

#include <QLocale>

#include <unicode/locid.h>
#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <calverin/detect/Detectors/RecognitionLanguageResolver.h>
#include <calverin/platform/Uuid.h>

namespace calverin::app {
using kit::RedactionProfile;

ProfilePanelModel::ProfilePanelModel(ProfileStore& store, QObject* parent) : QObject(parent), store_(store) {}

// Empty both when nothing is selected and when the store has no profile for the selected id, so
// callers need only one test.
std::optional<RedactionProfile> ProfilePanelModel::selected() const {
  if (!store_.editing()) return std::nullopt;
  return store_.current(*store_.editing());
}

bool ProfilePanelModel::hasUnsavedChanges() const { return store_.editing() && store_.hasDraft(*store_.editing()); }

// Wider than draftIsManaged(): the Default profile is protected from deletion, yet it can still be
// edited and saved.
bool ProfilePanelModel::selectionIsProtected() const {
  const auto profile = selected();
  return profile && (store_.isManaged(*profile) || profile->id == "default");
}

// Tells a stored profile from one that exists only as a draft. Deleting, reverting and the wording
// of the delete message depend on it.
bool ProfilePanelModel::selectionIsSaved() const {
  if (!store_.editing()) return false;
  const auto& profiles = store_.profiles();
  return std::any_of(profiles.begin(), profiles.end(),
                     [&](const RedactionProfile& p) { return p.id == *store_.editing(); });
}

void ProfilePanelModel::newProfile() {
  RedactionProfile profile =
      ProfileStore::standardProfile(platform::Uuid::random().toString(), tr("Untitled").toStdString());
  // The draft goes in before the selection moves to it; the other way round, the selected id would
  // for a moment have no profile behind it.
  store_.setDraft(profile);
  store_.setEditing(profile.id);
}

void ProfilePanelModel::newProfile(const RedactionProfile& preset) {
  RedactionProfile profile = preset;
  // A fresh id keeps the new profile apart from the preset it was copied from.
  profile.id = platform::Uuid::random().toString();
  profile.name = ProfileStore::displayName(preset).toStdString();
  store_.setDraft(profile);
  store_.setEditing(profile.id);
}

void ProfilePanelModel::duplicateSelection() {
  const auto profile = selected();
  if (!profile) return;
  const RedactionProfile copy = store_.duplicate(*profile);
  store_.setEditing(copy.id);
}

// Only answers whether deleting is allowed. deleteSelection() does not test for protection itself,
// so ask here first.
bool ProfilePanelModel::requestDelete() { return selected() && !selectionIsProtected(); }

// Prefers the default profile, then the first one listed, and selects nothing when the list is
// empty.
void ProfilePanelModel::selectFallback() {
  if (const auto fallback = store_.defaultProfile()) {
    store_.setEditing(fallback->id);
  } else if (const auto listed = store_.listed(); !listed.empty()) {
    store_.setEditing(listed.front().id);
  } else {
    store_.setEditing(std::nullopt);
  }
}

// The selection moves last, because selectionIsSaved() still has to see the profile being deleted.
// A profile that was never saved has only its draft to drop.
void ProfilePanelModel::deleteSelection() {
  const auto profile = selected();
  if (!profile) return;
  if (selectionIsSaved()) store_.remove(*profile);
  store_.discardDraft(profile->id);
  selectFallback();
}

// Also replaces a selected id that no longer leads to a profile.
void ProfilePanelModel::ensureSelection() {
  if (selected()) return;
  selectFallback();
}

QString ProfilePanelModel::addHelp() const {
  return store_.onlyManaged() ? tr("Your organisation allows only its own profiles.")
                              : tr("New profile. Press and hold to start from a preset or a copy.");
}

QString ProfilePanelModel::deleteHelp() const {
  const auto profile = selected();
  return profile && profile->id == "default" ? tr("The Default profile can be changed but not deleted")
                                             : tr("Delete the selected profile");
}

QString ProfilePanelModel::duplicateTitle() const {
  const auto profile = selected();
  return tr("Duplicate “%1”").arg(profile ? ProfileStore::displayName(*profile) : QString());
}

QString ProfilePanelModel::deleteTitle() const {
  const auto profile = selected();
  return tr("Delete “%1”?").arg(profile ? ProfileStore::displayName(*profile) : QString());
}

QString ProfilePanelModel::deleteMessage() const {
  return selectionIsSaved()
             ? tr("The profile is removed for good. Any watch folder using it falls back to the standard settings.")
             : tr("This profile has never been saved, so nothing is kept.");
}

QString ProfilePanelModel::rowCaption(const RedactionProfile& profile) {
  // A hand-edited file can hold any number here; show it without letting it stop the app.
  const double dpi = profile.dpi;
  // The limit keeps llround() well inside 64 bits. 300.4 is shown as 300, while NaN, infinity or
  // 2e15 gives "?".
  const QString dots = std::isfinite(dpi) && std::abs(dpi) < 1e15
                           ? QLocale().toString(static_cast<qlonglong>(std::llround(dpi)))
                           : QStringLiteral("?");
  return tr("v%1 · %2 DPI").arg(QLocale().toString(static_cast<qlonglong>(profile.version)), dots);
}

QString ProfilePanelModel::rowAccessibleValue(bool unsaved, bool managed, const RedactionProfile& profile) {
  QStringList words;
  if (unsaved) words << tr("unsaved changes");
  if (managed) words << tr("managed");
  if (profile.allowsUnattendedUse()) words << tr("allows unattended use");
  return words.join(QStringLiteral(", "));
}

RedactionProfile ProfilePanelModel::draft() const {
  if (const auto profile = selected()) return *profile;
  // Keeps the editor total when nothing is selected; the pane does not show it then.
  return ProfileStore::standardProfile(platform::Uuid::random().toString(), {});
}

void ProfilePanelModel::setDraft(const RedactionProfile& draft) { store_.setDraft(draft); }

bool ProfilePanelModel::draftIsManaged() const {
  const auto profile = selected();
  return profile && store_.isManaged(*profile);
}

// A store problem shows the bar even when there is nothing to save.
bool ProfilePanelModel::showsBar() const { return hasUnsavedChanges() || store_.problem().has_value(); }

bool ProfilePanelModel::barOffersRevert() const { return selectionIsSaved(); }

// When the store returns nothing, the draft and the selection stay, so the edits are not lost. On
// success the draft is dropped under the old id and the selection takes the stored profile's id,
// which holds even if the two differ.
void ProfilePanelModel::save() {
  if (draftIsManaged()) return;
  const auto editing = store_.editing();
  if (!editing) return;
  const auto profile = store_.current(*editing);
  if (!profile) return;
  const auto stored = store_.save(*profile);
  if (!stored) return;
  store_.discardDraft(*editing);
  store_.setEditing(stored->id);
}

void ProfilePanelModel::revertOrDiscard() {
  const auto editing = store_.editing();
  if (!editing) return;
  store_.discardDraft(*editing);
  // A saved profile stays selected and shows its stored version again. One that was never saved is
  // gone with its draft, so the first listed profile is selected, or none.
  if (selectionIsSaved()) return;
  const auto listed = store_.listed();
  store_.setEditing(listed.empty() ? std::nullopt : std::optional<std::string>(listed.front().id));
}

void ProfilePanelModel::setShowingAcknowledgement(bool showing) {
  // Signals only a real change, so a listener that sets the same value again cannot start a loop.
  if (showingAcknowledgement_ == showing) return;
  showingAcknowledgement_ = showing;
  emit showingAcknowledgementChanged();
}

namespace ProfileEditing {

bool unattendedIsOn(const RedactionProfile& profile) { return profile.allowsUnattendedUse(); }

QString unattendedDescription(const RedactionProfile& profile) {
  if (profile.acknowledgedUnattendedOn) {
    return ProfilePanelModel::tr(
               "Acknowledged %1. Lets a watch folder or the command line redact with nobody looking, and every output "
               "made this way says so.")
        .arg(QString::fromStdString(*profile.acknowledgedUnattendedOn));
  }
  return ProfilePanelModel::tr(
      "Lets a watch folder or the command line redact with nobody looking, and every output made this way says so.");
}

// The date goes together with the permission, so switching on again records a new acknowledgement.
void switchUnattendedOff(RedactionProfile& profile) {
  profile.allowUnattended = false;
  profile.acknowledgedUnattendedOn.reset();
}

// The day is taken in UTC, so near midnight it can differ from the local one. A four-digit year
// makes 10 characters plus the terminator, which fits the buffer.
void allowUnattended(RedactionProfile& profile, std::chrono::system_clock::time_point now) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm utc{};
  ::gmtime_r(&seconds, &utc);
  char date[16];
  std::strftime(date, sizeof date, "%Y-%m-%d", &utc);
  profile.allowUnattended = true;
  profile.acknowledgedUnattendedOn = date;
}

// Gives the name with the code behind it: "de-DE" shown in English becomes "German (Germany)
// (de-DE)". A malformed tag, or one without a language, comes back as the bare code.
QString languageDisplayName(const std::string& code, const std::string& interfaceLocale) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Locale language = icu::Locale::forLanguageTag(code, status);
  UErrorCode interfaceStatus = U_ZERO_ERROR;
  const icu::Locale shownIn =
      icu::Locale::forLanguageTag(interfaceLocale.empty() ? "en" : interfaceLocale, interfaceStatus);
  if (U_FAILURE(status) || language.getLanguage()[0] == '\0') return QString::fromStdString(code);
  // ICU echoes a language code it has no name for; then the code alone is shown.
  icu::UnicodeString languageName;
  // The language is tested alone because a full name can hide an unknown one: a region would still
  // be spelled out beside the bare language code, and the result would no longer equal the code.
  language.getDisplayLanguage(U_SUCCESS(interfaceStatus) ? shownIn : icu::Locale::getEnglish(), languageName);
  std::string languageUTF8;
  languageName.toUTF8String(languageUTF8);
  if (languageUTF8.empty() || languageUTF8 == language.getLanguage()) return QString::fromStdString(code);
  icu::UnicodeString name;
  language.getDisplayName(U_SUCCESS(interfaceStatus) ? shownIn : icu::Locale::getEnglish(), name);
  std::string utf8;
  name.toUTF8String(utf8);
  return QString::fromStdString(utf8) + QStringLiteral(" (") + QString::fromStdString(code) + QLatin1Char(')');
}

QString languageSummary(const RedactionProfile& profile, const std::string& interfaceLocale) {
  if (!profile.recognitionLanguageOverride || profile.recognitionLanguageOverride->empty()) {
    return ProfilePanelModel::tr("This computer's languages");
  }
  QStringList names;
  for (const auto& code : *profile.recognitionLanguageOverride) names << languageDisplayName(code, interfaceLocale);
  return names.join(QStringLiteral(", "));
}

// A new code goes to the end and the others keep their order. From {de}, toggling nl gives {de,
// nl}; toggling de and then nl removes the override, which means this computer's languages again.
void toggleLanguage(RedactionProfile& profile, const std::string& code) {
  std::vector<std::string> list = profile.recognitionLanguageOverride.value_or(std::vector<std::string>{});
  const auto found = std::find(list.begin(), list.end(), code);
  if (found == list.end()) {
    list.push_back(code);
  } else {
    list.erase(found);
  }
  if (list.empty()) {
    profile.recognitionLanguageOverride.reset();  // never an empty list
  } else {
    profile.recognitionLanguageOverride = std::move(list);
  }
}

std::vector<std::string> availableLanguages() {
  std::vector<std::string> codes = detect::RecognitionLanguageResolver::supportedLanguages();
  std::sort(codes.begin(), codes.end());
  return codes;
}

kit::ProductionStamp defaultStamp() {
  return kit::ProductionStamp::fromFields({}, 1, 6, kit::ProductionStamp::Corner::bottomRight, "-", std::nullopt);
}

// Characters that are not numbers are skipped, so "1,250" reads as 1250 and "-5" as 5. Text
// without a digit gives the fallback, but a typed "0" counts as 0.
std::int64_t readTypedNumber(const QString& text, std::int64_t fallback) {
  std::int64_t value = 0;
  bool any = false;
  const std::u32string scalars = text.toStdU32String();
  for (char32_t c : scalars) {
    const auto type = u_charType(static_cast<UChar32>(c));
    if (type != U_DECIMAL_DIGIT_NUMBER && type != U_LETTER_NUMBER && type != U_OTHER_NUMBER) continue;
    if (c < U'0' || c > U'9') return fallback;  // a fraction, superscript or another script's digit
    const int digit = static_cast<int>(c - U'0');
    // Tests before multiplying, so the sum cannot overflow. After 922337203685477580 a 7 still
    // fits and gives the largest 64-bit number; an 8 returns the fallback.
    if (value > (std::numeric_limits<std::int64_t>::max() - digit) / 10) return fallback;
    value = value * 10 + digit;
    any = true;
  }
  return any ? value : fallback;
}

// An unreadable start becomes 1, the same as in defaultStamp(); the other fields are passed
// through unchanged.
void setStampStart(kit::ProductionStamp& stamp, const QString& typed) {
  stamp = kit::ProductionStamp::fromFields(stamp.prefix, readTypedNumber(typed, 1), stamp.digits, stamp.corner,
                                           stamp.separator, stamp.designation);
}

void setStampDigits(kit::ProductionStamp& stamp, const QString& typed) {
  // Clamped before the cast to int, so a huge number cannot be cut to a wrong one. 40 becomes 12,
  // 0 becomes 1, and an empty field gives 6.
  const std::int64_t digits = std::clamp<std::int64_t>(readTypedNumber(typed, 6), 1, 12);
  stamp = kit::ProductionStamp::fromFields(stamp.prefix, stamp.start, static_cast<int>(digits), stamp.corner,
                                           stamp.separator, stamp.designation);
}

QString stampExample(const kit::ProductionStamp& stamp) {
  // A start too close to the largest number cannot be numbered 99 pages on.
  if (stamp.start > std::numeric_limits<std::int64_t>::max() - 99) {
    return ProfilePanelModel::tr("“Start at” is too large to number the pages that follow.");
  }
  return ProfilePanelModel::tr("First page %1, hundredth %2")
      .arg(QString::fromStdString(stamp.label(0)), QString::fromStdString(stamp.label(99)));
}

// Returns a message when the rule is refused and nothing when it was added; a refused rule leaves
// the profile unchanged. The compiled pattern serves only as a check and is dropped afterwards.
std::optional<QString> addRule(RedactionProfile& profile, const std::string& label, const std::string& pattern) {
  UErrorCode status = U_ZERO_ERROR;
  UParseError where{};
  std::unique_ptr<icu::RegexPattern> compiled(
      icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(pattern), 0, where, status));
  if (pattern.empty() || U_FAILURE(status) || !compiled) {
    return ProfilePanelModel::tr("That is not a valid regular expression, so it would never match anything.");
  }
  for (const auto& rule : profile.customRules) {
    // Compares the pattern's text exactly, so "a+" and "(a+)" count as two different rules, and
    // the label plays no part.
    if (rule.regex() == pattern) return ProfilePanelModel::tr("That pattern is already in this profile.");
  }
  profile.customRules.emplace_back(label, pattern);
  return std::nullopt;
}

// Rules are found by pattern, not by label, and a pattern that is not in the profile changes
// nothing.
void removeRule(RedactionProfile& profile, const std::string& regex) {
  auto& rules = profile.customRules;
  rules.erase(std::remove_if(rules.begin(), rules.end(), [&](const auto& rule) { return rule.regex() == regex; }),
              rules.end());
}

}  // namespace ProfileEditing
}  // namespace calverin::app
