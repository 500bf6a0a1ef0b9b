#pragma once
// The one entry that turns an Office file, or a package already opened, into
// an Inventory: container rules, the format's rules, a scan of every XML part
// for markup other software left behind, and the findings in final order.

#include "duzadezi/Model/Inventory.h"
#include "duzadezi/Package/OfficePackage.h"
#include "duzadezi/XML/PartTrees.h"

#include <filesystem>
#include <optional>

namespace duzadezi {

struct Inspector {
  // Reads the whole file and opens it under the standard limits.
  static Inventory inspect(const std::filesystem::path& file);
  // Only reads the package. With `trees`, its parts are parsed there, shared
  // with the other passes that read the same package.
  static Inventory inspect(const OfficePackage& package, const std::optional<std::filesystem::path>& source,
                           PartTrees* trees = nullptr);

  // Higher risk first, then ids by code point; stable.
  static void sortFindings(std::vector<Finding>& findings);
};

}  // namespace duzadezi
