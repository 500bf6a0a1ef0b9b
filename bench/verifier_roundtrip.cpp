// links: calverin_app_model
// Driver for bench/verifier_roundtrip.sh: cleans one Office file (verified in-process), then sends
// the written output COUNT times through the verifier client to the confined helper process, as
// the Office window does for every output. Prints the total and per-request milliseconds and the
// result of the last verification.
//   verifier_roundtrip INPUT WORK-FOLDER COUNT
#include "duzadezi/Export.h"
#include "Office/Model/VerifierClient.h"

#include <chrono>
#include <fstream>
#include <iostream>
#include <iterator>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: verifier_roundtrip INPUT WORK-FOLDER COUNT\n";
    return 64;
  }
  const std::filesystem::path input = argv[1];
  const int count = std::stoi(argv[3]);
  using duzadezi::CleanChoices;
  const auto choices = CleanChoices::sendingToTheOtherSide(CleanChoices::TrackedChanges::acceptAll);
  duzadezi::Export::visibleContentReader() = duzadezi::Verifier::exportVisibleContentReader();
  const auto outcome =
      duzadezi::Export::clean(input, argv[2], choices, std::nullopt, false, false, duzadezi::Verifier::cleanVerify());
  if (!outcome.url) {
    std::cerr << "the input could not be cleaned\n";
    return 1;
  }
  std::ifstream in(input, std::ios::binary);
  const std::vector<std::uint8_t> source{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  duzadezi::Verification last;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < count; ++i) last = calverin::app::VerifierClient::verifyClean(*outcome.url, source, choices);
  const auto ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  std::cout << "requests " << count << " ms " << ms << " each " << ms / count << " result "
            << duzadezi::rawValue(last.result) << "\n";
  return last.result == duzadezi::Verification::Result::failed ? 2 : 0;
}
