// links: duzadezi
// How many XML parses the clean-output verification runs per file, given the
// source as the export holds it (inspected and cleaned through the same trees).
// Prints one line per file and the totals.
// Usage: verification_parses FILE...
#include <malloc.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

#include "duzadezi/Clean.h"
#include "duzadezi/Detect.h"
#include "duzadezi/Export.h"
#include "duzadezi/Package/OfficePackage.h"
#include "duzadezi/Zip/ZipArchive.h"

int main(int argc, char** argv) {
  mallopt(M_MXFAST, 0);
  const auto choices = duzadezi::CleanChoices::sendingToTheOtherSide(duzadezi::CleanChoices::TrackedChanges::acceptAll);
  std::size_t files = 0, before = 0, during = 0;
  for (int i = 1; i < argc; ++i) {
    const std::filesystem::path file = argv[i];
    try {
      const auto data = duzadezi::Export::readFile(file);
      const auto package = duzadezi::OfficePackage::read(data, duzadezi::ZipArchive::Limits{});
      duzadezi::PartTrees trees;
      const auto inventory = duzadezi::Inspector::inspect(package, std::nullopt, &trees);
      // As the export does: what the source shows is read from the inspection's trees.
      const auto visible = duzadezi::Export::SourceView::read(package, choices, trees);
      const auto cleaned = duzadezi::Cleaner::clean(package, choices, inventory);
      const std::size_t cleaning = trees.parses();
      const auto verified = duzadezi::Verifier::verifyClean(
          cleaned.data, duzadezi::Export::Source{data, package, inventory, trees, &visible}, choices);
      const std::size_t verifying = trees.parses() - cleaning;
      std::printf("%s\t%zu\t%zu\t%s\n", file.filename().c_str(), cleaning, verifying,
                  std::string(duzadezi::rawValue(verified.verification.result)).c_str());
      ++files;
      before += cleaning;
      during += verifying;
    } catch (const std::exception& error) {
      std::printf("%s\tnot cleaned: %s\n", file.filename().c_str(), error.what());
    }
  }
  std::printf("files %zu, parses before verification %zu, during verification %zu\n", files, before, during);
  return 0;
}
