#include "Common/Views/Design/DesignSystem.h"

#include "calverin/platform/Paths.h"
#include "Common/Model/AppSettings.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QFontDatabase>
#include <QSaveFile>
#include <QStandardPaths>

#include <string>

namespace calverin::app {
namespace {

struct ColorRow {
  const char* name;
  std::uint32_t light, dark;
  std::optional<std::uint32_t> contrastLight, contrastDark;
};

// The tokens as the design fixes them, checked against the data file the program carries.
const ColorRow kColors[] = {
    {"ink", 0x101010, 0xF0F0EC, {}, {}},
    {"inkSecondary", 0x52524C, 0xB0B0A9, 0x3A3A36, 0xD4D4CF},
    {"inkTertiary", 0x686862, 0x8C8C85, 0x45453F, 0xBDBDB6},
    {"surface", 0xFFFFFF, 0x1A1A19, {}, {}},
    {"canvas", 0xF4F4F2, 0x0E0E0D, {}, {}},
    {"panel", 0xFAFAF8, 0x161615, {}, {}},
    {"rule", 0xD8D8D4, 0x343432, 0x8E8E88, 0x75756F},
    {"mutedFill", 0xECECE8, 0x242422, {}, {}},
    {"accent", 0x1B3FD8, 0x6B86F5, {}, {}},
    {"danger", 0xC81E1E, 0xF06A6A, {}, {}},
    {"warning", 0x8C6309, 0xE8B92E, {}, {}},
    {"success", 0x1F6B3A, 0x5FBF84, {}, {}},
    {"markSuggestion", 0x101010, 0x101010, {}, {}},
    {"markIdentified", 0xD2421F, 0xD2421F, {}, {}},
    {"markAttention", 0xB8860B, 0xB8860B, {}, {}},
    {"markSelection", 0x1B3FD8, 0x1B3FD8, {}, {}},
    {"markRedaction", 0x000000, 0x000000, {}, {}},
    {"markLabel", 0xFFFFFF, 0xFFFFFF, {}, {}},
};

TEST(DesignSystem, ColourTokensHoldTheirExactValues) {
  for (const ColorRow& row : kColors) {
    SCOPED_TRACE(row.name);
    const ColorToken* token = DesignSystem::color(row.name);
    ASSERT_NE(token, nullptr);
    EXPECT_EQ(*token, (ColorToken{row.light, row.dark, row.contrastLight, row.contrastDark}));
  }
  EXPECT_EQ(DesignSystem::color("nothing"), nullptr);
}

TEST(DesignSystem, ColoursResolvePerAppearance) {
  EXPECT_EQ(DesignSystem::ink().rgb(Appearance::highContrastDark), 0xF0F0ECu);
  EXPECT_EQ(DesignSystem::inkSecondary().rgb(Appearance::highContrastDark), 0xD4D4CFu);
  EXPECT_EQ(DesignSystem::inkSecondary().rgb(Appearance::highContrastLight), 0x3A3A36u);
  EXPECT_EQ(DesignSystem::rule().rgb(Appearance::unmatched), 0xD8D8D4u);
  EXPECT_EQ(DesignSystem::accent().resolve(Appearance::dark), QColor(0x6B, 0x86, 0xF5));
  for (Appearance a : {Appearance::light, Appearance::dark, Appearance::highContrastDark}) {
    EXPECT_EQ(DesignSystem::markIdentified().rgb(a), 0xD2421Fu);
    EXPECT_EQ(DesignSystem::markRedaction().resolve(a), QColor(Qt::black));
  }
}

TEST(DesignSystem, AnimationsAreEaseOutAtTheirDurations) {
  EXPECT_EQ(DesignSystem::easeFast().milliseconds(), 120);
  EXPECT_EQ(DesignSystem::easeMedium().milliseconds(), 160);
  EXPECT_EQ(DesignSystem::easeSlow().milliseconds(), 200);
  const QEasingCurve curve = DesignSystem::easeFast().curve();
  EXPECT_GT(curve.valueForProgress(0.5), 0.5);  // ease-out: ahead of linear halfway
  EXPECT_NEAR(curve.valueForProgress(1.0), 1.0, 1e-6);
}

// The size of the desktop's own body text, which the app's Default follows.
double desktopBody() { return QFontDatabase::systemFont(QFontDatabase::GeneralFont).pointSizeF(); }

TEST(DesignSystem, FixedFontSizesFollowTheTextSizeStep) {
  struct Row {
    int base, below, one, two;
  };
  for (const Row& row : {Row{17, 15, 21, 26}, Row{13, 11, 16, 20}, Row{12, 11, 15, 18}, Row{11, 10, 14, 17}}) {
    EXPECT_EQ(DesignSystem::fixedPointSize(row.base, -1), row.below);
    EXPECT_EQ(DesignSystem::fixedPointSize(row.base, -5), row.below);
    EXPECT_EQ(DesignSystem::fixedPointSize(row.base, 1), row.one);
    EXPECT_EQ(DesignSystem::fixedPointSize(row.base, 2), row.two);
    EXPECT_EQ(DesignSystem::fixedPointSize(row.base, 7), row.two);
    EXPECT_EQ(DesignSystem::fixedPointSize(row.base, 0), std::nullopt);
  }
  EXPECT_EQ(DesignSystem::titleFont().baseSize, 17);
  EXPECT_EQ(DesignSystem::bodySemiboldFont().weight, FontWeight::semibold);
  EXPECT_TRUE(DesignSystem::monoCalloutFont().monospaced);
  // On a desktop with smaller body text, Smaller goes below its Default; with larger body text,
  // Larger and Largest go above it.
  EXPECT_EQ(DesignSystem::fixedPointSize(13, -1, 9), 8);
  EXPECT_EQ(DesignSystem::fixedPointSize(13, 1, 9), 16);
  EXPECT_EQ(DesignSystem::fixedPointSize(13, 2, 9), 20);
  EXPECT_EQ(DesignSystem::fixedPointSize(13, -1, 16), 11);
  EXPECT_EQ(DesignSystem::fixedPointSize(13, 1, 16), 20);
  EXPECT_EQ(DesignSystem::fixedPointSize(13, 2, 16), 24);
  const QFont body = DesignSystem::font(DesignSystem::bodyFont(), 2);
  EXPECT_EQ(body.pointSize(), DesignSystem::fixedPointSize(13, 2, desktopBody()));
  EXPECT_EQ(DesignSystem::font(DesignSystem::titleFont(), 2).weight(), QFont::DemiBold);
}

// Smaller is smaller than Default, and Larger and Largest larger, for every style, whatever size
// the desktop's own text is (the app's Default follows it).
TEST(DesignSystem, EachTextSizeStepIsLargerThanTheOneBefore) {
  for (const FontToken& token : {DesignSystem::bodyFont(), DesignSystem::calloutFont(), DesignSystem::titleFont(),
                                 DesignSystem::subheadlineFont(), DesignSystem::monoCalloutFont()}) {
    double before = 0;
    for (const int step : {-1, 0, 1, 2}) {
      const double size = DesignSystem::font(token, step).pointSizeF();
      EXPECT_GT(size, before) << "base " << token.baseSize << " step " << step;
      before = size;
    }
  }
}

// The step is read for every font: each way the setting can change shows in the next font asked for.
TEST(DesignSystem, TheTextSizeStepFollowsEveryChangeOfTheSetting) {
  const QString file = QString::fromStdString(platform::paths::userSettingsFile().string());
  userSettings()->remove(QStringLiteral("textSizeStep"));
  EXPECT_EQ(DesignSystem::textSizeStep(), 0);
  // Written and saved by a settings object of this process, as the View menu does.
  userSettings()->setValue(QStringLiteral("textSizeStep"), 2);
  EXPECT_EQ(DesignSystem::textSizeStep(), 2);
  EXPECT_EQ(DesignSystem::font(DesignSystem::bodyFont()).pointSize(),
            DesignSystem::fixedPointSize(13, 2, desktopBody()));
  {
    // Written by an object that has not saved yet.
    QSettings open(file, QSettings::IniFormat);
    open.setValue(QStringLiteral("textSizeStep"), -1);
    EXPECT_EQ(DesignSystem::textSizeStep(), -1);
    EXPECT_EQ(DesignSystem::font(DesignSystem::bodyFont()).pointSize(),
              DesignSystem::fixedPointSize(13, -1, desktopBody()));
  }
  EXPECT_EQ(DesignSystem::textSizeStep(), -1);
  // Rewritten by another program: a new file put in place, then the same file edited in place.
  const auto writeFile = [&file](const QByteArray& text, bool replace) {
    if (replace) {
      QSaveFile out(file);
      ASSERT_TRUE(out.open(QIODevice::WriteOnly));
      out.write(text);
      ASSERT_TRUE(out.commit());
    } else {
      QFile out(file);
      ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
      out.write(text);
    }
  };
  writeFile("[General]\ntextSizeStep=1\n", true);
  EXPECT_EQ(DesignSystem::textSizeStep(), 1);
  writeFile("[General]\ntextSizeStep=2\nother=x\n", false);
  EXPECT_EQ(DesignSystem::textSizeStep(), 2);
  ASSERT_TRUE(QFile::remove(file));
  EXPECT_EQ(DesignSystem::textSizeStep(), 0);
  userSettings()->remove(QStringLiteral("textSizeStep"));
}

TEST(DesktopEntry, PassesTheDesktopFileValidator) {
  const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
  if (validator.isEmpty()) GTEST_SKIP() << "desktop-file-validate is not installed";
  QProcess process;
  process.start(validator, {QString::fromUtf8(CALVERIN_SOURCE_DIR) + QStringLiteral("/Calverin/calverin.desktop")});
  ASSERT_TRUE(process.waitForFinished(30000));
  EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardOutput().toStdString();
}

}  // namespace
}  // namespace calverin::app
