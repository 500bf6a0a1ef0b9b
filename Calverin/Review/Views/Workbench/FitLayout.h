#pragma once
// Shows the first of its alternative children whose natural width fits, chosen again on every
// resize; the last one is shown when none fits.
#include <QWidget>

#include <vector>

namespace calverin::app {

class FitLayout : public QWidget {
  Q_OBJECT
public:
  explicit FitLayout(QWidget* parent = nullptr);
  void addAlternative(QWidget* child);
  int chosen() const { return chosen_; }
  QWidget* chosenWidget() const;
  const std::vector<QWidget*>& alternatives() const { return alternatives_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

protected:
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;

private:
  void choose();
  std::vector<QWidget*> alternatives_;
  int chosen_ = -1;
};

}  // namespace calverin::app
