// The export plan's defaults, the evidence items' names, the kept sheet draft, and the context
// the finish sheet opens with for a review.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "../../../Common/Model/TestSupport.h"
#include "Review/Model/Finish/FinishPlan.h"

namespace calverin::app {
namespace {

using kit::ProductionExport::PrivilegeLogColumn;

TEST(FinishPlan, NewPlanHoldsTheDefaults) {
  const FinishPlan plan;
  EXPECT_TRUE(plan.reportToRecipient);
  EXPECT_FALSE(plan.folder);
  EXPECT_FALSE(plan.stamp);
  EXPECT_TRUE(plan.items.empty());
  EXPECT_EQ(plan.target, kit::DeliveryTarget::none());
  EXPECT_EQ(plan.privilegeLogStyle, kit::ProductionExport::PrivilegeLogStyle::itemised);
  EXPECT_EQ(plan.privilegeLogColumns.size(), 10u);
  // Ten columns are on by default and this one is not, so a log shows it only after someone ticks
  // it.
  EXPECT_FALSE(plan.privilegeLogColumns.contains(PrivilegeLogColumn::withheld));
  EXPECT_EQ(plan.orderedPrivilegeLogColumns().front(), PrivilegeLogColumn::id);
  EXPECT_EQ(plan.orderedPrivilegeLogColumns().back(), PrivilegeLogColumn::redactedOrWithheld);
  EXPECT_EQ(plan.loadFileDialect, kit::LoadFile::Dialect::sec);
  // For the optionals, such as undecided and job, this asks whether a choice is held at all, not
  // what the choice is.
  EXPECT_FALSE(plan.undecided || plan.compression || plan.searchable || plan.job || plan.language || plan.paper);
  EXPECT_TRUE(plan.passphrase.empty());
  EXPECT_FALSE(plan.archival || plan.keepAllowedDigits || plan.privilegeLogIncludesRedacted);
}

TEST(FinishPlan, PackageItemsReadOnlyTheirExactNames) {
  // The near misses pin an exact match: a capital first letter, an empty name and a trailing space
  // each read as no item.
  const std::vector<std::pair<std::string, std::optional<PackageItem>>> cases = {
      {"wooInventory", PackageItem::wooInventory},
      {"WooInventory", std::nullopt},
      {"coverSheet", PackageItem::coverSheet},
      {"redactionLogCSV", PackageItem::redactionLogCSV},
      {"", std::nullopt},
      {"report ", std::nullopt}};
  for (const auto& [raw, item] : cases) EXPECT_EQ(packageItemFromRaw(raw), item) << raw;
  // A new item must raise this count and also survive the round trip below, from item to raw name
  // and back.
  ASSERT_EQ(allPackageItems().size(), 9u);
  for (auto item : allPackageItems()) EXPECT_EQ(packageItemFromRaw(rawValue(item)), item);
  EXPECT_EQ(title(PackageItem::report), "Signed report (JSON and PDF)");
  EXPECT_EQ(title(PrivilegeLogColumn::withheld), "in full or in part");
}

TEST(FinishPlan, KeptDraftDropsPassphraseAndUndecidedChoiceOnly) {
  FinishPlan plan;
  plan.passphrase = platform::SecureBytes::fromString("a long passphrase");
  plan.confirmation = platform::SecureBytes::fromString("a long passphrase");
  plan.undecided = kit::UndecidedPolicy::leaveVisible;
  plan.reviewer = "Ann";
  plan.items = {PackageItem::report};
  plan.archival = true;
  // The prefix, first number, target and designation are passed beside the plan, because the sheet
  // holds them as separate fields while it is open.
  const auto draft = FinishDraft::kept(plan, "ABC", 12, "email", "Confidential");
  EXPECT_TRUE(draft.plan.passphrase.empty());
  EXPECT_TRUE(draft.plan.confirmation.empty());
  EXPECT_FALSE(draft.plan.undecided);
  EXPECT_EQ(draft.plan.reviewer, "Ann");
  EXPECT_EQ(draft.plan.items, plan.items);
  EXPECT_TRUE(draft.plan.archival);
  EXPECT_EQ(draft.prefix, "ABC");
  EXPECT_EQ(draft.start, 12);
}

// Follows one model through three states: nothing open, a two-page PDF open, and a second PDF
// opened after a draft was kept.
TEST(FinishContext, ReviewContextAndDraftFollowTheDocument) {
  QTemporaryDir dir;
  testing::LoadHarness h(dir.path());
  auto& m = *h.model;
  // Without a document file: no inputs and nowhere to start.
  auto empty = m.makeFinishContext();
  EXPECT_TRUE(empty.inputs.empty());
  EXPECT_FALSE(empty.suggestedFolder);
  EXPECT_FALSE(empty.batch);

  const auto url = testing::writeFile(dir.path(), "letter.pdf", testing::makePdf({{"ann@example.org"}, {"two"}}));
  ASSERT_TRUE(h.openAndWait(url));
  const auto c = m.makeFinishContext();
  EXPECT_EQ(c.title, "letter.pdf");
  ASSERT_EQ(c.outputNames.size(), 1u);
  // The subtraction needs a name of at least four characters; a shorter one would wrap around and
  // make substr throw.
  EXPECT_EQ(c.outputNames.front().substr(c.outputNames.front().size() - 4), ".pdf");
  // makePdf gets one inner list for each page, so the two lists above make two pages.
  EXPECT_EQ(c.pageCount, 2);
  ASSERT_EQ(c.inputs.size(), 1u);
  EXPECT_EQ(c.suggestedFolder, std::filesystem::path(dir.path().toStdString()));
  // Compared with the model's own values rather than constants, so a changed default profile does
  // not break this test.
  EXPECT_EQ(c.dpi, m.chosenProfile().dpi);
  EXPECT_EQ(c.consequences, m.exportConsequences());

  m.setFinishDraft(FinishDraft::kept(FinishPlan{}, "P", 1, "none", ""));
  // Proves that the draft was stored. Without this, the last check would pass even if
  // setFinishDraft did nothing.
  ASSERT_TRUE(m.finishDraft());
  const auto other = testing::writeFile(dir.path(), "other.pdf", testing::makePdf({{"nothing"}}));
  ASSERT_TRUE(h.openAndWait(other));
  // A draft belongs to the document it was made for, so opening another one drops it.
  EXPECT_FALSE(m.finishDraft());
}

}  // namespace
}  // namespace calverin::app
