// Restoring true values: a real sealed key opened with its passphrase, a pasted answer read back,
// and a pseudonymised PDF restored beside itself, checked with pdftotext and qpdf.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "Check/Model/ReidentifyModel.h"
#include "CheckFixtures.h"

namespace calverin::app {
namespace {

using namespace checktesting;

// Both sides of each test depend on this one phrase: KeyAndPDF seals the key with it and the tests
// open the key with it. A phrase that is meant to fail has to differ from it.
constexpr const char* passphrase = "correct horse battery";

// The constructor fills one temporary folder with three files: a sealed key for two values, a PDF
// that holds both placeholders, and a PDF that holds neither. `log` keeps the script's output, so
// a test that finds no answer.pdf can print why.
struct KeyAndPDF {
  platform::testing::TempFolder dir;
  fs::path key, pdf, empty;
  std::string log;
  KeyAndPDF() {
    kit::Pseudonyms::Assignment person{"(PERSON-1)", "personalName", "Jan Jansen", {}};
    kit::Pseudonyms::Assignment city{"(CITY-1)", "location", "Utrecht", {}};
    const auto sealed = kit::PseudonymKey::seal({person, city}, {}, passphrase);
    key = dir / "case.pseudonym-key.json";
    writeBytes(key, std::string(sealed.begin(), sealed.end()));
    pdf = dir / "answer.pdf";
    empty = dir / "plain.pdf";
    // The script needs Python's fitz module. A failed run does not throw here, so a test that uses
    // the PDFs has to check first that they exist.
    writeBytes(dir / "make.py",
               "import fitz,sys\n"
               "d=sys.argv[1]\n"
               "doc=fitz.open(); p=doc.new_page(width=320,height=200)\n"
               "p.insert_text((20,100),'Letter to (PERSON-1) in (CITY-1)',fontsize=12)\n"
               "doc.save(d+'/answer.pdf')\n"
               "doc=fitz.open(); p=doc.new_page(width=320,height=200)\n"
               "p.insert_text((20,100),'Nothing to restore here',fontsize=12)\n"
               "doc.save(d+'/plain.pdf')\n");
    log = run("/usr/bin/python3 " + quoted(dir / "make.py") + " " + quoted(dir.path()));
  }
};

// sha256sum prints 64 hex digits and then the file name. Cutting at 64 leaves only the digest to
// compare.
std::string sha256sum(const fs::path& file) { return run("sha256sum " + quoted(file)).substr(0, 64); }

TEST(ReidentifyModel, KeyOpensOnlyWithItsPassphraseAndTheAnswerReadsBack) {
  const KeyAndPDF files;
  ReidentifyModel model;
  // Neither placeholder is spelled as it was sealed: one is in lower case, the other has square
  // brackets and a space instead of the hyphen. Both must still be found once the key is open.
  model.setInput("Dear (person-1), about [CITY 1].");
  EXPECT_EQ(model.restoredText(), model.input());  // no key yet
  EXPECT_FALSE(model.canOpenKey());
  model.setKeyURL(files.key);
  // A key file alone is not enough, since the passphrase is still empty.
  EXPECT_FALSE(model.canOpenKey());

  // Opening derives the key from the passphrase (slow on purpose), so each step opens once.
  model.setPassphrase(passphrase);
  model.openKey();
  ASSERT_TRUE(model.keyOpen()) << model.problem().value_or("").toStdString();
  EXPECT_FALSE(model.hasPassphrase());  // emptied once the key opens
  EXPECT_FALSE(model.problem().has_value());
  EXPECT_EQ(model.assignmentCount(), 2u);
  EXPECT_EQ(model.restoredText(), "Dear Jan Jansen, about Utrecht.");

  const fs::path notAKey = files.dir / "plain.json";
  // This is valid JSON without any content of a key, so it must get its own message and not the
  // one for a wrong passphrase.
  writeBytes(notAKey, "{}");
  struct Case {
    fs::path key;
    std::string phrase;
    QString problem;
  };
  const std::vector<Case> cases = {
      {files.key, "wrong passphrase!!",
       "That passphrase does not open this key. Calverin does not store it, so there is nothing to recover it from."},
      {notAKey, passphrase, "That file is not a Calverin pseudonym key."},
      {files.dir / "missing.json", passphrase, {}},
  };
  // Only the first case starts with a key open, left from the success above, so it is the one that
  // shows a failure closing it. The later cases start closed.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key.filename().string());
    model.setKeyURL(c.key);
    model.setPassphrase(QString::fromStdString(c.phrase));
    model.openKey();
    // A failed opening closes the key that was open and keeps the passphrase as typed.
    EXPECT_FALSE(model.keyOpen());
    EXPECT_TRUE(model.hasPassphrase());
    ASSERT_TRUE(model.problem().has_value());
    // The case with the missing file gives no exact text, so for it only the presence of a problem
    // is checked.
    if (!c.problem.isEmpty()) {
      EXPECT_EQ(*model.problem(), c.problem);
    }
    EXPECT_EQ(model.restoredText(), model.input());
  }
  // Wiping also empties the pasted answer, which the failed openings left in place.
  model.wipe();
  EXPECT_FALSE(model.keyOpen());
  EXPECT_TRUE(model.input().isEmpty());
}

TEST(ReidentifyModel, PDFIsRestoredBesideItselfNeverOverAnything) {
  const KeyAndPDF files;
  ASSERT_TRUE(fs::exists(files.pdf)) << files.log;
  const std::string before = sha256sum(files.pdf);
  ReidentifyModel model;
  model.setKeyURL(files.key);
  model.setPassphrase(passphrase);
  model.openKey();
  ASSERT_TRUE(model.keyOpen());

  auto restore = [&](const fs::path& pdf) {
    // The restore goes on after this call returns, so its result may be read only once restoring()
    // has turned false.
    model.restorePDF(pdf);
    EXPECT_TRUE(model.restoring());
    EXPECT_TRUE(spinUntil([&] { return !model.restoring(); }));
  };
  // A link planted under the first name is stepped over, never followed or replaced.
  const fs::path planted = files.dir / "answer restored.pdf";
  // The target does not exist, so a test for existence that follows links would call this name
  // free. The link itself has to count as taken.
  fs::create_symlink("/nonexistent/target.pdf", planted);
  restore(files.pdf);
  ASSERT_FALSE(model.problem().has_value()) << model.problem()->toStdString();
  ASSERT_TRUE(model.restoredTo().has_value());
  EXPECT_EQ(model.restoredTo()->filename(), "answer restored 2.pdf");
  EXPECT_TRUE(fs::is_symlink(planted));
  restore(files.pdf);
  ASSERT_TRUE(model.restoredTo().has_value());
  // The link holds the first name and the previous restore holds number 2, which leaves 3.
  EXPECT_EQ(model.restoredTo()->filename(), "answer restored 3.pdf");

  const fs::path out = *model.restoredTo();
  const std::string text = run("pdftotext " + quoted(out) + " -");
  EXPECT_NE(text.find("Jan Jansen"), std::string::npos) << text;
  EXPECT_NE(text.find("Utrecht"), std::string::npos) << text;
  // The search leaves out the parentheses, so a label that lost only its brackets would still be
  // caught.
  EXPECT_EQ(text.find("PERSON-1"), std::string::npos) << text;
  int code = 0;
  run("qpdf --check " + quoted(out), &code);
  EXPECT_EQ(code, 0);
  struct stat info {};
  ASSERT_EQ(::stat(out.c_str(), &info), 0);
  // The mask keeps the permission bits. The restored file holds true names, so only its owner may
  // read or write it.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(sha256sum(files.pdf), before);

  // Nothing of the key in the file: nothing written, and it says so.
  const auto count = std::distance(fs::directory_iterator(files.dir.path()), fs::directory_iterator());
  restore(files.empty);
  EXPECT_EQ(model.problem().value_or(""),
            "No placeholder of this key's was found in “plain.pdf”. Nothing was written.");
  EXPECT_FALSE(model.restoredTo().has_value());
  // A directory iterator can be walked only once, so the folder is opened again for the second
  // count. An equal count also rules out a leftover partial file.
  EXPECT_EQ(std::distance(fs::directory_iterator(files.dir.path()), fs::directory_iterator()), count);
  // Not a regular file: refused at once.
  restore("/dev/null");
  EXPECT_TRUE(model.problem().value_or("").startsWith("“null” could not be restored: "));
}

TEST(ReidentifyModel, WrongPassphraseWritesNothing) {
  const KeyAndPDF files;
  ReidentifyModel model;
  model.setKeyURL(files.key);
  model.setPassphrase("not the passphrase");
  model.openKey();
  EXPECT_FALSE(model.keyOpen());
  const auto count = std::distance(fs::directory_iterator(files.dir.path()), fs::directory_iterator());
  // With no key open a restore has nothing to put back.
  model.restorePDF(files.pdf);
  // Unlike the helper in the test above, this does not expect restoring() to have been true, so it
  // also passes if the restore ended at once.
  ASSERT_TRUE(spinUntil([&] { return !model.restoring(); }));
  EXPECT_FALSE(model.restoredTo().has_value());
  EXPECT_EQ(std::distance(fs::directory_iterator(files.dir.path()), fs::directory_iterator()), count);
}

TEST(ReidentifyModel, RestoredName) {
  // The folder and the last extension are dropped, while the space inside the name stays.
  EXPECT_EQ(ReidentifyModel::restoredName("/a/b/Answer v2.pdf"), "Answer v2 restored.pdf");
}

}  // namespace
}  // namespace calverin::app
