#pragma once
// The per-user settings the review window's parts share, with a signal per change, so a change
// made in one control (the View menu, the Redactions picker, the page bar) shows in the others.
#include "Review/Model/Window/ViewMode.h"

#include <QObject>
#include <QSettings>

#include <memory>

namespace calverin::app {

class WindowSettings : public QObject {
  Q_OBJECT
public:
  explicit WindowSettings(QObject* parent = nullptr);

  bool outlined() const;
  void setOutlined(bool on);
  SuggestionDisplay suggestions() const;
  void setSuggestions(SuggestionDisplay display);
  bool showLowConfidence() const;
  void setShowLowConfidence(bool on);
  ViewMode viewMode() const;
  void setViewMode(ViewMode mode);
  bool showSidebar() const;
  void setShowSidebar(bool on);
  bool showWorkbench() const;
  void setShowWorkbench(bool on);
  int textSizeStep() const;
  bool rememberRecentDocuments() const;
  std::shared_ptr<QSettings> store() const { return settings_; }

signals:
  void drawingChanged();
  void viewModeChanged();
  void panesChanged();

private:
  bool flag(const char* key, bool fallback) const;
  void setFlag(const char* key, bool on, void (WindowSettings::*signal)());
  std::shared_ptr<QSettings> settings_;
};

}  // namespace calverin::app
