// Tables of labels and values: each row keeps its own label, a column header labels its whole
// column, a value is found in the groupings it is printed in and only with its own length, and
// figures of neighbouring cells are no value.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "PageReadingSupport.h"
#include "calverin/detect/Detectors/DataDetectorBridge.h"
#include "calverin/detect/Detectors/DocumentLayoutDetector.h"
#include "calverin/detect/Detectors/RegionalPIIDetector.h"
#include "calverin/detect/Detectors/StructuredPIIDetector.h"
#include "calverin/detect/Detectors/TableFieldDetector.h"
#include "calverin/detect/Engine/MurkveilEngine.h"

using namespace calverin::detect;
using calverin::detect::testing::block;
using calverin::detect::testing::reading;

namespace {

const bool kResources = (setenv("CALVERIN_RESOURCES", CALVERIN_RESOURCES_DIR, 0), true);

std::vector<DetectionResult> analyze(const std::vector<std::string>& lines, const std::string& language) {
  EngineConfiguration c = EngineConfiguration::defaultConfiguration();
  if (!language.empty()) c.languageHints = {language};
  MurkveilEngine engine(c);
  return engine.analyzeText(lines, AnalysisOptions::defaultOptions());
}

std::string describe(const std::vector<DetectionResult>& findings) {
  std::string out;
  for (const auto& f : findings)
    out += std::string(rawValue(f.category())) + " '" + f.matchedText().value_or("") + "' (" + f.detectorID() + ", " +
           std::to_string(f.confidence()) + ")\n";
  return out;
}

bool holds(const std::vector<DetectionResult>& found, const std::string& category, const std::string& value) {
  return std::any_of(found.begin(), found.end(), [&](const DetectionResult& f) {
    return rawValue(f.category()) == category && f.matchedText().value_or("") == value;
  });
}

// Whether some finding's value holds `part` (the value is boxed, whatever its category).
bool covered(const std::vector<DetectionResult>& found, const std::string& part) {
  return std::any_of(found.begin(), found.end(), [&](const DetectionResult& f) {
    return f.category() != PIICategory::unreadText && f.matchedText().value_or("").find(part) != std::string::npos;
  });
}

EngineConfiguration regions(std::set<std::string> codes) {
  EngineConfiguration c = EngineConfiguration::defaultConfiguration();
  c.activeRegionCodes = std::move(codes);
  return c;
}

std::vector<DetectionResult> regional(const OCRResult& page, const EngineConfiguration& c) {
  RegionalPIIDetector::UserLocale none;
  none.preferredLanguages = std::vector<std::string>{};
  none.region = std::string{};
  return RegionalPIIDetector(none).detect(PageImage::blank(1, 1), &page, c);
}

std::vector<DetectionResult> ofCategory(const std::vector<DetectionResult>& found, PIICategory c) {
  std::vector<DetectionResult> out;
  for (const auto& f : found)
    if (f.category() == c) out.push_back(f);
  return out;
}

}  // namespace

// A staff table typed as plain text, label and value apart by spaces, no colons: the text layer
// gives each label and each value a line of its own, one under the other.
TEST(TablesAndLabels, AStaffTableWithoutColonsKeepsEachRowsLabel) {
  ASSERT_TRUE(kResources);
  const std::vector<std::string> lines = {"Personeelsgegevens",
                                          "Personeelsnummer",
                                          "40317",
                                          "Naam",
                                          "Joris van Dalen",
                                          "Geboortedatum",
                                          "14-07-1983",
                                          "BSN",
                                          "0119 58 492",
                                          "Adres",
                                          "Lindengracht 112",
                                          "1015 KK Amsterdam",
                                          "IBAN",
                                          "NL91 ABNA 0417 1643 00",
                                          "Functie",
                                          "Magazijnmedewerker"};
  const std::set<std::string> labels = {"Personeelsnummer", "Naam", "Geboortedatum", "BSN", "Adres", "IBAN", "Functie"};
  for (const std::string language : {"nl-NL", ""}) {
    SCOPED_TRACE(language.empty() ? "language from the text" : language);
    const auto found = analyze(lines, language);
    for (const auto& f : found) EXPECT_FALSE(labels.contains(f.matchedText().value_or(""))) << describe({f});
    EXPECT_TRUE(holds(found, "nl_bsn", "0119 58 492")) << describe(found);
    EXPECT_TRUE(holds(found, "date_of_birth", "14-07-1983")) << describe(found);
    // Its row's label says what the date is: it is decided as a labelled value, not left to a reviewer.
    EXPECT_TRUE(std::any_of(found.begin(), found.end(), [](const DetectionResult& f) {
      return f.category() == PIICategory::dateOfBirth && f.tier() == DetectionTier::deterministic;
    })) << describe(found);
    EXPECT_TRUE(holds(found, "iban", "NL91 ABNA 0417 1643 00")) << describe(found);
    EXPECT_TRUE(covered(found, "Lindengracht 112")) << describe(found);
    EXPECT_TRUE(covered(found, "1015 KK")) << describe(found);
  }
}

// A label block under another label is the next row's label, never the value of the one above.
TEST(TablesAndLabels, ALabelUnderALabelIsNoValue) {
  auto page = reading({block("Geboortedatum", Rect{0.1, 0.10, 0.2, 0.02}), block("BSN", Rect{0.1, 0.13, 0.06, 0.02}),
                       block("Adres", Rect{0.1, 0.16, 0.1, 0.02}), block("IBAN", Rect{0.1, 0.19, 0.08, 0.02}),
                       block("Telefoon", Rect{0.1, 0.22, 0.1, 0.02})});
  const auto found =
      DocumentLayoutDetector().detect(PageImage::blank(1, 1), &page, EngineConfiguration::defaultConfiguration());
  EXPECT_TRUE(found.empty()) << describe(found);
}

struct Grouping {
  const char* written;
  bool found;
};

// Every printed form of a Dutch citizen number whose check holds; the check decides.
TEST(TablesAndLabels, CitizenNumbersInTheirPrintedGroupings) {
  const std::vector<Grouping> cases = {
      {"011958492", true},    {"0119.58.492", true},  {"0119 58 492", true}, {"0119-58-492", true},
      {"0119 58 493", false}, {"0119 58.492", false}, {"01195 8492", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.written);
    for (const std::string before : {"", "BSN "}) {
      auto page = reading({block(before + c.written + " is bekend", Rect{0.1, 0.1, 0.6, 0.02})});
      const auto found = ofCategory(regional(page, regions({"NL"})), PIICategory::nlBSN);
      EXPECT_EQ(holds(found, "nl_bsn", c.written), c.found) << before << describe(found);
    }
  }
}

// A column header labels each cell under it, however far down: every valid number of a "BSN"
// column is a labelled one, in a ruled table read from the page and in the text layer's lines.
TEST(TablesAndLabels, AColumnHeaderLabelsEveryCellOfItsColumn) {
  const std::vector<std::string> numbers = {"111222333", "123456782", "0119 58 492", "111222345", "111222357"};
  const std::vector<std::string> names = {"Jan de Boer", "Anna Smit", "Piet Visser", "Eva Bakker", "Tom Mulder"};
  std::vector<TextBlock> blocks = {block("Naam", Rect{0.1, 0.10, 0.2, 0.02}), block("BSN", Rect{0.4, 0.10, 0.1, 0.02}),
                                   block("Afdeling", Rect{0.65, 0.10, 0.2, 0.02})};
  std::vector<std::string> lines = {"Naam", "BSN", "Afdeling"};
  for (size_t r = 0; r < numbers.size(); ++r) {
    const double y = 0.14 + 0.04 * static_cast<double>(r);
    blocks.push_back(block(names[r], Rect{0.1, y, 0.2, 0.02}));
    blocks.push_back(block(numbers[r], Rect{0.4, y, 0.15, 0.02}));
    blocks.push_back(block("Logistiek", Rect{0.65, y, 0.2, 0.02}));
    lines.insert(lines.end(), {names[r], numbers[r], "Logistiek"});
  }
  const OCRResult ruled = reading(blocks);
  const OCRResult layer = MurkveilEngine::textReading(lines, false);
  for (const OCRResult* page : {&ruled, &layer}) {
    SCOPED_TRACE(page == &ruled ? "ruled table" : "text layer");
    // In a document of no Dutch region only a label lets the scheme fire at all.
    for (const auto& active : {std::set<std::string>{"NL"}, std::set<std::string>{"GB"}}) {
      const auto found = ofCategory(regional(*page, regions(active)), PIICategory::nlBSN);
      ASSERT_EQ(found.size(), numbers.size()) << describe(found);
      for (const auto& f : found) {
        EXPECT_GE(f.confidence(), 0.95f) << describe({f});
        EXPECT_EQ(f.tier(), DetectionTier::deterministic) << describe({f});
      }
    }
  }
  // Running text above a column is no header of it.
  const OCRResult prose =
      reading({block("Het BSN van de medewerker staat in het dossier bij de afdeling personeelszaken.",
                     Rect{0.1, 0.10, 0.8, 0.02}),
               block("111222333", Rect{0.4, 0.14, 0.15, 0.02}), block("123456782", Rect{0.4, 0.18, 0.15, 0.02})});
  for (const auto& f : ofCategory(regional(prose, regions({"NL"})), PIICategory::nlBSN))
    EXPECT_LT(f.confidence(), 0.95f) << describe({f});
}

// A value is found whole or not at all: nine digits of an eleven-digit tax number are no
// Australian tax file number, four groups of a British IBAN no Quebec health number.
TEST(TablesAndLabels, APieceOfALongerNumberIsNoValue) {
  ASSERT_TRUE(kResources);
  struct Case {
    const char* language;
    const char* line;
    const char* category;
    const char* value;  // the whole value, found as one
    const char* piece;  // a piece no finding may stop at
  };
  const std::vector<Case> cases = {
      {"en-AU", "Her number 47 036 892 816 is on file.", "de_steuer_id", "47 036 892 816", "036 892 816"},
      {"de-DE", "Ihre Nummer 47 036 892 816 liegt vor.", "de_steuer_id", "47 036 892 816", "036 892 816"},
      {"fr-CA", "Virement GB77 NWBK 6001 1531 9268 19 reçu.", "iban", "GB77 NWBK 6001 1531 9268 19", "NWBK 6001 1531"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const auto found = analyze({c.line}, c.language);
    EXPECT_TRUE(holds(found, c.category, c.value)) << describe(found);
    for (const auto& f : found) EXPECT_NE(f.matchedText().value_or(""), std::string(c.piece)) << describe({f});
  }
  // The regional packs alone: no scheme claims the piece.
  auto page = reading({block("Her number 47 036 892 816 is on file.", Rect{0.1, 0.1, 0.6, 0.02}),
                       block("Virement GB77 NWBK 6001 1531 9268 19 reçu.", Rect{0.1, 0.2, 0.6, 0.02})});
  for (const auto& f : regional(page, regions({"AU", "CA"})))
    EXPECT_TRUE(f.category() != PIICategory::auTFN && f.category() != PIICategory::caRAMQ) << describe({f});
}

// Rows of a table of figures (wage brackets and amounts): neighbouring cells joined are no phone
// number, no social insurance number and no card.
TEST(TablesAndLabels, FiguresOfNeighbouringCellsAreNoValue) {
  ASSERT_TRUE(kResources);
  const std::vector<std::string> rows = {
      "1,000 1,010 130 113 137 106 91 80 68 57 46 35 23",
      "$600 $610 $76 $65 $53 $42 $31 $20 $11 $4 $0 $0 $0",
      "720 730 94 83 71 60 49 38 26 16 8 1 0",
      "2,340 2,360 330 311 292 273 254 235 216 197 178 159 140",
      "1,290 1,300 371 412 345 338 329 310 291 272 253 234 215",
      "4 111 111 111 111 111 1 0 0 0 0",
      "700 710 91 80 68 57 46 35 23 14 6 0 0",
      "910 920 140 121 102 89 77 66 55 44 32 21 12",
      "$900 $910 $137 $119 $100 $87 $76 $65 $53 $42 $31 $20 $11",
  };
  const std::set<PIICategory> absent = {PIICategory::phoneNumber, PIICategory::caSIN,         PIICategory::creditCard,
                                        PIICategory::auTFN,       PIICategory::longNumericID, PIICategory::nlBSN};
  for (const char* language : {"en-US", "en-CA"}) {
    const auto found = analyze(rows, language);
    for (const auto& f : found) EXPECT_FALSE(absent.contains(f.category())) << language << " " << describe({f});
  }
  // A number with its own grouping, alone on its line or beside its label, is still found.
  const auto found = analyze({"SIN 130 113 137", "Phone 330 311 2920", "Card 4111 1111 1111 1111"}, "en-CA");
  EXPECT_TRUE(holds(found, "ca_sin", "130 113 137")) << describe(found);
  EXPECT_TRUE(holds(found, "credit_card", "4111 1111 1111 1111")) << describe(found);
  // Two numbers written side by side are no row of figures: each is found whole.
  const auto pair = analyze({"Telefoon 020 123 4567 06 1234 5678"}, "en-US");
  EXPECT_TRUE(holds(pair, "phone_number", "06 1234 5678")) << describe(pair);
}

// A label read on the same line as the address after it is no part of the address.
TEST(TablesAndLabels, ALabelBesideAnEmailAddressIsNoPartOfIt) {
  for (const char* label : {"E-mail", "Email", "Mail", "E-Mail"}) {
    SCOPED_TRACE(label);
    auto page =
        reading({block(label, Rect{0.1, 0.1, 0.1, 0.02}), block("jan.devries@example.nl", Rect{0.3, 0.1, 0.3, 0.02})});
    const auto found = ofCategory(
        StructuredPIIDetector().detect(PageImage::blank(1, 1), &page, EngineConfiguration::defaultConfiguration()),
        PIICategory::emailAddress);
    ASSERT_FALSE(found.empty());
    for (const auto& f : found) EXPECT_EQ(f.matchedText().value_or(""), "jan.devries@example.nl") << describe(found);
  }
}

// The labels of a table's rows are no persons, with or without the text model: a table whose
// first column names each row gives each row's value its row's kind.
TEST(TablesAndLabels, RowLabelsOfATableAreNoPersons) {
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"Name", "Max Müller"},         {"Geburtsdatum", "01.02.1980"}, {"Anschrift", "Hauptstraße 5, 10115 Berlin"},
      {"Handy", "0171 2345678"},      {"Bank", "Sparkasse Berlin"},   {"Adresse", "Rue de Lyon 4"},
      {"Portable", "06 12 34 56 78"},
  };
  std::vector<TextBlock> blocks;
  for (size_t r = 0; r < rows.size(); ++r) {
    const double y = 0.1 + 0.04 * static_cast<double>(r);
    blocks.push_back(block(rows[r].first, Rect{0.1, y, 0.15, 0.02}));
    blocks.push_back(block(rows[r].second, Rect{0.3, y, 0.35, 0.02}));
  }
  auto page = reading(blocks);
  const auto found =
      TableFieldDetector().detect(PageImage::blank(1, 1), &page, EngineConfiguration::defaultConfiguration());
  for (const auto& f : found)
    for (const auto& [label, value] : rows) EXPECT_NE(f.matchedText().value_or(""), label) << describe({f});
  EXPECT_TRUE(holds(found, "personal_name", "Max Müller")) << describe(found);
  EXPECT_TRUE(holds(found, "date_of_birth", "01.02.1980")) << describe(found);
  EXPECT_TRUE(holds(found, "postal_address", "Hauptstraße 5, 10115 Berlin")) << describe(found);
}

// Streets whose name ends in its kind of street, with no separate street word ("…ring", "…damm",
// "…gracht", "…kade"), are found with their house number and postcode.
TEST(TablesAndLabels, StreetsNamedWithoutAStreetWord) {
  ASSERT_TRUE(kResources);
  const std::vector<std::pair<const char*, std::vector<std::string>>> cases = {
      {"de-DE", {"Hohenzollernring 48, 50672 Köln"}},
      {"de-DE", {"Kurfürstendamm 21", "10719 Berlin"}},
      {"de-DE", {"Gladbacher Gürtel 7, 50733 Köln"}},
      {"de-DE", {"Mittlerer Ring 15", "80636 München"}},
      {"de-DE", {"Stadtgürtel 3, 50670 Köln"}},
      {"de-DE", {"Am Stadtgraben 9", "48143 Münster"}},
      {"nl-NL", {"Catharijnesingel 40", "3511 GB Utrecht"}},
      {"nl-NL", {"Veemkade 5, 1019 HE Amsterdam"}},
      {"nl-NL", {"Herengracht 12, 1015 BS Amsterdam"}},
      {"nl-NL", {"Oudegracht 231", "3511 NK Utrecht"}},
  };
  for (const auto& [language, address] : cases) {
    SCOPED_TRACE(address.front());
    std::vector<std::string> lines = {"Graag ontvangen wij het formulier op het volgende adres terug."};
    lines.insert(lines.end(), address.begin(), address.end());
    const auto found = analyze(lines, language);
    const std::string street = address.front().substr(0, address.front().find(','));
    EXPECT_TRUE(covered(found, street)) << describe(found);
    const std::string& last = address.back();
    const size_t comma = last.find(", ");
    const std::string tail = comma == std::string::npos ? last : last.substr(comma + 2);
    const std::string postcode = tail.substr(0, tail.find(' '));
    EXPECT_TRUE(covered(found, postcode)) << describe(found);
  }
}

// Reference, file, case, customer, employee and patient numbers after their label, in the
// languages of the letters read here, are identification numbers.
TEST(TablesAndLabels, NumbersAfterTheirLabelAreProposed) {
  ASSERT_TRUE(kResources);
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"nl-NL", "Klantnummer 4031729"},    {"nl-NL", "Personeelsnummer 40317"},  {"nl-NL", "Dossiernummer 2023118"},
      {"nl-NL", "Patiëntnummer 7781230"},  {"nl-NL", "Kenmerk 55120934"},        {"nl-NL", "Ons kenmerk 202411873"},
      {"de-DE", "Kundennummer 884213"},    {"de-DE", "Personalnummer 10442"},    {"de-DE", "Aktenzeichen 471102"},
      {"de-DE", "Patientennummer 332190"}, {"de-DE", "Vorgangsnummer 7712034"},  {"fr-FR", "Numéro client 5512093"},
      {"fr-FR", "N° de dossier 2024117"},  {"fr-FR", "Numéro de patient 88123"}, {"fr-FR", "Référence 99120345"},
      {"en-GB", "Case reference 99812"},   {"en-GB", "File no. 551234"},         {"en-GB", "Our file 7730021"},
      {"en-GB", "Employee number 40317"},  {"en-GB", "Customer no 8842130"},
  };
  for (const auto& [language, line] : cases) {
    SCOPED_TRACE(line);
    const auto found = analyze({"Geachte heer, beste mevrouw,", line}, language);
    const std::string number = line.substr(line.rfind(' ') + 1);
    EXPECT_TRUE(covered(found, number)) << describe(found);
  }
}

// A page read twice, the second time with the recogniser's dictionary: a postcode line the
// dictionary misread does not cut the address short; the line as first read completes it.
TEST(TablesAndLabels, AnAddressIsFoundWholeWhereTheCorrectedReadingMisreadsItsPostcode) {
  auto blocks = std::vector<TextBlock>{block("Adres Lindengracht 112", Rect{0.1, 0.15, 0.4, 0.013}),
                                       block("1015 KK Amsterdam", Rect{0.33, 0.166, 0.17, 0.01})};
  auto corrected = std::vector<TextBlock>{block("Adres Lindengracht 112", Rect{0.1, 0.15, 0.4, 0.013}),
                                          block("IOI5 KK Amsterdam", Rect{0.33, 0.166, 0.17, 0.01})};
  const OCRResult page(blocks, "Adres Lindengracht 112\n1015 KK Amsterdam", "Adres Lindengracht 112\n1015 KK Amsterdam",
                       corrected, "Adres Lindengracht 112\nIOI5 KK Amsterdam", nullptr, {}, 0);
  const auto found =
      DataDetectorBridge().detect(PageImage::blank(1, 1), &page, EngineConfiguration::defaultConfiguration());
  EXPECT_TRUE(holds(found, "postal_address", "Lindengracht 112\n1015 KK Amsterdam")) << describe(found);
}
