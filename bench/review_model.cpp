// links: calverin_app_model
// The review model on a 500-page document with 50 findings a page: one decision with the rebuild
// that follows and the autosave it schedules; "every occurrence" of a value; and find of a phrase
// over all pages, against `pdfgrep -i -c` on the same generated PDF (one run of each, as a ratio).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QUrl>

#include <calverin/platform/SecretStore.h>

#include "Review/Model/ReviewModel.h"

using namespace calverin;
using namespace calverin::app;

namespace {

// Together these give 25,000 lines, each with one e-mail address to be found.
constexpr int pageCount = 500;
constexpr int linesPerPage = 50;

// Builds the PDF by hand. Objects are numbered by the order they are appended, and the references
// are written as fixed numbers: 1 the catalog, 2 the page tree, 3 the font, then 4 + 2p for page p
// and 5 + 2p for its content. Adding or moving an object means changing those sums too.
std::string makePdf() {
  std::string out = "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  // The offset is noted before the object is written, since the xref table needs the byte where it
  // begins. The count after the push is the object's number, so the first is 1.
  auto object = [&](const std::string& body) {
    offsets.push_back(out.size());
    out += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
  };
  object("<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  for (int i = 0; i < pageCount; ++i) kids += std::to_string(4 + 2 * i) + " 0 R ";
  object("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pageCount) + " >>");
  object("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  for (int p = 0; p < pageCount; ++p) {
    object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> /Contents " +
           std::to_string(5 + 2 * p) + " 0 R >>");
    // Lines are 14.5 points apart from 760 down, so the fiftieth sits at 760 - 49 * 14.5 = 49.5,
    // still on the 792-point page.
    std::string content = "BT /F1 9 Tf 36 760 Td 14.5 TL\n";
    for (int l = 0; l < linesPerPage; ++l) {
      // 200 addresses recur every four pages (page 4 begins at 200 % 200 = 0), so each stands on
      // 125 lines.
      const int n = (p * linesPerPage + l) % 200;
      content += "(Write to user" + std::to_string(n) + "@example.org about case " + std::to_string(l) + ") Tj T*\n";
    }
    content += "ET";
    object("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
  }
  const std::size_t xref = out.size();
  // The table has one entry more than there are objects, because entry 0 is the head of the free
  // list.
  out += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
  for (auto o : offsets) {
    char line[32];
    // An xref entry must be exactly 20 bytes, as readers find one by multiplying; the space before
    // the newline makes up the count.
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
    out += line;
  }
  out += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return out;
}

// Finds nothing in any page image, so recognition costs next to nothing and the findings come from
// the PDF's own text.
class BlankReader : public kit::PageImageReader {
public:
  kit::PageReading analyzeWithRegions(const platform::Image&, const detect::AnalysisOptions&) override { return {}; }
  std::vector<detect::OCRTextRegion> extractTextRegions(const platform::Image&,
                                                        const detect::AnalysisOptions&) override {
    return {};
  }
};

// The model is declared last because it holds pointers to the clock and the scheduler; members are
// destroyed in reverse, so both outlive it.
struct Fixture {
  std::filesystem::path folder = std::filesystem::temp_directory_path() / "calverin-review-model-bench";
  std::filesystem::path pdf = folder / "review.pdf";
  ManualScheduler clock;
  kit::RecognitionScheduler recognition{2};
  std::unique_ptr<ReviewModel> model;

  Fixture() {
    std::filesystem::create_directories(folder);
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // model opens it.
    std::ofstream(pdf, std::ios::binary) << makePdf();
    ReviewModel::Environment env;
    env.scheduler = &clock;
    env.pageReader = std::make_shared<BlankReader>();
    env.recognition = &recognition;
    env.resumeStore = std::make_shared<kit::DocumentResume>(
        kit::SealedStore::Environment{std::make_shared<platform::InMemorySecretStore>(), folder / "support"});
    ReviewProfile profile;
    // The reader ignores the image, so pages are rendered as small as this to save set-up time.
    profile.dpi = 18;
    model = std::make_unique<ReviewModel>(env, profile);
    model->open(QUrl::fromLocalFile(QString::fromStdString(pdf.string())));
    // Opening goes on after open returns. The benchmarks need all the pages, so the clock is run
    // until the loads have ended too, for at most ten minutes.
    clock.runUntil([this] { return model->isReviewing() && !model->loads().isRunning(); }, std::chrono::seconds(600));
  }
};

// The order of these statics matters: the application is built before the fixture and destroyed
// after it. argc and argv are static because QCoreApplication keeps referring to them.
Fixture& fixture() {
  static int argc = 1;
  static char name[] = "review_model";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
  static Fixture f;
  return f;
}

std::vector<platform::Uuid> allFindings(const ReviewModel& model) {
  std::vector<platform::Uuid> ids;
  for (const auto& unit : model.units())
    for (const auto& d : unit->detections()) ids.push_back(d.id());
  return ids;
}

void BM_DecisionWithRebuildAndAutosave(benchmark::State& state) {
  auto& f = fixture();
  const auto ids = allFindings(*f.model);
  std::size_t i = 0;
  for (auto _ : state) {
    // Each round takes the next finding, so a decision is not simply switched back and forth.
    f.model->toggleDecision(ids[i++ % ids.size()]);
    f.clock.advance(ReviewModel::autosaveDelay);  // the sealed save runs here
  }
  state.counters["findings"] = static_cast<double>(ids.size());
  state.counters["pages"] = static_cast<double>(f.model->units().size());
}
BENCHMARK(BM_DecisionWithRebuildAndAutosave)->Unit(benchmark::kMillisecond)->Iterations(20);

// The two halves of a decision apart: the change with its rebuild, and the sealed save.
void BM_DecisionWithRebuildOnly(benchmark::State& state) {
  auto& f = fixture();
  const auto ids = allFindings(*f.model);
  std::size_t i = 0;
  for (auto _ : state) f.model->toggleDecision(ids[i++ % ids.size()]);
  // Runs the autosave still pending from the loop, outside the timing, so that it does not fall
  // into the next benchmark.
  f.clock.advance(ReviewModel::autosaveDelay);
}
BENCHMARK(BM_DecisionWithRebuildOnly)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_AutosaveOnly(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) f.model->saveResumeSnapshot();
}
BENCHMARK(BM_AutosaveOnly)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_EveryOccurrenceOfAValue(benchmark::State& state) {
  auto& f = fixture();
  const auto ids = allFindings(*f.model);
  std::size_t i = 0;
  for (auto _ : state) {
    // Alternates rejected and approved, so that successive rounds do not all ask for the same
    // decision.
    const Decision decision = i % 2 ? Decision::approved : Decision::rejected;
    f.model->decideEveryOccurrenceOfFinding(ids[i % ids.size()], decision);
    ++i;
  }
}
BENCHMARK(BM_EveryOccurrenceOfAValue)->Unit(benchmark::kMillisecond)->Iterations(20);

// The single-key step to the next finding to review (J), as the app runs it.
void BM_NextFindingToReview(benchmark::State& state) {
  auto& f = fixture();
  // Clear what earlier benchmarks left selected, so that the steps begin from the same place.
  f.model->setSelection(std::nullopt);
  for (auto _ : state) f.model->selectNextToReview(1, std::nullopt, false);
  // Work the steps posted runs only here, so it is not part of the time per step.
  f.clock.runPosted();
}
BENCHMARK(BM_NextFindingToReview)->Unit(benchmark::kMicrosecond)->Iterations(200);

// What that step cost when it listed every finding to review as copies first (the way it was).
void BM_NextFindingToReviewByCopies(benchmark::State& state) {
  auto& f = fixture();
  for (auto _ : state) {
    std::vector<platform::Uuid> ids;
    for (const auto& unit : f.model->units())
      for (const auto& d : unit->undecidedFindings()) ids.push_back(d.id());
    benchmark::DoNotOptimize(std::find(ids.begin(), ids.end(), f.model->selection().value_or(platform::Uuid())));
  }
}
BENCHMARK(BM_NextFindingToReviewByCopies)->Unit(benchmark::kMicrosecond)->Iterations(50);

void BM_FindPhraseAgainstPdfgrep(benchmark::State& state) {
  auto& f = fixture();
  const std::string phrase = "ABOUT CASE 17";
  const auto startGrep = std::chrono::steady_clock::now();
  const std::string command = "pdfgrep -i -c '" + phrase + "' '" + f.pdf.string() + "' > /dev/null";
  // One run before the loop, so it is outside the benchmark's own time; the figure includes
  // starting the shell and the program.
  const int status = std::system(command.c_str());
  const double grep = std::chrono::duration<double>(std::chrono::steady_clock::now() - startGrep).count();
  double ours = 0;
  int runs = 0;
  std::size_t matches = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    f.model->setSearchTerm(QString::fromStdString(phrase));
    // The search waits for a pause in typing; moving the manual clock past the delay makes it run
    // at once, inside the measured time.
    f.clock.advance(ReviewModel::searchDelay);
    ours += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ++runs;
    matches = f.model->matches().size();
    // Cleared after the matches are counted and the stopwatch is read, so the next round searches
    // again instead of setting the same term.
    f.model->setSearchTerm("");
  }
  state.counters["matches"] = static_cast<double>(matches);
  state.counters["pdfgrep_s"] = grep;
  state.counters["pdfgrep_ok"] = status == 0;
  // Above 1 means the model's find is faster: 2 s for pdfgrep against five runs totalling 0.5 s
  // gives 2 / 0.1 = 20. The ratio means something only when pdfgrep_ok is 1.
  state.counters["ratio_pdfgrep_over_find"] = runs ? grep / (ours / runs) : 0;
}
BENCHMARK(BM_FindPhraseAgainstPdfgrep)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
