/*
 * Wraps an INI file in a table of known settings, each with a type, a default and, for some,
 * limits. Reads and writes of a known name both pass through checked(): a stored value that fails
 * reads as the default, and a new value that fails is refused. Names outside the table pass
 * through unchecked. Each write or removal is synced to the file before changed() is emitted, and
 * the tab and language helpers sit on top of these calls.
 */
#include "Settings/Model/SharedSettings.h"

#include "calverin/platform/Paths.h"

#include <QLocale>

#include <array>

namespace calverin::app {

namespace {

// Also the list that settingsTabFromRaw() searches and the source of the values allowed for
// "settingsTab", so a tab left out here could be neither stored nor read back.
constexpr std::array<SettingsTab, 9> kTabs{SettingsTab::general,  SettingsTab::review,      SettingsTab::office,
                                           SettingsTab::profiles, SettingsTab::reasonCodes, SettingsTab::automation,
                                           SettingsTab::stored,   SettingsTab::updates,     SettingsTab::about};

QStringList tabRawValues() {
  QStringList out;
  for (SettingsTab tab : kTabs) out << rawValue(tab);
  return out;
}

const std::vector<SharedSettings::Key>& table() {
  using T = SharedSettings::Type;
  // Built on first use and never changed afterwards, so the pointers that key() returns stay
  // valid.
  static const std::vector<SharedSettings::Key> keys = {
      {"settingsTab", T::text, QStringLiteral("general"), tabRawValues()},
      {"interfaceLanguages", T::textList, QStringList(), {}},
      {"appearance",
       T::text,
       QStringLiteral("system"),
       {QStringLiteral("system"), QStringLiteral("light"), QStringLiteral("dark")}},
      {"textSizeStep", T::integer, 0, {}, -1, 2},
      {"rememberRecentDocuments", T::truthValue, false, {}},
      {"viewMode",
       T::text,
       QStringLiteral("continuous"),
       {QStringLiteral("continuous"), QStringLiteral("single"), QStringLiteral("twoUp"),
        QStringLiteral("twoUpContinuous")}},
      {"suggestionDisplay",
       T::text,
       QStringLiteral("all"),
       {QStringLiteral("all"), QStringLiteral("toReview"), QStringLiteral("hidden")}},
      {"outlineRedactions", T::truthValue, false, {}},
      {"singleKeyDecisions", T::truthValue, true, {}},
      {"advanceAfterDecision", T::truthValue, true, {}},
      {"startingPreset", T::text, QStringLiteral("other-side"), {}},
  };
  return keys;
}

// The value as its key's type, or none when it does not convert cleanly: INI files hold text, so
// "true"/"false" and decimal digits are what a valid truth value or integer looks like.
std::optional<QVariant> checked(const SharedSettings::Key& key, const QVariant& stored) {
  switch (key.type) {
    case SharedSettings::Type::text: {
      // QSettings reads an INI value with an unquoted comma as a list, which is refused here.
      if (stored.typeId() != QMetaType::QString) return std::nullopt;
      const QString text = stored.toString();
      // An empty list of allowed values accepts any text, as for "startingPreset".
      if (!key.allowed.isEmpty() && !key.allowed.contains(text)) return std::nullopt;
      return QVariant(text);
    }
    case SharedSettings::Type::textList: {
      // QSettings writes a list of one entry to an INI file as plain text, so such a list comes
      // back as a string and is wrapped again.
      if (stored.typeId() == QMetaType::QString) return QVariant(QStringList{stored.toString()});
      if (stored.typeId() != QMetaType::QStringList && stored.typeId() != QMetaType::QVariantList) return std::nullopt;
      QStringList out;
      for (const QVariant& entry : stored.toList()) {
        // One entry that is not text rejects the whole list, not just that entry.
        if (entry.typeId() != QMetaType::QString) return std::nullopt;
        out << entry.toString();
      }
      return QVariant(out);
    }
    case SharedSettings::Type::integer: {
      bool ok = false;
      // A number just passed to setValue() is an int, while one read from the file is text. For
      // "textSizeStep", "2" passes, but "3" is above the maximum and "2px" does not parse, so both
      // read as the default 0.
      const int number = stored.typeId() == QMetaType::Int ? stored.toInt(&ok) : stored.toString().trimmed().toInt(&ok);
      if (!ok || number < key.minimum || number > key.maximum) return std::nullopt;
      return QVariant(number);
    }
    case SharedSettings::Type::truthValue: {
      if (stored.typeId() == QMetaType::Bool) return stored;
      // Only these two lower-case words count, apart from spaces around them; "1" or "TRUE" gives
      // the default.
      const QString text = stored.toString().trimmed();
      if (text == QLatin1String("true")) return QVariant(true);
      if (text == QLatin1String("false")) return QVariant(false);
      return std::nullopt;
    }
  }
  return std::nullopt;
}

}  // namespace

QString rawValue(SettingsTab tab) {
  switch (tab) {
    case SettingsTab::general:
      return QStringLiteral("general");
    case SettingsTab::review:
      return QStringLiteral("review");
    case SettingsTab::office:
      return QStringLiteral("office");
    case SettingsTab::profiles:
      return QStringLiteral("profiles");
    case SettingsTab::reasonCodes:
      return QStringLiteral("reasonCodes");
    case SettingsTab::automation:
      return QStringLiteral("automation");
    case SettingsTab::stored:
      return QStringLiteral("stored");
    case SettingsTab::updates:
      return QStringLiteral("updates");
    case SettingsTab::about:
      return QStringLiteral("about");
  }
  return QStringLiteral("general");
}

// The comparison is exact and case-sensitive; text that names no tab gives no value.
std::optional<SettingsTab> settingsTabFromRaw(const QString& raw) {
  for (SettingsTab tab : kTabs)
    if (rawValue(tab) == raw) return tab;
  return std::nullopt;
}

std::span<const SettingsTab> allSettingsTabs() { return kTabs; }

std::span<const SharedSettings::Key> SharedSettings::keys() { return table(); }

// Null marks a name outside the table, which value() and setValue() take as leave to skip the
// checks.
const SharedSettings::Key* SharedSettings::key(const QString& name) {
  for (const Key& key : table())
    if (name == QLatin1String(key.name)) return &key;
  return nullptr;
}

QVariant SharedSettings::defaultValue(const QString& name) {
  const Key* found = key(name);
  return found ? found->defaultValue : QVariant();
}

SharedSettings::SharedSettings(const QString& file, QObject* parent)
    : QObject(parent), settings_(std::make_unique<QSettings>(file, QSettings::IniFormat)) {}

SharedSettings& SharedSettings::shared() {
  // Never deleted, so it can still be used while other static objects are destroyed. Nothing is
  // lost by that, as each write is synced at once.
  static SharedSettings* instance =
      new SharedSettings(QString::fromStdString(platform::paths::userSettingsFile().string()));
  return *instance;
}

QVariant SharedSettings::value(const QString& name) const {
  const Key* found = key(name);
  // An unknown name with nothing stored gives an invalid QVariant, as there is no default to fall
  // back on.
  if (found == nullptr) return settings_->value(name);
  const QVariant stored = settings_->value(name);
  if (!stored.isValid()) return found->defaultValue;
  return checked(*found, stored).value_or(found->defaultValue);
}

bool SharedSettings::setValue(const QString& name, const QVariant& value) {
  if (const Key* found = key(name)) {
    const auto valid = checked(*found, value);
    // A refused value leaves the file untouched and sends no signal.
    if (!valid) return false;
    // Stores the converted value: the text "true" is saved as a real truth value.
    settings_->setValue(name, *valid);
  } else {
    settings_->setValue(name, value);
  }
  settings_->sync();
  // Sent even when the new value equals the old one.
  emit changed(name);
  return true;
}

// For a known name, value() returns the default from here on.
void SharedSettings::remove(const QString& name) {
  settings_->remove(name);
  settings_->sync();
  emit changed(name);
}

// Looks at the file alone: false for a setting that rests on its default, true for a stored value
// that value() would reject.
bool SharedSettings::contains(const QString& name) const { return settings_->contains(name); }

SettingsTab SharedSettings::tab() const {
  return settingsTabFromRaw(text(QStringLiteral("settingsTab"))).value_or(SettingsTab::general);
}

QString SharedSettings::chosenLanguage() const {
  const QStringList stored = textList(QStringLiteral("interfaceLanguages"));
  if (stored.isEmpty()) return QString();
  const QString& first = stored.first();
  // A prefix match, so a stored "de-DE" gives "de" if that code is offered. Only the first stored
  // entry counts.
  for (const QString& code : interfaceLanguages())
    if (first.startsWith(code)) return code;
  return QString();
}

void SharedSettings::storeLanguage(const QString& code) {
  // An empty code means no choice: the key is removed, chosenLanguage() returns empty text, and
  // applyInterfaceLanguage() leaves the default locale alone.
  if (code.isEmpty())
    remove(QStringLiteral("interfaceLanguages"));
  else
    setValue(QStringLiteral("interfaceLanguages"), QStringList{code});
}

void SharedSettings::applyInterfaceLanguage(const SharedSettings& settings) {
  const QString code = settings.chosenLanguage();
  // Affects only QLocale objects default-constructed after this call, so it belongs before the
  // code that creates them.
  if (!code.isEmpty()) QLocale::setDefault(QLocale(code));
}

}  // namespace calverin::app
