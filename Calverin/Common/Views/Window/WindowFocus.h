#pragma once
// The kind of the active document window, and whether a review window's page area has the
// keyboard focus, so shared menu commands know what they act on.
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <optional>
#include <vector>

namespace calverin::app {

class WindowFocus : public QObject {
  Q_OBJECT
public:
  enum class Kind { review, batch, office };

  // A review window's page area derives from this as well, so the focus can tell it apart
  // without knowing the review's views.
  class PageArea {
  public:
    virtual ~PageArea() = default;
  };

  static WindowFocus& shared();

  std::optional<Kind> key() const { return key_; }
  bool pageArea() const { return pageArea_; }
  // The window most recently registered with this kind that still exists.
  QWidget* window(Kind kind) const;
  void scheduleRefresh();
  void refresh();
  void registerWindow(QWidget* window, Kind kind);
  void forget(QWidget* window);

signals:
  void keyChanged();
  void pageAreaChanged();

private:
  WindowFocus();
  struct Registered {
    QPointer<QWidget> window;
    Kind kind;
  };
  std::optional<Kind> key_;
  bool pageArea_ = false;
  std::vector<Registered> windows_;
};

}  // namespace calverin::app
