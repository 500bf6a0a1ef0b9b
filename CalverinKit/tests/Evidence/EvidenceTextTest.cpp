/*
 * Pins the wording of evidence files: the English sentences, the counts and dates, and the way a
 * translation replaces English or gives way to it. EvidenceText takes a language and two lookups,
 * one for plain text by its English key and one for safety claims, and either may be null. The
 * tests feed it small lambdas and compare whole sentences, so a change of wording shows up here.
 * The last test covers how category names are cased and sorted into identifier kinds.
 */
#include "EvidenceTestSupport.h"

#include <calverin/kit/Evidence/EvidenceText.h>

#include <gtest/gtest.h>

namespace calverin::kit {
namespace {

using Safety = EvidenceText::Safety;
using Statement = EvidenceText::Statement;

TEST(EvidenceTextTest, EnglishIsBuiltIn) {
  const auto text = EvidenceText::english();
  EXPECT_EQ(text.text("Cover sheet"), "Cover sheet");
  EXPECT_EQ(text.statement(Statement::keptCount, {"2"}),
            "Documents kept by the sender although a check did not pass: 2.");
  // Without an argument the sentence comes back with its %@ still in place, ready to be filled
  // later.
  EXPECT_EQ(text.statement(Statement::calibrated), "Calibrated for names on this source (%@).");
  EXPECT_EQ(EvidenceText::statementFromRaw("Evidence.coverLede"), Statement::coverLede);
  // The number of statements and the first of them are fixed here, so adding or reordering
  // statements means changing these two lines as well.
  EXPECT_EQ(EvidenceText::allStatements().size(), 30u);
  EXPECT_EQ(EvidenceText::allStatements().front(), Statement::howToRead);
  EXPECT_NE(std::string(EvidenceText::english(Statement::deletionComplete)).find("this computer"), std::string::npos);
}

TEST(EvidenceTextTest, SafetyClaimsInEnglish) {
  const auto text = EvidenceText::english();
  SearchableTextRecord s{12, 12, 0, 1};
  EXPECT_EQ(text.safety(Safety::searchableOf(s)),
            "The text layer covers all 12 words read from the page. It also holds 1 placeholder, one for each "
            "pseudonymised box.");
  // Zero and absent differ: 0 still prints the sentence about placeholders, while an empty
  // optional leaves the whole sentence out.
  s.placeholdersWritten = 0;
  EXPECT_NE(text.safety(Safety::searchableOf(s)).find("0 placeholders"), std::string::npos);
  s.placeholdersWritten.reset();
  EXPECT_EQ(text.safety(Safety::searchableOf(s)).find("It also holds"), std::string::npos);
  // Counts inside a safety claim are printed without grouping, 1234 here, whereas count(1234)
  // gives 1,234 in English.
  EXPECT_EQ(text.safety(Safety::pagesFailed(1234)),
            "Pages where readable text was found in a redacted area: 1234. These files should not be shared.");
  EXPECT_EQ(text.safety(Safety::doesNotCertify(VerificationScope::standard())),
            VerificationScope::standard().doesNotCertify);
}

TEST(EvidenceTextTest, CountsAndDatesFollowTheEvidenceLocale) {
  const EvidenceText nl(EvidenceLanguage::nl, nullptr, nullptr);
  EXPECT_EQ(nl.count(1234), "1.234");
  EXPECT_EQ(EvidenceText::english().count(1234), "1,234");
  // This is midnight UTC on 1 January 2026, so at UTC−03:30 the local time is still 20:30 on 31
  // December 2025. The year is therefore looked for in the UTC text.
  const auto when = std::chrono::system_clock::time_point(std::chrono::seconds(1767225600));
  const std::string kathmandu = EvidenceText::english().dateTime(when, "Asia/Kathmandu");
  EXPECT_TRUE(kathmandu.ends_with("(UTC+05:45)")) << kathmandu;
  EXPECT_TRUE(EvidenceText::english().dateTime(when, "UTC").ends_with("(UTC)"));
  const std::string west = EvidenceText::english().dateTime(when, "America/St_Johns");
  // The offset carries the real minus sign U+2212, not a hyphen.
  EXPECT_TRUE(west.ends_with("(UTC\u221203:30)")) << west;
  EXPECT_NE(EvidenceText::english().dateTime(when, "UTC").find("2026"), std::string::npos);
}

TEST(EvidenceTextTest, TranslationsAreUsedOnlyWhereTheyExist) {
  // Both lookups return nullopt for what they do not translate, and the English text is then used
  // for that one entry.
  const EvidenceText nl(
      EvidenceLanguage::nl,
      [](std::string_view key) -> std::optional<std::string> {
        if (key == "Made for") return "Gemaakt voor";
        if (key == "Documents: %lld. Pages: %lld.") return "Documenten: %lld. Pagina's: %lld.";
        if (key == "Rows: %lld.") return "Rijen: %@ %@ %n.";  // a broken translation
        return std::nullopt;
      },
      [](const Safety& claim) -> std::optional<std::string> {
        if (claim.kind == Safety::Kind::statement && claim.statement == Statement::nothingLeftOut) {
          return "Niets weggelaten.";
        }
        return std::nullopt;
      });
  EXPECT_EQ(nl.text("Made for"), "Gemaakt voor");
  EXPECT_EQ(nl.text("Cover sheet"), "Cover sheet");
  // format fills in plain digits, so 12345 gets no Dutch thousands point, unlike count.
  EXPECT_EQ(nl.format("Documents: %lld. Pages: %lld.", {std::int64_t{3}, std::int64_t{12345}}),
            "Documenten: 3. Pagina's: 12345.");
  // A translation whose placeholders do not match its arguments never reaches the filler.
  EXPECT_EQ(nl.format("Rows: %lld.", {std::int64_t{7}}), "Rows: 7.");
  EXPECT_EQ(nl.statement(Statement::nothingLeftOut), "Niets weggelaten.");
  EXPECT_EQ(nl.statement(Statement::coverLede), EvidenceText::english(Statement::coverLede));
  // fillFormat refuses a placeholder it does not support and a template with more placeholders
  // than arguments; a doubled percent sign becomes a single one.
  EXPECT_FALSE(fillFormat("%s", {std::string("x")}).has_value());
  EXPECT_FALSE(fillFormat("%@ %@", {std::string("x")}).has_value());
  EXPECT_EQ(fillFormat("100%% of %@", {std::string("x")}), "100% of x");
}

TEST(EvidenceTextTest, CategoriesAndIdentifierKinds) {
  const auto text = EvidenceText::english();
  // An unknown category is shown by its raw name instead of failing, and further down it counts as
  // kind other.
  EXPECT_EQ(text.category("no_such_category"), "no_such_category");
  for (auto category : detect::allPIICategories()) {
    // Sentence case lowers the later words but keeps abbreviations and place names, as in AWS, ID
    // and Belgium. A name of one word comes back unchanged.
    const std::string name(detect::displayName(category));
    if (name == "Social Security Number") {
      EXPECT_EQ(sentenceCaseName(category), "Social security number");
    }
    if (name == "AWS Access Key ID") {
      EXPECT_EQ(sentenceCaseName(category), "AWS access key ID");
    }
    if (name == "National Register Number (Belgium)") {
      EXPECT_EQ(sentenceCaseName(category), "National register number (Belgium)");
    }
    if (name.find(' ') == std::string::npos) {
      EXPECT_EQ(sentenceCaseName(category), name);
    }
    const std::string_view caseName = detect::caseName(category);
    if (caseName == "beEnterpriseNumber") {
      EXPECT_EQ(identifierKindOf(detect::rawValue(category)), IdentifierKind::other);
    }
    if (caseName == "nlBSN") {
      EXPECT_EQ(identifierKindOf(detect::rawValue(category)), IdentifierKind::direct);
    }
    if (caseName == "dateOfBirth") {
      EXPECT_EQ(identifierKindOf(detect::rawValue(category)), IdentifierKind::other);
    }
  }
  EXPECT_EQ(identifierKindOf("nonsense"), IdentifierKind::other);
}

}  // namespace
}  // namespace calverin::kit
