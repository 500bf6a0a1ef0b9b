#pragma once
// The side column of the Office Files window: what it shows follows the mode and the selected
// file. Panels that stay from one model change to the next keep their own state.
#include <QScrollArea>

#include <QStringList>

#include "Office/Model/OfficeWindowState.h"
#include "Office/Model/ReziModel.h"

class QVBoxLayout;

namespace calverin::app {

class ReziWorkbench : public QScrollArea {
  Q_OBJECT
public:
  ReziWorkbench(ReziModel& model, OfficeWindowState& state, QWidget* parent = nullptr);
  void rebuild();
  // The panels shown, top to bottom, by kind ("projectPanel", "decisions", "notice", ...).
  QStringList panelKinds() const;

protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  QStringList wantedSlots() const;
  void fitContent();

  ReziModel& model_;
  OfficeWindowState& state_;
  QWidget* content_;
  QVBoxLayout* column_;
  QStringList slots_;
  bool fitting_ = false;
};

}  // namespace calverin::app
