/*
 * Runs DocumentSession over a fake two-page input and checks what it hands back and how it guards
 * the input. The fake counts entries and exits, so parallel calls that reach it at the same time
 * leave a trace the test can read afterwards. The second test covers a session that holds no
 * document and one whose document has no text layer.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>

#include "calverin/detect/Models/Rect.h"
#include "calverin/kit/Review/AnalysisInput.h"
#include "calverin/kit/Review/DocumentSession.h"

namespace document_session_tests {

using namespace calverin::kit;
using calverin::platform::Image;

namespace {

struct Word {
  std::string text;
  calverin::detect::Rect bounds;
};

// A loaded input with two pages; counts how many calls overlap.
struct FakeDocument {
  // When set, words() returns an empty list for every index, negative ones included, because this
  // check comes before the throw.
  bool images = false;
  mutable std::atomic<int> inside{0};
  mutable std::atomic<int> overlapped{0};

  std::pair<Image, double> image(std::int64_t index) const {
    Guard guard(*this);
    if (index < 0 || index >= 2) throw std::out_of_range("no such unit");
    Image page(4, 3, Image::Format::rgbx8);
    page.fill(static_cast<std::uint8_t>(index * 100), 0, 0);
    return {std::move(page), 300.0};
  }
  std::vector<Word> words(std::int64_t index) const {
    Guard guard(*this);
    if (images || index >= 2) return {};
    if (index < 0) throw std::out_of_range("negative");
    return {{"Jane", {0.1, 0.1, 0.1, 0.02}}};
  }

  struct Guard {
    const FakeDocument& d;
    explicit Guard(const FakeDocument& doc) : d(doc) {
      // fetch_add returns the count before the increment, so a non-zero result means another call
      // was still inside when this one entered.
      if (d.inside.fetch_add(1) != 0) d.overlapped.fetch_add(1);
    }
    ~Guard() { d.inside.fetch_sub(1); }
  };
};

}  // namespace

TEST(DocumentSession, RendersAndReadsTextLayerOneAtATime) {
  auto document = std::make_shared<FakeDocument>();
  DocumentSession<FakeDocument> session({document});
  EXPECT_EQ(session.working().primary, document);
  auto [raster, dpi] = session.render(1);
  EXPECT_EQ(dpi, 300.0);
  // Page 1 is filled with 1 * 100 in its first channel, so 100 here shows that the index reached
  // the input unchanged.
  EXPECT_EQ(raster.row(0)[0], 100);
  EXPECT_THROW((void)session.render(5), std::out_of_range);  // the loader's own error passes through
  EXPECT_EQ(session.textLayer(0).size(), 1u);
  EXPECT_TRUE(session.textLayer(9).empty());
  // The fake throws out_of_range for a negative index. textLayer answers with no words, whereas
  // render lets the same kind of error through.
  EXPECT_TRUE(session.textLayer(-1).empty());

  std::vector<std::future<void>> calls;
  // Even i reads the text of page 0 and odd i renders page 1, so both kinds of call compete for
  // the one input.
  for (int i = 0; i < 16; ++i)
    calls.push_back(std::async(std::launch::async, [&, i] {
      if (i % 2)
        (void)session.render(i % 2);
      else
        (void)session.textLayer(0);
    }));
  // get() waits for the call and rethrows its exception, so the overlap count is read only after
  // all sixteen have ended.
  for (auto& c : calls) c.get();
  EXPECT_EQ(document->overlapped.load(), 0);

  // The review load's digests of what was analysed.
  const auto digest = RasterDigest::digest(raster);
  const auto words = TextLayerDigest::digest(session.textLayer(0));
  ASSERT_TRUE(digest && words);
  const AnalysisInput input{*digest, *words, AnalysisInput::noUserText()};
  EXPECT_EQ(input, (AnalysisInput{*digest, *words, AnalysisInput::noUserText()}));
}

TEST(DocumentSession, WithoutADocument) {
  DocumentSession<FakeDocument> session({});
  try {
    (void)session.render(0);
    FAIL() << "rendered without a document";
  } catch (const WorkingDocumentError& e) {
    EXPECT_EQ(e.kind(), WorkingDocumentError::Kind::unknownPage);
  }
  EXPECT_TRUE(session.textLayer(0).empty());
  auto images = std::make_shared<FakeDocument>();
  images->images = true;
  EXPECT_TRUE(DocumentSession<FakeDocument>({images}).textLayer(0).empty());
}

}  // namespace document_session_tests
