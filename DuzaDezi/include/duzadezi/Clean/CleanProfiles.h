#pragma once
// Saved sets of cleaning answers, one small JSON file per profile name.

#include "duzadezi/Model/CleanChoices.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace duzadezi {

struct CleanProfiles {
  std::filesystem::path directory;

  // "OfficeProfiles" in the user's application data folder; creates nothing
  // inside it.
  static CleanProfiles standard();

  // Every character that is not a Unicode letter or digit, "-", "_" or a
  // space is percent-encoded (UTF-8 bytes), so a name never names a path.
  static std::string safe(std::string_view name);

  // Sorted by plain comparison; a missing folder gives none.
  std::vector<std::string> names() const;
  // Throws std::system_error (reading) or ModelJSONError (decoding).
  CleanChoices load(std::string_view name) const;
  // Atomic; replaces a profile of the same name.
  void save(const CleanChoices& choices, std::string_view name) const;
  // Throws std::filesystem::filesystem_error, also for a missing profile.
  void remove(std::string_view name) const;

  std::filesystem::path file(std::string_view name) const;
};

}  // namespace duzadezi
