#pragma once
// Chart parts of Word and Excel packages: the workbooks embedded behind them
// and chart references turned into literal values.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace duzadezi {

class Workspace;
struct Inventory;

struct Charts {
  static constexpr std::string_view contentType = "application/vnd.openxmlformats-officedocument.drawingml.chart+xml";
  static constexpr std::string_view chartNS = "http://schemas.openxmlformats.org/drawingml/2006/chart";

  // Chart parts in package order; none without a content-types part.
  static std::vector<std::string> chartParts(Workspace& workspace);
  static void inspectEmbeddings(Workspace& workspace, std::string_view rule, Inventory& inventory);
  static void removeEmbeddings(Workspace& workspace);
  // Replaces every numRef/strRef whose formula passes the test by the
  // literal of its cache; returns how many were replaced.
  static std::int64_t literalise(Workspace& workspace, const std::function<bool(const std::string&)>& test);
};

}  // namespace duzadezi
