#pragma once
// One window of the app, one per scene identifier.
#include <QMainWindow>
#include <QString>

#include <functional>

namespace calverin::app {

class SceneWindow : public QMainWindow {
  Q_OBJECT
public:
  SceneWindow(QString identifier, QWidget* parent = nullptr);
  const QString& identifier() const { return identifier_; }
  // Asked when closing this window would close the app's last one; false keeps it open.
  void setLastWindowCheck(std::function<bool()> check) { lastWindowCheck_ = std::move(check); }

signals:
  void shown();
  void hidden();

protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

private:
  QString identifier_;
  std::function<bool()> lastWindowCheck_;
};

}  // namespace calverin::app
