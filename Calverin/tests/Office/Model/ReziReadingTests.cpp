// A file's text and suggestions: one reading at a time, read with the review window's profile,
// and the model's undo steps leaving a replaced undo manager.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>

#include "../../Common/Model/SpinUntil.h"
#include "Office/Model/ReziModel.h"
#include "TempFolder.h"

namespace {

namespace fs = std::filesystem;
using calverin::app::ReziModel;
using calverin::platform::testing::TempFolder;

using calverin::app::testing::spinUntil;

// The shell sees path and text between single quotes, so neither may hold an apostrophe. The
// ASSERT leaves just this helper on failure; its caller carries on, and the missing file shows up
// later.
void makeLetter(const fs::path& file, const std::string& text) {
  const std::string command =
      "/usr/bin/python3 -c \"import docx,sys; d=docx.Document(); d.add_paragraph(sys.argv[2]); "
      "d.save(sys.argv[1])\" '" +
      file.string() + "' '" + text + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
}

class ReviewRouter : public ReziModel::Router {
public:
  // Left empty, this makes reviewConfiguration() return nullopt, so a test that wants a profile
  // must fill it in before the model asks.
  std::optional<calverin::detect::EngineConfiguration> configuration;
  void openInReview(const std::vector<fs::path>&) override {}
  std::optional<calverin::detect::EngineConfiguration> reviewConfiguration() const override { return configuration; }
};

bool offers(const std::vector<duzadezi::Suggestions::Suggestion>& list, const std::string& type) {
  return std::any_of(list.begin(), list.end(), [&](const auto& s) { return s.type == type; });
}

class ReziReading : public ::testing::Test {
protected:
  TempFolder dir;
  ReviewRouter router;
  std::unique_ptr<ReziModel> model = std::make_unique<ReziModel>();

  // Writes one document per text and adds them in one call. The ids are read from the model's
  // whole item list, so a second call in the same test would return the earlier files' ids as
  // well.
  std::vector<ReziModel::Id> add(const std::vector<std::string>& texts) {
    std::vector<fs::path> files;
    for (std::size_t i = 0; i < texts.size(); ++i) {
      files.push_back(dir / ("letter-" + std::to_string(i) + ".docx"));
      makeLetter(files.back(), texts[i]);
    }
    bool done = false;
    model->addFiles(files, [&] { done = true; });
    EXPECT_TRUE(spinUntil([&] { return done; }));
    std::vector<ReziModel::Id> ids;
    for (const auto& item : model->items()) ids.push_back(item.id);
    return ids;
  }
  void suggest(const ReziModel::Id& id) {
    bool done = false;
    model->suggestValues(id, [&] { done = true; });
    ASSERT_TRUE(spinUntil([&] { return done; }));
  }
};

TEST_F(ReziReading, ShowingAnotherFileStopsTheFirstReadingAndAShownFileIsReadAgain) {
  const auto ids = add({"Write to anna@example.org.", "Write to bert@example.org."});
  ASSERT_EQ(ids.size(), 2u);
  int endedA = 0, endedB = 0;
  // Both readings are requested with no wait between them. Each callback has to run exactly once,
  // including that of the reading that was cut short, or a caller waiting for it would hang.
  model->suggestValues(ids[0], [&] { ++endedA; });
  model->suggestValues(ids[1], [&] { ++endedB; });
  ASSERT_TRUE(spinUntil([&] { return endedA == 1 && endedB == 1; }));
  EXPECT_TRUE(model->suggestions(ids[0]).empty());
  EXPECT_TRUE(offers(model->suggestions(ids[1]), "EMAIL"));
  // The empty list of the first file must not count as a finished reading: asking again has to
  // read it properly.
  suggest(ids[0]);
  EXPECT_TRUE(offers(model->suggestions(ids[0]), "EMAIL"));
}

TEST_F(ReziReading, TheReviewWindowsProfileDecidesWhatIsSuggested) {
  // One sentence holds an address and a phone number, and just the address category is disabled.
  // PHONE being offered proves the text was read, so the missing EMAIL comes from the profile and
  // not from a failed reading.
  auto configuration = calverin::detect::EngineConfiguration::tier1Only();
  configuration.disabledCategories.insert(calverin::detect::PIICategory::emailAddress);
  router.configuration = configuration;
  model->setRouter(&router);
  const auto ids = add({"Write to anna@example.org or call +44 20 7946 0958."});
  suggest(ids.at(0));
  const auto offered = model->suggestions(ids[0]);
  EXPECT_FALSE(offers(offered, "EMAIL"));
  EXPECT_TRUE(offers(offered, "PHONE"));
  EXPECT_EQ(model->suggestedWith().count(ids[0]), 0u);  // no fuzzy tier, no model
}

TEST_F(ReziReading, AReplacedUndoManagerKeepsNoStepOfTheModel) {
  const auto ids = add({"Write to anna@example.org."});
  calverin::platform::UndoRegistry first, second;
  model->setUndoManager(&first);
  // This is a copy, so flipping keepTitle changes nothing in the model until setChoices is called.
  // The flip guarantees a real difference, and with it a step to record.
  auto choices = model->item(ids.at(0))->choices;
  choices.keepTitle = !choices.keepTitle;
  model->setChoices(ids[0], choices, "Document Title Choice");
  EXPECT_TRUE(first.canUndo());
  model->setUndoManager(&second);
  EXPECT_FALSE(first.canUndo());
  // Later steps go to the new manager under the same target.
  choices.keepTitle = !choices.keepTitle;
  model->setChoices(ids[0], choices, "Document Title Choice");
  EXPECT_TRUE(second.canUndo());
  // Passing null detaches the manager, which must also take the model's steps out of the one being
  // left.
  model->setUndoManager(nullptr);
  EXPECT_FALSE(second.canUndo());
}

}  // namespace
