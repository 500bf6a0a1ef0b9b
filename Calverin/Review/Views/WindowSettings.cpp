/*
 * Keeps no copy of any setting: getters read the shared QSettings, and setters write there first
 * and then emit their group's signal, so a slot that calls a getter sees the new value. The
 * yes-or-no settings go through flag and setFlag, while the two enumerations are stored as their
 * raw text. Setting a value that is already stored does nothing, so controls that answer each
 * other's changes don't loop.
 */
#include "Review/Views/WindowSettings.h"

#include "Common/Model/AppSettings.h"

namespace calverin::app {

WindowSettings::WindowSettings(QObject* parent) : QObject(parent), settings_(userSettings().release()) {}

bool WindowSettings::flag(const char* key, bool fallback) const { return settings_->value(key, fallback).toBool(); }

// A key that is not stored yet is written even when the new value equals the getter's default.
// With showSidebar absent, setShowSidebar(true) stores true and emits panesChanged; a second call
// finds the key and returns silently.
void WindowSettings::setFlag(const char* key, bool on, void (WindowSettings::*signal)()) {
  if (settings_->contains(key) && flag(key, !on) == on) return;
  settings_->setValue(key, on);
  emit(this->*signal)();
}

bool WindowSettings::outlined() const { return flag("outlineRedactions", false); }
void WindowSettings::setOutlined(bool on) { setFlag("outlineRedactions", on, &WindowSettings::drawingChanged); }

SuggestionDisplay WindowSettings::suggestions() const {
  return suggestionDisplayFromRaw(settings_->value(suggestionDisplaySetting).toString().toStdString());
}

void WindowSettings::setSuggestions(SuggestionDisplay display) {
  if (display == suggestions() && settings_->contains(suggestionDisplaySetting)) return;
  // fromLatin1 gets only a pointer and reads up to the NUL, so the raw text must be
  // NUL-terminated.
  settings_->setValue(suggestionDisplaySetting, QString::fromLatin1(rawValue(display).data()));
  emit drawingChanged();
}

bool WindowSettings::showLowConfidence() const { return flag("showLowConfidence", false); }
void WindowSettings::setShowLowConfidence(bool on) {
  setFlag("showLowConfidence", on, &WindowSettings::drawingChanged);
}

ViewMode WindowSettings::viewMode() const {
  return viewModeFromRaw(settings_->value(viewModeSetting).toString().toStdString());
}

void WindowSettings::setViewMode(ViewMode mode) {
  if (mode == viewMode() && settings_->contains(viewModeSetting)) return;
  settings_->setValue(viewModeSetting, QString::fromLatin1(rawValue(mode).data()));
  emit viewModeChanged();
}

bool WindowSettings::showSidebar() const { return flag("showSidebar", true); }
void WindowSettings::setShowSidebar(bool on) { setFlag("showSidebar", on, &WindowSettings::panesChanged); }
bool WindowSettings::showWorkbench() const { return flag("showWorkbench", true); }
void WindowSettings::setShowWorkbench(bool on) { setFlag("showWorkbench", on, &WindowSettings::panesChanged); }
int WindowSettings::textSizeStep() const { return settings_->value("textSizeStep", 0).toInt(); }
bool WindowSettings::rememberRecentDocuments() const { return flag("rememberRecentDocuments", false); }

}  // namespace calverin::app
