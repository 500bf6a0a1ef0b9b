#include "Common/Views/Design/AppearanceSetting.h"

#include "Common/Views/Design/DesignSystem.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>

namespace calverin::app {

namespace {

bool darkNow() {
  const Appearance a = DesignSystem::currentAppearance();
  return a == Appearance::dark || a == Appearance::highContrastDark;
}

// Fusion shades a checked button 10% darker than the others and draws check-box edges from the
// window colour made darker: on the dark panels both vanish, so a chosen segment looks like the
// rest and a check box has no edge. In the dark appearances these take lighter colours instead.
class AppStyle : public QProxyStyle {
public:
  AppStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

  // Fusion draws the arrow of a button that opens its menu at once in the button's corner, over the
  // end of its title, and sizes the button for the title alone: the title gets room of its own
  // beside the arrow.
  QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                         const QWidget* widget) const override {
    QSize out = QProxyStyle::sizeFromContents(type, option, size, widget);
    if (type == CT_ToolButton) {
      if (const auto* tool = qstyleoption_cast<const QStyleOptionToolButton*>(option); tool && titledBesideArrow(*tool))
        out.rwidth() += arrowRoom(tool, widget);
    }
    return out;
  }

  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override {
    if (element == CE_ToolButtonLabel) {
      if (const auto* tool = qstyleoption_cast<const QStyleOptionToolButton*>(option);
          tool && titledBesideArrow(*tool)) {
        QStyleOptionToolButton label(*tool);
        const int room = arrowRoom(tool, widget);
        if (label.direction == Qt::RightToLeft)
          label.rect.setLeft(label.rect.left() + room);
        else
          label.rect.setRight(label.rect.right() - room);
        QProxyStyle::drawControl(element, &label, painter, widget);
        return;
      }
    }
    QProxyStyle::drawControl(element, option, painter, widget);
  }

  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
    const bool indicator = element == PE_IndicatorCheckBox || element == PE_IndicatorRadioButton;
    const bool checked = element == PE_PanelButtonCommand && option != nullptr && (option->state & State_On);
    if (option == nullptr || !(indicator || checked) || !darkNow()) {
      QProxyStyle::drawPrimitive(element, option, painter, widget);
      return;
    }
    const Appearance appearance = DesignSystem::currentAppearance();
    QPalette palette = option->palette;
    if (indicator) {
      // Fusion's edge is the window colour made darker by 140%.
      palette.setColor(QPalette::Window, DesignSystem::inkTertiary().resolve(appearance).lighter(140));
    } else {
      const QColor fill = palette.color(QPalette::Button);
      const QColor ink = palette.color(QPalette::ButtonText);
      palette.setColor(QPalette::Button, QColor::fromRgbF(fill.redF() * 0.7f + ink.redF() * 0.3f,
                                                          fill.greenF() * 0.7f + ink.greenF() * 0.3f,
                                                          fill.blueF() * 0.7f + ink.blueF() * 0.3f));
    }
    if (const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option)) {
      QStyleOptionButton copy(*button);
      copy.palette = palette;
      QProxyStyle::drawPrimitive(element, &copy, painter, widget);
    } else if (const auto* tool = qstyleoption_cast<const QStyleOptionToolButton*>(option)) {
      QStyleOptionToolButton copy(*tool);
      copy.palette = palette;
      QProxyStyle::drawPrimitive(element, &copy, painter, widget);
    } else {
      QStyleOption copy(*option);
      copy.palette = palette;
      QProxyStyle::drawPrimitive(element, &copy, painter, widget);
    }
  }

private:
  // A title drawn beside the corner arrow of a menu that opens at once (a split button has its own
  // part for the arrow).
  static bool titledBesideArrow(const QStyleOptionToolButton& tool) {
    return (tool.features & QStyleOptionToolButton::HasMenu) &&
           !(tool.features & QStyleOptionToolButton::MenuButtonPopup) && !tool.text.isEmpty() &&
           tool.toolButtonStyle != Qt::ToolButtonIconOnly;
  }
  // The arrow's width with a gap before it.
  int arrowRoom(const QStyleOption* option, const QWidget* widget) const {
    return pixelMetric(PM_MenuButtonIndicator, option, widget) - 4;
  }
};

}  // namespace

QStyle* AppearanceSetting::makeStyle() { return new AppStyle; }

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
    QApplication::setStyle(makeStyle());
    QApplication::setPalette(DesignSystem::palette(appearance));
  }
}

}  // namespace calverin::app
