#pragma once
// The core, application and custom property parts of Word and Excel packages.

#include "duzadezi/Model/Inventory.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace duzadezi {

class Workspace;

struct Properties {
  struct Names {
    std::optional<std::string> core;
    std::optional<std::string> app;
    std::optional<std::string> custom;
  };
  struct Ids {
    std::string core;
    std::string app;
    std::string custom;
  };

  // Application-property elements that are reported and removed.
  static const std::set<std::string, std::less<>>& appFields();

  // Every part of each kind, found by the root relationships and by the
  // declared content types.
  struct Found {
    std::vector<std::string> core;
    std::vector<std::string> app;
    std::vector<std::string> custom;
  };
  static Found all(Workspace& workspace);
  // The part of each kind that the first root relationship of its type names.
  static Names parts(Workspace& workspace);
  static void inspect(Workspace& workspace, const Ids& ids, Inventory& inventory);
  static void clean(Workspace& workspace, bool keepTitle);

private:
  static void inspectParts(Workspace& workspace, const Ids& ids, Inventory& inventory, const Names& names);
};

}  // namespace duzadezi
