// links: calverin_detect
// Speed of the shipped student text model (resources/TextModel): loading the folder (digest
// check, tokenizer, TorchScript) and reading one page of about 3 KB of letter text on one core.
// There is no other tool a user would run for this; the figures are absolute. Debian's libtorch
// uses the reference BLAS unless OpenBLAS is chosen: run with
//   LD_LIBRARY_PATH=/usr/lib/x86_64-linux-gnu/openblas-pthread OPENBLAS_NUM_THREADS=1
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <calverin/detect/TextModel/TextModel.h>

using namespace calverin::detect;

namespace {

// CALVERIN_TEXT_MODEL names another model folder.
const std::filesystem::path kFolder = std::getenv("CALVERIN_TEXT_MODEL")
                                          ? std::filesystem::path(std::getenv("CALVERIN_TEXT_MODEL"))
                                          : std::filesystem::path(calverinTreeResources()) / "TextModel";

std::string page() {
  const std::string lines[] = {
      "Dear Mrs Anna de Vries,",
      "Thank you for your letter of 3 March 2024 concerning the tenancy at Kerkstraat 12, 3511 LX Utrecht.",
      "We have discussed the matter with Mr Jean-Luc Picard of Picard & Partners Solicitors in London.",
      "The council of the city of Rotterdam will decide on the application at its next meeting.",
      "Please find enclosed the minutes of the hearing held at the county court; the case was adjourned.",
      "Sehr geehrter Herr Sebastian Schleich, wir bestätigen den Eingang Ihres Schreibens vom 18.09.2016.",
      "Elle a rencontré Stéphane Godard hier à Lyon pour discuter du contrat avec Chevallier Marty SARL.",
  };
  std::string text;
  for (int i = 0; text.size() < 3000; ++i) {
    text += lines[i % 7];
    text += '\n';
  }
  return text;
}

void BM_LoadModel(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(TextModel::fromDirectory(kFolder));
}
BENCHMARK(BM_LoadModel)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ReadPage3KB(benchmark::State& state) {
  const auto model = TextModel::fromDirectory(kFolder);
  const std::string text = page();
  state.counters["bytes"] = static_cast<double>(text.size());
  for (auto _ : state) benchmark::DoNotOptimize(model->network().read(text));
}
BENCHMARK(BM_ReadPage3KB)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
