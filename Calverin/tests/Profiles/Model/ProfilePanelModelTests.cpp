/*
 * Drives the profile panel model against a real profile store in a temporary folder, then checks
 * the stateless editing helpers on plain values. The panel holds a selection and passes edits to
 * the store as drafts; a save turns a draft into a JSON file named after the profile's id. Panel
 * and store are therefore checked side by side: what the panel shows, what the store lists and
 * what lies on disk. Panel tests first select something, through ensureSelection, select or
 * newProfile, before they read it. The editing tests need no store, because those functions change
 * the profile or stamp handed to them.
 */
#include <fstream>

#include <gtest/gtest.h>

#include "Profiles/Model/ProfilePanelModel.h"
#include "TempFolder.h"

namespace calverin::app {
namespace {
namespace fs = std::filesystem;
using kit::ManagedConfiguration;
using kit::RedactionProfile;
using platform::testing::TempFolder;
namespace E = ProfileEditing;

// Builds a reader that hands back a fixed management configuration. The lambda captures by value,
// so the locked list outlives this call, and it ignores the report callback, so no management
// notices arise.
ProfileStore::ManagedReader managedBy(std::vector<RedactionProfile> locked, bool onlyLocked = false) {
  return [=](const ManagedConfiguration::Report&) {
    return ManagedConfiguration(locked, std::nullopt, onlyLocked, false, false, false);
  };
}

class ProfilePanelTest : public ::testing::Test {
protected:
  // Members are built in this order and destroyed in reverse. The store needs the folder's path
  // and the panel needs the store, so reordering them would use an object before it exists.
  TempFolder home;
  ProfileStore store{home / "Profiles", managedBy({})};
  ProfilePanelModel panel{store};
};

TEST_F(ProfilePanelTest, OpensOnTheDefaultProfileWhichCannotBeDeleted) {
  panel.ensureSelection();
  ASSERT_TRUE(panel.selected());
  EXPECT_EQ(panel.selected()->id, "default");
  EXPECT_TRUE(panel.selectionIsProtected());
  EXPECT_FALSE(panel.requestDelete());
  EXPECT_EQ(panel.deleteHelp(), "The Default profile can be changed but not deleted");
  EXPECT_EQ(panel.duplicateTitle(), "Duplicate “Default”");
  EXPECT_FALSE(panel.showsBar());
}

TEST_F(ProfilePanelTest, NewProfileIsAnUnsavedDraftUntilSavedAndDiscardSelectsTheFirstEntry) {
  panel.newProfile();
  ASSERT_TRUE(panel.selected());
  EXPECT_EQ(panel.selected()->name, "Untitled");
  EXPECT_TRUE(panel.hasUnsavedChanges());
  EXPECT_TRUE(panel.showsBar());
  // A profile that was never saved has no earlier state to return to, so the bar shows but offers
  // no revert.
  EXPECT_FALSE(panel.barOffersRevert());
  // A new draft is listed after the saved profiles, although no file exists for it yet.
  EXPECT_EQ(store.listed().back().id, panel.selected()->id);
  EXPECT_TRUE(panel.requestDelete());
  EXPECT_EQ(panel.deleteMessage(), "This profile has never been saved, so nothing is kept.");
  panel.revertOrDiscard();
  EXPECT_EQ(panel.selected()->id, "default");
  EXPECT_TRUE(store.drafts().empty());

  panel.newProfile();
  const std::string id = panel.selected()->id;
  panel.save();
  EXPECT_FALSE(panel.hasUnsavedChanges());
  EXPECT_TRUE(fs::exists(home / "Profiles" / (id + ".json")));
  // The delete message depends on whether a file exists: the same profile was described as never
  // saved before the call to save.
  EXPECT_EQ(panel.deleteMessage(),
            "The profile is removed for good. Any watch folder using it falls back to the standard settings.");
  panel.deleteSelection();
  EXPECT_FALSE(fs::exists(home / "Profiles" / (id + ".json")));
  EXPECT_EQ(panel.selected()->id, "default");
}

TEST_F(ProfilePanelTest, EditsShowAsDraftsAndSaveRaisesTheVersion) {
  panel.ensureSelection();
  // The draft is copied here, so changing fields has no effect on the panel until setDraft hands
  // the copy back.
  RedactionProfile edited = panel.draft();
  edited.dpi = 400;
  panel.setDraft(edited);
  EXPECT_TRUE(panel.hasUnsavedChanges());
  // The caption mixes draft and saved state: 400 DPI is the unsaved edit, while v1 stays because
  // the version is raised on saving and not on editing.
  EXPECT_EQ(ProfilePanelModel::rowCaption(*panel.selected()), "v1 · 400 DPI");
  EXPECT_TRUE(panel.barOffersRevert());
  edited.dpi = 300;
  panel.setDraft(edited);  // back to the saved value
  EXPECT_FALSE(panel.hasUnsavedChanges());

  edited.name = "Letters";
  panel.setDraft(edited);
  panel.save();
  // The new name makes the draft differ from the saved profile at version 1, so saving moves it to
  // 2. The DPI change and its reversal were never saved and do not count.
  EXPECT_EQ(panel.selected()->version, 2);
  EXPECT_FALSE(panel.showsBar());

  edited = panel.draft();
  edited.outputNaming = "{name}-x";
  panel.setDraft(edited);
  panel.revertOrDiscard();  // revert keeps the selection, shows the saved profile
  EXPECT_EQ(panel.selected()->id, "default");
  EXPECT_EQ(panel.selected()->outputNaming, "{name}");
}

TEST_F(ProfilePanelTest, PresetAndDuplicateMakeOrdinaryProfiles) {
  RedactionProfile preset = ProfileStore::standardProfile("preset-x", "Litigation");
  preset.version = 3;
  panel.newProfile(preset);
  // A preset gets a fresh id, so adding it twice cannot make two profiles with one id, while its
  // other content, such as version 3, carries over.
  EXPECT_NE(panel.selected()->id, "preset-x");
  EXPECT_EQ(panel.selected()->version, 3);
  EXPECT_TRUE(panel.hasUnsavedChanges());

  panel.select(std::string("default"));
  // Unlike newProfile, duplicating writes the copy straight away and selects it, so no unsaved
  // mark appears.
  panel.duplicateSelection();
  EXPECT_EQ(panel.selected()->name, "Default copy");
  EXPECT_FALSE(panel.hasUnsavedChanges());  // saved at once
}

TEST(ProfilePanel, ManagedSelectionIsReadOnlyAndOnlyManagedDisablesAdding) {
  TempFolder home;
  RedactionProfile locked = ProfileStore::standardProfile("org", "Org");
  ProfileStore store(home / "Profiles", managedBy({locked}));
  ProfilePanelModel panel(store);
  panel.select(std::string("org"));
  EXPECT_TRUE(panel.draftIsManaged());
  EXPECT_FALSE(panel.requestDelete());
  // The button's help stays the general one here even though deletion is refused; the special
  // wording seen earlier belongs to the Default profile.
  EXPECT_EQ(panel.deleteHelp(), "Delete the selected profile");
  RedactionProfile edited = panel.draft();
  edited.dpi = 600;
  panel.setDraft(edited);
  panel.save();  // Save is disabled for a managed draft
  EXPECT_TRUE(panel.hasUnsavedChanges());
  // The store sets a problem when asked to save a managed profile, so its absence shows that the
  // panel stopped the save before reaching the store.
  EXPECT_FALSE(store.problem());

  // With only managed profiles allowed the store makes no Default, so ensureSelection falls to the
  // organisation's profile.
  ProfileStore onlyManaged(home / "Other", managedBy({locked}, true));
  ProfilePanelModel strict(onlyManaged);
  strict.ensureSelection();
  EXPECT_EQ(strict.selected()->id, "org");
  EXPECT_EQ(strict.addHelp(), "Your organisation allows only its own profiles.");
}

TEST(ProfilePanel, NoProfilesAtAllSelectsNothing) {
  TempFolder home;
  // A regular file stands where a parent folder is needed, so creating the folder fails whatever
  // the user's permissions, even for root.
  std::ofstream(home / "not-a-folder") << "x";  // the Default profile cannot be saved here
  ProfileStore store(home / "not-a-folder/Profiles", managedBy({}));
  ProfilePanelModel panel(store);
  panel.ensureSelection();
  EXPECT_TRUE(store.listed().empty());
  EXPECT_FALSE(panel.selected());
  EXPECT_FALSE(panel.requestDelete());
  EXPECT_EQ(panel.duplicateTitle(), "Duplicate “”");
  // With nothing selected there is nothing to copy. The problem checked below comes from the
  // store's failed attempt to write the Default profile.
  panel.duplicateSelection();
  EXPECT_FALSE(store.editing());
  ASSERT_TRUE(store.problem());
  EXPECT_TRUE(store.problem()->startsWith("That profile could not be saved: "));
}

TEST(ProfileRows, AccessibleValueNamesWhatApplies) {
  RedactionProfile profile = ProfileStore::standardProfile("p", "P");
  // The first flag marks unsaved changes and the second a managed profile; the parts that apply
  // are joined with commas in that fixed order, and none gives an empty string.
  EXPECT_EQ(ProfilePanelModel::rowAccessibleValue(false, false, profile), "");
  profile.allowUnattended = true;  // no acknowledgement date: not allowed
  EXPECT_EQ(ProfilePanelModel::rowAccessibleValue(true, false, profile), "unsaved changes");
  profile.acknowledgedUnattendedOn = "2026-01-01";
  EXPECT_EQ(ProfilePanelModel::rowAccessibleValue(true, false, profile), "unsaved changes, allows unattended use");
  EXPECT_EQ(ProfilePanelModel::rowAccessibleValue(true, true, profile),
            "unsaved changes, managed, allows unattended use");
  // Infinity has no whole number to print, so the caption shows a question mark in its place.
  profile.dpi = std::numeric_limits<double>::infinity();
  EXPECT_EQ(ProfilePanelModel::rowCaption(profile), "v1 · ? DPI");
}

TEST(UnattendedUse, OnlyTheAcknowledgementTurnsItOn) {
  RedactionProfile profile = ProfileStore::standardProfile("p", "P");
  profile.allowUnattended = true;  // written elsewhere without a date
  EXPECT_FALSE(E::unattendedIsOn(profile));
  EXPECT_EQ(E::unattendedDescription(profile),
            "Lets a watch folder or the command line redact with nobody looking, and every output made this way says "
            "so.");
  // 00:30 on 14 March in UTC+2 is still 13 March in UTC.
  const auto justAfterMidnightAhead =
      std::chrono::sys_days{std::chrono::year{2025} / 3 / 13} + std::chrono::hours(22) + std::chrono::minutes(30);
  // The moment is passed in instead of read from the clock, so the recorded date is fixed: 22:30
  // UTC on 13 March gives 2025-03-13 in any time zone.
  E::allowUnattended(profile, justAfterMidnightAhead);
  EXPECT_TRUE(E::unattendedIsOn(profile));
  EXPECT_EQ(profile.acknowledgedUnattendedOn, "2025-03-13");
  EXPECT_TRUE(E::unattendedDescription(profile).startsWith("Acknowledged 2025-03-13. Lets a watch folder"));
  // Both fields are cleared. A date left behind would let a later bare allowUnattended flag count
  // as acknowledged.
  E::switchUnattendedOff(profile);
  EXPECT_FALSE(profile.allowUnattended);
  EXPECT_FALSE(profile.acknowledgedUnattendedOn);
}

TEST(RecognitionLanguages, ListKeepsPickOrderAndNeverStoresAnEmptyList) {
  RedactionProfile profile = ProfileStore::standardProfile("p", "P");
  EXPECT_EQ(E::languageSummary(profile, "en"), "This computer's languages");
  E::toggleLanguage(profile, "de-DE");
  E::toggleLanguage(profile, "en-US");
  EXPECT_EQ(*profile.recognitionLanguageOverride, (std::vector<std::string>{"de-DE", "en-US"}));
  EXPECT_EQ(E::languageSummary(profile, "en"), "German (Germany) (de-DE), English (United States) (en-US)");
  // Toggling a language that is already picked removes it. Once the last one goes the optional
  // itself is reset, which means the computer's languages again, instead of holding an empty list.
  E::toggleLanguage(profile, "de-DE");
  E::toggleLanguage(profile, "en-US");
  EXPECT_FALSE(profile.recognitionLanguageOverride);
  // A code with no known name is shown as it is. Known names keep the capitals their own language
  // uses, as the next two checks show: Nederlands but italiano.
  EXPECT_EQ(E::languageDisplayName("qq-ZZ", "en"), "qq-ZZ");
  EXPECT_EQ(E::languageDisplayName("nl", "nl"), "Nederlands (nl)");
  EXPECT_EQ(E::languageDisplayName("it", "it"), "italiano (it)");
  const auto available = E::availableLanguages();
  EXPECT_TRUE(std::is_sorted(available.begin(), available.end()));
  // An empty list also counts as sorted, so this check is what gives the previous one its meaning.
  EXPECT_FALSE(available.empty());
}

TEST(ProductionStampEditor, TypedNumbersAndExamples) {
  struct Case {
    const char* typed;
    std::int64_t fallback;
    std::int64_t expected;
  };
  // Letters, spaces and signs are dropped, so 12a3 gives 123 and -5 gives 5. Numeric characters
  // outside 0 to 9 are not dropped but make the whole input fall back: 2² gives 6, not 2. Empty
  // text and values beyond 64 bits fall back too, while the largest signed 64-bit value is still
  // accepted.
  for (const Case& c : std::vector<Case>{{"12a3", 1, 123},
                                         {"", 1, 1},
                                         {"-5", 1, 5},
                                         {"1 000", 6, 1000},
                                         {"½", 6, 6},
                                         {"2²", 6, 6},
                                         {"٣", 1, 1},
                                         {"99999999999999999999", 1, 1},
                                         {"9223372036854775807", 1, 9223372036854775807LL}}) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(E::readTypedNumber(QString::fromUtf8(c.typed), c.fallback), c.expected);
  }
  kit::ProductionStamp stamp = E::defaultStamp();
  // The hundredth page is the start plus 99, so a start of 1 gives 100, padded to six digits.
  EXPECT_EQ(E::stampExample(stamp), "First page 000001, hundredth 000100");
  stamp.prefix = "ABC";
  EXPECT_EQ(E::stampExample(stamp), "First page ABC-000001, hundredth ABC-000100");
  // A single space still counts as a prefix and gets its hyphen; only an empty prefix drops both.
  stamp.prefix = " ";
  EXPECT_EQ(E::stampExample(stamp), "First page  -000001, hundredth  -000100");
  stamp.prefix.clear();
  E::setStampDigits(stamp, "2");
  // The digit count is a minimum width: page 1 is padded to 01, but 100 is not cut to fit two
  // digits.
  EXPECT_EQ(E::stampExample(stamp), "First page 01, hundredth 100");
  // Digit counts are held between 1 and 12, so 40 becomes 12 and 0 becomes 1.
  E::setStampDigits(stamp, "40");
  EXPECT_EQ(stamp.digits, 12);
  E::setStampDigits(stamp, "0");
  EXPECT_EQ(stamp.digits, 1);
  // The start itself fits, but adding 99 for the hundredth page would overflow, so the example
  // turns into a warning.
  E::setStampStart(stamp, "9223372036854775807");
  EXPECT_EQ(E::stampExample(stamp), "“Start at” is too large to number the pages that follow.");
}

TEST(CustomRules, AddRefusesInvalidAndRepeatedPatternsAndRemoveTakesEveryCopy) {
  RedactionProfile profile = ProfileStore::standardProfile("p", "P");
  // addRule returns a message when it refuses and nothing when it adds, hence the dereference here
  // and EXPECT_FALSE for success. An empty pattern is refused like a malformed one.
  EXPECT_EQ(*E::addRule(profile, "x", "(unclosed"),
            "That is not a valid regular expression, so it would never match anything.");
  EXPECT_EQ(*E::addRule(profile, "x", ""), "That is not a valid regular expression, so it would never match anything.");
  EXPECT_FALSE(E::addRule(profile, "Case", "K-[0-9]{4}"));
  EXPECT_FALSE(E::addRule(profile, "", "k-[0-9]{4}"));   // differs in case: a new rule, empty label kept
  EXPECT_FALSE(E::addRule(profile, "Nested", "(a+)+"));  // the engine bounds it when it runs
  EXPECT_EQ(*E::addRule(profile, "Other label", "K-[0-9]{4}"), "That pattern is already in this profile.");
  EXPECT_EQ(profile.customRules.size(), 3u);
  // Placed in the list directly, because addRule would refuse the repeat. The list now has four
  // rules, and removing this pattern takes two of them, leaving Case and the one with an empty
  // label.
  profile.customRules.emplace_back("Twice", "(a+)+");
  E::removeRule(profile, "(a+)+");
  ASSERT_EQ(profile.customRules.size(), 2u);
  EXPECT_EQ(profile.customRules[1].label(), "");
}

}  // namespace
}  // namespace calverin::app
