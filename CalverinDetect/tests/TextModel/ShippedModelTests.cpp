#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>

#include <nlohmann/json.hpp>

#include "../PageReadingSupport.h"
#include "calverin/detect/Calibration/ModelCard.h"
#include "calverin/detect/TextModel/BytePairTokenizer.h"
#include "calverin/detect/Engine/MurkveilEngine.h"
#include "calverin/detect/TextModel/EntityModelStage.h"
#include "calverin/detect/TextModel/Student.h"
#include "calverin/detect/TextModel/TextModel.h"

using namespace calverin::detect;
using namespace calverin::detect::testing;
namespace fs = std::filesystem;

namespace {
const fs::path shipped = fs::path(CALVERIN_RESOURCES_DIR) / "TextModel";

// The shipped model as the stage's tests load it: once for the program, then only read. Loading it
// is checked above; each load under the sanitizers took seconds. It is let go when the tests end,
// inside main as each test's own copy was, not among the statics at exit.
std::mutex shippedModelMutex;
std::shared_ptr<const TextModel> shippedModelKept;

std::shared_ptr<const TextModel> shippedModel() {
  const std::lock_guard lock(shippedModelMutex);
  if (!shippedModelKept) shippedModelKept = TextModel::fromDirectory(shipped);
  return shippedModelKept;
}

class LetGoOfTheShippedModel : public ::testing::Environment {
public:
  void TearDown() override {
    const std::lock_guard lock(shippedModelMutex);
    shippedModelKept.reset();
  }
};
// GoogleTest owns and deletes the environment.
[[maybe_unused]] ::testing::Environment* const letGo = ::testing::AddGlobalTestEnvironment(new LetGoOfTheShippedModel);
}  // namespace

TEST(ShippedTextModel, TokenizerAgreesWithTheTrainingEncoder) {
  const auto tokenizer = BytePairTokenizer::fromFile(shipped / "tokenizer.json");
  std::ifstream in(shipped / "tokenizer-check.json");
  const auto expected = nlohmann::json::parse(in);
  ASSERT_GT(expected.size(), 100u);
  for (const auto& e : expected)
    EXPECT_EQ(tokenizer.encode(e["word"].get<std::string>()), e["ids"].get<std::vector<int32_t>>()) << e["word"];
}

TEST(ShippedTextModel, LoadsAndReadsAnUnlabelledSentence) {
  const auto model = TextModel::fromDirectory(shipped);
  EXPECT_EQ(model->record().kind, "student");
  // A smoke test of the shipped weights; their quality is measured by the benchmark (model card).
  const auto letter = model->network().read("Dear Anna de Vries,");
  bool whole = false;
  for (const auto& e : letter.entities)
    if (e.label == GLiNER::Label::person && e.range == TextRange{5, 18}) whole = true;
  EXPECT_TRUE(whole);
  const auto reading = model->network().read("She met Anna de Vries in Utrecht.");
  bool person = false, place = false;
  for (const auto& e : reading.entities) {
    if (e.label == GLiNER::Label::person && e.range.lower == 8) person = true;
    if (e.label == GLiNER::Label::location && e.range == TextRange{25, 32}) place = true;
  }
  EXPECT_TRUE(person);
  EXPECT_TRUE(place);
  EXPECT_TRUE(reading.unread.empty());
}

TEST(EntityModelStage, RunsTheInstalledModelOnce) {
  TextModel::Registration registration;
  int loads = 0;
  registration.registerLoader([&] {
    ++loads;
    return shippedModel();
  });
  const EntityModelStage stage(registration);
  const auto ocr = lines({"She met Anna de Vries in Utrecht.", "Date of birth: 1980-04-17"});
  const auto found = stage.detect(PageImage::blank(1, 1), ocr, EngineConfiguration::defaultConfiguration());
  (void)stage.detect(PageImage::blank(1, 1), ocr, EngineConfiguration::defaultConfiguration());
  EXPECT_EQ(loads, 1);
  bool name = false, birth = false;
  for (const auto& f : found) {
    if (f.category() == PIICategory::personalName && f.matchedText().value_or("").starts_with("Anna")) name = true;
    if (f.category() == PIICategory::dateOfBirth) birth = true;
  }
  EXPECT_TRUE(name);
  EXPECT_TRUE(birth);
  EXPECT_TRUE(stage.detect(PageImage::blank(1, 1), ocr, EngineConfiguration::tier1Only()).empty());
}

// With a model installed its names, places and organisations replace the tagger's; the entity
// detector still gives the dates of birth.
TEST(EntityModelStage, TheModelsNamesReplaceTheTaggers) {
  TextModel::Registration registration;
  registration.registerLoader([] { return shippedModel(); });
  const EntityModelStage stage(registration);
  const auto found =
      stage.detect(PageImage::blank(1, 1), lines({"She met Anna de Vries in Utrecht.", "Date of birth: 1980-04-17"}),
                   EngineConfiguration::defaultConfiguration());
  bool modelName = false, birth = false;
  for (const auto& f : found) {
    const bool named = f.category() == PIICategory::personalName || f.category() == PIICategory::locationName ||
                       f.category() == PIICategory::organisationName;
    if (named) {
      EXPECT_FALSE(f.detectorID().starts_with("EntityDetector.")) << f.detectorID();
      modelName = true;
    }
    if (f.detectorID() == "EntityDetector.date_of_birth") birth = true;
  }
  EXPECT_TRUE(modelName);
  EXPECT_TRUE(birth);
}

TEST(EntityModelStage, WithoutAModelStillFindsDatesOfBirth) {
  TextModel::Registration nothing;
  const EntityModelStage stage(nothing);
  const auto found =
      stage.detect(PageImage::blank(1, 1), lines({"geboren 17 mei 1980"}), EngineConfiguration::defaultConfiguration());
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].category(), PIICategory::dateOfBirth);
}

TEST(ModelCard, TheShippedCardLoads) {
  const auto card = ModelCard::loadBundled();
  ASSERT_TRUE(card);
  EXPECT_FALSE(card->stats.empty());
  EXPECT_FALSE(card->knownLimitations.empty());
}

// Statement lines: an account number after the name once made the model read the surname as the
// start of an address, so only the first name was found. The whole name must be one finding.
TEST(EntityModelStage, ReadsWholeNamesBesideAccountNumbers) {
  TextModel::Registration registration;
  registration.registerLoader([] { return shippedModel(); });
  const auto configuration = EngineConfiguration::defaultConfiguration();
  const MurkveilEngine engine(configuration, MurkveilEngine::defaultTier1Detectors(configuration),
                              std::make_shared<EntityModelStage>(registration));
  const std::vector<std::pair<std::string, std::string>> statements = {
      {"Payment to Sophie Smit, account NL39 ABNA 3704 5459 67.", "Sophie Smit"},
      {"Payment to Anna Bakker, account NL10 ABNA 1397 7742 60.", "Anna Bakker"},
      {"Payment to Pieter de Vries, account NL30 ABNA 3878 6391 10.", "Pieter de Vries"},
      {"Payment to Lucas Meijer, account NL92 ABNA 1411 3352 27.", "Lucas Meijer"},
  };
  for (const auto& [line, name] : statements) {
    const auto found = engine.analyzeText({"Account statement, page 1", line}, AnalysisOptions::defaultOptions());
    bool whole = false, iban = false;
    for (const auto& f : found) {
      if (f.category() == PIICategory::personalName && f.matchedText() == name) whole = true;
      if (f.category() == PIICategory::iban) iban = true;
    }
    EXPECT_TRUE(whole) << line;
    EXPECT_TRUE(iban) << line;
  }
}

// A surname found without the given name before it left the given name readable beside the fill
// ("Priya" at a line start, "Dana" after a label). Each name must be found whole.
TEST(EntityModelStage, ReadsGivenNamesWithTheirSurnames) {
  TextModel::Registration registration;
  registration.registerLoader([] { return shippedModel(); });
  const auto configuration = EngineConfiguration::defaultConfiguration();
  const MurkveilEngine engine(configuration, MurkveilEngine::defaultTier1Detectors(configuration),
                              std::make_shared<EntityModelStage>(registration));
  const auto names = [&](const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (const auto& f : engine.analyzeText(lines, AnalysisOptions::defaultOptions()))
      if (f.category() == PIICategory::personalName && f.matchedText()) out.push_back(*f.matchedText());
    return out;
  };
  const auto hasWhole = [](const std::vector<std::string>& found, const std::string& name) {
    return std::any_of(found.begin(), found.end(),
                       [&](const std::string& f) { return f.find(name) != std::string::npos; });
  };
  const std::vector<std::string> memo = {
      "Grievance memo",
      "To: HR casework team",
      "From: Dana Whitcombe, Employee Relations",
      "Date: 3 March 2025",
      "Subject: Grievance raised by Priya Okonjo-Hale",
      "",
      "Priya Okonjo-Hale, of 14 Larkspur Row, Millbridge MB4 7QT, raised a formal grievance",
      "on 28 February about the rota change made by her line manager, Tomas Verrall.",
      "She can be reached on 07700 900417 or at priya.okonjo@example.org.",
      "",
      "Tomas Verrall (07700 900862) will be interviewed on 10 March. The witness,",
      "Gareth Pemberly of 3 Ashdown Close, Millbridge MB2 9LF, has given a statement.",
  };
  const auto inMemo = names(memo);
  for (const std::string name : {"Dana Whitcombe", "Priya Okonjo-Hale", "Tomas Verrall", "Gareth Pemberly"})
    EXPECT_TRUE(hasWhole(inMemo, name)) << name;
  for (const std::string part : {"Whitcombe", "Okonjo-Hale"})
    EXPECT_FALSE(std::find(inMemo.begin(), inMemo.end(), part) != inMemo.end())
        << part << " found without its given name";

  const std::vector<std::pair<std::string, std::string>> lines = {
      {"Subject: Grievance raised by Priya Okonjo-Hale", "Priya Okonjo-Hale"},
      {"The report was written by J. Smith on Monday.", "J. Smith"},
      {"Dr Priya Okonjo-Hale will attend the hearing.", "Priya Okonjo-Hale"},
      {"We spoke with Siobhan O'Neill about the rota.", "Siobhan O'Neill"},
      {"The claim of Bj\u00f8rn \u00d8deg\u00e5rd was received in March.", "Bj\u00f8rn \u00d8deg\u00e5rd"},
      {"Meeting with Aoife N\u00ed Bhriain on Friday.", "Aoife N\u00ed Bhriain"},
      {"Contact: Jean-Luc Picard-Dubois, Lyon.", "Jean-Luc Picard-Dubois"},
      {"Signed: G. Pemberly        Date: 5 March 2025", "G. Pemberly"},
      {"Payment to Sophie Smit, account NL39 ABNA 3704 5459 67.", "Sophie Smit"},
      // Surnames after a salutation's title that are also ordinary words.
      {"Dear Ms Voorbeeld,", "Voorbeeld"},
      {"Geachte heer Voorbeeld,", "Voorbeeld"},
      {"Sehr geehrte Frau Salz,", "Salz"},
  };
  for (const auto& [line, name] : lines) EXPECT_TRUE(hasWhole(names({line}), name)) << line;
}

// On real text the shipped model flagged punctuation, numbers, labels, sentence starts and names
// run over a line end ("--" as a person at 0.99, "IBAN" as an organisation, "2 van 3" as an
// address). None of these may come out of the engine as a name, place, organisation or address.
TEST(EntityModelStage, PunctuationNumbersAndLabelsAreNoEntities) {
  TextModel::Registration registration;
  registration.registerLoader([] { return shippedModel(); });
  const auto configuration = EngineConfiguration::defaultConfiguration();
  const MurkveilEngine engine(configuration, MurkveilEngine::defaultTier1Detectors(configuration),
                              std::make_shared<EntityModelStage>(registration));
  const std::vector<std::vector<std::string>> pages = {
      {"the house--with its garden"},
      {"He looked up (and then down) - and said nothing."},
      {"I think so. How could it be? Well, it was. But then: Oh, no. 7 of 10 (0)"},
      {"IBAN: NL91 ABNA 0417 1643 00", "E-mail: jan.jansen@example.org", "Telefoon: 06 12345678"},
      {"Pagina 2 van 3", "Bijlagen 1", "Te betalen: \u20ac 1.842,17", "Uw burgerservicenummer (BSN): 111222333"},
      {"Signed: Ben Graham", "Card number: 4111 1111 1111 1111"},
  };
  // Form labels, and the words that open the sentences of the third page.
  const std::set<std::string> labels = {"IBAN",  "E-mail", "Telefoon", "Bijlagen 1", "Bijlagen", "2 van 3",
                                        "van 3", "(BSN",   "BSN",      "Card",       "Pagina",   "How",
                                        "Well",  "But",    "Oh",       "I"};
  for (const auto& page : pages) {
    for (const auto& f : engine.analyzeText(page, AnalysisOptions::defaultOptions())) {
      const auto c = f.category();
      if (c != PIICategory::personalName && c != PIICategory::locationName && c != PIICategory::organisationName &&
          c != PIICategory::postalAddress)
        continue;
      const std::string text = f.matchedText().value_or("");
      const bool letter = std::any_of(text.begin(), text.end(), [](char ch) {
        return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch & 0x80);
      });
      EXPECT_TRUE(letter) << rawValue(c) << " '" << text << "' in " << page.front();
      EXPECT_GT(text.size(), 2u) << rawValue(c) << " '" << text << "' in " << page.front();
      EXPECT_FALSE(labels.contains(text)) << rawValue(c) << " '" << text << "' in " << page.front();
      EXPECT_EQ(text.find('\n'), std::string::npos) << rawValue(c) << " '" << text << "'";
    }
  }
  // The name before a label line is found, and ends at its line.
  bool name = false;
  for (const auto& f : engine.analyzeText(pages.back(), AnalysisOptions::defaultOptions()))
    if (f.category() == PIICategory::personalName && f.matchedText() == "Ben Graham") name = true;
  EXPECT_TRUE(name);
}
