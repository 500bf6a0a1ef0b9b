/*
 * Builds what the model tests run on: one QCoreApplication for the process, fake findings and
 * pages, PDF bytes and two wired review models. Findings go through analysis and page into
 * Harness::review, which skips file loading; makePdf hands its content streams to
 * makePdfFromContent, and writeFile puts the bytes on disk for LoadHarness::openAndWait. Both
 * harnesses give their model raw pointers to their own clock, announcer and undo manager, so the
 * harness must stay in place while the model lives.
 */
#include "TestSupport.h"

#include <QCoreApplication>

#include <cstdio>
#include <fstream>

#include <gtest/gtest.h>

namespace calverin::app::testing {

namespace {

class QtEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    // QCoreApplication keeps a reference to argc and the argv pointer, so these must live as long
    // as it does.
    static int argc = 1;
    static char name[] = "calverin_app_model_tests";
    static char* argv[] = {name, nullptr};
    app_ = std::make_unique<QCoreApplication>(argc, argv);
  }
  void TearDown() override { app_.reset(); }

private:
  std::unique_ptr<QCoreApplication> app_;
};

// Registered during static initialisation, so SetUp runs before the first test; GoogleTest takes
// ownership of the object.
[[maybe_unused]] auto* const qtEnvironment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace

// Each call draws a new random id, so two findings made from the same fake stay distinct.
DetectionResult finding(const FakeFinding& f) {
  return DetectionResult(platform::Uuid::random(), f.category, f.bounds, f.confidence, f.text, f.detector, f.tier);
}

kit::UnitAnalysis analysis(std::int64_t index, std::vector<DetectionResult> detections) {
  kit::UnitAnalysis a;
  a.index = index;
  // At 144 dpi this is 8.5 by 11 inches, or 612 by 792 points, the MediaBox size used below.
  a.pixelSize = {1224, 1584};
  a.renderedAtDPI = 144;
  a.detections = std::move(detections);
  return a;
}

std::shared_ptr<ReviewUnit> page(std::int64_t index, std::vector<DetectionResult> detections) {
  return std::make_shared<ReviewUnit>(analysis(index, std::move(detections)));
}

Harness::Harness() {
  undo = std::make_unique<UndoManager>(nullptr, &clock);
  ReviewModel::Environment env;
  env.scheduler = &clock;
  env.announcer = &announcer;
  // These read the harness fields at each call, so a test can change them after the model is
  // built.
  env.pageAreaFocused = [this] { return pageFocused; };
  env.screenReaderRunning = [this] { return screenReader; };
  env.managedConfiguration = [this] { return managed; };
  model = std::make_unique<ReviewModel>(env);
  model->setUndoManager(undo.get());
}

void Harness::review(std::vector<std::shared_ptr<ReviewUnit>> pages) {
  model->setUnits(std::move(pages));
  model->setPhase(Phase::reviewing());
}

std::vector<std::uint8_t> makePdf(const std::vector<std::vector<std::string>>& pages) {
  std::vector<std::string> contents;
  for (const auto& page : pages) {
    // Starts one inch from the left and top (792 - 720 = 72). T* then drops 16 points a line, so
    // the second baseline is at 704; long lines are not wrapped.
    std::string content = "BT /F1 12 Tf 72 720 Td 16 TL\n";
    for (const auto& line : page) {
      // UTF-8 in, WinAnsi (Latin-1 for these letters) out.
      std::string escaped;
      for (std::size_t k = 0; k < line.size(); ++k) {
        auto c = static_cast<unsigned char>(line[k]);
        // Joins a two-byte sequence into one code: C3 A9 gives (3 << 6) | 0x29 = 0xE9, é. Letters
        // must stay at or below U+00FF to fit the byte.
        if (c >= 0xC0 && c < 0xE0 && k + 1 < line.size()) {
          c = static_cast<unsigned char>(((c & 0x1F) << 6) | (static_cast<unsigned char>(line[++k]) & 0x3F));
        }
        // Unescaped, these would end or unbalance the PDF string literal.
        if (c == '(' || c == ')' || c == '\\') escaped += '\\';
        escaped += static_cast<char>(c);
      }
      content += "(" + escaped + ") Tj T*\n";
    }
    content += "ET";
    contents.push_back(std::move(content));
  }
  return makePdfFromContent(contents);
}

std::vector<std::uint8_t> makePdfFromContent(const std::vector<std::string>& contents) {
  std::string out = "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  // Numbers objects by call order, starting at 1, and notes each offset before its bytes are
  // added. References below are computed ahead, so the order of calls must hold: page i is object
  // 4 + 2i and its content 5 + 2i.
  auto object = [&](const std::string& body) {
    offsets.push_back(out.size());
    out += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
  };
  const std::size_t n = contents.size();
  object("<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  for (std::size_t i = 0; i < n; ++i) kids += std::to_string(4 + 2 * i) + " 0 R ";
  object("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(n) + " >>");
  object("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  for (std::size_t i = 0; i < n; ++i) {
    object(
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> "
        "/Contents " +
        std::to_string(5 + 2 * i) + " 0 R >>");
    const std::string& content = contents[i];
    object("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
  }
  const std::size_t xref = out.size();
  out += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
  for (auto o : offsets) {
    char line[32];
    // A cross-reference entry is exactly 20 bytes, counting the space before the newline.
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
    out += line;
  }
  out += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return {out.begin(), out.end()};
}

QUrl writeFile(const QString& folder, const QString& name, const std::vector<std::uint8_t>& bytes) {
  const QString path = folder + "/" + name;
  std::ofstream file(path.toStdString(), std::ios::binary);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return QUrl::fromLocalFile(path);
}

LoadHarness::LoadHarness(const QString& folder, std::shared_ptr<platform::SecretStore> store, bool autosaveInBackground,
                         std::int64_t recognitionSlots)
    : recognition(recognitionSlots),
      secrets(store ? std::move(store) : std::make_shared<platform::InMemorySecretStore>()) {
  // Needs secrets, already set by the initialiser list; passing the same store and folder to a
  // second harness gives it the same keys and location.
  resume = std::make_shared<kit::DocumentResume>(
      kit::SealedStore::Environment{secrets, std::filesystem::path(folder.toStdString()) / "support"});
  undo = std::make_unique<UndoManager>(nullptr, &clock);
  ReviewModel::Environment env;
  env.scheduler = &clock;
  env.announcer = &announcer;
  env.pageReader = reader;
  env.recognition = &recognition;
  env.resumeStore = resume;
  env.autosaveInBackground = autosaveInBackground;
  ReviewProfile profile;
  profile.dpi = 36;  // small rasters keep the tests quick
  model = std::make_unique<ReviewModel>(env, profile);
  model->setUndoManager(undo.get());
}

bool LoadHarness::waitForLoad() {
  return clock.runUntil([this] { return !model->isAnalysing() && !model->loads().isRunning(); });
}

bool LoadHarness::openAndWait(const QUrl& url) {
  model->open(url);
  // Runs work queued by open first, so the wait does not take a load yet to begin for a finished
  // one.
  clock.runPosted();
  return waitForLoad();
}

}  // namespace calverin::app::testing
