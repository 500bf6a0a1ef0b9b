#pragma once
// Named entry points that feed arbitrary bytes to one decoder, one stage of the reader or the whole
// open, and name how each run ended. Built into test and fuzz programs only, never into the app.
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "calverin/pdfreader/Document/PDFFile.h"

namespace calverin::pdfreader::FuzzTargets {

// The input was set aside before the target could run on it.
struct SetAside : std::exception {
  std::string name;
  explicit SetAside(std::string n) : name(std::move(n)) {}
  const char* what() const noexcept override { return name.c_str(); }
};

inline const std::string early = "early";
inline const std::string refused = "refused";
inline const std::string unnamed = "unnamed";

using Outcome = std::optional<std::string>;
using Counts = std::map<std::string, std::int64_t>;

const std::vector<std::string>& names();
const pdf::Bytes& minimalDocument();

// Never throws. Without a fuel, the budget is sized from the input like an open's.
Outcome run(const std::string& name, const pdf::Bytes& input, pdf::Fuel* fuel = nullptr);
std::vector<pdf::Bytes> seeds(const std::string& name);
std::string failureName(const std::exception_ptr& error);
bool isFinding(const Outcome& outcome);

Counts openAndRead(const pdf::Bytes& input, pdf::Fuel& fuel);
Counts read(const PDFFile& file, pdf::Fuel& fuel);

}  // namespace calverin::pdfreader::FuzzTargets
