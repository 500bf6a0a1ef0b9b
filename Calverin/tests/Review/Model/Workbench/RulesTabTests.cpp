// The Rules tab's category table, term lists and requester's name, and saving rules into profiles
// through the real profile store in a temporary data folder.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "../../../Common/Model/TestSupport.h"
#include "../Finish/ExportTestSupport.h"
#include "Profiles/Model/ProfileStore.h"
#include "Review/Model/Workbench/ProfileSave.h"
#include "Review/Model/Workbench/RulesTabRules.h"
#include <calverin/detect/Models/CategoryGroup.h>

using namespace calverin::app;
using namespace calverin::app::testing;
using calverin::detect::PIICategory;
using calverin::detect::Rect;
namespace kit = calverin::kit;
namespace fs = std::filesystem;
using Action = kit::ReviewRules::Action;

namespace {

// The height places the finding on the page, so callers give different values to keep findings on
// one page apart.
DetectionResult found(PIICategory category, const std::string& text, double y) {
  return finding({category, Rect{0.1, y, 0.2, 0.02}, 0.9f, text, "T", {}});
}

std::shared_ptr<ReviewUnit> pageOf(std::int64_t index, std::vector<DetectionResult> detections) {
  std::map<calverin::platform::Uuid, Decision> decisions;
  // The ids are collected before the findings are moved into the page, after which the vector can
  // no longer be relied on. Each finding starts out explicitly undecided.
  for (const auto& d : detections) decisions[d.id()] = Decision::undecided;
  auto p = page(index, {});
  p->setDetections(std::move(detections));
  p->setDecisions(std::move(decisions));
  return p;
}

// Two pages with six findings in five categories: the name occurs on both pages, and a manual
// redaction and an unread area are included to see that they get no row in the table.
void reviewSample(Harness& h) {
  h.review(
      {pageOf(0, {found(PIICategory::emailAddress, "a@b.org", 0.1), found(PIICategory::personalName, "Ann Lee", 0.2),
                  found(PIICategory::iban, "NL91ABNA0417164300", 0.3), found(PIICategory::manualRedaction, "x", 0.4)}),
       pageOf(1, {found(PIICategory::personalName, "Bob Ray", 0.1), found(PIICategory::unreadText, "", 0.5)})});
  h.model->rebuildEntities();
  h.model->rebuildDerivedData();
}

}  // namespace

TEST(RulesTab, CategoryRowsInPrecedenceOrderWithTheirRules) {
  Harness h;
  reviewSample(h);
  auto rows = RulesTabRules::categoryRows(*h.model);
  // Names, email addresses and IBANs remain; the manual redaction and the unread text are left
  // out.
  ASSERT_EQ(rows.size(), 3u);
  // The name leads although the email address is the first finding on the first page, so rows do
  // not follow the order of discovery. Its count adds up both pages.
  EXPECT_EQ(rows[0].category, PIICategory::personalName);
  EXPECT_EQ(rows[0].count, 2);
  EXPECT_EQ(rows[1].category, PIICategory::emailAddress);
  EXPECT_EQ(rows[2].category, PIICategory::iban);
  // Under Ask the row has no note about visible findings; one appears only once Leave is chosen
  // below.
  EXPECT_FALSE(rows[2].visible);

  QStringList titles;
  // A star marks the entry in force, so the list checks the order and the choice together.
  for (const auto& e : RulesTabRules::ruleMenu(*h.model, PIICategory::iban)) titles << e.title + (e.checked ? "*" : "");
  EXPECT_EQ(titles, (QStringList{"Ask*", "Redact", "Pseudonymise", "Leave"}));

  RulesTabRules::chooseAction(*h.model, PIICategory::iban, Action::leave);
  rows = RulesTabRules::categoryRows(*h.model);
  EXPECT_EQ(rows[2].visible.value_or(""), "1 visible");
  EXPECT_TRUE(rows[2].visibleWarns);
  EXPECT_EQ(h.model->history().size(), 1u);
  RulesTabRules::chooseAction(*h.model, PIICategory::iban, Action::leave);  // already in force
  // Choosing the action already in force adds no undo step.
  EXPECT_EQ(h.model->history().size(), 1u);
  RulesTabRules::chooseAction(*h.model, PIICategory::iban, Action::ask);
  // Ask is the default and is kept as a missing entry, so going back to it removes the key.
  EXPECT_FALSE(h.model->rules().categories.contains("iban"));
  EXPECT_FALSE(calverin::detect::isHighSeverity(PIICategory::emailAddress));
}

TEST(RulesTab, TermsAreAddedTrimmedMovedAndRemovedExactly) {
  Harness h;
  reviewSample(h);
  struct Case {
    const char* typed;
    bool neverRedact;
    bool canAdd;
    bool emptied;
    std::vector<std::string> always, never;
  };
  // The rows build on each other: the lists expected in one are the state the next starts from.
  // Terms are compared without regard to case but stored as typed, with inner spaces kept. That is
  // why "ACME ltd" leaves the never list, and why "ann lee" replaces "Ann Lee" and moves to the
  // end.
  const std::vector<Case> cases = {
      {"  Ann Lee  ", false, true, true, {"Ann Lee"}, {}},
      {"x", false, false, false, {"Ann Lee"}, {}},
      {"x  \t", false, false, false, {"Ann Lee"}, {}},
      {"x\n", false, true, false, {"Ann Lee"}, {}},  // the button trims spaces and tabs only
      {"Acme  Ltd", true, true, true, {"Ann Lee"}, {"Acme  Ltd"}},
      {"ACME ltd", false, true, true, {"Ann Lee", "ACME ltd"}, {}},  // moved off the never list
      {"ann lee", false, true, true, {"ACME ltd", "ann lee"}, {}},   // one entry, at the end
  };
  for (const auto& c : cases) {
    QString field = QString::fromUtf8(c.typed);
    EXPECT_EQ(RulesTabRules::canAdd(*h.model, field), c.canAdd) << c.typed;
    // The field is passed by reference and emptied when the term is accepted; a refused term stays
    // there for the user to correct.
    RulesTabRules::addTerm(*h.model, field, c.neverRedact);
    EXPECT_EQ(field.isEmpty(), c.emptied) << c.typed;
    EXPECT_EQ(h.model->rules().alwaysRedact, c.always) << c.typed;
    EXPECT_EQ(h.model->rules().neverRedact, c.never) << c.typed;
  }
  const auto steps = h.model->history().size();
  QString same = QStringLiteral("ann lee");
  RulesTabRules::addTerm(*h.model, same, false);  // already the last entry, as typed
  // Adding the same term again changes no rule and adds no undo step, but the field is still
  // emptied.
  EXPECT_EQ(h.model->history().size(), steps);
  EXPECT_TRUE(same.isEmpty());

  RulesTabRules::removeTerm(*h.model, "ANN LEE", false);  // differs in case: stays
  EXPECT_EQ(h.model->rules().alwaysRedact.size(), 2u);
  RulesTabRules::removeTerm(*h.model, "ann lee", false);
  EXPECT_EQ(h.model->rules().alwaysRedact, std::vector<std::string>{"ACME ltd"});

  // While the document is not under review the field keeps its text and Add is off.
  h.model->setPhase(Phase::analysing(0, 1));
  QString kept = QStringLiteral("Carol");
  EXPECT_FALSE(RulesTabRules::canAdd(*h.model, kept));
  RulesTabRules::addTerm(*h.model, kept, false);
  EXPECT_EQ(kept, "Carol");
}

TEST(RulesTab, RequesterNameGoesUnderNeverRedact) {
  Harness h;
  reviewSample(h);
  // The names are kept by the caller, apart from the model's rules, so that a later save can tell
  // the requester from ordinary terms.
  RulesTabRules::RequesterNames names;
  QString requester = QStringLiteral("   ");
  EXPECT_FALSE(RulesTabRules::canKeepVisible(*h.model, requester));
  requester = QStringLiteral("J");
  EXPECT_TRUE(RulesTabRules::canKeepVisible(*h.model, requester));
  // One letter is enough to enable the button but too short for a term, so the field is emptied
  // and no name is recorded.
  RulesTabRules::keepRequesterVisible(*h.model, requester, names);
  EXPECT_TRUE(requester.isEmpty());
  EXPECT_TRUE(names.empty());
  requester = QStringLiteral(" Ann Lee ");
  RulesTabRules::keepRequesterVisible(*h.model, requester, names);
  EXPECT_EQ(h.model->rules().neverRedact, std::vector<std::string>{"Ann Lee"});
  // The recorded name is trimmed and in lower case, while the rule above keeps the spelling as
  // typed.
  EXPECT_EQ(names, (RulesTabRules::RequesterNames{"ann lee"}));
}

namespace {

// Points the data folder at a temporary one for as long as it lives and puts the old setting back
// afterwards. Members are destroyed in reverse order, so the profile store goes before the
// configuration its callback reads and before the folder it writes to.
struct Store {
  QTemporaryDir home;
  // Read while the members are initialised, which is before the constructor body overwrites the
  // variable.
  QByteArray oldHome = qgetenv("XDG_DATA_HOME");
  kit::ManagedConfiguration managed = kit::ManagedConfiguration::unmanaged();
  std::unique_ptr<ProfileStore> store;
  Store() {
    // The variable must be set before the store is created and loaded, or the store could take its
    // folder from the user's real data.
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    // The callback reads the configuration through this object, so the object must stay where it
    // was built.
    store = std::make_unique<ProfileStore>(std::nullopt, [this](const auto&) { return managed; });
    store->load();
  }
  ~Store() {
    // A null value means the variable was not set at all, which differs from set but empty, so it
    // is removed again and not set to nothing.
    if (oldHome.isNull())
      qunsetenv("XDG_DATA_HOME");
    else
      qputenv("XDG_DATA_HOME", oldHome);
  }
  fs::path folder() const { return store->directory(); }
};

kit::RedactionProfile profileNamed(const std::string& id, const std::string& name) {
  return ProfileStore::standardProfile(id, name);
}

}  // namespace

TEST(ProfileSave, ControlsFollowTheRulesAndTheStore) {
  Store s;
  ASSERT_TRUE(s.store->save(profileNamed("letters", "Letters")));
  ASSERT_TRUE(s.store->save(profileNamed("other", "Other")));
  Harness h;
  reviewSample(h);
  RulesTabRules::RequesterNames none;

  // A profile the store does not hold: no "Save to", nothing to save.
  h.model->adoptProfile(profileNamed("elsewhere", "Elsewhere"));
  auto c = ProfileSave::controls(*h.model, *s.store, none);
  EXPECT_FALSE(c.saveToShown);
  EXPECT_FALSE(c.saveAsNewEnabled);
  EXPECT_EQ(c.addTo.size(), 3u);  // the default profile, Letters and Other
  EXPECT_FALSE(c.addToEnabled);

  h.model->adoptProfile(*s.store->current("letters"));
  c = ProfileSave::controls(*h.model, *s.store, none);
  EXPECT_TRUE(c.saveToShown);
  EXPECT_EQ(c.saveToTitle, QString::fromUtf8("Save to “Letters”"));
  EXPECT_FALSE(c.saveToEnabled);
  // The profile the document runs under is reached through "Save to", so it is left out of the
  // "Add to" list.
  for (const auto& p : c.addTo) EXPECT_NE(p.id, "letters");

  // One term that the stored profile lacks is enough of a difference to enable all three ways of
  // saving.
  h.model->addRuleTerm("Ann Lee", false);
  c = ProfileSave::controls(*h.model, *s.store, none);
  EXPECT_TRUE(c.saveToEnabled);
  EXPECT_TRUE(c.saveAsNewEnabled);
  EXPECT_TRUE(c.addToEnabled);

  // Only a requester's name: nothing that could be saved.
  Harness r;
  reviewSample(r);
  RulesTabRules::RequesterNames names;
  QString requester = QStringLiteral("Ann Lee");
  RulesTabRules::keepRequesterVisible(*r.model, requester, names);
  // The recorded names are taken out before the rules are compared. The never list holds only the
  // requester here, so what remains is empty.
  c = ProfileSave::controls(*r.model, *s.store, names);
  EXPECT_FALSE(c.saveAsNewEnabled);
  EXPECT_FALSE(c.addToEnabled);
}

TEST(ProfileSave, SaveAsNewWritesVersionOneWithoutTheRequester) {
  Store s;
  Harness h;
  reviewSample(h);
  // Unattended use is switched on and acknowledged, to show further down that a copy does not
  // inherit either.
  auto sar = profileNamed("preset.sar", "Access request");
  sar.allowUnattended = true;
  sar.acknowledgedUnattendedOn = "2026-01-01";
  h.model->adoptProfile(sar);
  ASSERT_TRUE(RulesTabRules::showsRequesterSection(*h.model));
  RulesTabRules::RequesterNames names;
  QString requester = QStringLiteral("Zelda Quist");
  RulesTabRules::keepRequesterVisible(*h.model, requester, names);
  h.model->addRuleTerm("Bob Ray", false);
  h.model->addRuleTerm("Acme Ltd", true);

  EXPECT_EQ(ProfileSave::proposedName(*h.model), "Access request with rules");
  // A name of nothing but spaces and line breaks is refused before anything is saved.
  EXPECT_FALSE(ProfileSave::saveAsNewProfile(*h.model, *s.store, "  \n ", names).saved);
  const auto outcome = ProfileSave::saveAsNewProfile(*h.model, *s.store, " Requests 2026 ", names);
  ASSERT_TRUE(outcome.saved) << outcome.problem.value_or("").toStdString();
  EXPECT_EQ(*outcome.saved, "Saved as Requests 2026. This document now runs under it.");

  const auto& chosen = h.model->chosenProfile();
  EXPECT_EQ(chosen.name, "Requests 2026");
  EXPECT_EQ(chosen.version, 1);
  // Consent to unattended use was given for the original profile, so the new one starts without
  // it.
  EXPECT_FALSE(chosen.allowUnattended);
  EXPECT_FALSE(chosen.acknowledgedUnattendedOn);
  // The document keeps the requester visible.
  EXPECT_EQ(h.model->rules().neverRedact, (std::vector<std::string>{"Zelda Quist", "Acme Ltd"}));

  const fs::path file = s.folder() / (chosen.id + ".json");
  ASSERT_TRUE(fs::exists(file));
  // The file is named after the id and not after the name the user typed. The id has 36 characters
  // and no lower-case letters.
  EXPECT_EQ(QString::fromStdString(chosen.id), QString::fromStdString(chosen.id).toUpper());
  EXPECT_EQ(chosen.id.size(), 36u);
  // The file is parsed by an outside program, so the check does not depend on the store's own
  // reader.
  EXPECT_EQ(run("/usr/bin/python3 -m json.tool " + quoted(file) + " >/dev/null").status, 0);
  EXPECT_EQ(run("/usr/bin/python3 -c 'import json,sys; p=json.load(open(sys.argv[1])); "
                "sys.exit(0 if p[\"version\"]==1 else 1)' " +
                quoted(file))
                .status,
            0);
  // The search also reports failure when the file cannot be read; the next check, which must find
  // "Acme Ltd" in the same file, rules that out.
  EXPECT_NE(run("grep -q 'Zelda' " + quoted(file)).status, 0) << "the requester's name was saved";
  EXPECT_EQ(run("grep -q 'Acme Ltd' " + quoted(file)).status, 0);
  // Nothing differs from what is stored now, apart from the requester.
  EXPECT_FALSE(ProfileSave::controls(*h.model, *s.store, names).saveToEnabled);
}

TEST(ProfileSave, SaveToRaisesTheVersionAndAddToMerges) {
  Store s;
  auto letters = profileNamed("letters", "Letters");
  // The store keeps the version it is given. Raising it is left to the save from the document,
  // which takes 3 to 4 below.
  letters.version = 3;
  ASSERT_TRUE(s.store->save(letters));
  auto other = profileNamed("other", "Other");
  // The same term in another case, so the merge must end with one entry, in the document's
  // spelling.
  other.reviewRules.alwaysRedact = {"bob ray"};
  ASSERT_TRUE(s.store->save(other));
  Harness h;
  reviewSample(h);
  h.model->adoptProfile(*s.store->current("letters"));
  const auto decidedBefore = h.model->units()[0]->decisions();
  h.model->addRuleTerm("Bob Ray", false);

  auto outcome = ProfileSave::saveToCurrentProfile(*h.model, *s.store, {});
  ASSERT_TRUE(outcome.saved);
  EXPECT_EQ(*outcome.saved, "Saved to Letters, version 4.");
  EXPECT_EQ(h.model->chosenProfile().version, 4);
  // After saving, the document already runs under the new version, so no profile is left waiting
  // to be adopted.
  EXPECT_FALSE(h.model->pendingProfile());

  // The target is read from the store again for each call, so the second call below compares with
  // version 2 and not with the copy held before the first.
  outcome = ProfileSave::addRules(*h.model, *s.store, *s.store->current("other"), {});
  ASSERT_TRUE(outcome.saved);
  EXPECT_EQ(*outcome.saved, "Added to Other, version 2.");
  EXPECT_EQ(s.store->current("other")->reviewRules.alwaysRedact, std::vector<std::string>{"Bob Ray"});
  // Adding rules to another profile does not switch the document over to it.
  EXPECT_EQ(h.model->chosenProfile().id, "letters");
  // The same rules again: the profile is unchanged and keeps its version.
  outcome = ProfileSave::addRules(*h.model, *s.store, *s.store->current("other"), {});
  EXPECT_EQ(outcome.saved.value_or(""), "Added to Other, version 2.");
  // A profile that left the store is skipped silently.
  EXPECT_FALSE(ProfileSave::addRules(*h.model, *s.store, profileNamed("gone", "Gone"), {}).saved);
}

TEST(ProfileSave, AFailedSaveReportsTheProblemAndChangesNothing) {
  Store s;
  ASSERT_TRUE(s.store->save(profileNamed("letters", "Letters")));
  Harness h;
  reviewSample(h);
  h.model->adoptProfile(*s.store->current("letters"));
  h.model->addRuleTerm("Bob Ray", false);
  const fs::path file = s.folder() / "letters.json";
  // The digest of the stored file lets the test show later that not one byte changed.
  const auto before = run("sha256sum " + quoted(file)).output;
  // Without write permission no file can be created or renamed in the folder, while the execute
  // bit keeps the existing profile reachable.
  fs::permissions(s.folder(), fs::perms::owner_read | fs::perms::owner_exec);
  // Root writes anywhere: the save runs as nobody, for whom the folder is read-only too.
  const bool root = ::geteuid() == 0;
  if (root) {
    // Only the effective user changes. The real user stays root, which is what allows the switch
    // back afterwards.
    ASSERT_EQ(::seteuid(65534), 0);
  }
  // The result is kept and examined only after user and permissions are restored, since a failed
  // assertion here would leave the test early with both still changed.
  const auto outcome = ProfileSave::saveToCurrentProfile(*h.model, *s.store, {});
  if (root) {
    ASSERT_EQ(::seteuid(0), 0);
  }
  // The folder must be writable again for the temporary directory to be removed.
  fs::permissions(s.folder(), fs::perms::owner_all);
  EXPECT_FALSE(outcome.saved);
  ASSERT_TRUE(outcome.problem);
  EXPECT_TRUE(outcome.problem->startsWith("That profile could not be saved: ")) << outcome.problem->toStdString();
  EXPECT_EQ(run("sha256sum " + quoted(file)).output, before);
  // The document takes on the raised version only after a successful write, so it stays at 1.
  EXPECT_EQ(h.model->chosenProfile().version, 1);
}

TEST(ProfileSave, AHostileProfileIdNeverNamesAFile) {
  Store s;
  Harness h;
  reviewSample(h);
  // Used as a file name this id would lead one level up, to x.json beside the profile folder,
  // which is the place checked below.
  auto bad = profileNamed("../x", "Bad");
  h.model->adoptProfile(bad);
  h.model->addRuleTerm("Bob Ray", false);
  // Saving "into" it: the store does not hold it, so nothing is written.
  EXPECT_FALSE(ProfileSave::saveToCurrentProfile(*h.model, *s.store, {}).saved);
  // The store refuses the id itself as well, so the outcome does not depend on the caller having
  // looked the profile up first.
  EXPECT_FALSE(s.store->save(bad));
  EXPECT_FALSE(fs::exists(s.folder().parent_path() / "x.json"));
  // A new profile gets a fresh id that can name a file.
  const auto outcome = ProfileSave::saveAsNewProfile(*h.model, *s.store, "Copy", {});
  ASSERT_TRUE(outcome.saved);
  EXPECT_NE(h.model->chosenProfile().id, "../x");
}
