#pragma once
// The person's own settings: one key each in the user's settings file, one default wherever it is
// read, written as soon as a control changes. Every window reads through the same object and
// follows `changed(key)`, so a change made anywhere shows everywhere at once.
#include <QObject>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>
#include <span>

namespace calverin::app {

enum class SettingsTab { general, review, office, profiles, reasonCodes, automation, stored, updates, about };

QString rawValue(SettingsTab tab);
std::optional<SettingsTab> settingsTabFromRaw(const QString& raw);
std::span<const SettingsTab> allSettingsTabs();

class SharedSettings : public QObject {
  Q_OBJECT
public:
  enum class Type { text, textList, integer, truthValue };

  // One per-user setting. `allowed` lists the stored values a text may hold (empty: any);
  // `minimum`/`maximum` bound an integer. A stored value outside these reads as the default.
  struct Key {
    const char* name;
    Type type;
    QVariant defaultValue;
    QStringList allowed;
    int minimum = 0;
    int maximum = 0;
  };

  // The eleven keys, in the order of the settings table.
  static std::span<const Key> keys();
  static const Key* key(const QString& name);
  // The default of a known key; an invalid QVariant for any other.
  static QVariant defaultValue(const QString& name);

  // Over the settings file at `file` (INI form).
  explicit SharedSettings(const QString& file, QObject* parent = nullptr);
  // The app's one instance over the user's settings file.
  static SharedSettings& shared();

  QString file() const { return settings_->fileName(); }

  // The stored value when it is valid for its key, else the key's default.
  QVariant value(const QString& name) const;
  QString text(const QString& name) const { return value(name).toString(); }
  bool truthValue(const QString& name) const { return value(name).toBool(); }
  int integer(const QString& name) const { return value(name).toInt(); }
  QStringList textList(const QString& name) const { return value(name).toStringList(); }

  // Writes at once and tells every reader. A value the key does not allow is refused (false).
  bool setValue(const QString& name, const QVariant& value);
  // Back to the default by removing the stored value.
  void remove(const QString& name);
  // Whether a value is stored under the key (valid or not).
  bool contains(const QString& name) const;

  // The tab of the settings window; a stored text that is none of the tabs gives General.
  SettingsTab tab() const;
  void setTab(SettingsTab tab) { setValue(QStringLiteral("settingsTab"), rawValue(tab)); }

  // The languages the interface offers, in order.
  static QStringList interfaceLanguages() { return {QStringLiteral("en"), QStringLiteral("nl"), QStringLiteral("fr")}; }
  // The language code to show in the picker: the first stored interface language when it begins
  // with one of the offered codes (a plain prefix test, so "fr-CA" gives "fr"), else "" (the
  // system's own language).
  QString chosenLanguage() const;
  // Stores a language for the next launch: a code as a one-entry list, "" removes the list.
  void storeLanguage(const QString& code);
  // Called once at start, before any window: makes the stored interface language the default
  // locale, so texts and formats follow it. Nothing stored: the system's own.
  static void applyInterfaceLanguage(const SharedSettings& settings);

signals:
  void changed(const QString& name);

private:
  std::unique_ptr<QSettings> settings_;
};

}  // namespace calverin::app
