#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <atomic>
#include <cstdlib>

#include "../../Common/Model/TestSupport.h"

using namespace calverin::app;
using namespace calverin::app::testing;
using calverin::detect::PIICategory;

namespace {

std::vector<std::vector<std::string>> threePages() {
  return {{"Dear Ann, write to ann.lee@example.org today."},
          {"Copy to bob.stone@example.net please."},
          {"Nothing here but ann.lee@example.org again."}};
}

std::vector<std::pair<PageID, calverin::kit::PageReviewState>> states(const ReviewModel& model) {
  std::vector<std::pair<PageID, calverin::kit::PageReviewState>> out;
  for (const auto& unit : model.units()) {
    auto state = unit->state();
    out.emplace_back(unit->id(), state);
  }
  return out;
}

// Decisions by page and box position, which survive a fresh analysis (ids do not).
std::vector<std::vector<std::pair<calverin::detect::Rect, Decision>>> decisionsByBox(const ReviewModel& model) {
  std::vector<std::vector<std::pair<calverin::detect::Rect, Decision>>> out;
  for (const auto& unit : model.units()) {
    auto& page = out.emplace_back();
    for (const auto& d : unit->detections()) page.emplace_back(d.bounds(), unit->decision(d.id()));
  }
  return out;
}

}  // namespace

TEST(Loading, ThreePagesDecideUndoRedoAutosaveCloseReopenRestore) {
  QTemporaryDir dir;
  LoadHarness h(dir.path());
  const auto url = writeFile(dir.path(), "three.pdf", makePdf(threePages()));

  std::vector<Phase> phases;
  QObject::connect(h.model.get(), &ReviewModel::phaseChanged, [&] { phases.push_back(h.model->phase()); });
  ASSERT_TRUE(h.openAndWait(url));
  ASSERT_EQ(h.model->phase(), Phase::reviewing()) << h.model->phase().message;
  EXPECT_EQ(phases, (std::vector<Phase>{Phase::analysing(0, 3), Phase::analysing(1, 3), Phase::analysing(2, 3),
                                        Phase::analysing(3, 3), Phase::reviewing()}));
  ASSERT_EQ(h.model->units().size(), 3u);
  EXPECT_EQ(h.model->documentName(), "three.pdf");
  EXPECT_TRUE(h.model->readingThumbnails().empty());
  EXPECT_FALSE(h.model->isAnalysing());
  ASSERT_FALSE(h.announcer.said.isEmpty());
  EXPECT_TRUE(h.announcer.said.back().startsWith("three.pdf. "));

  // Every page has its e-mail address from the text layer.
  std::vector<calverin::platform::Uuid> emails;
  for (const auto& unit : h.model->units()) {
    for (const auto& d : unit->detections())
      if (d.category() == PIICategory::emailAddress) emails.push_back(d.id());
  }
  ASSERT_GE(emails.size(), 3u);

  h.model->decide(emails[0], Decision::approved);
  h.clock.runPosted();
  h.model->decide(emails[1], Decision::rejected);
  h.clock.runPosted();
  const auto decided = states(*h.model);
  h.undo->undo();
  EXPECT_EQ(h.model->unit(emails[1])->decision(emails[1]), Decision::undecided);
  h.undo->redo();
  EXPECT_EQ(states(*h.model), decided);

  // The autosave comes two seconds after the last change.
  const auto record = dir.path() + "/support/Documents";
  h.clock.advance(std::chrono::milliseconds(1900));
  EXPECT_TRUE(QDir(record).entryList(QDir::Files).isEmpty());
  h.clock.advance(std::chrono::milliseconds(200));
  EXPECT_EQ(QDir(record).entryList(QDir::Files).size(), 1);

  const auto before = decisionsByBox(*h.model);
  h.model->closeDocument();
  EXPECT_EQ(h.model->phase(), Phase::empty());
  EXPECT_TRUE(h.model->units().empty());
  EXPECT_FALSE(h.model->documentURL().has_value());

  // The same bytes under another name are the same document.
  const auto again = writeFile(dir.path(), "renamed.pdf", makePdf(threePages()));
  ASSERT_TRUE(h.openAndWait(again));
  ASSERT_TRUE(h.model->resumeOffer().has_value());
  EXPECT_NE(decisionsByBox(*h.model), before);
  // A page looked at before restoring stays viewed, though the saved review had not seen it.
  h.model->noteVisiblePage({{1, 1.0}}, 1, false);
  h.clock.advance(std::chrono::milliseconds(1100));
  ASSERT_TRUE(h.model->units()[1]->viewed());
  h.model->restoreResumeSnapshot();
  EXPECT_TRUE(h.model->units()[1]->viewed());
  EXPECT_TRUE(h.model->viewedPages().viewed.contains(1));
  EXPECT_EQ(decisionsByBox(*h.model), before);
  EXPECT_FALSE(h.model->resumeOffer().has_value());
  EXPECT_TRUE(h.model->history().empty());
  EXPECT_EQ(h.announcer.said.back(), "Earlier review restored.");
}

TEST(Loading, ASecondOpenDuringAnalysisWins) {
  QTemporaryDir dir;
  LoadHarness h(dir.path());
  const auto first = writeFile(dir.path(), "first.pdf", makePdf(threePages()));
  const auto second = writeFile(dir.path(), "second.pdf", makePdf({{"Only page: carl@example.com"}}));
  bool firstCurrent = true;
  h.model->open(first, std::nullopt, [&](bool current) { firstCurrent = current; });
  // Let the first load get into its pages.
  ASSERT_TRUE(h.clock.runUntil([&] { return h.model->phase().is(Phase::Kind::analysing); }));
  h.model->open(second);
  ASSERT_TRUE(h.waitForLoad());
  EXPECT_FALSE(firstCurrent);
  EXPECT_EQ(h.model->phase(), Phase::reviewing());
  EXPECT_EQ(h.model->documentName(), "second.pdf");
  EXPECT_EQ(h.model->units().size(), 1u);
  EXPECT_FALSE(h.model->isAnalysing());
}

TEST(Loading, TheReviewBeginsWithEveryPageAndWhatIsWorkedOutFromThem) {
  QTemporaryDir dir;
  LoadHarness h(dir.path());
  const auto url = writeFile(dir.path(), "three.pdf", makePdf(threePages()));
  // The pages are built away from the main thread after the last one is read: none is shown
  // while the phase still says reading, and the review starts with all of them and their values.
  std::vector<std::size_t> pagesWhileReading;
  std::optional<std::size_t> pagesAtReview;
  std::vector<ValueGroup> groupsAtReview;
  SecondLook lookAtReview;
  QObject::connect(h.model.get(), &ReviewModel::phaseChanged, [&] {
    if (h.model->phase().is(Phase::Kind::analysing)) pagesWhileReading.push_back(h.model->units().size());
    if (!h.model->phase().is(Phase::Kind::reviewing)) return;
    pagesAtReview = h.model->units().size();
    groupsAtReview = h.model->valueGroups();
    lookAtReview = h.model->secondLook();
  });
  ASSERT_TRUE(h.openAndWait(url));
  ASSERT_EQ(h.model->phase(), Phase::reviewing()) << h.model->phase().message;
  EXPECT_EQ(pagesWhileReading, (std::vector<std::size_t>{0, 0, 0, 0}));
  EXPECT_EQ(pagesAtReview, 3u);
  const auto ann = std::find_if(groupsAtReview.begin(), groupsAtReview.end(),
                                [](const ValueGroup& g) { return g.label == "ann.lee@example.org"; });
  ASSERT_NE(ann, groupsAtReview.end());
  EXPECT_EQ(ann->pages, 2);
  EXPECT_EQ(groupsAtReview, h.model->valueGroups());
  // Worked out beside the pages, it matches what the model works out itself.
  EXPECT_EQ(lookAtReview.otherScriptPages, h.model->pagesInOtherScripts());
  h.model->updateSecondLook();
  EXPECT_EQ(lookAtReview, h.model->secondLook());
  for (const auto& unit : h.model->units()) EXPECT_FALSE(unit->thumbnail().empty());
}

TEST(Loading, ASecondOpenWhileTheFirstBuildsItsPagesGetsNoneOfThem) {
  QTemporaryDir dir;
  LoadHarness h(dir.path());
  const auto first = writeFile(dir.path(), "first.pdf", makePdf(threePages()));
  const auto second = writeFile(dir.path(), "second.pdf", makePdf({{"Only page: carl@example.com"}}));
  std::optional<bool> firstCurrent;
  std::vector<std::size_t> pagesReviewed;
  QObject::connect(h.model.get(), &ReviewModel::phaseChanged, [&] {
    if (h.model->phase().is(Phase::Kind::reviewing)) pagesReviewed.push_back(h.model->units().size());
  });
  bool opened = false;
  QObject::connect(h.model.get(), &ReviewModel::readingThumbnailsChanged, [&] {
    if (opened || h.model->documentName() != "first.pdf" || h.model->readingThumbnails().size() != 3) return;
    opened = true;
    // Queued behind this last page, so it runs once the first load's pages are being built and
    // before they come back.
    h.clock.post([&] { h.model->open(second); });
  });
  h.model->open(first, std::nullopt, [&](bool current) { firstCurrent = current; });
  ASSERT_TRUE(h.clock.runUntil([&] { return firstCurrent.has_value() && !h.model->isAnalysing(); }));
  ASSERT_TRUE(h.waitForLoad());
  ASSERT_TRUE(opened);
  EXPECT_FALSE(*firstCurrent);
  EXPECT_EQ(pagesReviewed, std::vector<std::size_t>{1});
  EXPECT_EQ(h.model->phase(), Phase::reviewing()) << h.model->phase().message;
  EXPECT_EQ(h.model->documentName(), "second.pdf");
  ASSERT_EQ(h.model->units().size(), 1u);
  std::vector<std::string> found;
  for (const auto& d : h.model->units().front()->detections())
    if (d.matchedText()) found.push_back(*d.matchedText());
  EXPECT_NE(std::find(found.begin(), found.end(), "carl@example.com"), found.end());
  for (const auto& group : h.model->valueGroups()) {
    EXPECT_NE(group.label, "ann.lee@example.org");
    EXPECT_NE(group.label, "bob.stone@example.net");
  }
}

// Reading a long document must not keep its pages out of sight: the first page read is drawn at
// full size while later pages are still read, another page read can be chosen meanwhile (pages not
// read yet cannot), and the review opens on the chosen page with its picture already drawn.
TEST(Loading, PagesReadSoFarAreShownWhileTheRestIsRead) {
  QTemporaryDir dir;
  LoadHarness h(dir.path());
  const auto url = writeFile(dir.path(), "three.pdf", makePdf(threePages()));
  std::vector<std::int64_t> chosenWhileReading;
  QObject::connect(h.model.get(), &ReviewModel::readingThumbnailsChanged, [&] {
    const auto read = static_cast<std::int64_t>(h.model->readingThumbnails().size());
    if (read == 0) return;
    // One page past those read is refused; the second page is chosen as soon as it is read.
    h.model->showReadingPage(read);
    EXPECT_NE(h.model->readingPage(), std::optional<std::int64_t>(read));
    if (read == 2) {
      h.model->showReadingPage(1);
      chosenWhileReading.push_back(h.model->readingPage().value_or(-1));
    }
  });
  h.model->open(url);
  ASSERT_TRUE(h.clock.runUntil([&] { return h.model->readingPageImage() || !h.model->isAnalysing(); }));
  ASSERT_TRUE(h.model->phase().is(Phase::Kind::analysing)) << "the first page shows before the reading ends";
  EXPECT_EQ(h.model->readingPage(), std::optional<std::int64_t>(0));
  EXPECT_GT(h.model->readingPageImage()->height(), calverin::kit::DocumentAnalyser::thumbnailMaximumDimension)
      << "drawn at full size, not the thumbnail";

  ASSERT_TRUE(h.clock.runUntil([&] { return h.model->readingPage() == 1 && h.model->readingPageImage(); }));
  EXPECT_TRUE(h.model->phase().is(Phase::Kind::analysing));
  EXPECT_EQ(chosenWhileReading, std::vector<std::int64_t>{1});

  ASSERT_TRUE(h.waitForLoad());
  ASSERT_EQ(h.model->phase(), Phase::reviewing()) << h.model->phase().message;
  EXPECT_EQ(h.model->currentIndex(), 1) << "the review opens on the page being read";
  EXPECT_NE(h.model->cachedRaster(*h.model->units()[1]), nullptr);
  EXPECT_FALSE(h.model->readingPage());
  EXPECT_FALSE(h.model->readingPageImage());
  h.model->showReadingPage(0);
  EXPECT_FALSE(h.model->readingPage()) << "nothing is chosen once the reading has ended";
}

// With two recognition slots two pages are read at once, and the review still gets them in page
// order with every page's own findings.
TEST(Loading, PagesAreReadSideBySideAsTheSlotsAllow) {
  QTemporaryDir dir;
  LoadHarness h(dir.path(), nullptr, false, 2);
  const auto url = writeFile(dir.path(), "three.pdf", makePdf(threePages()));
  std::atomic<int> inside{0}, most{0};
  h.reader->beforeRead = [&] {
    const int now = ++inside;
    most = std::max(most.load(), now);
    // Each read waits a little for a second one to come in beside it.
    for (int i = 0; i < 300 && most.load() < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    --inside;
  };
  ASSERT_TRUE(h.openAndWait(url));
  ASSERT_EQ(h.model->phase(), Phase::reviewing()) << h.model->phase().message;
  EXPECT_EQ(most.load(), 2);
  ASSERT_EQ(h.model->units().size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(h.model->units()[i]->index(), static_cast<std::int64_t>(i));
}

// Pages read side by side: a document closed while one of them is still read is done only when
// that page is back, so no reading outlives the load (and the model) that asked for it.
TEST(Loading, ClosingWhileAPageIsReadEndsWhenThePageIsBack) {
  QTemporaryDir dir;
  LoadHarness h(dir.path(), nullptr, false, 2);
  const auto url = writeFile(dir.path(), "three.pdf", makePdf(threePages()));
  // The n-th read waits until n reads are let go.
  std::atomic<int> reading{0}, released{0};
  h.reader->beforeRead = [&] {
    const int ticket = ++reading;
    for (int i = 0; i < 2000 && released.load() < ticket; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  };
  h.model->open(url);
  // The reads post nothing while they wait, so they are waited for here.
  for (int i = 0; i < 2000 && reading.load() < 2; ++i) {
    h.clock.runPosted();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(reading.load(), 2) << "two pages are read at once";
  h.model->closeDocument();
  h.clock.runPosted();
  EXPECT_EQ(h.model->phase(), Phase::empty()) << "closed at once for the person";

  released = 1;  // one page comes back, the other is still being read
  EXPECT_FALSE(h.clock.runUntil([&] { return !h.model->isAnalysing(); }, std::chrono::seconds(1)))
      << "the load ended while a page was still being read";

  released = 2;
  ASSERT_TRUE(h.clock.runUntil([&] { return !h.model->isAnalysing(); }));
  EXPECT_EQ(h.model->phase(), Phase::empty());
  EXPECT_TRUE(h.model->units().empty());
  EXPECT_FALSE(h.model->document());
  EXPECT_EQ(reading.load(), 2) << "no page is read after the close";
}

TEST(Loading, ClosingDuringAnalysisEmptiesTheModel) {
  QTemporaryDir dir;
  LoadHarness h(dir.path());
  const auto url = writeFile(dir.path(), "three.pdf", makePdf(threePages()));
  h.model->open(url);
  ASSERT_TRUE(h.clock.runUntil([&] { return h.model->phase().is(Phase::Kind::analysing); }));
  h.model->closeDocument();
  ASSERT_TRUE(h.clock.runUntil([&] { return !h.model->isAnalysing(); }));
  h.clock.runPosted();
  EXPECT_EQ(h.model->phase(), Phase::empty());
  EXPECT_TRUE(h.model->units().empty());
  EXPECT_FALSE(h.model->document());
}

TEST(Loading, RefusedFilesEndFailedWithTheirSentenceAndWriteNothing) {
  QTemporaryDir dir;
  LoadHarness h(dir.path());
  // A document is open: a refused file must leave its pages alone.
  ASSERT_TRUE(h.openAndWait(writeFile(dir.path(), "open.pdf", makePdf({{"x@example.org"}}))));
  ASSERT_EQ(h.model->units().size(), 1u);

  auto broken = makePdf(threePages());
  broken.resize(broken.size() / 3);
  const QString docx = dir.path() + "/letter.docx";
  {
    QFile zip(docx);
    ASSERT_TRUE(zip.open(QIODevice::WriteOnly));
    zip.write("PK\x03\x04 not really a word file");
  }
  QFile::copy(docx, dir.path() + "/letter-renamed.pdf");
  struct Case {
    QUrl url;
    std::string expectedStart;
  };
  std::vector<Case> cases{
      {writeFile(dir.path(), "damaged.pdf", broken), "That file could not be read as a document."},
      {QUrl::fromLocalFile(docx), "\u201cletter.docx\u201d is an office document."},
      {QUrl::fromLocalFile(dir.path() + "/letter-renamed.pdf"), "That file could not be read as a document."},
  };
  // An encrypted copy made by qpdf, when it is installed.
  const auto plain = writeFile(dir.path(), "plain.pdf", makePdf(threePages()));
  const QString locked = dir.path() + "/locked.pdf";
  const std::string command = "qpdf --encrypt user owner 256 -- '" + plain.toLocalFile().toStdString() + "' '" +
                              locked.toStdString() + "' 2>/dev/null";
  if (std::system(command.c_str()) == 0)
    cases.push_back({QUrl::fromLocalFile(locked), "This document is password-protected"});
  else
    ADD_FAILURE() << "qpdf is needed for the encrypted case";
  for (const auto& c : cases) {
    const auto before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    ASSERT_TRUE(h.openAndWait(c.url));
    EXPECT_TRUE(h.model->phase().is(Phase::Kind::failed)) << c.url.toString().toStdString();
    EXPECT_EQ(h.model->phase().message.rfind(c.expectedStart, 0), 0u) << h.model->phase().message;
    EXPECT_FALSE(h.model->isAnalysing());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
  }
}
