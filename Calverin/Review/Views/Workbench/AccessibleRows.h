#pragma once
// Painted lists (no widget per row) reach assistive technology with one element per row: its name
// and description from the model's accessible roles, its state, and the row's named actions. A
// view takes part by deriving from `AccessibleRowHost` as well as QListView.
#include <cstdint>

#include <QAccessible>
#include <QListView>
#include <QStringList>

namespace calverin::app {

class AccessibleRowHost {
public:
  virtual ~AccessibleRowHost() = default;
  // The row's actions, in the order they are offered, and doing one of them.
  virtual QStringList rowActionNames(int row) const = 0;
  virtual void doRowAction(int row, const QString& name) = 0;
  // What the row's value reads; the model's accessible description by default.
  virtual QString rowValue(int row) const;
  // Counts resets of the rows, so row elements made for an older list are dropped.
  virtual std::uint64_t rowsGeneration() const = 0;
};

// Installs, once, the factory that gives every QListView deriving from `AccessibleRowHost` its rows.
void installAccessibleRows();

}  // namespace calverin::app
