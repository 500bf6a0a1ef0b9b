#pragma once
// The keyed wording of the app's safety and privacy claims. Each claim is written in English by
// the code that makes it; a translation may replace it under "SAFETY::<Area>.<item>". A missing,
// empty or self-echoing translation, or one with a placeholder that no value fits, shows the
// English.
#include <QLocale>
#include <QString>
#include <variant>

#include <map>
#include <optional>
#include <vector>

namespace calverin::app {

namespace Localized {

// A value for a translation's placeholder: text fills "%@", an integer fills "%lld".
using Argument = std::variant<QString, long long>;

class Catalog {
public:
  // "en": English, no lookups, numbers in en_GB. Another code: the translations in
  // <folder>/<code>.json, or nothing when there are none.
  static std::optional<Catalog> forLanguage(const QString& code);
  static std::optional<Catalog> forLanguage(const QString& code, const QString& folder);
  // The user's first preferred language that the app has translations for; English otherwise.
  static Catalog current();

  bool isEnglish() const { return isEnglish_; }
  const QLocale& locale() const { return locale_; }
  // The translation stored under `key`, or an empty text.
  QString lookup(const QString& key) const;

  // The keyed wording: `key` without the "SAFETY::" prefix.
  QString safety(const QString& key, const QString& english, const std::vector<Argument>& arguments = {}) const;
  // A free text (from kit or detection code) looked up as its own key.
  QString freeText(const QString& text) const;

private:
  Catalog(QLocale locale, bool isEnglish) : locale_(std::move(locale)), isEnglish_(isEnglish) {}
  QLocale locale_;
  bool isEnglish_ = true;
  std::map<QString, QString> translations_;
};

// Where translations live: the Wording folder of the program's resources.
QString translationsFolder();
// True when the first preferred language the app offers is English, or there is none.
bool isEnglish();
// The keyed wording with the current catalogue.
QString safety(const QString& key, const QString& english, const std::vector<Argument>& arguments = {});
// Fills "%@" and "%lld" in order, "%n$@" and "%n$lld" with value n, and "%%"; values the format
// leaves out are not shown. Nothing when a placeholder has no value of its kind.
std::optional<QString> fill(const QString& format, const std::vector<Argument>& arguments, const QLocale& locale);
// Every key of the catalogue with its translator comment.
std::map<QString, QString> catalogueKeys();

}  // namespace Localized

}  // namespace calverin::app
