// Three-page letters whose client comes back on every page and whose values change places from
// page to page (born digital, pages of three sizes, a page turned a quarter), read by the real
// batch session, every value decided, and exported from the Batch window through the shared
// finish sheet with the cover sheet, index and log ticked: every letter is written, every page
// passes every check with only its own boxes in its record, pdftotext reads none of the values
// the batch hid, and the evidence is written.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>

#include <QAction>
#include <QCoreApplication>
#include <QMainWindow>
#include <QSettings>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <calverin/platform/SecretStore.h>

#include "../../Common/Model/TestSupport.h"
#include "../../Review/Model/Finish/ExportTestSupport.h"
#include "Batch/Views/BatchMenu.h"
#include "Batch/Views/BatchWindow.h"
#include "Review/Views/Finish/FinishSheet.h"

namespace calverin::app {
namespace batch_letter_export_tests {
namespace {

namespace fs = std::filesystem;
using testing::quoted;
using testing::run;

// Letters made by the fixtures' script, read by a batch in a Batch window as a user opens one; its
// export folder is root/Out.
class BatchLetterExport : public ::testing::Test {
protected:
  void SetUp() override {
    const auto made =
        run("/usr/bin/python3 " + quoted(fs::path(CALVERIN_SOURCE_DIR) / "tools/letter-fixtures/make-letters.py") +
            " " + quoted(letters) + " 2>&1");
    ASSERT_EQ(made.status, 0) << made.output;
    auto services = std::make_shared<testing::FakeServices>();
    services->ledger =
        kit::SealedStore::Environment{std::make_shared<platform::InMemorySecretStore>(), root / "support"};
    services->keys = root / "keys";
    BatchModel::Environment env;
    env.scheduler = &clock;
    env.services = services;
    batch.emplace(env);
    batch->selectProfile(kit::RedactionProfile::standard());
  }

  void TearDown() override {
    if (window) delete host.takeCentralWidget();
  }

  // The window over the batch, shown, and the letters `names` added and read.
  void openAndRead(const std::vector<std::string>& names) {
    BatchWindowHooks hooks;
    hooks.settings = std::make_shared<QSettings>(dir.filePath("settings.ini"), QSettings::IniFormat);
    hooks.chooseExportFolder = [this](const FinishContext&) -> std::optional<fs::path> {
      fs::create_directories(out);
      return out;
    };
    window = new BatchWindow(*batch, std::move(hooks), &host, &undo);
    host.setCentralWidget(window);
    host.resize(1200, 800);
    host.show();
    std::vector<fs::path> inputs;
    for (const auto& name : names) inputs.push_back(letters / name);
    bool done = false;
    batch->add(inputs, [&] { done = true; });
    ASSERT_TRUE(clock.runUntil([&] { return done; }, std::chrono::seconds(600)));
    ASSERT_EQ(batch->documents().size(), names.size());
    for (const auto& d : batch->documents())
      ASSERT_EQ(d.state, kit::BatchDocumentState::reviewable()) << d.state.payload;
  }

  // Export All from the Batch window's menu: the finish sheet, its folder chosen.
  FinishSheet* exportAllSheet() {
    window->batchMenu()->refresh();
    QAction* exportAll = window->batchMenu()->item(QStringLiteral("Export All"));
    EXPECT_TRUE(exportAll && exportAll->isEnabled());
    if (!exportAll || !exportAll->isEnabled()) return nullptr;
    exportAll->trigger();
    auto* sheet = qobject_cast<FinishSheet*>(window->finishSheet());
    EXPECT_NE(sheet, nullptr);
    if (sheet) sheet->chooseFolder();
    return sheet;
  }

  // The sheet's export run to its end: every one of `count` letters written.
  void exportAndWait(FinishSheet& sheet, std::size_t count) {
    sheet.exportNow();
    QCoreApplication::processEvents();
    ASSERT_TRUE(clock.runUntil([&] { return !batch->phase().isBusy() && !batch->outcomes().empty(); },
                               std::chrono::seconds(900)));
    EXPECT_FALSE(batch->exportProblem()) << batch->exportProblem()->toStdString();
    ASSERT_EQ(batch->outcomes().size(), count);
    for (const auto& [id, outcome] : batch->outcomes())
      EXPECT_EQ(outcome.kind, kit::BatchExport::Outcome::Kind::written) << id << ": " << outcome.text;
    ASSERT_TRUE(batch->lastReport());
  }

  QTemporaryDir dir;
  const fs::path root = dir.path().toStdString();
  const fs::path letters = root / "Letters";
  const fs::path out = root / "Out";
  ManualScheduler clock;
  UndoManager undo{nullptr, &clock};
  std::optional<BatchModel> batch;
  QMainWindow host;
  BatchWindow* window = nullptr;
};

TEST_F(BatchLetterExport, EveryPageOfEveryLetterPassesWithOnlyItsOwnBoxes) {
  std::vector<std::string> values;
  {
    std::ifstream truth(letters / "truth.json");
    const auto json = nlohmann::json::parse(truth, nullptr, false);
    ASSERT_TRUE(json.is_object());
    for (const auto& v : json["letter-born.pdf"]["values"]) values.push_back(v.get<std::string>());
  }
  const std::vector<std::string> names{"letter-born.pdf", "letter-sizes.pdf", "letter-turned.pdf"};
  ASSERT_NO_FATAL_FAILURE(openAndRead(names));
  auto& model = *batch;
  bool done = false;
  model.decideAllRemaining(true, [&] { done = true; });
  ASSERT_TRUE(clock.runUntil([&] { return done; }));
  ASSERT_EQ(model.undecidedCount(), 0);
  // What must not be readable: every spelling of every value the batch found and hid (which names
  // it finds depends on the text model, which the app loads and the tests do not), among them the
  // letter's e-mail address, account and phone number.
  std::vector<std::string> hidden;
  for (const auto& entity : model.entities())
    for (const auto& spelling : entity.spellings) hidden.push_back(spelling);
  for (const auto& value : values) {
    if (value.find('@') != std::string::npos || value.rfind("NL", 0) == 0 || value.rfind("+31", 0) == 0) {
      EXPECT_NE(std::find(hidden.begin(), hidden.end(), value), hidden.end()) << value;
    }
  }

  FinishSheet* sheet = exportAllSheet();
  ASSERT_NE(sheet, nullptr);
  auto& m = sheet->model();
  for (const auto item :
       {PackageItem::coverSheet, PackageItem::report, PackageItem::redactionIndex, PackageItem::redactionLogCSV})
    m.setItem(item, true);
  ASSERT_TRUE(m.canExport());
  ASSERT_NO_FATAL_FAILURE(exportAndWait(*sheet, names.size()));
  ASSERT_EQ(model.lastReport()->documents.size(), names.size());
  for (const auto& document : model.lastReport()->documents) {
    SCOPED_TRACE(document.documentID);
    ASSERT_EQ(document.units.size(), 3u);
    std::set<std::string> seen;
    for (std::size_t page = 0; page < document.units.size(); ++page) {
      SCOPED_TRACE("page " + std::to_string(page + 1));
      const auto& unit = document.units[page];
      EXPECT_TRUE(unit.verification.outcome.isPassed()) << unit.verification.explanation();
      EXPECT_TRUE(unit.verificationAfterWrite.outcome.isPassed()) << unit.verificationAfterWrite.explanation();
      if (unit.textLayerVerification) {
        EXPECT_TRUE(unit.textLayerVerification->outcome.isPassed());
      }
      EXPECT_FALSE(unit.detection.approvedRegions.empty());
      for (const auto& region : unit.detection.approvedRegions)
        EXPECT_TRUE(seen.insert(region.id).second) << region.id << " is named by two pages";
    }
  }

  const fs::path exports = out / "Calverin Exports";
  for (const auto& name : names) {
    SCOPED_TRACE(name);
    const fs::path written = exports / name;
    ASSERT_TRUE(fs::exists(written));
    EXPECT_EQ(run("qpdf --check " + quoted(written) + " >/dev/null").status, 0);
    const auto text = run("pdftotext " + quoted(written) + " -");
    ASSERT_EQ(text.status, 0);
    for (const auto& value : hidden) EXPECT_EQ(text.output.find(value), std::string::npos) << value;
  }
  std::size_t covers = 0, indexes = 0, logs = 0;
  for (const auto& entry : fs::directory_iterator(exports)) {
    const std::string file = entry.path().filename().string();
    covers += file.find("cover-sheet") != std::string::npos && entry.path().extension() == ".pdf";
    indexes += file.find("redaction-index") != std::string::npos;
    logs += file.find("redaction-log") != std::string::npos && entry.path().extension() != ".pdf";
  }
  EXPECT_EQ(covers, 1u);
  EXPECT_EQ(indexes, 2u) << "the CSV and its workbook";
  EXPECT_EQ(logs, 2u) << "the CSV and its workbook";
}

// A four-page letter whose letterhead carries the firm's e-mail on every page, beside a second
// letter: the IBAN is redacted, then everything else left visible with Leave All Remaining. What
// the user left visible is no fault of the export: every page passes, nothing goes to needs
// attention, and the e-mail stays readable while the IBAN does not.
TEST_F(BatchLetterExport, ValuesLeftVisibleWithLeaveAllRemainingNeverFailTheCheck) {
  const std::string email = "kantoor@dewit-vandam.nl";
  const std::string iban = "NL02 RABO 0123 4567 89";
  {
    std::ofstream script(root / "headed.py");
    script << "import fitz, sys\n"
              "doc = fitz.open()\n"
              "body = [\n"
              "  ['Dear Mrs Hoekstra,', '', 'Thank you for your call of 4 May about the house.',\n"
              "   'The deposit goes to account "
           << iban
           << " before the signing.'],\n"
              "  ['The surveyor will visit on Tuesday morning.', 'Please leave the key with the neighbours.'],\n"
              "  ['The papers are with the notary and will be signed in June.', 'Our fee stays as agreed.'],\n"
              "  ['Kind regards,', '', 'the office of de Wit and van Dam']]\n"
              "for i, lines in enumerate(body):\n"
              "    page = doc.new_page(width=595, height=842)\n"
              "    page.insert_text((56, 40), 'De Wit en Van Dam Notarissen  -  "
           << email
           << "', "
              "fontname='helv', fontsize=9)\n"
              "    y = 110\n"
              "    for line in lines:\n"
              "        if line: page.insert_text((56, y), line, fontname='helv', fontsize=11)\n"
              "        y += 19\n"
              "    page.insert_text((56, 800), 'Page %d of 4' % (i + 1), fontname='helv', fontsize=9)\n"
              "doc.save(sys.argv[1], deflate=True)\n";
  }
  const auto headed =
      run("/usr/bin/python3 " + quoted(root / "headed.py") + " " + quoted(letters / "letter-headed.pdf") + " 2>&1");
  ASSERT_EQ(headed.status, 0) << headed.output;
  const std::vector<std::string> names{"letter-headed.pdf", "letter-born.pdf"};

  ASSERT_NO_FATAL_FAILURE(openAndRead(names));
  auto& model = *batch;
  std::set<std::string> ibans;
  bool emailFound = false;
  for (const auto& entity : model.entities()) {
    for (const auto& spelling : entity.spellings) {
      if (spelling == iban) ibans.insert(entity.id);
      emailFound = emailFound || spelling == email;
    }
  }
  ASSERT_FALSE(ibans.empty());
  ASSERT_TRUE(emailFound);
  bool done = false;
  model.decide(ibans, true, [&] { done = true; });
  ASSERT_TRUE(clock.runUntil([&] { return done; }));
  done = false;
  window->batchMenu()->refresh();
  model.decideAllRemaining(false, [&] { done = true; });
  ASSERT_TRUE(clock.runUntil([&] { return done; }));
  ASSERT_EQ(model.undecidedCount(), 0);

  FinishSheet* sheet = exportAllSheet();
  ASSERT_NE(sheet, nullptr);
  ASSERT_TRUE(sheet->model().canExport());
  ASSERT_NO_FATAL_FAILURE(exportAndWait(*sheet, names.size()));
  for (const auto& document : model.lastReport()->documents) {
    SCOPED_TRACE(document.documentID);
    for (std::size_t page = 0; page < document.units.size(); ++page) {
      SCOPED_TRACE("page " + std::to_string(page + 1));
      const auto& unit = document.units[page];
      EXPECT_TRUE(unit.verification.outcome.isPassed()) << unit.verification.explanation();
      EXPECT_TRUE(unit.verificationAfterWrite.outcome.isPassed()) << unit.verificationAfterWrite.explanation();
    }
  }
  const auto text = run("pdftotext " + quoted(out / "Calverin Exports" / "letter-headed.pdf") + " -");
  ASSERT_EQ(text.status, 0);
  EXPECT_EQ(text.output.find(iban), std::string::npos);
  EXPECT_NE(text.output.find(email), std::string::npos) << "left visible";
}

}  // namespace
}  // namespace batch_letter_export_tests
}  // namespace calverin::app
