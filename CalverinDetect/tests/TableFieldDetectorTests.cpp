/*
 * Lays out small pages block by block and checks which table cells the detector reports, in which
 * order, and with what ID, confidence, category and box. The page image is a blank 1 × 1 one, so
 * the findings have to come from the text blocks or from an injected recogniser. Block boxes are
 * fractions of the page with y growing downwards, while the recogniser's table cells use a
 * bottom-left origin. Expected lists run column by column, not row by row, and the indexes into
 * the results rely on that.
 */
#include <gtest/gtest.h>

#include "PageReadingSupport.h"
#include "calverin/detect/Detectors/TableFieldDetector.h"

namespace table_field_detector_tests {

using namespace calverin::detect;
using calverin::detect::testing::block;
using calverin::detect::testing::reading;

namespace {

const std::set<DetectionTier> both{DetectionTier::deterministic, DetectionTier::fuzzy};

// Only the enabled tiers and the disabled categories vary between tests; the other settings stay
// fixed, so a changed result comes from one of these two.
EngineConfiguration config(std::set<DetectionTier> tiers = both, std::set<PIICategory> disabled = {}) {
  return EngineConfiguration(std::move(tiers), std::move(disabled), {}, std::nullopt, {}, 4096, 1500, std::nullopt);
}

// A header with two rows under it, so every page here looks tabular.
OCRResult tablePage() {
  // The order matters: a test takes index 3, "Jan Jansen", as the box to compare with.
  return reading({block("Name", Rect{0.1, 0.1, 0.2, 0.03}), block("Passport number", Rect{0.4, 0.1, 0.3, 0.03}),
                  block("Reference", Rect{0.75, 0.1, 0.2, 0.03}), block("Jan Jansen", Rect{0.1, 0.15, 0.2, 0.03}),
                  block("NX1234567", Rect{0.4, 0.15, 0.2, 0.03}), block("AB-12", Rect{0.75, 0.15, 0.1, 0.03}),
                  block("Piet Pietersen", Rect{0.1, 0.2, 0.2, 0.03}), block("X", Rect{0.4, 0.2, 0.05, 0.03}),
                  block("REF-2024-77", Rect{0.75, 0.2, 0.2, 0.03})});
}

// Ignores the image, the page and the strings it is given and returns the same tables on every
// call.
class FakeRecogniser final : public TableRecogniser {
public:
  explicit FakeRecogniser(std::vector<RecognizedTable> t) : tables_(std::move(t)) {}
  std::vector<RecognizedTable> tables(const PageImage&, const OCRResult&,
                                      const std::vector<std::string>&) const override {
    return tables_;
  }

private:
  std::vector<RecognizedTable> tables_;
};

// Keeps the order of the results, so comparisons check order too. A result without text becomes an
// empty string and fails the comparison instead of vanishing from it.
std::vector<std::string> values(const std::vector<DetectionResult>& results) {
  std::vector<std::string> out;
  for (const auto& r : results) out.push_back(r.matchedText().value_or(""));
  return out;
}

}  // namespace

TEST(TableFieldDetector, HeaderNormalisation) {
  EXPECT_EQ(TableFieldDetector::normalisedHeader("  SURNAME : "), "surname");
  EXPECT_EQ(TableFieldDetector::normalisedHeader("DATE OF BIRTH:"), "date of birth");
  // Full Unicode lower-casing turns U+0130 into "i" plus a combining dot; the expected key has a
  // plain "i", so that dot must not survive.
  EXPECT_EQ(TableFieldDetector::normalisedHeader("\u0130D NUMBER"), "id number");
}

TEST(TableFieldDetector, LooksTabular) {
  auto one = reading({block("Surname", Rect{0.1, 0.1, 0.2, 0.03}), block("Smith", Rect{0.1, 0.15, 0.2, 0.03})});
  EXPECT_FALSE(TableFieldDetector::looksTabular(one, config()));
  auto two = reading({block("Surname", Rect{0.1, 0.1, 0.2, 0.03}), block("Smith", Rect{0.1, 0.15, 0.2, 0.03}),
                      block("Jones", Rect{0.1, 0.2, 0.2, 0.03})});
  EXPECT_TRUE(TableFieldDetector::looksTabular(two, config()));
  // A block starting more than one header height right of the header does not count.
  auto aside = reading({block("Surname", Rect{0.1, 0.1, 0.2, 0.03}), block("Smith", Rect{0.1, 0.15, 0.2, 0.03}),
                        block("Jones", Rect{0.4, 0.2, 0.2, 0.03})});
  // "Jones" starts 0.4 - 0.1 = 0.3 to the right, ten times the header's height of 0.03, which
  // leaves "Smith" as the only cell under the header.
  EXPECT_FALSE(TableFieldDetector::looksTabular(aside, config()));
}

TEST(TableFieldDetector, CellsUnderHeadersFromThePageReading) {
  auto page = tablePage();
  const auto results = TableFieldDetector().detect(PageImage::blank(1, 1), &page, config());
  // Names under "Name"; passport with four digits (a one-character cell is skipped); under "Reference"
  // "AB-12" has two digits only.
  EXPECT_EQ(values(results), (std::vector<std::string>{"Jan Jansen", "Piet Pietersen", "NX1234567", "REF-2024-77"}));
  // Stops the test here on a wrong count, since the lines below index into the results.
  ASSERT_EQ(results.size(), 4u);
  EXPECT_EQ(results[2].detectorID(), "TableFieldDetector.id_number");
  EXPECT_FLOAT_EQ(results[2].confidence(), 0.9f);
  EXPECT_FLOAT_EQ(results[3].confidence(), 0.78f);
  const Rect& got = results[0].bounds();
  const Rect& cell = page.textBlocks[3].bounds();
  EXPECT_NEAR(got.x, cell.x, 1e-12);
  EXPECT_NEAR(got.y, cell.y, 1e-12);
  EXPECT_NEAR(got.width, cell.width, 1e-12);
  EXPECT_NEAR(got.height, cell.height, 1e-12);

  const auto deterministicOnly =
      TableFieldDetector().detect(PageImage::blank(1, 1), &page, config({DetectionTier::deterministic}));
  // The names and the reference number depend on the fuzzy tier; only the passport number is left
  // without it.
  EXPECT_EQ(values(deterministicOnly), std::vector<std::string>{"NX1234567"});
  const auto noIds = TableFieldDetector().detect(PageImage::blank(1, 1), &page, config(both, {PIICategory::idNumber}));
  // Disabling the one category removes the passport number and the reference number alike.
  EXPECT_EQ(values(noIds), (std::vector<std::string>{"Jan Jansen", "Piet Pietersen"}));
}

// A letter's table of labels and values whose first row is "Name" and a name: the labels under
// "Name" are no names, a particle surname is.
TEST(TableFieldDetector, LabelsOfRowsUnderANameAreNoNames) {
  // "Sophie van Rensburg" stands beside the header, not under it, so it is not expected either.
  auto page =
      reading({block("Name", Rect{0.1, 0.1, 0.2, 0.03}), block("Sophie van Rensburg", Rect{0.4, 0.1, 0.3, 0.03}),
               block("Tax due", Rect{0.1, 0.15, 0.2, 0.03}), block("£3,412.60", Rect{0.4, 0.15, 0.2, 0.03}),
               block("van der Berg", Rect{0.1, 0.2, 0.2, 0.03}), block("paid", Rect{0.4, 0.2, 0.1, 0.03})});
  EXPECT_EQ(values(TableFieldDetector().detect(PageImage::blank(1, 1), &page, config())),
            std::vector<std::string>{"van der Berg"});
}

TEST(TableFieldDetector, ColumnRangesMustMatchExactly) {
  RecognizedTable t;
  // The two leading numbers are the first and last column of a cell. The spanning cell covers 0 to
  // 1, which overlaps the header's 0 to 0 without equalling it, so it is no surname; "Jansen" at 0
  // to 0 is.
  t.rows = {{{0, 0, "Surname", Rect{0.1, 0.8, 0.2, 0.05}}},
            {{0, 1, "Spanning Cell", Rect{0.1, 0.7, 0.4, 0.05}}},
            {{0, 0, "Jansen", Rect{0.1, 0.6, 0.2, 0.05}}}};
  // This page would yield findings of its own; expecting "Jansen" alone shows that the
  // recogniser's table is used in place of the page reading.
  auto page = tablePage();
  const auto results =
      TableFieldDetector("TableFieldDetector", std::make_shared<FakeRecogniser>(std::vector<RecognizedTable>{t}))
          .detect(PageImage::blank(1, 1), &page, config());
  ASSERT_EQ(values(results), std::vector<std::string>{"Jansen"});
  // Bottom-left box (0.1, 0.6, 0.2, 0.05) becomes top-left (0.1, 0.35, 0.2, 0.05).
  EXPECT_NEAR(results[0].bounds().y, 0.35, 1e-12);
}

// Recognition reads a ruled table's row as one line, its cells apart by wide gaps, with a title
// above the table, empty blocks over its rules and a letter going on below it.
TEST(TableFieldDetector, RowsReadAsOneLineAreSplitIntoTheirCells) {
  constexpr double left = 0.15, w = 0.008, h = 0.012;  // every character of these lines is w wide
  // Takes at most three cells, one for each start column.
  auto line = [&](std::vector<std::string> cells, double y) {
    const size_t columns[] = {0, 24, 44};
    std::string text;
    for (size_t c = 0; c < cells.size(); ++c) {
      // Pads with spaces up to the column's start; the max keeps a cell that runs past it from
      // being cut off. "Sanne Bloemendaal" has 17 characters, so 7 spaces follow before column 24.
      text.resize(std::max(text.size(), columns[c]), ' ');
      text += cells[c];
    }
    // The width counts UTF-16 units, not bytes, so a character's offset in the line gives its
    // place on the page.
    return block(text, Rect{left, y, w * static_cast<double>(icu::UnicodeString::fromUTF8(text).length()), h});
  };
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"Sanne Bloemendaal", "111222333"}, {"Pieter Hoogeveen", "123456782"}, {"Femke Wildschut", "232262536"}};
  std::vector<TextBlock> blocks{block("Presentielijst ledenvergadering 12 januari", Rect{left, 0.09, 0.38, h}),
                                line({"Naam", "BSN", "Handtekening"}, 0.125),
                                block(" ", Rect{0.14, 0.12, 0.003, 0.07})};
  // Rows start at 0.142, 0.159 and 0.176; with a height of 0.012 that leaves 0.005 between them.
  for (size_t r = 0; r < rows.size(); ++r)
    blocks.push_back(line({rows[r].first, rows[r].second}, 0.142 + 0.017 * static_cast<double>(r)));
  blocks.push_back(
      block("Wie niet kan komen, meldt zich af bij het secretariaat van de vereniging.", Rect{left, 0.22, 0.6, h}));
  // A lone capitalised word at the left edge of the name column, yet below the table: it must not
  // be reported as a name.
  blocks.push_back(block("Noordwaarde", Rect{left, 0.24, 0.09, h}));
  auto page = reading(blocks);
  ASSERT_TRUE(TableFieldDetector::looksTabular(page, config()));
  const auto results = TableFieldDetector().detect(PageImage::blank(1, 1), &page, config());
  // Three names come first, then three numbers, so indexes 1 and 4 both belong to the second row.
  EXPECT_EQ(values(results), (std::vector<std::string>{"Sanne Bloemendaal", "Pieter Hoogeveen", "Femke Wildschut",
                                                       "111222333", "123456782", "232262536"}));
  ASSERT_EQ(results.size(), 6u);
  EXPECT_EQ(results[1].category(), PIICategory::personalName);
  EXPECT_EQ(results[4].category(), PIICategory::idNumber);
  // Each box holds its cell alone, not the row.
  EXPECT_NEAR(results[1].bounds().minX(), left, 1e-9);
  EXPECT_NEAR(results[1].bounds().width, 16 * w, 1e-9);
  // The number starts at 0.15 + 24 × 0.008 = 0.342.
  EXPECT_NEAR(results[4].bounds().minX(), left + 24 * w, 1e-9);
  EXPECT_NEAR(results[4].bounds().minY(), 0.159, 1e-9);
}

}  // namespace table_field_detector_tests
