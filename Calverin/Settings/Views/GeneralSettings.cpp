/*
 * Builds the General tab, whose controls read their starting values from the shared settings and
 * write back as soon as they change. Each control is filled and set to its stored value before its
 * signal is connected, so opening the pane writes nothing, reapplies no theme and clears no recent
 * documents. The language is only stored for the next launch, while a new theme is applied at
 * once.
 */
#include "Settings/Views/GeneralSettings.h"

#include "Common/Model/TextSizeChoice.h"
#include "Common/Views/Design/AppearanceSetting.h"
#include "Settings/Model/SharedSettings.h"
#include "Settings/Views/SettingsForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLocale>
#include <QVBoxLayout>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <string>

namespace calverin::app {

// Gives "Nederlands" for "nl" and "Français" for "fr", whose own name ICU writes in lower case. A
// code ICU has no name for comes back unchanged.
QString GeneralSettings::languageTitle(const QString& code) {
  // The language alone, in its own words: "English", not the territory-bound "American English".
  const icu::Locale own(code.toStdString().c_str());
  icu::UnicodeString display;
  own.getDisplayLanguage(own, display);
  std::string utf8;
  display.toUTF8String(utf8);
  const QString name = QString::fromStdString(utf8);
  if (name.isEmpty() || name == code) return code;
  QStringList words = name.split(QLatin1Char(' '));
  // Raises only the first letter of each word and leaves the rest alone. Empty pieces, which
  // split() yields for doubled spaces, are skipped so the spacing survives join().
  for (QString& word : words)
    if (!word.isEmpty()) word = QLocale().toUpper(word.left(1)) + word.mid(1);
  return words.join(QLatin1Char(' '));
}

GeneralSettings::GeneralSettings(SharedSettings& settings, bool recentTurnedOff, std::function<void()> clearRecent,
                                 int step, QWidget* parent)
    : QWidget(parent), settings_(settings) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* form = new SettingsForm(step, this);
  layout->addWidget(form);

  form->beginSection(tr("Language"));
  language_ = new QComboBox;
  language_->addItem(tr("Same as the system"), QString());
  // The separator takes up a row of its own, so the languages start at index 2; entries are
  // therefore found by their data, not by position.
  language_->insertSeparator(1);
  for (const QString& code : SharedSettings::interfaceLanguages()) language_->addItem(languageTitle(code), code);
  // findData() gives -1 for a value not in the list, and max() turns that into the first entry.
  // The theme and text size pickers below do the same.
  language_->setCurrentIndex(std::max(0, language_->findData(settings_.chosenLanguage())));
  connect(language_, &QComboBox::currentIndexChanged, this,
          [this](int) { settings_.storeLanguage(language_->currentData().toString()); });
  form->addRow(tr("Language"), language_);
  form->setFooter(tr("Calverin changes language the next time it opens."));

  form->beginSection(tr("Appearance"));
  theme_ = new QComboBox;
  for (const auto value : AppearanceSetting::allCases())
    theme_->addItem(AppearanceSetting::label(value), AppearanceSetting::rawValue(value));
  theme_->setCurrentIndex(std::max(0, theme_->findData(settings_.text(QStringLiteral("appearance")))));
  connect(theme_, &QComboBox::currentIndexChanged, this, [this](int) {
    // Must come before apply(), which reads the theme from the settings file through a second
    // QSettings and would otherwise find the old value.
    settings_.setValue(QStringLiteral("appearance"), theme_->currentData());
    // Read back through the shell's own reading, so an odd value counts as the system's.
    AppearanceSetting::apply(QSettings(settings_.file(), QSettings::IniFormat));
  });
  form->addRow(tr("Theme"), theme_);
  textSize_ = new QComboBox;
  int count = 0;
  const TextSizeChoice* choices = textSizeChoices(&count);
  for (int i = 0; i < count; ++i) textSize_->addItem(tr(choices[i].title), choices[i].step);
  textSize_->setCurrentIndex(std::max(0, textSize_->findData(settings_.integer(QStringLiteral("textSizeStep")))));
  connect(textSize_, &QComboBox::currentIndexChanged, this,
          [this](int) { settings_.setValue(QStringLiteral("textSizeStep"), textSize_->currentData()); });
  form->addRow(tr("Text Size"), textSize_);

  form->beginSection(tr("Recent documents"));
  recent_ = new QCheckBox(tr("Remember recent documents"));
  recent_->setChecked(settings_.truthValue(QStringLiteral("rememberRecentDocuments")));
  // Only disables the box: it still shows the person's stored choice, which is left as it was.
  recent_->setEnabled(!recentTurnedOff);
  // Turning the box off also clears the existing list; turning it on only stores the choice. The
  // callback may be empty, hence the test before the call.
  connect(recent_, &QCheckBox::toggled, this, [this, clearRecent = std::move(clearRecent)](bool on) {
    settings_.setValue(QStringLiteral("rememberRecentDocuments"), on);
    if (!on && clearRecent) clearRecent();
  });
  form->addWide(recent_);
  form->setFooter(recentTurnedOff
                      ? tr("Your organisation has turned off the list of recent documents.")
                      : tr("Off by default, because a list of recent documents says which documents this computer "
                           "has opened."));
  form->finish();
}

}  // namespace calverin::app
