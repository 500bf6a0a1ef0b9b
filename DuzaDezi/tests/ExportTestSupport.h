/*
 * Supplies what the export tests share: paths to fixture packages, a rewrite of a package's main
 * content type, a sorted folder listing and a verifier with a preset answer. A test writes its
 * inputs under a TempDir, runs the export with the function from a FakeVerifier, then reads back
 * from that object what the export handed over.
 */
#pragma once
// Shared by the export, cleaner, inspector and report tests.

#include "OoxmlTestSupport.h"

#include "duzadezi/Export.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "TempFolder.h"

namespace exporttest {

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

struct TempDir {
  // Must stay declared before path: members are initialised in declaration order, and path is read
  // from folder.
  calverin::platform::testing::TempFolder folder;
  fs::path path = folder.path();
};

inline fs::path wordFixture(const std::string& name) { return ooxmltest::fixturePath(name); }
inline fs::path excelFixture(const std::string& name) {
  return fs::path(CALVERIN_SOURCE_DIR) / "DuzaDezi/tests/fixtures/excel" / name;
}

// The same package with its main content type changed (document to
// template, plain to macro-enabled and back).
inline Bytes withMainType(const Bytes& input, const std::string& from, const std::string& to) {
  auto package = ooxmltest::openPackage(input);
  auto types = package.data("[Content_Types].xml").value();
  std::string text(types.begin(), types.end());
  auto at = text.find(from);
  // Replaces the first match alone. When the old type is absent the package is still rewritten,
  // with its types unchanged.
  if (at != std::string::npos) text.replace(at, from.size(), to);
  package.set("[Content_Types].xml", Bytes(text.begin(), text.end()));
  return package.write();
}

// Stand-ins for the verifier: they record what they were given.
struct FakeVerifier {
  explicit FakeVerifier(duzadezi::Verification a) : answer(std::move(a)) {}
  duzadezi::Verification answer;
  fs::path seen;
  Bytes seenSource;
  bool pendingExisted = false;

  duzadezi::Export::Verify function() {
    // The returned function holds a pointer to this object, so the FakeVerifier must outlive each
    // call to it.
    return [this](const fs::path& output, const Bytes& source, const duzadezi::CleanChoices&) {
      seen = output;
      seenSource = source;
      pendingExisted = fs::exists(output);
      return answer;
    };
  }
  static duzadezi::Verification passed() {
    duzadezi::Verification v;
    v.checks = {{"V-1", "passed", "archive, parts, relationships and references all resolve"}};
    return v;
  }
  static duzadezi::Verification failed() {
    return duzadezi::Verification::failed("V-3", "a removed value is still in the output");
  }
};

inline std::vector<std::string> folderNames(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  // Directory iteration has no defined order; sorting lets tests compare whole lists.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace exporttest
