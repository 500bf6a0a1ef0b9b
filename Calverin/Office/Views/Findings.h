#pragma once
// What inspection found in one Office file, by risk, highest first, each finding with its count,
// its code and, on request, what was found.
#include <set>
#include <string>

#include "duzadezi/Model/Inventory.h"
#include "Office/Views/OfficeViewKit.h"

namespace calverin::app {

class Findings : public office::Pane {
  Q_OBJECT
public:
  explicit Findings(duzadezi::Inventory inventory, QWidget* parent = nullptr);
  void setInventory(duzadezi::Inventory inventory);
  const std::set<std::string>& revealed() const { return revealed_; }
  void setRevealed(const std::string& id, bool shown);

protected:
  void build() override;

private:
  duzadezi::Inventory inventory_;
  std::set<std::string> revealed_;
};

}  // namespace calverin::app
