#pragma once
// Package-level rules shared by Word and Excel packages: what the container
// and the package structure hide (inspection), and the shared package pass
// that ends every OOXML clean.

#include "duzadezi/Model/Inventory.h"

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace duzadezi {

struct OfficePackage;
class Workspace;

struct PackageRules {
  using NameSet = std::set<std::string, std::less<>>;

  // Content types of comment parts that stay when comments are kept.
  static const NameSet& commentTypes();

  // Container traces: editing times, extra fields and comment of the ZIP,
  // and, given the source file, its user extended attributes. Never fails.
  static void inspectContainer(const OfficePackage& package, const std::optional<std::filesystem::path>& source,
                               Inventory& inventory) noexcept;
  static void inspectOOXML(Workspace& workspace, const std::string& thumbnailRule, Inventory& inventory);
  // Parts reachable from the package root through internal relationships.
  static NameSet reachable(Workspace& workspace);

  static void cleanOOXML(Workspace& workspace, const std::string& plainMainType, bool keepComments);
  static void sweepOrphans(Workspace& workspace);
};

struct ExtendedAttributes {
  // Names of the extended attributes of a file; empty when there are none
  // or they cannot be read.
  static std::vector<std::string> names(const std::filesystem::path& path) noexcept;
};

}  // namespace duzadezi
