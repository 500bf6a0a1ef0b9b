/*
 * Finds the wording for a key in the user's language and falls back to English when a translation
 * cannot be used. The preferred UI languages yield a two-letter code, the code names a JSON file
 * in the Wording folder, and its string entries become the catalogue's table. Keyed texts with
 * values pass from that table through the placeholder filler. Nothing is cached: each request for
 * the current catalogue chooses the language and reads the file again, so code that words several
 * lines should hold on to one catalogue.
 */
#include "Common/Views/Wording/Localized.h"

#include "calverin/platform/Resources.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

// Stays outside the namespaces, because Q_INIT_RESOURCE declares an external function and would
// otherwise look for it inside the enclosing namespace.
static void initWordingResources() { Q_INIT_RESOURCE(AppResources); }

namespace calverin::app::Localized {

namespace {

const QString kPrefix = QStringLiteral("SAFETY::");
constexpr qint64 kMaxTranslationBytes = 4 << 20;

// Reports failure through `ok` when the file cannot be opened, exceeds 4 MiB, is not valid JSON or
// holds something other than an object at the top. Entries whose value is not a string are skipped
// without failing the rest.
std::map<QString, QString> readTranslations(const QString& path, bool* ok) {
  std::map<QString, QString> result;
  QFile file(path);
  *ok = file.open(QIODevice::ReadOnly) && file.size() <= kMaxTranslationBytes;
  if (!*ok) return result;
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(file.read(kMaxTranslationBytes), &error);
  if (error.error != QJsonParseError::NoError || !document.isObject()) {
    *ok = false;
    return result;
  }
  const QJsonObject object = document.object();
  for (auto it = object.begin(); it != object.end(); ++it) {
    if (it.value().isString()) result.emplace(it.key(), it.value().toString());
  }
  return result;
}

// Takes 1 to 16 letters, digits, underscores or hyphens. Dots and slashes are refused, so "pt-BR"
// passes while "../x" cannot lead out of the folder.
bool validCode(const QString& code) {
  if (code.isEmpty() || code.size() > 16) return false;
  for (QChar c : code) {
    if (!(c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('-'))) return false;
  }
  return true;
}

}  // namespace

QString translationsFolder() {
  try {
    return QString::fromStdString((platform::Resources::locate().root() / "Wording").string());
  } catch (const platform::ResourceError&) {
    // An empty text stands for no folder. Callers test for it before they build a path, since QDir
    // takes an empty path as the working directory.
    return {};
  }
}

std::optional<Catalog> Catalog::forLanguage(const QString& code) { return forLanguage(code, translationsFolder()); }

std::optional<Catalog> Catalog::forLanguage(const QString& code, const QString& folder) {
  if (code == QLatin1String("en")) return Catalog(QLocale(QStringLiteral("en_GB")), true);
  // The code names a file: only plain language tags are taken.
  if (!validCode(code) || folder.isEmpty()) return std::nullopt;
  bool ok = false;
  auto translations = readTranslations(QDir(folder).filePath(code + QStringLiteral(".json")), &ok);
  if (!ok) return std::nullopt;
  Catalog catalog(QLocale(code), false);
  catalog.translations_ = std::move(translations);
  return catalog;
}

namespace {
// The user's preferred language the app has translations for, if it is not English.
std::optional<QString> preferredTranslation() {
  const QString folder = translationsFolder();
  for (const QString& language : QLocale().uiLanguages()) {
    const QString code = language.left(2).toLower();
    // English ends the search: with "en-GB" ahead of "de" the German file is not considered, while
    // "fr", "de" with only de.json present gives "de".
    if (code == QLatin1String("en")) return std::nullopt;
    if (!folder.isEmpty() && QFile::exists(QDir(folder).filePath(code + QStringLiteral(".json")))) return code;
  }
  return std::nullopt;
}
}  // namespace

bool isEnglish() { return !preferredTranslation().has_value(); }

Catalog Catalog::current() {
  if (const auto code = preferredTranslation()) {
    if (auto catalog = forLanguage(*code)) {
      // Numbers then follow the user's own locale, for example Austrian, rather than the default
      // for plain "de".
      catalog->locale_ = QLocale();
      return *catalog;
    }
  }
  Catalog english(QLocale(), true);
  return english;
}

QString Catalog::lookup(const QString& key) const {
  const auto it = translations_.find(key);
  return it == translations_.end() ? QString() : it->second;
}

QString Catalog::safety(const QString& key, const QString& english, const std::vector<Argument>& arguments) const {
  if (isEnglish_) return english;
  const QString translation = lookup(kPrefix + key);
  if (translation.isEmpty() || translation.startsWith(kPrefix)) return english;
  // Without values the translation is returned as stored, and its percent signs are not read as
  // placeholders.
  if (arguments.empty()) return translation;
  return fill(translation, arguments, locale_).value_or(english);
}

QString Catalog::freeText(const QString& text) const {
  if (isEnglish_) return text;
  const QString translation = lookup(text);
  return translation.isEmpty() ? text : translation;
}

QString safety(const QString& key, const QString& english, const std::vector<Argument>& arguments) {
  return Catalog::current().safety(key, english, arguments);
}

std::optional<QString> fill(const QString& format, const std::vector<Argument>& arguments, const QLocale& locale) {
  QString result;
  // Counts only the unnumbered placeholders: with the values "a" and "b", "%2$@ %@" gives "b a".
  std::size_t next = 0;
  for (qsizetype i = 0; i < format.size(); ++i) {
    const QChar c = format[i];
    if (c != QLatin1Char('%')) {
      result.append(c);
      continue;
    }
    QStringView rest = QStringView(format).mid(i + 1);
    if (rest.startsWith(QLatin1Char('%'))) {
      result.append(QLatin1Char('%'));
      i += 1;
      continue;
    }
    // A translation may put the values in its own order: "%2$@" is the second value.
    std::size_t index = next;
    bool positional = false;
    qsizetype digits = 0;
    while (digits < rest.size() && rest[digits].isDigit() && digits < 4) ++digits;
    if (digits > 0 && digits < rest.size() && rest[digits] == QLatin1Char('$')) {
      const std::size_t position = rest.left(digits).toULong();
      // Numbering starts at 1; zero would make the subtraction below wrap round.
      if (position == 0) return std::nullopt;
      index = position - 1;
      positional = true;
      rest = rest.mid(digits + 1);
      i += digits + 1;
    }
    // A placeholder without a value of its kind would print whatever lies next in memory in a
    // printf-style filler; the English is shown instead.
    if (rest.startsWith(QLatin1Char('@'))) {
      if (index >= arguments.size() || !std::holds_alternative<QString>(arguments[index])) return std::nullopt;
      result.append(std::get<QString>(arguments[index]));
      i += 1;
    } else if (rest.startsWith(QLatin1String("lld"))) {
      if (index >= arguments.size() || !std::holds_alternative<long long>(arguments[index])) return std::nullopt;
      result.append(locale.toString(std::get<long long>(arguments[index])));
      i += 3;
    } else {
      return std::nullopt;  // a placeholder this filler does not know
    }
    if (!positional) ++next;
  }
  // Values the translation leaves out are not shown, as in any printf-style format.
  return result;
}

std::map<QString, QString> catalogueKeys() {
  // Needed before the first ":/" access when the resources are linked in from a static library,
  // whose initialisers the linker may drop.
  initWordingResources();
  std::map<QString, QString> keys;
  QFile file(QStringLiteral(":/calverin/wording/catalogue.json"));
  if (!file.open(QIODevice::ReadOnly)) return keys;
  // Malformed JSON or a missing "keys" object gives an empty map, as an unopenable file does; a
  // key without a comment is kept with an empty text.
  const QJsonObject all = QJsonDocument::fromJson(file.readAll()).object().value(QLatin1String("keys")).toObject();
  for (auto it = all.begin(); it != all.end(); ++it) {
    keys.emplace(it.key(), it.value().toObject().value(QLatin1String("comment")).toString());
  }
  return keys;
}

}  // namespace calverin::app::Localized
