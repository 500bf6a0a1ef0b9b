/*
 * Checks how reason-code sets are installed, listed and removed, using a store over a temporary
 * folder and one shipped set supplied by a lambda. An install reads a file, validates it and
 * copies it into the folder under the set's id, leaving either a notice or a problem behind. Files
 * placed by hand are seen after reload. Lookups try shipped sets before installed ones, and the
 * folder is not created until an install succeeds.
 */
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "Profiles/Model/ReasonCodeStore.h"
#include "TempFolder.h"

namespace calverin::app {
namespace {
namespace fs = std::filesystem;
using kit::ReasonCodeSet;
using platform::testing::TempFolder;

// Joins raw string pieces into one set. Two codes give G0 and G1, labelled Ground 0 and Ground 1;
// zero gives an empty list. Values go in without JSON escaping, so ids and names must hold no
// quotes or backslashes.
std::string setJSON(const std::string& id, const std::string& name, int codes, bool isTemplate = false) {
  std::string list;
  for (int i = 0; i < codes; ++i) {
    if (i) list += ",";
    list += R"({"code":"G)" + std::to_string(i) + R"(","labels":{"en":"Ground )" + std::to_string(i) + R"("}})";
  }
  return R"({"id":")" + id + R"(","name":")" + name + R"(","version":"1","jurisdiction":"Testland","isTemplate":)" +
         (isTemplate ? "true" : "false") + R"(,"codes":[)" + list + "]}";
}

// The temporary stream is closed before the path is returned, so the result can go straight into
// install with the text fully written.
fs::path write(const fs::path& file, const std::string& text) {
  std::ofstream(file) << text;
  return file;
}

ReasonCodeStore::ShippedSets shippedOne() {
  return [] { return std::vector<ReasonCodeSet>{ReasonCodeSet::fromJSON(setJSON("shipped-set", "Shipped", 2))}; };
}

std::vector<std::string> installedNames(const ReasonCodeStore& store) {
  std::vector<std::string> names;
  for (const auto& set : store.installed()) names.push_back(set.name);
  return names;
}

class ReasonCodeStoreTest : public ::testing::Test {
protected:
  TempFolder home;
  // Declared between home and store because it is built from the first and used by the second.
  fs::path folder = home / "Calverin/ReasonCodeSets";
  ReasonCodeStore store{folder, {}, shippedOne()};
};

TEST_F(ReasonCodeStoreTest, FirstInstallMakesThePrivateFolderAndSaysWhatItInstalled) {
  EXPECT_TRUE(store.installed().empty());
  // Opening a store must not create its folder; only the first successful install does.
  EXPECT_FALSE(fs::exists(folder));
  ASSERT_TRUE(store.install(write(home / "mine.json", setJSON("local-set", "Local", 3))));
  EXPECT_EQ(*store.notice(), "Local installed — 3 codes.");
  EXPECT_FALSE(store.problem());
  EXPECT_TRUE(fs::is_regular_file(folder / "local-set.json"));
  EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(fs::status(folder / "local-set.json").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);

  ASSERT_TRUE(store.install(write(home / "tpl.json", setJSON("tpl", "Template", 1, true))));
  EXPECT_EQ(*store.notice(),
            "Template installed — 1 code. It is marked a template, so the interface will keep saying so.");

  // Same id again: replaced, listed once with the new content.
  ASSERT_TRUE(store.install(write(home / "mine2.json", setJSON("local-set", "Local v2", 4))));
  // The file is named after the id, so the second install overwrites the first and the list still
  // has two entries.
  EXPECT_EQ(installedNames(store), (std::vector<std::string>{"Local v2", "Template"}));
  EXPECT_TRUE(store.isInstalled(store.installed().front()));
  EXPECT_FALSE(store.isInstalled(store.bundled().front()));
}

TEST_F(ReasonCodeStoreTest, RefusalsSayWhyAndWriteNothing) {
  struct Case {
    const char* file;
    std::string text;
    std::string problem;
  };
  // The last case has no expected text, because it breaks several rules at once and its message is
  // compared after the loop.
  const std::vector<Case> cases = {
      {"plain.txt", "not json at all",
       "“plain.txt” could not be read as a reason-code set. It should be JSON with an id, a name, a jurisdiction and a "
       "list of codes."},
      {"nokey.json", R"({"id":"x","name":"X","version":"1","isTemplate":false,"codes":[]})",
       "“nokey.json” could not be read as a reason-code set. It should be JSON with an id, a name, a jurisdiction and "
       "a list of codes."},
      {"shipped.json", setJSON("shipped-set", "Mine", 1),
       "“shipped-set” is the id of a set Calverin ships. Give the imported set its own id so a report can say which "
       "one was used."},
      {"two.json",
       R"({"id":"two","name":"Two","version":"1","jurisdiction":"T","isTemplate":false,"codes":[{"code":"A","labels":{"en":"a"}},{"code":"A","labels":{"en":"b"}},{"code":"B/","labels":{}}]})",
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_FALSE(store.install(write(home / c.file, c.text)));
    ASSERT_TRUE(store.problem());
    if (!c.problem.empty()) {
      EXPECT_EQ(store.problem()->toStdString(), c.problem);
    }
    // An earlier notice must not stand beside a refusal, or the user would read that the set was
    // installed.
    EXPECT_FALSE(store.notice());
  }
  // Several problems: every sentence, in order, one space apart.
  const auto problems = ReasonCodeSet::fromJSON(cases[3].text).problems();
  // The repeated code A and the faulty B/ entry give at least two problems, enough to show how the
  // sentences are joined. The store still holds the message of this last case, so the loop order
  // matters.
  ASSERT_GE(problems.size(), 2u);
  std::string joined;
  for (const auto& p : problems) joined += (joined.empty() ? "" : " ") + p.description();
  EXPECT_EQ(store.problem()->toStdString(), joined);
  EXPECT_FALSE(fs::exists(folder));
}

TEST_F(ReasonCodeStoreTest, IdsThatAreNoPlainFileNameNeverLeaveTheFolder) {
  for (const char* id : {"../x", "a/b", ".", ".."}) {
    SCOPED_TRACE(id);
    EXPECT_FALSE(store.install(write(home / "bad.json", setJSON(id, "Bad", 1))));
    EXPECT_TRUE(store.problem());
  }
  // From the store's folder ../x.json would land in the Calverin folder, one level up, so that
  // place is checked as well as home.
  EXPECT_FALSE(fs::exists(home / "Calverin/x.json"));
  EXPECT_FALSE(fs::exists(home / "x.json"));
  EXPECT_FALSE(fs::exists(folder));
}

TEST_F(ReasonCodeStoreTest, FolderListingSkipsDamagedCapitalisedAndLinkedFilesAndSortsByName) {
  fs::create_directories(folder);
  write(folder / "b.json", setJSON("b", "beta", 1));
  write(folder / "a1.json", setJSON("a1", "alpha", 1));
  // Differs from a1 only in the capital of its name. Alpha is expected first although a1.json
  // precedes a2.json, so file names do not settle the tie.
  write(folder / "a2.json", setJSON("a2", "Alpha", 1));
  write(folder / "damaged.json", "{\"id\":");
  write(folder / "caps.JSON", setJSON("caps", "Caps", 1));
  write(home / "elsewhere.json", setJSON("far", "Far", 1));
  fs::create_symlink(home / "elsewhere.json", folder / "link.json");
  store.reload();
  EXPECT_EQ(installedNames(store), (std::vector<std::string>{"Alpha", "alpha", "beta"}));
  // Files that cannot be used are skipped silently; one damaged file must not block the others or
  // raise a problem.
  EXPECT_FALSE(store.problem());
}

TEST_F(ReasonCodeStoreTest, RemovingAHandPlacedSetUnderAnotherNameDeletesNothingAndKeepsTheNotice) {
  ASSERT_TRUE(store.install(write(home / "mine.json", setJSON("mine", "Mine", 1))));
  write(folder / "renamed.json", setJSON("hand", "Hand", 1));
  store.reload();
  const ReasonCodeSet hand = *store.set("hand");
  // Removal looks for a file named after the id, here hand.json, which does not exist. The set
  // lives in renamed.json, so it stays installed and the notice from the earlier install is left
  // as it was.
  store.remove(hand);
  EXPECT_TRUE(fs::exists(folder / "renamed.json"));
  EXPECT_TRUE(store.isInstalled(hand));
  EXPECT_EQ(*store.notice(), "Mine installed — 1 code.");
  store.remove(*store.set("mine"));
  EXPECT_FALSE(fs::exists(folder / "mine.json"));
  EXPECT_EQ(installedNames(store), std::vector<std::string>{"Hand"});
}

TEST_F(ReasonCodeStoreTest, ShippedSetsComeFirstInLookups) {
  fs::create_directories(folder);
  // Placed by hand, because install refuses an id that a shipped set already uses.
  write(folder / "dup.json", setJSON("shipped-set", "Impostor", 1));
  store.reload();
  EXPECT_EQ(store.set("shipped-set")->name, "Shipped");
  EXPECT_TRUE(store.isInstalled(*store.set("shipped-set")));  // a hand-placed file carries the id
}

}  // namespace
}  // namespace calverin::app
