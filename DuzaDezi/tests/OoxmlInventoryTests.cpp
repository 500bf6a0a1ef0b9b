/*
 * Pins down the model behind inspection and cleaning: how an inventory merges findings and
 * evidence, how risks and choices compare and convert to text, which parts the allowlists pass or
 * remove, and how whitespace is trimmed. The tests build their values directly and open no
 * document.
 */
#include "duzadezi/Model/Allowlist.h"
#include "duzadezi/Model/CleanChoices.h"
#include "duzadezi/Model/Inventory.h"
#include "duzadezi/Model/Whitespace.h"

#include <algorithm>
#include <gtest/gtest.h>

using namespace duzadezi;

TEST(OoxmlInventory, AddMergesByIdAndKeepsFirstTitle) {
  Inventory inv;
  inv.add("W-4", "first", Risk::high, 2, "a.xml", {});
  inv.add("W-4", "second", Risk::low, 3, "b.xml", {});
  inv.add("W-4", "third", Risk::low, 1, "a.xml", {});
  ASSERT_EQ(inv.findings.size(), 1u);
  // The counts add up, 2 + 3 + 1 = 6, and a.xml is listed once although it was reported twice.
  // Title and risk stay as first given.
  EXPECT_EQ(inv.findings[0], (Finding{"W-4", "first", Risk::high, 6, {"a.xml", "b.xml"}}));
  EXPECT_EQ(inv.count("W-4"), 6);
  EXPECT_EQ(inv.count("W-9"), 0);
  EXPECT_EQ(inv.finding("W-9"), nullptr);
}

TEST(OoxmlInventory, CountBelowOneAndEvidenceTrimming) {
  Inventory inv;
  // A count below one discards the whole call, evidence included.
  inv.add("W-1", "t", Risk::info, 0, "p", {"Ann"});
  inv.add("W-1", "t", Risk::info, -2, "p", {"Ann"});
  EXPECT_TRUE(inv.findings.empty());
  EXPECT_TRUE(inv.evidence.empty());

  // The whitespace includes an ideographic space and a no-break space. The literal is split before
  // "Bo" because B is a hex digit and would otherwise be read as part of the \x80 escape.
  inv.add("W-1", "t", Risk::info, 1, "p",
          {"  Ann Smith \n", "", " \n",
           "\xE3\x80\x80"
           "Bo\xC2\xA0"});
  EXPECT_EQ(inv.evidence["W-1"], (std::vector<std::string>{"Ann Smith", "Bo"}));
  // Blank evidence creates no key, but the finding is still counted.
  inv.add("W-2", "t", Risk::info, 1, "p", {" ", "\t"});
  EXPECT_EQ(inv.evidence.count("W-2"), 0u);
  EXPECT_EQ(inv.count("W-2"), 1);
  inv.add("W-1", "t", Risk::info, 1, "p", {"Ann Smith"});
  // Evidence is not deduplicated, so the repeated name makes a third entry.
  EXPECT_EQ(inv.evidence["W-1"].size(), 3u);
}

TEST(OoxmlInventory, RequireKeepsFirstOrder) {
  Inventory inv;
  inv.require(Choice::hiddenSheets);
  inv.require(Choice::trackedChanges);
  inv.require(Choice::hiddenSheets);
  EXPECT_EQ(inv.required, (std::vector<Choice>{Choice::hiddenSheets, Choice::trackedChanges}));
}

TEST(OoxmlInventory, RiskOrderAndRawValues) {
  // Risks order by seriousness, with info lowest, so a plain sort works.
  EXPECT_LT(Risk::low, Risk::high);
  EXPECT_LT(Risk::medium, Risk::high);
  EXPECT_FALSE(Risk::high < Risk::info);
  std::vector<Risk> v{Risk::high, Risk::info, Risk::medium, Risk::low};
  std::sort(v.begin(), v.end());
  EXPECT_EQ(v, (std::vector<Risk>{Risk::info, Risk::low, Risk::medium, Risk::high}));
  EXPECT_EQ(fromRaw<Risk>("medium"), Risk::medium);
  // Raw names are matched exactly, and an unknown one gives no value instead of a default.
  EXPECT_EQ(fromRaw<Risk>("Medium"), std::nullopt);
  EXPECT_EQ(fromRaw<CleanChoices::TrackedChanges>("accept_all"), CleanChoices::TrackedChanges::acceptAll);
  EXPECT_EQ(rawValue(CleanChoices::HiddenCells::unhide), "unhide");
}

TEST(OoxmlInventory, CleanChoicesPresets) {
  // Passing no answer leaves tracked changes open, so the preset is incomplete until the caller
  // decides. Invisible content is already answered.
  auto other = CleanChoices::sendingToTheOtherSide(std::nullopt);
  EXPECT_FALSE(other.recordsEveryChoice());
  EXPECT_FALSE(other.keepComments);
  EXPECT_TRUE(CleanChoices::sendingToTheOtherSide(CleanChoices::TrackedChanges::rejectAll).recordsEveryChoice());
  EXPECT_TRUE(CleanChoices::sendingToAColleague(std::nullopt).keepComments);
  EXPECT_TRUE(other.answers(Choice::invisibleContent));
  EXPECT_FALSE(other.answers(Choice::trackedChanges));
}

TEST(OoxmlAllowlist, TableSizesAndEdgeCases) {
  const auto& t = Allowlist::ooxml();
  EXPECT_EQ(t.size(), 82u);
  // 30 of the 82 types are removed, which leaves 52 that pass.
  auto removed = std::count_if(t.begin(), t.end(), [](auto& e) { return !e.second.isPasses(); });
  EXPECT_EQ(removed, 30);
  EXPECT_EQ(t.at("image/jpg"), t.at("image/jpeg"));
  EXPECT_EQ(t.at("image/jpeg").notes, (std::vector<std::string>{"metadata: W-15", "cropped-away pixels: W-16"}));
  // Lookups are exact: an unlisted type, an added "+xml" or different capitals find no entry.
  EXPECT_EQ(t.count("image/svg+xml"), 0u);
  EXPECT_EQ(t.at("application/vnd.openxmlformats-officedocument.spreadsheetml.printerSettings"),
            Allowlist::Disposition::removed("X-18"));
  EXPECT_EQ(t.count("application/vnd.openxmlformats-officedocument.spreadsheetml.printerSettings+xml"), 0u);
  EXPECT_EQ(t.count("Image/PNG"), 0u);
}

TEST(OoxmlAllowlist, OpenDocumentRules) {
  EXPECT_EQ(Allowlist::odf("Object 1/content.xml"), Allowlist::Disposition::removed("O-9"));
  EXPECT_EQ(Allowlist::odf("META-INF/documentsignatures.xml"), Allowlist::Disposition::removed("PKG-5"));
  // No value means that no rule knows the path, which differs from a known part marked for
  // removal.
  EXPECT_EQ(Allowlist::odf("META-INF/other.xml"), std::nullopt);
  EXPECT_EQ(Allowlist::odf("meta.xml.bak"), std::nullopt);
  EXPECT_EQ(Allowlist::odf("manifest.rdf"), Allowlist::Disposition::removed("O-13"));
  EXPECT_TRUE(Allowlist::odf("META-INF/manifest.xml")->isPasses());
}

TEST(OoxmlInventory, TrimKeepsInvalidBytes) {
  EXPECT_EQ(trimWhitespaceAndNewlines("\xE2\x80\xA8 x \xE2\x80\xA9"), "x");
  // \xFF is never valid in UTF-8, yet trimming keeps it.
  EXPECT_EQ(trimWhitespaceAndNewlines(" \xFF "), "\xFF");
  EXPECT_EQ(trimWhitespaceAndNewlines(""), "");
}
