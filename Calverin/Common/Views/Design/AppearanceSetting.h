#pragma once
// The user's choice of appearance, stored as its raw string under "appearance".
#include <QSettings>
#include <QString>

class QStyle;

#include <optional>
#include <vector>

namespace calverin::app {

class AppearanceSetting {
public:
  enum class Value { system, light, dark };

  static QString rawValue(Value value);
  static std::optional<Value> fromRaw(const QString& raw);
  static std::vector<Value> allCases() { return {Value::system, Value::light, Value::dark}; }
  static QString label(Value value);
  // A missing or unrecognised value reads as system.
  static Value current(const QSettings& settings);
  // Whether the desktop asks for dark colours (the portal's color-scheme); false when unknown.
  static bool systemPrefersDark();
  // Sets the application's palette from the design tokens for the current setting.
  static void apply(const QSettings& settings);
  // The widget style the app draws with (owned by the caller): Fusion, with checked buttons and
  // the edges of check boxes and radio buttons kept visible in the dark appearances.
  static QStyle* makeStyle();
};

}  // namespace calverin::app
