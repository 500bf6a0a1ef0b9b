// links: duzadezi
// The work inspecting, cleaning and verifying each Office file takes, as steps over its trees per
// byte of its parts, beside the budget an operation gets (OperationBudget::perByte steps a byte and
// a fixed part). Real files show how far inside the budget they stay:
//   build/release/bench/office_work FILE...   → one line a file: bytes, steps a byte per operation
#include <cstdio>
#include <exception>
#include <string>

#include "duzadezi/Clean.h"
#include "duzadezi/Detect.h"
#include "duzadezi/Export.h"
#include "duzadezi/Package/OperationBudget.h"
#include "duzadezi/XML/WorkBudget.h"

using namespace duzadezi;

int main(int argc, char** argv) {
  std::printf("file\tbytes\tinspect\tclean\tverify\t(steps a byte; budget %llu a byte and %llu)\n",
              static_cast<unsigned long long>(OperationBudget::perByte),
              static_cast<unsigned long long>(OperationBudget::base));
  for (int i = 1; i < argc; ++i) {
    try {
      const auto data = OfficePackage::readFile(argv[i]);
      const OfficePackage package = OfficePackage::read(data, ZipArchive::Limits{});
      const double bytes = static_cast<double>(OperationBudget::bytes(package));
      auto perByte = [&](std::uint64_t before) { return static_cast<double>(WorkBudget::steps() - before) / bytes; };
      std::uint64_t at = WorkBudget::steps();
      const Inventory inventory = Inspector::inspect(package, std::nullopt);
      const double inspected = perByte(at);
      CleanChoices choices = CleanChoices::sendingToTheOtherSide(CleanChoices::TrackedChanges::acceptAll);
      choices.hiddenSheets = CleanChoices::HiddenSheets::remove;
      choices.hiddenRowsAndColumns = CleanChoices::HiddenCells::clear;
      choices.invisibleContent = CleanChoices::Invisible::remove;
      at = WorkBudget::steps();
      const auto cleaned = Cleaner::clean(package, choices, inventory);
      const double clean = perByte(at);
      at = WorkBudget::steps();
      (void)Verifier::verifyClean(cleaned.data, data, choices);
      const double verify = perByte(at);
      std::printf("%s\t%.0f\t%.1f\t%.1f\t%.1f\n", argv[i], bytes, inspected, clean, verify);
    } catch (const std::exception& e) {
      std::printf("%s\t-\t%s\n", argv[i], e.what());
    }
  }
  return 0;
}
