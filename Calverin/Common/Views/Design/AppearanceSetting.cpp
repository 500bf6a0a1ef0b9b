#include "Common/Views/Design/AppearanceSetting.h"

#include "Common/Views/Design/DesignSystem.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QStyleFactory>

namespace calverin::app {

QString AppearanceSetting::rawValue(Value value) {
  switch (value) {
    case Value::system:
      return QStringLiteral("system");
    case Value::light:
      return QStringLiteral("light");
    case Value::dark:
      return QStringLiteral("dark");
  }
  return QStringLiteral("system");
}

std::optional<AppearanceSetting::Value> AppearanceSetting::fromRaw(const QString& raw) {
  for (Value value : allCases()) {
    if (rawValue(value) == raw) return value;
  }
  return std::nullopt;
}

QString AppearanceSetting::label(Value value) {
  switch (value) {
    case Value::system:
      return QCoreApplication::translate("AppearanceSetting", "Same as the system");
    case Value::light:
      return QCoreApplication::translate("AppearanceSetting", "Light");
    case Value::dark:
      return QCoreApplication::translate("AppearanceSetting", "Dark");
  }
  return {};
}

AppearanceSetting::Value AppearanceSetting::current(const QSettings& settings) {
  return fromRaw(settings.value(QStringLiteral("appearance")).toString()).value_or(Value::system);
}

namespace {

// One key of the desktop portal's settings; an unsigned 0 when the portal is absent or slow.
uint portalSetting(const QString& name) {
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
      QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("Read"));
  call << QStringLiteral("org.freedesktop.appearance") << name;
  const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 500);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return 0;
  QVariant value = reply.arguments().front();
  // The portal wraps the value in one or two variants.
  while (value.canConvert<QDBusVariant>()) value = value.value<QDBusVariant>().variant();
  return value.toUInt();
}

}  // namespace

bool AppearanceSetting::systemPrefersDark() { return portalSetting(QStringLiteral("color-scheme")) == 1; }

void AppearanceSetting::apply(const QSettings& settings) {
  bool dark = false;
  switch (current(settings)) {
    case Value::system:
      dark = systemPrefersDark();
      break;
    case Value::light:
      dark = false;
      break;
    case Value::dark:
      dark = true;
      break;
  }
  const bool contrast = portalSetting(QStringLiteral("contrast")) == 1;
  const Appearance appearance = dark ? (contrast ? Appearance::highContrastDark : Appearance::dark)
                                     : (contrast ? Appearance::highContrastLight : Appearance::light);
  DesignSystem::setCurrentAppearance(appearance);
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr) {
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) QApplication::setStyle(fusion);
    QApplication::setPalette(DesignSystem::palette(appearance));
  }
}

}  // namespace calverin::app
