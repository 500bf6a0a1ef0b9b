/*
 * Checks the record of what a reviewer should look at once more: words of redacted names still
 * readable elsewhere, pages without findings and pages in other scripts. Pages are built from word
 * lists with fixed places, so a name's box can be made to cover chosen words. The record follows
 * decisions and drawn boxes, and a signal reports when it changes.
 */
#include <gtest/gtest.h>

#include "../../Common/Model/TestSupport.h"

using namespace calverin::app;
using namespace calverin::app::testing;
using calverin::detect::PIICategory;
using calverin::detect::Rect;

namespace {

// A page whose recognised words (and, when asked, text layer) hold the given words on one line.
std::shared_ptr<ReviewUnit> wordsPage(std::int64_t index, const std::vector<std::string>& words,
                                      std::vector<DetectionResult> detections, bool textLayerToo = false) {
  auto a = analysis(index, std::move(detections));
  for (std::size_t i = 0; i < words.size(); ++i) {
    // Word i starts at 0.05 + 0.1 × i and is 0.08 wide, so words 0 and 1 span 0.05 to 0.23. That
    // is the default box of name(), which therefore covers a page's first two words.
    const Rect box{0.05 + 0.1 * static_cast<double>(i), 0.5, 0.08, 0.02};
    a.textRegions.emplace_back(calverin::platform::Uuid::random(), words[i], box);
    if (textLayerToo) a.textLayer.push_back({words[i], box});
  }
  return std::make_shared<ReviewUnit>(a);
}

DetectionResult name(const std::string& text, Rect bounds = {0.05, 0.5, 0.18, 0.02}) {
  return finding({PIICategory::personalName, bounds, 0.99f, text, "T", {}});
}

std::vector<std::string> forms(const SecondLook& look) {
  std::vector<std::string> out;
  for (const auto& f : look.shortForms) out.push_back(f.form + ":" + std::to_string(f.places));
  return out;
}

}  // namespace

TEST(SecondLook, WordsOfRedactedNamesStillStandingElsewhere) {
  Harness h;
  const auto full = name("Margaret Thornton");
  // None of this name's parts stands on a page, so redacting it must leave the record alone.
  const auto odd = name("Li O'Neil Smith-Jones X2y", Rect{0.5, 0.9, 0.3, 0.02});
  const auto visible = name("Peter Quill", Rect{0.5, 0.8, 0.2, 0.02});
  h.review({wordsPage(0, {"Margaret", "Thornton", "wrote"}, {full, odd, visible}),
            wordsPage(1, {"Dear", "Thornton"}, {}, true), wordsPage(2, {"Thornton", "Peter"}, {})});
  h.model->rebuildDerivedData();
  EXPECT_TRUE(h.model->secondLook().shortForms.empty()) << "nothing redacted yet";

  // Connected after the rebuild, so the counter sees just the changes that the decisions cause.
  int notified = 0;
  QObject::connect(h.model.get(), &ReviewModel::secondLookChanged, [&] { ++notified; });
  h.model->decide(full.id(), Decision::approved);
  h.model->decide(odd.id(), Decision::approved);
  h.model->decide(visible.id(), Decision::rejected);
  // Margaret lies under its own box; Thornton stands on pages 1 (read twice, counted once) and 2.
  EXPECT_EQ(forms(h.model->secondLook()), (std::vector<std::string>{"Thornton:2"}));
  EXPECT_EQ(notified, 1) << "later decisions left the record as it was";

  // The box spans x 0.04 to 0.14 and covers Thornton (0.05 to 0.13) but not Peter, who starts at
  // 0.15 and is counted further down once his name is redacted.
  h.model->markArea(2, Rect{0.04, 0.49, 0.1, 0.04});
  EXPECT_EQ(forms(h.model->secondLook()), (std::vector<std::string>{"Thornton:1"}))
      << "a manual box covers the place on page 2";

  h.model->setSecondLookDone(true);
  h.model->decide(visible.id(), Decision::approved);
  EXPECT_TRUE(h.model->secondLookDone()) << "later changes keep the confirmation";
  EXPECT_EQ(forms(h.model->secondLook()), (std::vector<std::string>{"Peter:1", "Thornton:1"}));
  h.model->closeDocument();
  EXPECT_FALSE(h.model->secondLookDone());
  EXPECT_EQ(h.model->secondLook(), SecondLook());
}

// A surname's particle standing elsewhere is no shorter form of the name: "van" is in every
// Dutch sentence.
TEST(SecondLook, ParticlesOfARedactedNameAreNoShorterForm) {
  Harness h;
  // Ends at 0.43, where the fourth word ends, so page 0 has nothing left uncovered and the one
  // place counted is Berg on page 1.
  const auto full = name("Anna van der Berg", Rect{0.05, 0.5, 0.38, 0.02});
  const auto german = name("Klaus von Bergen", Rect{0.5, 0.9, 0.3, 0.02});
  h.review({wordsPage(0, {"Anna", "van", "der", "Berg"}, {full, german}),
            wordsPage(1, {"de", "brief", "van", "Berg", "von", "der", "Bank"}, {})});
  h.model->rebuildDerivedData();
  h.model->decide(full.id(), Decision::approved);
  h.model->decide(german.id(), Decision::approved);
  EXPECT_EQ(forms(h.model->secondLook()), (std::vector<std::string>{"Berg:1"}));
}

TEST(SecondLook, EmptyPagesAndPagesInOtherScripts) {
  Harness h;
  const auto unread = finding({PIICategory::unreadText, {0.1, 0.1, 0.5, 0.02}, 1.0f, std::nullopt, "T", {}});
  // The lists are independent: page 3 is in both, having no finding and two Chinese words, while
  // page 1 has a name and is in the second alone. On page 0 the unread note does not count as a
  // finding.
  h.review({wordsPage(0, {"plain", "words"}, {unread}), wordsPage(1, {"Ζεύς", "Ἀθηνᾶ"}, {name("Ann Lee")}),
            wordsPage(2, {"один"}, {}), wordsPage(3, {"北京", "上海"}, {})});
  h.model->rebuildDerivedData();
  EXPECT_EQ(h.model->secondLook().emptyPages, (std::vector<std::int64_t>{0, 2, 3}));
  EXPECT_EQ(h.model->secondLook().otherScriptPages, (std::vector<std::int64_t>{1, 3}))
      << "two words outside Latin make a page; one does not";
}
