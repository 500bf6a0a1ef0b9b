/*
 * Reads the design tokens from a JSON resource on first use and turns them into colours, fonts,
 * easing curves and a palette. The named accessors go through lookups that throw when a name is
 * missing, while color() answers nullptr for one. A font joins three sources: the token's base
 * size, the desktop's own body font and the per-user text-size step read from the settings file.
 * The current appearance is held in two atomics that setCurrentAppearance() writes together;
 * palette() takes its appearance as an argument and does not look at them.
 */
#include "Common/Views/Design/DesignSystem.h"

#include "calverin/platform/Paths.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>

#include <atomic>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

#include <sys/stat.h>

// Resources of a static library are registered by hand before their first use.
static void initAppResources() { Q_INIT_RESOURCE(AppResources); }

namespace calverin::app {

namespace {

// Takes exactly six hex digits: "1A2B3C" gives 0x1A2B3C, while "#1A2B3C" or a three-digit form
// throws. A missing or non-string value throws too, so a colour entry must have both light and
// dark.
std::uint32_t parseHex(const QJsonValue& value) {
  bool ok = false;
  const std::uint32_t rgb = value.toString().toUInt(&ok, 16);
  if (!ok || value.toString().size() != 6) throw std::runtime_error("design tokens: bad colour");
  return rgb;
}

struct Tokens {
  // std::less<> lets find() take a std::string_view without building a std::string for each
  // lookup.
  std::map<std::string, ColorToken, std::less<>> colors;
  std::map<std::string, AnimationToken, std::less<>> animations;
  std::map<std::string, FontToken, std::less<>> fonts;
  double below = 0.88, one = 1.25, twoAndAbove = 1.5;
};

// A name not listed here, or a missing one, becomes body rather than an error. font() takes the
// size from baseSize and does not look at the style.
TextStyle styleFrom(const QString& name) {
  if (name == QLatin1String("title2")) return TextStyle::title2;
  if (name == QLatin1String("callout")) return TextStyle::callout;
  if (name == QLatin1String("subheadline")) return TextStyle::subheadline;
  return TextStyle::body;
}

FontWeight weightFrom(const QString& name) {
  if (name == QLatin1String("semibold")) return FontWeight::semibold;
  if (name == QLatin1String("medium")) return FontWeight::medium;
  return FontWeight::regular;
}

// Throws when the resource cannot be opened or a colour is malformed. JSON that does not parse
// gives an empty object instead: the maps then stay empty and the first named lookup throws.
Tokens load() {
  initAppResources();
  QFile file(QStringLiteral(":/calverin/design/tokens.json"));
  if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("design tokens missing");
  const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
  Tokens tokens;
  const QJsonObject colors = root.value(QLatin1String("colors")).toObject();
  for (auto it = colors.begin(); it != colors.end(); ++it) {
    const QJsonObject entry = it.value().toObject();
    ColorToken token;
    token.light = parseHex(entry.value(QLatin1String("light")));
    token.dark = parseHex(entry.value(QLatin1String("dark")));
    // Contrast values are optional; left unset, rgb() falls back to the plain light or dark value.
    if (entry.contains(QLatin1String("contrastLight")))
      token.contrastLight = parseHex(entry.value(QLatin1String("contrastLight")));
    if (entry.contains(QLatin1String("contrastDark")))
      token.contrastDark = parseHex(entry.value(QLatin1String("contrastDark")));
    tokens.colors.emplace(it.key().toStdString(), token);
  }
  const QJsonObject animations = root.value(QLatin1String("animations")).toObject();
  for (auto it = animations.begin(); it != animations.end(); ++it) {
    tokens.animations.emplace(it.key().toStdString(),
                              AnimationToken{it.value().toObject().value(QLatin1String("seconds")).toDouble()});
  }
  const QJsonObject fonts = root.value(QLatin1String("fonts")).toObject();
  for (auto it = fonts.begin(); it != fonts.end(); ++it) {
    const QJsonObject entry = it.value().toObject();
    FontToken token;
    token.style = styleFrom(entry.value(QLatin1String("textStyle")).toString());
    token.weight = weightFrom(entry.value(QLatin1String("weight")).toString());
    token.monospaced = entry.value(QLatin1String("design")).toString() == QLatin1String("monospaced");
    token.baseSize = entry.value(QLatin1String("baseSize")).toInt();
    tokens.fonts.emplace(it.key().toStdString(), token);
  }
  const QJsonObject factors = root.value(QLatin1String("textSizeFactors")).toObject();
  // Each default applies on its own when its factor is absent or not a number.
  tokens.below = factors.value(QLatin1String("below")).toDouble(0.88);
  tokens.one = factors.value(QLatin1String("one")).toDouble(1.25);
  tokens.twoAndAbove = factors.value(QLatin1String("twoAndAbove")).toDouble(1.5);
  return tokens;
}

// Built once, on first use; a function-local static is safe against two threads.
const Tokens& tokens() {
  // If load() throws, the static stays uninitialised and the next call tries again. Once loaded
  // the tokens do not change, so references and pointers into the maps stay valid.
  static const Tokens loaded = load();
  return loaded;
}

// Turns the nullptr of DesignSystem::color() into an exception, so the named accessors can return
// a reference.
const ColorToken& colorNamed(std::string_view name) {
  const auto* token = DesignSystem::color(name);
  if (token == nullptr) throw std::runtime_error("design tokens: missing colour");
  return *token;
}

const AnimationToken& animationNamed(std::string_view name) {
  const auto& all = tokens().animations;
  const auto it = all.find(name);
  if (it == all.end()) throw std::runtime_error("design tokens: missing animation");
  return it->second;
}

// Returns a copy, so bodyFont() and subheadlineFont() can set another weight without touching the
// shared token.
FontToken fontNamed(std::string_view name) {
  const auto& all = tokens().fonts;
  const auto it = all.find(name);
  if (it == all.end()) throw std::runtime_error("design tokens: missing font");
  return it->second;
}

// Light, without increased contrast, until setCurrentAppearance() is first called.
std::atomic<Appearance> gAppearance{Appearance::light};
std::atomic<bool> gIncreaseContrast{false};

}  // namespace

// A high-contrast appearance without its own value uses the plain one of the same brightness, and
// unmatched counts as light.
std::uint32_t ColorToken::rgb(Appearance appearance) const {
  switch (appearance) {
    case Appearance::highContrastDark:
      return contrastDark.value_or(dark);
    case Appearance::highContrastLight:
      return contrastLight.value_or(light);
    case Appearance::dark:
      return dark;
    case Appearance::light:
    case Appearance::unmatched:
      return light;
  }
  // Reached only when the argument holds a value outside the enumerators.
  return light;
}

// Splits 0xRRGGBB into its bytes, red highest: 0x1A2B3C gives (26, 43, 60), fully opaque.
QColor ColorToken::resolve(Appearance appearance) const {
  const std::uint32_t value = rgb(appearance);
  return QColor::fromRgb(static_cast<int>((value >> 16) & 0xFF), static_cast<int>((value >> 8) & 0xFF),
                         static_cast<int>(value & 0xFF));
}

QEasingCurve AnimationToken::curve() const {
  QEasingCurve curve(QEasingCurve::BezierSpline);
  // The segment starts at an implied (0, 0); the arguments are its two control points and the end,
  // which must be (1, 1) for the animation to finish at its target.
  curve.addCubicBezierSegment(QPointF(0.0, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
  return curve;
}

const ColorToken* DesignSystem::color(std::string_view name) {
  const auto& all = tokens().colors;
  const auto it = all.find(name);
  return it == all.end() ? nullptr : &it->second;
}

const ColorToken& DesignSystem::ink() { return colorNamed("ink"); }
const ColorToken& DesignSystem::inkSecondary() { return colorNamed("inkSecondary"); }
const ColorToken& DesignSystem::inkTertiary() { return colorNamed("inkTertiary"); }
const ColorToken& DesignSystem::surface() { return colorNamed("surface"); }
const ColorToken& DesignSystem::canvas() { return colorNamed("canvas"); }
const ColorToken& DesignSystem::panel() { return colorNamed("panel"); }
const ColorToken& DesignSystem::rule() { return colorNamed("rule"); }
const ColorToken& DesignSystem::mutedFill() { return colorNamed("mutedFill"); }
const ColorToken& DesignSystem::accent() { return colorNamed("accent"); }
const ColorToken& DesignSystem::danger() { return colorNamed("danger"); }
const ColorToken& DesignSystem::warning() { return colorNamed("warning"); }
const ColorToken& DesignSystem::success() { return colorNamed("success"); }
const ColorToken& DesignSystem::markSuggestion() { return colorNamed("markSuggestion"); }
const ColorToken& DesignSystem::markIdentified() { return colorNamed("markIdentified"); }
const ColorToken& DesignSystem::markAttention() { return colorNamed("markAttention"); }
const ColorToken& DesignSystem::markSelection() { return colorNamed("markSelection"); }
const ColorToken& DesignSystem::markRedaction() { return colorNamed("markRedaction"); }
const ColorToken& DesignSystem::markLabel() { return colorNamed("markLabel"); }

const AnimationToken& DesignSystem::easeFast() { return animationNamed("easeFast"); }
const AnimationToken& DesignSystem::easeMedium() { return animationNamed("easeMedium"); }
const AnimationToken& DesignSystem::easeSlow() { return animationNamed("easeSlow"); }

FontToken DesignSystem::titleFont() { return fontNamed("titleFont"); }
FontToken DesignSystem::bodyFont(FontWeight weight) {
  FontToken token = fontNamed("bodyFont");
  token.weight = weight;
  return token;
}
FontToken DesignSystem::calloutFont() { return fontNamed("calloutFont"); }
FontToken DesignSystem::subheadlineFont(FontWeight weight) {
  FontToken token = fontNamed("subheadlineFont");
  token.weight = weight;
  return token;
}
FontToken DesignSystem::monoSubheadlineFont() { return fontNamed("monoSubheadlineFont"); }
FontToken DesignSystem::monoCalloutFont() { return fontNamed("monoCalloutFont"); }

// Steps below -1 count as -1 and steps above 2 as 2. With factors 0.88 and 1.25 and base 13 on a
// 16-point desktop, step -1 gives min(11, 14) = 11 and step 1 gives max(16, 20) = 20, on either
// side of the default 16.
std::optional<int> DesignSystem::fixedPointSize(int baseSize, int step, double desktopBody) {
  if (step == 0) return std::nullopt;
  const Tokens& all = tokens();
  const double factor = step < 0 ? all.below : (step == 1 ? all.one : all.twoAndAbove);
  // std::lround rounds halves away from zero: 13 × 1.5 = 19.5 gives 20.
  const int fixed = static_cast<int>(std::lround(baseSize * factor));
  // Default follows the desktop's own body text: on a desktop whose text is not 13 points, the
  // fixed size alone would make Smaller larger than Default (11 points against 9), or Larger
  // smaller. The size in proportion to the desktop's is taken where the fixed one is on the
  // wrong side of Default.
  const double scale = desktopBody > 0 ? desktopBody / 13.0 : 1.0;
  const int relative = static_cast<int>(std::lround(baseSize * factor * scale));
  return step < 0 ? std::min(fixed, relative) : std::max(fixed, relative);
}

// The family comes from the desktop's fixed or general font, but the size is measured against the
// general font in both cases, so monospaced text keeps its ratio to the body text.
QFont DesignSystem::font(const FontToken& token, int step) {
  QFont font = token.monospaced ? QFontDatabase::systemFont(QFontDatabase::FixedFont)
                                : QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  // The desktop's body font stands for the body style; the other styles keep their ratio to it.
  const double body = QFontDatabase::systemFont(QFontDatabase::GeneralFont).pointSizeF();
  if (const auto fixed = fixedPointSize(token.baseSize, step, body)) {
    font.setPointSize(*fixed);
  } else {
    // Step 0: base 13 gives the desktop's body size itself, and base 12 on an 11-point desktop
    // about 10.15. pointSizeF() is -1 for a font sized in pixels; the base size is then used as it
    // is.
    font.setPointSizeF(body > 0 ? body * token.baseSize / 13.0 : token.baseSize);
  }
  switch (token.weight) {
    case FontWeight::regular:
      font.setWeight(QFont::Normal);
      break;
    case FontWeight::medium:
      font.setWeight(QFont::Medium);
      break;
    case FontWeight::semibold:
      font.setWeight(QFont::DemiBold);
      break;
  }
  return font;
}

namespace {

// What tells one version of the settings file from the next: a rewrite is a new file (inode and
// change time), an edit in place changes its size or times.
struct FileStamp {
  // False for a file that could not be read by stat; two such stamps are equal, so a file that
  // stays missing does not count as changed.
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  std::int64_t modified = 0;
  std::int64_t changed = 0;
  bool operator==(const FileStamp&) const = default;
};

FileStamp stampOf(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return {};
  // Whole nanoseconds, so two writes within one second can still be told apart where the file
  // system records that: 1.5 s becomes 1,500,000,000.
  const auto ns = [](const timespec& t) { return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec; };
  return {true, info.st_dev, info.st_ino, info.st_size, ns(info.st_mtim), ns(info.st_ctim)};
}

}  // namespace

// Gives 0, the system's own size, when the key is missing or not an integer. The step is not
// clamped here; fixedPointSize() accepts any value.
int DesignSystem::textSizeStep() {
  // Every font asks for the step: opening the settings file for each one cost more than building
  // the labels. One reader stays open; writes made in this process reach it at once (Qt shares one
  // copy of a file between its settings objects), and it reads the file again when another
  // process has rewritten it.
  static std::mutex mutex;
  // These three are shared by all callers and must be touched only under the mutex, which is held
  // until the value has been read.
  static std::unique_ptr<QSettings> settings;
  static std::string path;
  static FileStamp stamp;
  const std::lock_guard lock(mutex);
  const std::string file = platform::paths::userSettingsFile().string();
  const FileStamp now = stampOf(file);
  // A new reader is needed on the first call and whenever the settings path changes, since a
  // QSettings stays bound to its file.
  if (settings == nullptr || file != path) {
    settings = std::make_unique<QSettings>(QString::fromStdString(file), QSettings::IniFormat);
    path = file;
  } else if (now != stamp) {
    settings->sync();
  }
  // The stamp was taken before the file was read: a write that lands in between differs from it,
  // and the next call syncs again. Stamping after the read could miss that write.
  stamp = now;
  bool ok = false;
  const int step = settings->value(QStringLiteral("textSizeStep")).toInt(&ok);
  return ok ? step : 0;
}

// Costs a lock and a stat on each call; code that already knows the step can pass it to the other
// overload.
QFont DesignSystem::font(const FontToken& token) { return font(token, textSizeStep()); }

Appearance DesignSystem::currentAppearance() { return gAppearance.load(); }
// Only records the value. Colours already resolved into a widget's palette keep their old look
// until they are set again.
void DesignSystem::setCurrentAppearance(Appearance appearance) {
  gAppearance.store(appearance);
  gIncreaseContrast.store(appearance == Appearance::highContrastDark || appearance == Appearance::highContrastLight);
}
bool DesignSystem::increaseContrast() { return gIncreaseContrast.load(); }

// Asked anew on each call. The first variable counts when set to anything at all, the second only
// when it is exactly "0".
bool DesignSystem::reduceMotion() {
  // Desktops that turn animations off say so through this variable or by setting none.
  return qEnvironmentVariableIsSet("CALVERIN_REDUCE_MOTION") ||
         qEnvironmentVariable("GTK_ENABLE_ANIMATIONS") == QLatin1String("0");
}

// Built for the appearance passed in, so it can be made before that appearance becomes the current
// one.
QPalette DesignSystem::palette(Appearance appearance) {
  QPalette palette;
  const auto c = [appearance](const ColorToken& token) { return token.resolve(appearance); };
  palette.setColor(QPalette::Window, c(panel()));
  palette.setColor(QPalette::WindowText, c(ink()));
  palette.setColor(QPalette::Base, c(surface()));
  palette.setColor(QPalette::AlternateBase, c(mutedFill()));
  palette.setColor(QPalette::Text, c(ink()));
  palette.setColor(QPalette::PlaceholderText, c(inkTertiary()));
  palette.setColor(QPalette::Button, c(mutedFill()));
  palette.setColor(QPalette::ButtonText, c(ink()));
  palette.setColor(QPalette::ToolTipBase, c(surface()));
  palette.setColor(QPalette::ToolTipText, c(ink()));
  palette.setColor(QPalette::Highlight, c(accent()));
  // White in every appearance, not a token, so the accent behind it has to stay dark enough to
  // read against.
  palette.setColor(QPalette::HighlightedText, QColor(Qt::white));
  palette.setColor(QPalette::Link, c(accent()));
  palette.setColor(QPalette::Mid, c(rule()));
  palette.setColor(QPalette::Dark, c(rule()));
  // These must follow the calls above: setColor() without a group writes all groups and would
  // overwrite the disabled colours.
  palette.setColor(QPalette::Disabled, QPalette::Text, c(inkTertiary()));
  palette.setColor(QPalette::Disabled, QPalette::WindowText, c(inkTertiary()));
  palette.setColor(QPalette::Disabled, QPalette::ButtonText, c(inkTertiary()));
  return palette;
}

}  // namespace calverin::app
