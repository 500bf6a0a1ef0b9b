// A document's pages as production takes them from the decisions on them: the boxes each page
// hides, the values spread to the pages where they stand undecided, and the checks each page gets.
// The review's export and the unattended run hand over decisions alike and get the same pages.
#include <gtest/gtest.h>

#include <tuple>

#include <calverin/kit/Pipeline/DocumentPipeline.h>
#include <calverin/kit/Pipeline/ReviewedDocument.h>
#include <calverin/kit/Pipeline/VerificationPass.h>

namespace decided_pages_tests {

using namespace calverin;
using namespace calverin::kit;
using detect::DetectionResult;
using detect::PIICategory;
using detect::Rect;
using Hidden = ReviewedDocument::Hidden;

namespace {

DetectionResult finding(PIICategory category, const std::string& text, Rect bounds, std::string detector = "Engine") {
  return DetectionResult(DetectionResult::freshID(), category, bounds, 0.9f, text, std::move(detector), std::nullopt);
}

// A line of text-layer words from x = 0.1 on, at height y.
std::vector<TextLayerWord> line(const std::vector<std::string>& words, double y) {
  std::vector<TextLayerWord> out;
  double x = 0.1;
  for (const auto& w : words) {
    const double width = 0.012 * static_cast<double>(w.size());
    out.push_back({w, {x, y, width, 0.02}, 0});
    x += width + 0.01;
  }
  return out;
}

Rect boundsOf(const std::vector<TextLayerWord>& words, const std::string& text) {
  for (const auto& w : words)
    if (w.text == text) return w.bounds;
  ADD_FAILURE() << text;
  return {};
}

// A three-page letter: the client's name with its particles found on the first page only; the
// reference line with the surname, ordinary words "van" and a link holding the name on the others.
struct Letter {
  std::vector<UnitAnalysis> pages;
  DetectionResult name = finding(PIICategory::personalName, "Johannes van der Berg", {});
  DetectionResult place = finding(PIICategory::locationName, "Berg", {});
};

Letter letter() {
  Letter l;
  for (std::int64_t i = 0; i < 3; ++i) {
    UnitAnalysis page;
    page.index = i;
    page.textLayer = line({"Our", "reference:", "Mr", "J.P.", "van", "der", "Berg"}, 0.05);
    const auto body =
        line({"The", "van", "owners", "met", "at", "www.vanderberg-advies.nl", "and", "www.berg-advies.nl"},
             0.3 + 0.05 * static_cast<double>(i));
    page.textLayer.insert(page.textLayer.end(), body.begin(), body.end());
    l.pages.push_back(std::move(page));
  }
  auto named = line({"Dear", "Johannes", "van", "der", "Berg,"}, 0.2);
  l.pages[0].textLayer.insert(l.pages[0].textLayer.end(), named.begin(), named.end());
  const Rect whole = boundsOf(named, "Johannes").united(boundsOf(named, "Berg,"));
  l.name = DetectionResult(l.name.id(), PIICategory::personalName, whole, 0.9f, "Johannes van der Berg", "Engine",
                           std::nullopt);
  l.pages[0].detections = {l.name};
  // On the last page the reference line's surname was read as a place.
  l.place = DetectionResult(l.place.id(), PIICategory::locationName, boundsOf(l.pages[2].textLayer, "Berg"), 0.9f,
                            "Berg", "Engine", std::nullopt);
  l.pages[2].detections = {l.place};
  return l;
}

std::vector<ReviewedDocument::PageDecisions> handedOver(const std::vector<UnitAnalysis>& pages,
                                                        const std::map<std::string, Hidden>& hidden) {
  std::vector<ReviewedDocument::PageDecisions> out;
  for (const auto& p : pages) {
    ReviewedDocument::PageDecisions d;
    d.page = p;
    for (const auto& f : p.detections)
      if (auto h = hidden.find(f.id().toString()); h != hidden.end()) d.hidden.insert(*h);
    out.push_back(std::move(d));
  }
  return out;
}

bool hides(const std::vector<ApprovedRegion>& regions, const Rect& word) {
  return std::any_of(regions.begin(), regions.end(), [&](const ApprovedRegion& r) {
    const auto cut = r.bounds.intersection(word);
    return cut && cut->width * cut->height >= 0.9 * word.width * word.height;
  });
}

}  // namespace

// A name decided for every occurrence is hidden wherever it stands: its surname in the reference
// line of every page, where it was read as a place the reviewer left visible too, and inside a
// link as a piece of its own, with the whole link. The particles stay ordinary words, and so does
// a link that runs the surname and its particles into one piece, where the review shows no finding.
// One box decided alone spreads nowhere.
TEST(DecidedPages, ADecidedNameIsHiddenOnEveryPageItStandsOn) {
  const Letter l = letter();
  struct Case {
    const char* what;
    DecisionOrigin origin;
    bool spread;
  };
  for (const auto& c : {Case{"the value decided", DecisionOrigin::value, true},
                        Case{"one box decided alone", DecisionOrigin::reviewer, false}}) {
    SCOPED_TRACE(c.what);
    const auto reviewed =
        ReviewedDocument::decided(3, handedOver(l.pages, {{l.name.id().toString(), Hidden{c.origin, "A1", {}, {}}}}));
    ASSERT_EQ(reviewed.units.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
      SCOPED_TRACE(i);
      const auto& regions = reviewed.units[i].approvals;
      const auto& words = l.pages[i].textLayer;
      EXPECT_EQ(hides(regions, boundsOf(words, "Berg")), c.spread);
      EXPECT_FALSE(hides(regions, boundsOf(words, "www.vanderberg-advies.nl")));
      EXPECT_EQ(hides(regions, boundsOf(words, "www.berg-advies.nl")), c.spread);
      // With the surname, its particles are; alone, they are ordinary words.
      EXPECT_EQ(hides(regions, boundsOf(words, "der")), c.spread);
      for (const auto& w : words)
        if (w.bounds.y > 0.25 && (w.text == "van" || w.text == "owners")) {
          EXPECT_FALSE(hides(regions, w.bounds)) << w.text;
        }
      for (const auto& r : regions) {
        EXPECT_EQ(r.reasonCode, "A1");
        if (r.id != l.name.id().toString()) {
          EXPECT_EQ(r.source, RegionSource::propagated);
          EXPECT_EQ(r.decidedBy, c.origin);
        }
      }
    }
    EXPECT_EQ(reviewed.units[0].approvals.front().id, l.name.id().toString());
  }
}

// The values a name decides are the name, each of its capitalised words and its surname with
// the particles: "van" and "der" alone are words of the text, which a check must never take for
// the name.
TEST(DecidedPages, ParticlesOfANameAreNoValueOfTheirOwn) {
  const auto name = finding(PIICategory::personalName, "J.P. van der Berg", {0.1, 0.1, 0.3, 0.02});
  const ApprovedRegion region(name.id().toString(), "personal_name", name.bounds(), std::nullopt,
                              RegionSource::detector, std::nullopt, DecisionOrigin::value, name.matchedText());
  std::vector<std::string> keys;
  std::vector<bool> surnames;
  for (const auto& v : DocumentPipeline::decidedValues({region}, {name})) {
    keys.push_back(v.key);
    surnames.push_back(v.surnameWithParticles);
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"jpvanderberg", "berg", "vanderberg"}));
  EXPECT_EQ(surnames, (std::vector<bool>{false, false, true}));
  // Spelled small throughout, a name has no capitals to tell its particles by: every word counts.
  const auto small = finding(PIICategory::personalName, "maria van dijk", {0.1, 0.1, 0.3, 0.02});
  keys.clear();
  const ApprovedRegion smallRegion(small.id().toString(), "personal_name", small.bounds(), std::nullopt,
                                   RegionSource::detector, std::nullopt, DecisionOrigin::value, small.matchedText());
  for (const auto& v : DocumentPipeline::decidedValues({smallRegion}, {small})) keys.push_back(v.key);
  EXPECT_EQ(keys, (std::vector<std::string>{"mariavandijk", "maria", "van", "dijk"}));
}

// People of one kind decided with placeholders of their own: an occurrence spread from one of them
// takes that person's placeholder, never the first of the kind's, however it is spelled (the
// surname with its particles, beside a misread word, a surname too short to be a value of its
// own). One that holds two people's names cannot be told and is hidden without a placeholder,
// which could name the wrong one. A link or an e-mail address that holds a name is hidden whole as
// what it is, never under a person's placeholder.
TEST(DecidedPages, ASpreadOccurrenceTakesThePlaceholderOfThePersonItRepeats) {
  struct Case {
    const char* what;
    std::vector<std::string> words;  // the second page's line
    std::string word;                // a word of it
    std::optional<std::string> placeholder;
  };
  const std::vector<Case> cases{
      {"the surname with its particles", {"Mr", "de", "Vries", "wrote"}, "Vries", "(PERSON-2)"},
      {"a given name beside a misread surname", {"Jan", "de", "Vrles", "wrote"}, "Jan", "(PERSON-2)"},
      {"the other person", {"Mr", "Bakker", "wrote"}, "Bakker", "(PERSON-1)"},
      {"a surname of two letters alone", {"Mr", "Do", "wrote"}, "Do", "(PERSON-3)"},
      {"a surname of two letters with a comma", {"wrote", "Do,", "today"}, "Do,", "(PERSON-3)"},
      {"an address of both people's names",
       {"Mail", "jan.bakker@example.nl", "today"},
       "jan.bakker@example.nl",
       std::nullopt},
      {"a firm's link with the surname",
       {"See", "www.bakker-advies.nl", "today"},
       "www.bakker-advies.nl",
       std::nullopt},
      {"an address with the surname",
       {"Mail", "info@bakker-advies.nl", "today"},
       "info@bakker-advies.nl",
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<UnitAnalysis> pages(2);
    pages[0].index = 0;
    pages[1].index = 1;
    pages[0].textLayer = line({"Dear", "Piet", "Bakker", "and", "Jan", "de", "Vries,", "Thi", "Linh", "Do"}, 0.1);
    const auto& words = pages[0].textLayer;
    const auto piet =
        finding(PIICategory::personalName, "Piet Bakker", boundsOf(words, "Piet").united(boundsOf(words, "Bakker")));
    const auto jan =
        finding(PIICategory::personalName, "Jan de Vries", boundsOf(words, "Jan").united(boundsOf(words, "Vries,")));
    const auto linh =
        finding(PIICategory::personalName, "Thi Linh Do", boundsOf(words, "Thi").united(boundsOf(words, "Do")));
    // The first of the kind is another person's.
    pages[0].detections = {piet, jan, linh};
    pages[1].textLayer = line(c.words, 0.3);
    const auto reviewed = ReviewedDocument::decided(
        2, handedOver(pages, {{piet.id().toString(), Hidden{DecisionOrigin::value, {}, "(PERSON-1)", {}}},
                              {jan.id().toString(), Hidden{DecisionOrigin::value, {}, "(PERSON-2)", {}}},
                              {linh.id().toString(), Hidden{DecisionOrigin::value, {}, "(PERSON-3)", {}}}}));
    const Rect word = boundsOf(pages[1].textLayer, c.word);
    const auto& regions = reviewed.units[1].approvals;
    EXPECT_TRUE(hides(regions, word));
    for (const auto& r : regions)
      if (r.bounds.intersection(word)) {
        EXPECT_EQ(r.placeholder, c.placeholder) << r.value.value_or("");
        if (DocumentAnalyser::addressKind(c.word)) {
          EXPECT_NE(r.category, "personal_name") << r.value.value_or("");
        }
      }
  }
}

// A decided value read on a page fails that page where it was read: the failure names the place
// on the page and the value's kind, never the region that decided it, which lies on another page.
TEST(DecidedPages, AValueReadOutsideTheBoxesIsNamedByWhereItWasRead) {
  using W = VerificationPass::Recognised;
  const std::vector<VerificationPass::DecidedValue> values{
      {"berg", "REGION-ON-PAGE-2", "personal_name", true},
      {"jpvanderberg", "REGION-ON-PAGE-2", "personal_name", true},
      {"vanderberg", "REGION-ON-PAGE-2", "personal_name", false, true}};
  const Rect mr{0.1, 0.05, 0.03, 0.02}, jp{0.14, 0.05, 0.04, 0.02}, van{0.19, 0.05, 0.03, 0.02},
      der{0.23, 0.05, 0.03, 0.02}, berg{0.27, 0.05, 0.04, 0.02};
  struct Case {
    const char* what;
    std::vector<W> words;
    std::vector<FailedRegionRef> failed;
  };
  const auto at = [](const Rect& r) { return std::vector<double>{r.x, r.y, r.width, r.height}; };
  const std::vector<Case> cases{
      {"ordinary words", {{"The", mr}, {"van", van}, {"der", der}, {"owners", berg}}, {}},
      {"the surname", {{"Mr", mr}, {"Berg", berg}}, {{"", "personal_name", at(berg)}}},
      {"the whole name",
       {{"J.P.", jp}, {"van", van}, {"der", der}, {"Berg", berg}},
       {{"", "personal_name", at(berg)},
        {"", "personal_name", at(jp.united(berg))},
        {"", "personal_name", at(van.united(berg))}}},
      // Run into one word, the surname and its particles are the name; as one piece of a longer
      // word they are not, but the surname alone as a piece of its own is, and so is the whole
      // name run into one.
      {"the surname and particles as a word", {{"Mr", mr}, {"Vanderberg", berg}}, {{"", "personal_name", at(berg)}}},
      {"the surname and particles in a link", {{"at", mr}, {"www.vanderberg-advies.nl", berg}}, {}},
      {"the surname in a link", {{"at", mr}, {"www.berg-advies.nl", berg}}, {{"", "personal_name", at(berg)}}},
      {"the whole name in a link", {{"at", mr}, {"www.jpvanderberg.nl", berg}}, {{"", "personal_name", at(berg)}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto failed = VerificationPass::valuesReadOn(c.words, values, {});
    ASSERT_EQ(failed.size(), c.failed.size());
    for (std::size_t i = 0; i < failed.size(); ++i) {
      EXPECT_EQ(failed[i].regionID, "");
      EXPECT_EQ(failed[i].category, c.failed[i].category);
      ASSERT_EQ(failed[i].bounds.size(), 4u);
      for (std::size_t k = 0; k < 4; ++k) EXPECT_NEAR(failed[i].bounds[k], c.failed[i].bounds[k], 1e-9);
    }
  }
}

// The same decisions on the same pages give the unattended run and a review's export the same
// boxes and the same checks: both hand decisions to one builder.
TEST(DecidedPages, TheUnattendedRunAndAReviewGetTheSamePagesFromTheSameDecisions) {
  const Letter l = letter();
  const ReviewRules rules(
      {{"personal_name", ReviewRules::Action::redact}, {"location_name", ReviewRules::Action::leave}}, {}, {});
  const LoadedDocument document;
  const auto unattended = DocumentPipeline::unattendedUnits(document, l.pages, nullptr, rules, "A1", std::nullopt);
  // What a review hands over after deciding the name by its rule and leaving the place visible.
  const auto reviewed = ReviewedDocument::decided(
      3, handedOver(l.pages, {{l.name.id().toString(), Hidden{DecisionOrigin::categoryRule, "A1", {}, {}}}}));
  const auto fromReview = productionUnits(reviewed, nullptr);

  // Spread boxes get fresh ids on every run: boxes are compared by everything else.
  using Box = std::tuple<std::string, double, double, double, double, std::optional<std::string>, RegionSource,
                         std::optional<DecisionOrigin>, std::optional<std::string>>;
  const auto boxes = [](const DocumentPipeline::Unit& u) {
    std::vector<Box> out;
    for (const auto& r : u.approvals)
      out.emplace_back(r.category, r.bounds.x, r.bounds.y, r.bounds.width, r.bounds.height, r.reasonCode, r.source,
                       r.decidedBy, r.value);
    std::sort(out.begin(), out.end());
    return out;
  };
  const auto checks = [](const DocumentPipeline::Unit& u) {
    std::vector<std::tuple<std::string, std::string, bool>> out;
    for (const auto& v : u.decidedValues) out.emplace_back(v.key, v.category, v.capitalised);
    std::sort(out.begin(), out.end());
    return out;
  };
  ASSERT_EQ(unattended.size(), 3u);
  ASSERT_EQ(fromReview.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_FALSE(unattended[i].approvals.empty());
    EXPECT_EQ(boxes(unattended[i]), boxes(fromReview[i]));
    EXPECT_EQ(checks(unattended[i]), checks(fromReview[i]));
    EXPECT_EQ(unattended[i].words, fromReview[i].words);
    EXPECT_EQ(unattended[i].detectionCounts, fromReview[i].detectionCounts);
    EXPECT_EQ(unattended[i].rejectedCount, fromReview[i].rejectedCount);
  }
}

}  // namespace decided_pages_tests
