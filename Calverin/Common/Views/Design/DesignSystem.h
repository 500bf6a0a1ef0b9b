#pragma once
// The app's look in one place: colour, animation and font tokens. The values are data
// (resources/Design/tokens.json, compiled into the program) so they are checked in one test.
#include <QColor>
#include <QEasingCurve>
#include <QFont>
#include <QPalette>

#include <cstdint>
#include <optional>
#include <string_view>

namespace calverin::app {

// The appearance a colour is drawn for.
enum class Appearance { light, dark, highContrastLight, highContrastDark, unmatched };

struct ColorToken {
  std::uint32_t light = 0;
  std::uint32_t dark = 0;
  std::optional<std::uint32_t> contrastLight;
  std::optional<std::uint32_t> contrastDark;

  std::uint32_t rgb(Appearance appearance) const;
  QColor resolve(Appearance appearance) const;
  bool operator==(const ColorToken&) const = default;
};

struct AnimationToken {
  double seconds = 0;
  // Ease-out, the cubic Bézier (0, 0, 0.58, 1).
  QEasingCurve curve() const;
  int milliseconds() const { return static_cast<int>(seconds * 1000.0 + 0.5); }
};

enum class TextStyle { title2, body, callout, subheadline };
enum class FontWeight { regular, medium, semibold };

struct FontToken {
  TextStyle style = TextStyle::body;
  FontWeight weight = FontWeight::regular;
  bool monospaced = false;
  int baseSize = 13;
};

class DesignSystem {
public:
  static const ColorToken& ink();
  static const ColorToken& inkSecondary();
  static const ColorToken& inkTertiary();
  static const ColorToken& surface();
  static const ColorToken& canvas();
  static const ColorToken& panel();
  static const ColorToken& rule();
  static const ColorToken& mutedFill();
  static const ColorToken& accent();
  static const ColorToken& danger();
  static const ColorToken& warning();
  static const ColorToken& success();
  static const ColorToken& markSuggestion();
  static const ColorToken& markIdentified();
  static const ColorToken& markAttention();
  static const ColorToken& markSelection();
  static const ColorToken& markRedaction();
  static const ColorToken& markLabel();
  // Any token by its name; nullptr when there is none.
  static const ColorToken* color(std::string_view name);

  static const AnimationToken& easeFast();
  static const AnimationToken& easeMedium();
  static const AnimationToken& easeSlow();

  static FontToken titleFont();
  static FontToken bodyFont(FontWeight weight = FontWeight::regular);
  static FontToken bodyMediumFont() { return bodyFont(FontWeight::medium); }
  static FontToken bodySemiboldFont() { return bodyFont(FontWeight::semibold); }
  static FontToken calloutFont();
  static FontToken subheadlineFont(FontWeight weight = FontWeight::regular);
  static FontToken subheadlineSemiboldFont() { return subheadlineFont(FontWeight::semibold); }
  static FontToken monoSubheadlineFont();
  static FontToken monoCalloutFont();

  // The fixed size for a non-zero text-size step on a desktop whose body text has
  // `desktopBody` points (13 by default), never on the wrong side of the step-0 size; none at
  // step 0 (the system's own size).
  static std::optional<int> fixedPointSize(int baseSize, int step, double desktopBody = 13);
  // The font for a token at a step; step 0 scales the desktop's body font by the style.
  static QFont font(const FontToken& token, int step);
  // The same, reading the per-user "textSizeStep" anew.
  static QFont font(const FontToken& token);
  static int textSizeStep();

  // The appearance views draw for now, set when the appearance is applied.
  static Appearance currentAppearance();
  static void setCurrentAppearance(Appearance appearance);
  static QColor resolve(const ColorToken& token) { return token.resolve(currentAppearance()); }
  static bool increaseContrast();
  // Separator and border width: 0.5 points, 1 point with increased contrast.
  static double hairline() { return increaseContrast() ? 1.0 : 0.5; }
  // Whether the desktop asks for reduced motion; animations are then skipped.
  static bool reduceMotion();

  // A Fusion palette made from the tokens for an appearance.
  static QPalette palette(Appearance appearance);
};

}  // namespace calverin::app
